#include "capture/ClipboardImagePayload.h"

#include "export/pixels/EncodeJpeg.h"
#include "export/pixels/FlattenImage.h"
#include "export/png/PngEncoder.h"
#include "foundation/AppLogger.h"

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

namespace vesk {
namespace {

constexpr int kJpegQuality = 80;
// The zlib level of clipboard PNGs: the fastest. The bytes live only until the next copy
// and a paste target waits for them, then decodes them at once; on a 4K screenshot level 1
// deflates in about half the time level 4 takes, for a file about a sixth larger, and
// level 7, our writer's default for files, takes several times as long again.
constexpr PngWriteOptions kClipboardPng{.level = 1};

} // namespace

std::optional<ClipboardImagePayload> ClipboardImagePayload::make(const QImage& image, bool keepPNG) {
    if (keepPNG)
        return pngPayload(image);
    Result<QImage> flat = flattenImage(image);
    QFuture<QByteArray> png;
    if (flat)
        png = QtConcurrent::run(QThreadPool::globalInstance(), [flattened = *flat] { return encodeOnDemandPng(flattened); });
    Result<QByteArray> jpeg = flat ? encodeJpeg(*flat, kJpegQuality) : Result<QByteArray>(fail(flat.error()));
    if (!jpeg) {
        AppLogger::log(QStringLiteral("[Clipboard] JPEG encoding failed; falling back to PNG: ") + describeErrorChain(jpeg.error()),
                       LogLevel::error);
        return pngPayload(image);
    }
    ClipboardImagePayload payload;
    payload.entries.push_back({QString::fromLatin1(kJpegType), std::move(*jpeg)});
    payload.pngOnDemand = std::move(*flat);
    payload.pngEncoding = std::move(png);
    return payload;
}

std::optional<ClipboardImagePayload> ClipboardImagePayload::pngPayload(const QImage& image) {
    Result<QByteArray> png = encodePng(image, kClipboardPng);
    if (!png) {
        AppLogger::log(QStringLiteral("[Clipboard] PNG encoding failed"), LogLevel::error);
        return std::nullopt;
    }
    ClipboardImagePayload payload;
    payload.entries.push_back({QString::fromLatin1(kPngType), std::move(*png)});
    payload.isPNG = true;
    return payload;
}

QByteArray ClipboardImagePayload::encodeOnDemandPng(const QImage& flattened) {
    Result<QByteArray> png = encodePng(flattened, kClipboardPng);
    if (!png) {
        AppLogger::log(QStringLiteral("[Clipboard] PNG encoding failed"), LogLevel::error);
        return {};
    }
    return std::move(*png);
}

} // namespace vesk
