#pragma once

#include "documents/PayloadBase.h"
#include "layers/CalloutLayer.h"
#include "layers/TextLayer.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

// The stored records of the text-bearing layers. Most styling is optional on read; the
// writer always writes the fields the layer always has.

struct TextPayload {
    static constexpr const char* kKindTag = "text";

    QPointF position;
    QString text;
    CodableColor color;
    double fontSize = 0;
    CodableColor outlineColor;
    QString fontWeight; // TextFontWeight; unknown: bold
    LayerBaseAttrs base;
    std::optional<QString> fontFamily; // absent: the empty string (the desktop's font)
    std::optional<bool> underline;
    std::optional<bool> strike;
    std::optional<bool> italic;
    std::optional<QString> align;                 // absent or unknown: left
    std::optional<CodableColor> backgroundColor;  // absent: fully transparent
    std::optional<double> backgroundCornerRadius;
    std::optional<double> outlineWidthPercent;
    std::optional<double> trackingPt;
    std::optional<double> lineHeightMultiple;
    std::optional<double> backgroundPadding;
    std::optional<QString> underlineStyle; // TextLineStyle; unknown: absent
    std::optional<QString> strikeStyle;

    static TextPayload fromLayer(const TextLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<TextPayload> fromJson(const nlohmann::json& json);
};

struct CalloutPayload {
    static constexpr const char* kKindTag = "callout";

    QRectF rect;
    // The first tail, kept for readers that know a single tail; "tails" wins when present.
    std::optional<QPointF> tailTip;
    QString text;
    CodableColor color;
    double fontSize = 0;
    std::optional<CodableColor> outlineColor;
    double outlineWidth = 0;
    CodableColor textColor;
    QString fontWeight; // unknown: semibold
    LayerBaseAttrs base;
    std::optional<QString> fontFamily;
    std::optional<bool> underline;
    std::optional<bool> strike;
    std::optional<bool> italic;
    std::optional<double> trackingPt;
    std::optional<double> lineHeightMultiple;
    std::optional<QString> underlineStyle;
    std::optional<QString> strikeStyle;
    std::optional<QString> align;     // absent or unknown: center
    std::optional<QString> shape;     // absent or unknown: speechBubble
    std::optional<QString> tailStyle; // absent or unknown: triangle
    std::optional<std::vector<QPointF>> tails; // an empty list is not the same as absent
    std::optional<double> rotation;   // absent: 0
    std::optional<double> padding;    // absent: 8
    std::optional<QString> outlineStyle; // absent or unknown: solid
    std::optional<GradientFillPayload> gradient;
    std::optional<double> cornerRadius;
    std::optional<CodableColor> tailColor;
    std::optional<double> tailSize;
    std::optional<QString> tailLineStyle;
    std::optional<QString> tailLineCap;
    std::optional<QString> tailAnchor; // "top", "right", "bottom", "left"; anything else: automatic

    static CalloutPayload fromLayer(const CalloutLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<CalloutPayload> fromJson(const nlohmann::json& json);
};

} // namespace vesk
