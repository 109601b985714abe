/*
 * Removes a band of whole columns or rows from an image and moves the two remaining parts
 * together. The rectangle is first clipped to the image and rounded out to whole pixels, then both
 * parts are copied into a new image. Unless the edge style is straight, a transparent seam is left
 * between them, and the mask outline is then cleared across it to shape the torn-off edges.
 * Nothing is returned when the band is too thin or would leave no pixel.
 */
#include "layers/ImageCutter.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerPainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesk {

std::optional<QImage> cutOut(const QImage& image, CutOutOrientation orientation, CutOutEdgeStyle edgeStyle,
                             const QRectF& rect, double density, double depth) {
    if (image.isNull())
        return std::nullopt;
    const int W = image.width(), H = image.height();
    const QRectF inside = standardized(rect).intersected(QRectF(0, 0, W, H));
    if (inside.isNull() || !std::isfinite(inside.width()) || !std::isfinite(inside.height()) ||
        (inside.width() <= 0 && inside.height() <= 0))
        return std::nullopt;
    // Rounding outwards takes partly covered pixels along: 10.4 to 19.2 becomes 10 to 20, a
    // thickness of 10.
    const int left = static_cast<int>(std::floor(inside.left()));
    const int top = static_cast<int>(std::floor(inside.top()));
    const int right = static_cast<int>(std::ceil(inside.right()));
    const int bottom = static_cast<int>(std::ceil(inside.bottom()));
    // A vertical cut uses only the left and right of the rectangle and runs the full height; a
    // horizontal one uses only its top and bottom.
    const bool vertical = orientation == CutOutOrientation::vertical;
    const int thickness = vertical ? right - left : bottom - top;
    if (thickness < 6)
        return std::nullopt;
    // Never wider than the band, so the result is never larger than the source; a band of 10 with
    // a shaped edge keeps the image's size.
    const int seam = edgeStyle == CutOutEdgeStyle::straight ? 0 : static_cast<int>(std::lround(std::min(18, thickness)));

    QImage source = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    source.setDevicePixelRatio(1); // the parts are copied pixel for pixel
    QImage result;
    QRect seamRect;
    if (vertical) {
        if (W - thickness < 1)
            return std::nullopt;
        // For W = 200 and a band from 50 to 100 with a seam of 18, the result is 168 wide: the
        // left part fills 0 to 50 and the right part starts at 68.
        result = QImage(std::max(W - thickness + seam, 1), H, QImage::Format_ARGB32_Premultiplied);
        if (result.isNull())
            return std::nullopt;
        // A new QImage has undefined pixels, and the parts drawn below do not cover the seam.
        result.fill(Qt::transparent);
        const int leftWidth = std::max(left, 0);
        const int rightStart = std::min(right, W);
        // This painter ends with its block, which it must, as an image takes only one active
        // painter at a time and the seam step opens another.
        QPainter p(&result);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        if (leftWidth > 0)
            p.drawImage(QPoint(0, 0), source, QRect(0, 0, leftWidth, H));
        if (W - rightStart > 0)
            p.drawImage(QPoint(leftWidth + seam, 0), source, QRect(rightStart, 0, W - rightStart, H));
        seamRect = QRect(leftWidth, 0, seam, result.height());
    } else {
        if (H - thickness < 1)
            return std::nullopt;
        result = QImage(W, std::max(H - thickness + seam, 1), QImage::Format_ARGB32_Premultiplied);
        if (result.isNull())
            return std::nullopt;
        result.fill(Qt::transparent);
        const int topHeight = std::max(top, 0);
        const int bottomStart = std::min(bottom, H);
        QPainter p(&result);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        if (topHeight > 0)
            p.drawImage(QPoint(0, 0), source, QRect(0, 0, W, topHeight));
        if (H - bottomStart > 0)
            p.drawImage(QPoint(0, topHeight + seam), source, QRect(0, bottomStart, W, H - bottomStart));
        seamRect = QRect(0, topHeight, result.width(), seam);
    }

    if (seam > 0) {
        // The seam was never painted; clearing inside its outline cuts the edge shape into
        // both parts where the outline reaches into them.
        const QPainterPath outline = CutOutMask::makeMaskPath(QRectF(seamRect), orientation, edgeStyle, density, depth);
        QPainterPath clearArea;
        // The area reaches past the outline so that the clip alone decides where the edge runs.
        clearArea.addRect(rectGrown(outline.boundingRect(), 2).intersected(QRectF(result.rect())));
        QPainter p(&result);
        LayerPainter lp(p);
        lp.clipToPath(outline, Qt::WindingFill);
        lp.setBlendMode(BlendMode::clear);
        lp.fillPath(clearArea, CodableColor::clear(), Qt::WindingFill);
    }
    return result;
}

} // namespace vesk
