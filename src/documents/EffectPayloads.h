#pragma once

#include "documents/PayloadBase.h"
#include "layers/HighlighterLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"

#include <QPointF>
#include <QRectF>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

// The stored records of the layers that act on the image beneath them: highlighter,
// mosaic (and the legacy blur record, read only) and magnifier.

// Carries shadow and opacity as keys of its own, not under "base".
struct HighlighterPayload {
    static constexpr const char* kKindTag = "highlighter";

    QRectF rect;
    CodableColor color;
    std::optional<QString> shape;  // HighlighterShape; absent or unknown: rect
    std::optional<QString> shadow; // "soft" and "hard" as named; anything else, absent included: none
    std::optional<double> opacity; // absent: 1
    std::optional<double> cornerRadius;
    std::optional<double> underlineThickness;

    static HighlighterPayload fromLayer(const HighlighterLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<HighlighterPayload> fromJson(const nlohmann::json& json);
};

struct MosaicPayload {
    static constexpr const char* kKindTag = "mosaic";
    // The amount written under "blockSize" for the styles whose intensity is no block size.
    static constexpr double kNonPixelBlockSize = 14;

    QRectF rect;
    std::optional<QString> style;        // MosaicStyle; absent or unknown: pixelate
    std::optional<double> intensity;     // absent: blockSize
    std::optional<CodableColor> solidColor; // absent: black
    std::optional<QString> shape;        // MosaicShape; absent or unknown: rect
    std::optional<double> cornerRadius;
    std::optional<std::vector<QPointF>> polygonPoints; // fractions of rect; always written
    double blockSize = 0;                // the intensity for pixelate, else 14

    static MosaicPayload fromLayer(const MosaicLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<MosaicPayload> fromJson(const nlohmann::json& json);
};

// The record of an older blur layer, read into a Gaussian mosaic; never written.
struct BlurPayload {
    static constexpr const char* kKindTag = "blur";

    QRectF rect;
    double radius = 0;

    LayerPtr makeLayer() const;
    nlohmann::json toJson() const; // for tests and fixtures only; the codec never writes it
    static Result<BlurPayload> fromJson(const nlohmann::json& json);
};

struct MagnifyPayload {
    static constexpr const char* kKindTag = "magnify";

    QPointF center;
    double width = 0;
    double height = 0;
    double zoomLevel = 0;
    QString shape;                     // MagnifyShape; unknown: circle
    CodableColor borderColor;
    std::optional<double> borderWidth; // absent: 3
    std::optional<LayerBaseAttrs> base; // absent: soft, opaque
    std::optional<double> sourceOffsetX; // absent: 0
    std::optional<double> sourceOffsetY;
    std::optional<double> cornerRadius;
    std::optional<QString> borderStyle; // absent or unknown: solid

    static MagnifyPayload fromLayer(const MagnifyLayer& layer);
    LayerPtr makeLayer() const;
    nlohmann::json toJson() const;
    static Result<MagnifyPayload> fromJson(const nlohmann::json& json);
};

} // namespace vesk
