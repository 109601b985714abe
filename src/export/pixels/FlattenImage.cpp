#include "export/pixels/FlattenImage.h"

#include "export/pixels/ImageExportError.h"
#include "foundation/AppLogger.h"
#include "foundation/ImageBands.h"

#include <QColorSpace>
#include <QPainter>

namespace vesk {
namespace {

bool isArgb32Family(QImage::Format format) {
    return format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied;
}

void keepMetadata(QImage& flat, const QImage& image) {
    flat.setColorSpace(image.colorSpace());
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
}

// Opaque pixels of the 32-bit formats read the same as RGB32 (0xFF in the top byte), and
// over white they stay what they are: the flattened image is the image's own pixels,
// shared read-only (a write to it copies them first), which saves a copy of a whole
// screenshot on every JPEG copy and export.
QImage sharedOpaque(const QImage& image) {
    auto* kept = new QImage(image);
    QImage flat(kept->constBits(), kept->width(), kept->height(), kept->bytesPerLine(), QImage::Format_RGB32,
                [](void* info) { delete static_cast<QImage*>(info); }, kept);
    keepMetadata(flat, image);
    return flat;
}

} // namespace

Result<QImage> flattenImage(const QImage& image) {
    if (!image.isNull() && isArgb32Family(image.format()) && ImageBands::isOpaque(image))
        return sharedOpaque(image);
    QImage flat(image.size(), QImage::Format_RGB32);
    if (image.isNull() || flat.isNull()) {
        AppLogger::log(QStringLiteral("[ImageExport] Failed to allocate the flatten bitmap"), LogLevel::error);
        return fail(toError(ImageExportError::encodeFailed));
    }
    if (isArgb32Family(image.format())) {
        // Each pixel is drawn over white on its own, so bands of rows drawn on several
        // threads give the pixels one painter gives.
        // One pointer to the rows, taken here: QImage::scanLine counts a detach each time.
        uchar* const bits = flat.bits();
        ImageBands::forEach(image.height(), image.bytesPerLine(), [&](int first, int end) {
            QImage target(bits + qsizetype(first) * flat.bytesPerLine(), flat.width(), end - first, flat.bytesPerLine(),
                          QImage::Format_RGB32);
            const QImage source(image.constScanLine(first), image.width(), end - first, image.bytesPerLine(), image.format());
            target.fill(Qt::white);
            QPainter painter(&target);
            painter.drawImage(QPoint(0, 0), source);
        });
    } else {
        flat.fill(Qt::white);
        // Rectangles in pixels on both sides, whatever scale the image is shown at.
        QPainter painter(&flat);
        painter.drawImage(flat.rect(), image, image.rect());
    }
    keepMetadata(flat, image);
    return flat;
}

} // namespace vesk
