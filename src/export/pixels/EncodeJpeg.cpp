#include "export/pixels/EncodeJpeg.h"

#include "export/pixels/ImageExportError.h"

#include <QBuffer>
#include <QImageWriter>

#include <algorithm>

namespace vesk {

Result<void> writeJpeg(const QImage& image, int quality, QIODevice& out) {
    if (image.isNull())
        return fail(toError(ImageExportError::encodeFailed));
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(image))
        return fail(toError(ImageExportError::encodeFailed));
    return {};
}

Result<QByteArray> encodeJpeg(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (auto written = writeJpeg(image, quality, buffer); !written)
        return fail(written.error());
    return bytes;
}

} // namespace vesk
