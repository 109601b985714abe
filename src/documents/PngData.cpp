#include "documents/PngData.h"

#include "documents/VeskDocumentError.h"
#include "foundation/CheckedImage.h"

#include <QBuffer>
#include <QImageWriter>

namespace vesk::PngData {

Result<QByteArray> encode(const QImage& image) {
    QByteArray bytes;
    if (!image.isNull()) {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image))
            bytes.clear();
    }
    if (bytes.isEmpty())
        return std::unexpected<Error>(VeskDocumentError::decodeFailed(QStringLiteral("PNG encode failed")));
    return bytes;
}

std::optional<QImage> decode(const QByteArray& data) {
    const auto source = checkedImageSource(data);
    if (!source)
        return std::nullopt;
    return source->decode(false);
}

} // namespace vesk::PngData
