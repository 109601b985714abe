#pragma once

#include "documents/PayloadBase.h"
#include "layers/ArrowLayer.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/LineLayer.h"
#include "layers/PenLayer.h"

#include <QPointF>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

// The stored records of the stroke kinds. Each converts both ways with its layer:
// fromLayer() copies the layer's fields in, makeLayer() builds a new unlocked layer,
// mapping unknown style strings and absent fields to fixed values.

struct ArrowPayload {
    static constexpr const char* kKindTag = "arrow";

    QPointF start;
    QPointF end;
    CodableColor color;
    double strokeWidth = 0;
    QString headStyle;  // ArrowHeadStyle; unknown: end
    QString lineStyle;  // ArrowLineStyle; unknown: solid
    double headSize = 0;
    double startSize = 0;
    double endSize = 0;
    bool headOutline = false;
    std::optional<double> headOutlineWidth;
    std::optional<CodableColor> headColor;
    std::optional<CodableColor> headOutlineColor;
    std::optional<QString> headOutlineStyle; // unknown: absent
    std::optional<QString> lineCap;          // unknown: absent
    std::optional<QPointF> controlPoint;
    std::optional<QPointF> controlPoint2;
    LayerBaseAttrs base;

    static ArrowPayload fromLayer(const ArrowLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<ArrowPayload> fromJson(const nlohmann::json& json);
};

struct PenPayload {
    static constexpr const char* kKindTag = "pen";

    std::vector<QPointF> points;
    CodableColor color;
    double strokeWidth = 0;
    bool smoothCurves = false;
    LayerBaseAttrs base;
    std::optional<QString> lineStyle; // always written; absent or unknown: solid
    std::optional<QString> lineCap;   // unknown: absent
    std::optional<QString> lineJoin;  // unknown: absent

    static PenPayload fromLayer(const PenLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<PenPayload> fromJson(const nlohmann::json& json);
};

// No "base": an eraser stroke has no shadow and is opaque.
struct EraserStrokePayload {
    static constexpr const char* kKindTag = "eraserStroke";

    std::vector<QPointF> points;
    double width = 0;

    static EraserStrokePayload fromLayer(const EraserStrokeLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<EraserStrokePayload> fromJson(const nlohmann::json& json);
};

struct LinePayload {
    static constexpr const char* kKindTag = "line";

    QPointF start;
    QPointF end;
    CodableColor color;
    double strokeWidth = 0;
    QString lineStyle;              // unknown: solid
    std::optional<QString> lineCap; // unknown: absent
    LayerBaseAttrs base;

    static LinePayload fromLayer(const LineLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<LinePayload> fromJson(const nlohmann::json& json);
};

} // namespace vesk
