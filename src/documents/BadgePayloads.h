#pragma once

#include "documents/PayloadBase.h"
#include "layers/StampLayer.h"
#include "layers/StepLayer.h"

#include <QPointF>
#include <QString>

#include <optional>

namespace vesk {

// The stored records of step badges and stamps. Their "base" is optional: a record
// without it gives a soft shadow and full opacity. The writer always writes it.

struct StepPayload {
    static constexpr const char* kKindTag = "step";

    QPointF center;
    qint64 number = 0; // unbounded: 0 and negative numbers are kept
    CodableColor color;
    double radius = 0;
    std::optional<CodableColor> textColor;     // absent: white
    std::optional<LayerBaseAttrs> base;
    std::optional<QString> sequence;           // StepSequence; absent or unknown: numeric
    std::optional<QString> shape;              // StepShape; absent or unknown: circle
    std::optional<CodableColor> outlineColor;  // absent: black
    std::optional<double> outlineWidth;        // absent: 0; negative becomes 0
    std::optional<QString> fontWeight;         // absent or unknown: bold
    std::optional<QString> outlineStyle;       // absent or unknown: solid
    std::optional<QString> fontFamily;         // absent: the empty string
    std::optional<double> cornerRadius;

    static StepPayload fromLayer(const StepLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<StepPayload> fromJson(const nlohmann::json& json);
};

struct StampPayload {
    static constexpr const char* kKindTag = "stamp";

    QPointF center;
    QString symbolName;
    CodableColor color;
    double size = 0;
    std::optional<LayerBaseAttrs> base;
    std::optional<QString> imagePath; // the empty string reads as no path
    std::optional<double> rotation;   // absent: 0
    std::optional<bool> flipH;        // absent: false
    std::optional<bool> flipV;

    static StampPayload fromLayer(const StampLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<StampPayload> fromJson(const nlohmann::json& json);
};

} // namespace vesk
