#include "editor/canvas/PasteboardReader.h"

#include "foundation/BoundedFile.h"
#include "foundation/CheckedImage.h"

#include <QMimeData>
#include <QUrl>

namespace vesk {
namespace {

QStringList localFiles(const QList<QUrl>& urls) {
    QStringList out;
    for (const QUrl& url : urls)
        if (url.isValid() && url.isLocalFile() && !url.toLocalFile().isEmpty())
            out << url.toLocalFile();
    return out;
}

// The file managers' form: the operation ("copy" or "cut") on the first line, then one
// URL a line.
QStringList copiedFiles(const QByteArray& bytes) {
    QList<QUrl> urls;
    const QList<QByteArray> lines = bytes.split('\n');
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        if (!line.isEmpty())
            urls << QUrl::fromEncoded(line, QUrl::StrictMode);
    }
    return localFiles(urls);
}

// A decoded picture, in the format the canvas draws (the pasted layer keeps its bitmap
// in that format). The decoder's image is not shared yet, so the conversion runs in place:
// a converted copy would allocate and fill a second buffer as large as the picture.
std::optional<QImage> usable(std::optional<QImage> image) {
    if (!image || image->isNull())
        return std::nullopt;
    image->convertTo(QImage::Format_ARGB32_Premultiplied);
    if (image->isNull())
        return std::nullopt;
    return image;
}

} // namespace

QStringList PasteboardReader::filePaths(const QMimeData& data) {
    if (data.hasFormat(QStringLiteral("text/uri-list"))) {
        // Remote URLs are left out: only files on this machine are read.
        const QStringList files = localFiles(data.urls());
        if (!files.isEmpty())
            return files;
    }
    if (data.hasFormat(QStringLiteral("x-special/gnome-copied-files"))) {
        const QStringList files = copiedFiles(data.data(QStringLiteral("x-special/gnome-copied-files")));
        if (!files.isEmpty())
            return files;
    }
    if (data.hasText()) {
        const QString text = data.text();
        if (text.startsWith(QLatin1Char('/')))
            return {text};
    }
    return {};
}

std::optional<QImage> PasteboardReader::imageFromFiles(const QStringList& paths) {
    for (const QString& path : paths) {
        // Each refusal (unreadable, not a regular file, too large, not an image, too many
        // pixels, undecodable) moves on to the next file.
        const auto bytes = readBoundedFile(path, kMaxFileBytes);
        if (!bytes)
            continue;
        const auto source = checkedImageSource(*bytes);
        if (!source)
            continue;
        if (auto image = usable(source->decode(true)))
            return image;
    }
    return std::nullopt;
}

std::optional<QImage> PasteboardReader::readImage(const QMimeData& data) {
    if (auto image = imageFromFiles(filePaths(data)))
        return image;
    // Never QMimeData::imageData(): it decodes whatever is offered, at any size. Each
    // type's bytes are read only as that type: a GIF offered as TIFF is not decoded as a
    // GIF, so no decoder the clipboard's owner did not name is ever reached.
    struct Flavour {
        const char* mime;
        const char* format;
    };
    static constexpr Flavour kFlavours[] = {{"image/png", "png"},   {"image/tiff", "tiff"}, {"image/jpeg", "jpeg"},
                                            {"image/webp", "webp"}, {"image/bmp", "bmp"},
                                            // Qt offers its own image type as PNG.
                                            {"application/x-qt-image", "png"}};
    for (const Flavour& flavour : kFlavours) {
        const QString mime = QString::fromLatin1(flavour.mime);
        if (!data.hasFormat(mime))
            continue;
        const QByteArray bytes = data.data(mime);
        const char* format = imageFormatFromSignature(bytes);
        if (!format || qstrcmp(format, flavour.format) != 0)
            continue;
        if (auto image = usable(decodeCheckedImage(bytes)))
            return image;
    }
    return std::nullopt;
}

} // namespace vesk
