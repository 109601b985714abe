#pragma once

#include "foundation/RawValueTable.h"
#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/MosaicFilter.h"
#include "layers/MosaicShape.h"

#include <QPainterPath>

#include <array>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace vesk {

// How a mosaic hides its area: blocks of one colour (intensity = block size), a Gaussian
// blur (intensity = radius) or an opaque colour.
enum class MosaicStyle { pixelate, gaussian, solid };

inline constexpr RawValueTable<MosaicStyle, 3> kMosaicStyles{{{
    {MosaicStyle::pixelate, "pixelate"}, {MosaicStyle::gaussian, "gaussian"}, {MosaicStyle::solid, "solid"},
}}};

namespace MosaicStyles {
inline QString toRaw(MosaicStyle style) { return kMosaicStyles.toRaw(style); }
inline std::optional<MosaicStyle> fromRaw(QStringView raw) { return kMosaicStyles.fromRaw(raw); }
inline std::array<MosaicStyle, 3> allCases() { return kMosaicStyles.allCases(); }
} // namespace MosaicStyles

// Hides part of the image: the layer reads the pixels of an image beneath it (the base
// image, or what the editor has composed under the layer) and draws a filtered copy
// inside its outline. Every failure to filter falls back to an opaque fill, so the area
// is never left readable. Shadow and opacity play no part (always soft and 1).
class MosaicLayer final : public DrawingLayer {
public:
    struct Fields {
        QRectF rect; // canvas coordinates
        MosaicStyle style = MosaicStyle::pixelate;
        double intensity = 0; // block size or blur radius in pixels
        CodableColor solidColor;
        MosaicShape shape = MosaicShape::rect;
        std::optional<double> cornerRadius; // roundedRect only; absent: automatic
        // Corners of the polygon outline relative to `rect`: (0, 0) its top-left, (1, 1)
        // its bottom-right corner.
        std::vector<QPointF> polygonPoints;
    };

    // Keeps the invariants: a solid colour is opaque, and a polygon with fewer than three
    // points gets the default pentagon.
    explicit MosaicLayer(Fields fields);
    static std::shared_ptr<const MosaicLayer> make(Fields fields);

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::mosaic; }
    // render() of the base image at a zero offset.
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // Draws the hidden area from `source`, whose top-left pixel lies at `offset` in
    // canvas coordinates. The filtered pixels are kept for the next render from the same
    // source at the same place: a canvas that repaints part of a large blur then costs no
    // second pass of the filter.
    void render(QPainter& painter, const QImage& source, QPointF offset) const;

    // The outline in canvas coordinates; absent for `rect`, where the rectangle is used.
    std::optional<QPainterPath> shapePath() const;
    // The outline that clips and fills: shapePath, or the rectangle.
    QPainterPath clipPath() const;

    // The part of `source` the layer covers, in its pixels: `rect` moved by -offset, cut
    // to the image and rounded outwards to whole pixels. Empty outside the image.
    QRect sourceArea(QSize sourceSize, QPointF offset) const;
    // The canvas area whose pixels render() may read from its source: `rect`, grown by
    // the reach of the blur for the Gaussian style. A source that covers this area (cut
    // to the full source) gives the same result as the full source.
    QRectF sampledRect() const;

private:
    void fill(QPainter& painter) const;
    // The filtered pixels of `area` of `source` and where they lie in it; null when they
    // cannot be made.
    struct Filtered {
        qint64 sourceKey = 0;
        QPointF offset;
        QImage image;
        QRect rect; // in source pixels
        bool transparent = false;
    };
    std::shared_ptr<const Filtered> filtered(const QImage& source, QPointF offset, const QRect& area) const;

    Fields m_fields;
    mutable std::mutex m_filteredMutex;
    mutable std::mutex m_makingMutex; // held while a filter is made
    mutable std::shared_ptr<const Filtered> m_filtered; // the last, reused while it fits
    // The last blur's pixels: the next source, changed only where a layer beneath moved
    // or the eraser passed, is blurred again only around the change. Taken out while in
    // use, so a second thread blurring at the same time does the whole blur.
    mutable std::unique_ptr<MosaicFilter::BlurMemo> m_blurMemo;
};

} // namespace vesk
