#pragma once

#include "documents/AnyCodableLayer.h"
#include "export/pixels/ImageOutputScale.h"
#include "foundation/Error.h"

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QString>
#include <QVariantMap>

#include <nlohmann/json_fwd.hpp>

#include <array>
#include <optional>
#include <string_view>
#include <vector>

namespace vesk {

// An image project (".vesk"): the base image, the canvas, every annotation layer in its
// stored form, the output scale and the external image file that saving writes to. The
// file is compact JSON with sorted keys; the layer entries are opaque here.
//
// Saving (the editor model): encode the base image once with encodePNG, encode every
// layer with LayerCodec (one that fails ends the save), pick the version with
// versionFor, leave outputScale out when it is 1 by 1, then write. Opening: load, then
// decodeBaseImage and LayerCodec::decode of every entry in order (the base may decode
// beside the layers); a failing base ends the open, else the first failing layer does.
struct VeskDocument {
    // The newest format: 2 added the turned pose of cut-out bands.
    static constexpr qint64 kLatestVersion = 2;
    // A decoder's user info may lower the highest accepted version under this key.
    static constexpr const char* kVersionCap = "VeskDocument.versionCap";
    // The payload keys of a cut-out band that need version 2.
    static const std::array<std::string_view, 4>& cutOutGenerationKeys();

    qint64 schemaVersion = 1;
    qint64 version = 1; // the same number under its older key
    QByteArray baseImagePNG;
    QRectF canvasRect;
    std::optional<QString> saveTargetPath;
    std::vector<AnyCodableLayer> layers; // bottom first
    std::optional<ImageOutputScale> outputScale;

    bool operator==(const VeskDocument& other) const;

    // 2 when a "cutout" entry's payload is an object holding any of the generation keys;
    // otherwise 1.
    static qint64 versionFor(const std::vector<AnyCodableLayer>& layers);

    // The JSON object. "version" is written equal to "schemaVersion".
    nlohmann::json toJson() const;
    // Reads the version first: "schemaVersion", else "version" (missing: decodeFailed
    // "missing version"; 0 or less: "invalid version"; above the highest accepted:
    // unsupportedVersion), then the other keys. A malformed "outputScale" is dropped with
    // a logged warning. Other failures are DecodingErrors.
    static Result<VeskDocument> fromJson(const nlohmann::json& json, const QVariantMap& userInfo = {});

    // The file's bytes: compact JSON, no longer than 256 MiB (FileError::writeOutOfSpace
    // beyond), parsed again and checked against the input limits.
    Result<QByteArray> encoded() const;
    // encoded(), then written atomically: readers see the old file or the whole new one,
    // and nothing is written when encoding or a check fails.
    Result<void> write(const QString& path) const;

    // Reads at most 256 MiB through the bounded read, then loadFromBytes.
    static Result<VeskDocument> load(const QString& path);
    // The bounded read alone: the bytes load() decodes.
    static Result<QByteArray> readFile(const QString& path);
    // The base image's PNG bytes of a file that starts as this writer writes one (the key
    // first, then base64 text with "/" escaped and nothing else), without reading the
    // rest or checking anything; absent for any other start. It lets the base picture
    // decode while the whole file is parsed and checked: what loadFromBytes gives is
    // still what counts, and these bytes may be used only when they equal its.
    static std::optional<QByteArray> leadingBaseImagePNG(const QByteArray& fileBytes);
    // Parses, checks the input limits, decodes. Errors other than the document's own
    // become decodeFailed with their description.
    static Result<VeskDocument> loadFromBytes(const QByteArray& bytes, const QVariantMap& userInfo = {});

    // The base image, after checking the canvas (canvasWithinLimits) and the image data;
    // any refusal is missingBaseImage. Any image format the readers know is accepted.
    Result<QImage> decodeBaseImage() const;
    // decodeBaseImage's decode of image data on its own (no canvas check); absent when
    // the data gives no image.
    static std::optional<QImage> decodeImageData(const QByteArray& data);
    // Whether a project with this canvas can be opened: the origin finite and within
    // 262,144 of zero, the size within the pixel-size limits (not standardised, so a
    // negative width or height is refused).
    static bool canvasWithinLimits(const QRectF& canvas);

    // PNG bytes of an image; decodeFailed "PNG encode failed" when none can be made.
    static Result<QByteArray> encodePNG(const QImage& image);

    // Only "saveTargetPath" of a project file, absent on any failure, without reading a
    // large file whole: the key is looked for in the last 128 KiB (where this writer puts
    // it), and a file of at most 512 KiB is decoded whole as a fallback. Callers check
    // the path with the file rules before using it; a path that is not clean (with "."
    // or ".." components) is absent already.
    static std::optional<QString> readSaveTargetPath(const QString& path);
};

} // namespace vesk
