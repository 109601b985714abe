/*
 * Turns a pasted or loaded picture into one premultiplied bitmap and draws it stretched into a
 * canvas rectangle. The output of rasterize goes into Fields, from which make builds the layer. A
 * layer's fields stay fixed after construction: moving or resizing builds a new layer that shares
 * the pixels and the memo of encoded bytes, while turning changes the pixels and so starts with a
 * new memo.
 */
#include "layers/PasteImageLayer.h"

#include "export/pixels/RotateImagePixels.h"
#include "foundation/InputLimits.h"
#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

#include <QPainter>

#include <cmath>

namespace vesk {
namespace {

QImage transparentPixel() {
    QImage pixel(1, 1, QImage::Format_ARGB32_Premultiplied);
    // QImage leaves new pixels uninitialised, so the fill is required.
    pixel.fill(Qt::transparent);
    return pixel;
}

// A side of the bitmap: below 2 counts as 1.
double bitmapSide(double side) { return side < 2 || std::isnan(side) ? 1.0 : side; }

} // namespace

PasteImageLayer::PasteImageLayer(Fields fields) : PasteImageLayer(std::move(fields), std::make_shared<EncodedImageMemo>()) {}

// The memo must belong to this same bitmap and must not be null, because encodedImage()
// dereferences it without a check.
PasteImageLayer::PasteImageLayer(Fields fields, std::shared_ptr<EncodedImageMemo> encoded)
    : DrawingLayer(ToolKind::selection, Base{ShadowStyle::soft, 1.0}), m_fields(std::move(fields)),
      m_encoded(std::move(encoded)) {}

std::shared_ptr<const PasteImageLayer> PasteImageLayer::make(Fields fields) {
    return std::make_shared<const PasteImageLayer>(std::move(fields));
}

void PasteImageLayer::draw(QPainter& painter, const QImage&) const {
    // A layer without a bitmap draws nothing, yet its bounds and hit area still follow the
    // rectangle.
    if (m_fields.image.isNull())
        return;
    LayerPainter lp(painter);
    lp.drawImage(standardized(m_fields.rect), m_fields.image);
}

QRectF PasteImageLayer::bounds() const { return m_fields.rect; }

bool PasteImageLayer::hitTest(QPointF point) const { return hitsGrownBounds(m_fields.rect, point); }

LayerPtr PasteImageLayer::offsetBy(double dx, double dy) const {
    return withRect(m_fields.rect.translated(dx, dy));
}

std::shared_ptr<const PasteImageLayer> PasteImageLayer::withRect(QRectF rect) const {
    // Copying the QImage shares its pixels, so a drag that makes many layers does not copy the
    // picture each time.
    return std::make_shared<const PasteImageLayer>(Fields{m_fields.image, rect}, m_encoded);
}

LayerPtr PasteImageLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    auto turned = rotateImagePixels(f.image, quarterTurns, mirrored);
    if (!turned)
        return nullptr;
    f.image = std::move(*turned);
    f.rect = orientedRect(f.rect, quarterTurns, mirrored, canvasSize);
    // Built with make, not withRect: the old memo describes the pixels before the turn.
    return make(std::move(f));
}

QImage PasteImageLayer::rasterize(const PastedPicture& picture) {
    // Without a pixel size, 10.2 x 20 points become 11 x 20 pixels, so that a fraction of a point
    // is not cut off.
    const double width = picture.pixelSize ? picture.pixelSize->width() : std::ceil(picture.size.width());
    const double height = picture.pixelSize ? picture.pixelSize->height() : std::ceil(picture.size.height());
    const auto pixels = checkedPixelSize(bitmapSide(width), bitmapSide(height));
    if (!pixels)
        return transparentPixel();
    QImage bitmap(*pixels, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return transparentPixel();
    bitmap.fill(Qt::transparent);
    const QSizeF points = picture.size;
    // Calling an empty std::function would throw, and the scale below divides by the size in
    // points. When a check fails, the cleared bitmap is returned as it is.
    if (picture.draw && points.width() > 0 && points.height() > 0 && std::isfinite(points.width()) &&
        std::isfinite(points.height())) {
        QPainter painter(&bitmap);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // The callback draws in points and the scale maps them to pixels: 100 points on a bitmap
        // 200 wide are scaled by 2.
        painter.scale(pixels->width() / points.width(), pixels->height() / points.height());
        picture.draw(painter, QRectF(QPointF(0, 0), points));
    }
    return bitmap;
}

QImage PasteImageLayer::rasterize(const QImage& image) {
    if (image.isNull())
        return rasterize(PastedPicture{});
    // A bitmap already in the drawing format needs no redraw: drawing it 1:1 over
    // transparency would give the same pixels.
    if (image.format() == QImage::Format_ARGB32_Premultiplied && image.devicePixelRatio() == 1 &&
        checkedPixelSize(image.width(), image.height()))
        return image;
    QImage source = image;
    // Changes the copy alone; the caller's image keeps its ratio.
    source.setDevicePixelRatio(1);
    if (checkedPixelSize(image.width(), image.height())) {
        // Drawn 1:1 over transparency, a bitmap of any format gives the pixels of its
        // conversion to the drawing format; converting skips clearing and painting a
        // picture that may be 5K wide.
        QImage converted = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
        // A failed conversion falls through to the painted route below.
        if (!converted.isNull())
            return converted;
    }
    // The size in points uses the original ratio: 200 x 100 pixels at ratio 2 are 100 x 50 points,
    // and the scale of 2 brings back every pixel. The lambda holds its own QImage, so it does not
    // depend on the caller's.
    return rasterize(PastedPicture{QSizeF(image.deviceIndependentSize()), image.size(),
                                   [source](QPainter& p, const QRectF& r) { p.drawImage(r, source); }});
}

} // namespace vesk
