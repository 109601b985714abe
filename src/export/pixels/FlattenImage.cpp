#include "export/pixels/FlattenImage.h"

#include "export/pixels/ImageExportError.h"
#include "foundation/AppLogger.h"

#include <QColorSpace>
#include <QPainter>

namespace vesk {

Result<QImage> flattenImage(const QImage& image) {
    QImage flat(image.size(), QImage::Format_RGB32);
    if (image.isNull() || flat.isNull()) {
        AppLogger::log(QStringLiteral("[ImageExport] Failed to allocate the flatten bitmap"), LogLevel::error);
        return fail(toError(ImageExportError::encodeFailed));
    }
    flat.fill(Qt::white);
    {
        // Rectangles in pixels on both sides, whatever scale the image is shown at.
        QPainter painter(&flat);
        painter.drawImage(flat.rect(), image, image.rect());
    }
    flat.setColorSpace(image.colorSpace());
    flat.setDotsPerMeterX(image.dotsPerMeterX());
    flat.setDotsPerMeterY(image.dotsPerMeterY());
    return flat;
}

} // namespace vesk
