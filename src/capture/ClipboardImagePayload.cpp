#include "capture/ClipboardImagePayload.h"

#include "export/pixels/EncodeJpeg.h"
#include "export/pixels/FlattenImage.h"
#include "export/png/PngEncoder.h"
#include "foundation/AppLogger.h"

namespace vesk {
namespace {

constexpr int kJpegQuality = 80;

} // namespace

std::optional<ClipboardImagePayload> ClipboardImagePayload::make(const QImage& image, bool keepPNG) {
    if (keepPNG)
        return pngPayload(image);
    Result<QImage> flat = flattenImage(image);
    Result<QByteArray> jpeg = flat ? encodeJpeg(*flat, kJpegQuality) : Result<QByteArray>(fail(flat.error()));
    if (!jpeg) {
        AppLogger::log(QStringLiteral("[Clipboard] JPEG encoding failed; falling back to PNG: ") + describeErrorChain(jpeg.error()),
                       LogLevel::error);
        return pngPayload(image);
    }
    ClipboardImagePayload payload;
    payload.entries.push_back({QString::fromLatin1(kJpegType), std::move(*jpeg)});
    payload.pngOnDemand = std::move(*flat);
    return payload;
}

std::optional<ClipboardImagePayload> ClipboardImagePayload::pngPayload(const QImage& image) {
    Result<QByteArray> png = encodePng(image);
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
    Result<QByteArray> png = encodePng(flattened);
    if (!png) {
        AppLogger::log(QStringLiteral("[Clipboard] PNG encoding failed"), LogLevel::error);
        return {};
    }
    return std::move(*png);
}

} // namespace vesk
