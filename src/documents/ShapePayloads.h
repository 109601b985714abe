/*
 * Three flat records that stand between a shape's layer and its JSON, each with its kind tag and
 * the same four conversions: fromLayer and toJson towards the file, fromJson and makeLayer back.
 * Each fromLayer fills its record by position, so the order of the members is part of the
 * contract: whoever moves or inserts one must change the matching initializer too.
 */
#pragma once

#include "documents/PayloadBase.h"
#include "layers/EllipseLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace vesk {

// The stored records of the outlined shapes. "rotation" (and the rectangle's
// "cornerRadius", the polygon's "innerRatio") are optional on read but always written.

struct RectPayload {
    static constexpr const char* kKindTag = "rect";

    QRectF rect;
    CodableColor color;
    // Taken over unbounded in both directions, unlike the corner radius.
    double strokeWidth = 0;
    QString lineStyle; // ArrowLineStyle; unknown: solid
    std::optional<CodableColor> fillColor;
    LayerBaseAttrs base;
    std::optional<double> rotation;     // absent: 0
    std::optional<GradientFillPayload> gradient;
    std::optional<double> cornerRadius; // absent: 0; negative becomes 0

    static RectPayload fromLayer(const RectLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<RectPayload> fromJson(const nlohmann::json& json);
};

// The members that all three shapes have, and no others; fallbacks are those of the rectangle.
struct EllipsePayload {
    static constexpr const char* kKindTag = "ellipse";

    QRectF rect;
    CodableColor color;
    double strokeWidth = 0;
    QString lineStyle;
    std::optional<CodableColor> fillColor;
    LayerBaseAttrs base;
    std::optional<double> rotation;
    std::optional<GradientFillPayload> gradient;

    static EllipsePayload fromLayer(const EllipseLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<EllipsePayload> fromJson(const nlohmann::json& json);
};

// Holds what was stored, not what the layer will use: the ranges noted on `sides` and `innerRatio`
// hold only after makeLayer, so code that reads the record directly must not count on them.
struct PolygonPayload {
    static constexpr const char* kKindTag = "polygon";

    QRectF rect;
    qint64 sides = 0; // bounded to 3…12 in the layer
    CodableColor color;
    double strokeWidth = 0;
    QString lineStyle;
    std::optional<CodableColor> fillColor;
    LayerBaseAttrs base;
    std::optional<double> rotation;
    std::optional<GradientFillPayload> gradient;
    std::optional<double> innerRatio; // absent: 1; bounded to 0.1…1

    static PolygonPayload fromLayer(const PolygonLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<PolygonPayload> fromJson(const nlohmann::json& json);
};

} // namespace vesk
