#pragma once

#include "documents/PayloadBase.h"
#include "layers/CutOutLayer.h"
#include "layers/FillLayer.h"
#include "layers/MosaicShape.h"
#include "layers/SimplifyLayer.h"
#include "layers/SpotlightLayer.h"

#include <QRectF>
#include <QString>

#include <optional>

namespace vesk {

// The stored records of the layers that cover or cut whole areas: cut-out band, simplify
// box, spotlight and fill.

// The band's mask outline is not stored: it is rebuilt from the other fields. The
// optional generation of a turned band is spread over four keys, written together.
struct CutOutPayload {
    static constexpr const char* kKindTag = "cutout";

    QRectF rect;         // read standardised into the layer
    QString orientation; // "vertical" gives vertical, anything else horizontal
    QString edgeStyle;   // CutOutEdgeStyle; unknown: torn
    double density = 0;
    double depth = 0;
    std::optional<QRectF> sourceRect;
    std::optional<QString> sourceOrientation;
    std::optional<qint64> quarterTurns;
    std::optional<bool> mirrored;

    // The generation the four keys form: none when all four are absent; fails with
    // decodeFailed "invalid cutout orientation" when only some are present, the source
    // rectangle is off the pixel limits, the orientation is not exactly one of the raw
    // values or the turn count is outside 0…3.
    Result<std::optional<CutOutGeneration>> makeGeneration() const;

    static CutOutPayload fromLayer(const CutOutLayer& layer);
    // Fails as makeGeneration() does, and with decodeFailed "invalid cutout rect" when
    // the standardised band's origin lies beyond 1,000,000,000.
    Result<LayerPtr> makeLayer() const;
    nlohmann::json toJson() const;
    static Result<CutOutPayload> fromJson(const nlohmann::json& json);
};

struct SimplifyPayload {
    static constexpr const char* kKindTag = "simplify";

    QRectF rect;
    CodableColor color; // made opaque in the layer
    LayerBaseAttrs base; // only the shadow is used: the box is always opaque
    std::optional<MosaicShape> shape; // checked on read; absent: rect
    std::optional<CodableColor> borderColor; // absent: white
    std::optional<double> borderWidth;       // absent: 0; negative becomes 0
    std::optional<double> cornerRadius;
    std::optional<QString> borderStyle;      // absent or unknown: solid

    static SimplifyPayload fromLayer(const SimplifyLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<SimplifyPayload> fromJson(const nlohmann::json& json);
};

struct SpotlightPayload {
    static constexpr const char* kKindTag = "spotlight";

    QRectF rect;
    double dimAlpha = 0; // unbounded
    std::optional<MosaicShape> shape; // checked on read; absent: rect
    std::optional<CodableColor> borderColor;
    std::optional<double> borderWidth;
    std::optional<double> cornerRadius;
    std::optional<QString> borderStyle;
    std::optional<CodableColor> dimColor;

    static SpotlightPayload fromLayer(const SpotlightLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<SpotlightPayload> fromJson(const nlohmann::json& json);
};

struct FillPayload {
    static constexpr const char* kKindTag = "fill";
    static constexpr double kDefaultAlpha = 0.25;

    CodableColor color;
    std::optional<double> alpha; // absent: 0.25; bounded to 0.05…1 in the layer
    std::optional<GradientFillPayload> gradient;

    static FillPayload fromLayer(const FillLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<FillPayload> fromJson(const nlohmann::json& json);
};

} // namespace vesk
