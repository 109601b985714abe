/*
 * Turns a grey coverage mask and one colour into an ARGB image and composites it over the mask's
 * rectangle, using the clear blend mode when the layer erases. The paint image is built anew on
 * each draw and not kept. A move or a turn yields a new layer. The move passes the shared memo of
 * encoded bytes along because the mask stays the same, while a turn rewrites the mask's pixels and
 * so starts with a fresh memo.
 */
#include "layers/RegionFillLayer.h"

#include "export/pixels/RotateImagePixels.h"
#include "foundation/InputLimits.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

#include <array>

namespace vesk {
namespace {

// The mask as premultiplied paint: each mask level scales the colour's alpha.
QImage paintOfMask(const QImage& mask, const CodableColor& color) {
    // A null mask or a refused size gives a null image, which draw() takes as nothing to paint.
    if (mask.isNull() || !checkedPixelSize(mask.width(), mask.height()))
        return {};
    const QImage grey = mask.format() == QImage::Format_Grayscale8 ? mask : mask.convertToFormat(QImage::Format_Grayscale8);
    QImage paint(grey.size(), QImage::Format_ARGB32_Premultiplied);
    if (paint.isNull())
        return {};
    const QRgb opaque = color.toQColor().rgba();
    // One premultiplied colour per mask level leaves the pixel loop a plain lookup. Adding 127
    // rounds the division to nearest: alpha 128 at level 127 gives (16256 + 127) / 255 = 64, where
    // plain truncation would give 63.
    std::array<QRgb, 256> levels{};
    for (int m = 0; m < 256; ++m) {
        const int a = (qAlpha(opaque) * m + 127) / 255;
        levels[m] = qPremultiply(qRgba(qRed(opaque), qGreen(opaque), qBlue(opaque), a));
    }
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* in = grey.constScanLine(y);
        auto* out = reinterpret_cast<QRgb*>(paint.scanLine(y));
        for (int x = 0; x < grey.width(); ++x)
            out[x] = levels[in[x]];
    }
    return paint;
}

} // namespace

RegionFillLayer::RegionFillLayer(Fields fields, Base base)
    : RegionFillLayer(std::move(fields), base, std::make_shared<EncodedImageMemo>()) {}

RegionFillLayer::RegionFillLayer(Fields fields, Base base, std::shared_ptr<EncodedImageMemo> encoded)
    : DrawingLayer(ToolKind::fill, base), m_fields(std::move(fields)), m_encoded(std::move(encoded)) {}

std::shared_ptr<const RegionFillLayer> RegionFillLayer::make(Fields fields, Base base) {
    return std::make_shared<const RegionFillLayer>(std::move(fields), base);
}

void RegionFillLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    if (f.maskRect.isEmpty())
        return;
    // Erasing goes by the mask's coverage alone, whatever the colour.
    const CodableColor paintColor = f.transparent ? CodableColor::black() : f.color.withAlpha(f.alpha);
    const QImage paint = paintOfMask(f.mask, paintColor);
    if (paint.isNull())
        return;
    LayerPainter lp(painter);
    if (f.transparent)
        lp.setBlendMode(BlendMode::clear);
    lp.drawImage(f.maskRect, paint);
}

QRectF RegionFillLayer::bounds() const { return m_fields.maskRect; }

LayerPtr RegionFillLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.maskRect.translate(dx, dy);
    // The seed moves with the mask, so it stays over the same mask pixel.
    f.seedPoint += QPointF(dx, dy);
    return std::make_shared<const RegionFillLayer>(std::move(f), base(), m_encoded);
}

LayerPtr RegionFillLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    auto turned = rotateImagePixels(f.mask, quarterTurns, mirrored);
    if (!turned)
        return nullptr;
    f.mask = std::move(*turned);
    f.maskRect = orientedRect(f.maskRect, quarterTurns, mirrored, canvasSize);
    f.seedPoint = orientedPoint(f.seedPoint, quarterTurns, mirrored, canvasSize);
    // Goes through make() rather than passing m_encoded, whose bytes belong to the unturned mask.
    return make(std::move(f), base());
}

} // namespace vesk
