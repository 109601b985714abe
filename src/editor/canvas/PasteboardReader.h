#pragma once

#include <QImage>
#include <QStringList>

#include <optional>

class QMimeData;

namespace vesk {

// Reads the picture a paste inserts from clipboard data. Sources, first that yields an
// image: files (the uri-list's local files, else the file managers' copied files, else a
// text that is an absolute path), each read up to 256 MiB; PNG data; TIFF data; then the
// other image types on offer (JPEG, WebP, BMP, Qt's own image type), each only when its
// bytes are of that type. Every source is read as bytes and decoded only after its header
// passed the pixel-size check, so a hostile clipboard cannot make the editor allocate an
// image of any size it names. The picture
// comes in premultiplied ARGB32, the format the canvas draws and a pasted layer keeps.
class PasteboardReader {
public:
    static constexpr qint64 kMaxFileBytes = 268'435'456;

    static std::optional<QImage> readImage(const QMimeData& data);
    // The local files the data names, in order (possibly none).
    static QStringList filePaths(const QMimeData& data);
    // The first of `paths` that reads and decodes as an image within the limits, with its
    // orientation applied.
    static std::optional<QImage> imageFromFiles(const QStringList& paths);
};

} // namespace vesk
