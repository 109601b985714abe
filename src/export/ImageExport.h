#pragma once

#include "export/ImageExportFormat.h"
#include "export/pixels/ImageExportError.h"
#include "foundation/Error.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <optional>

class QIODevice;

namespace vesk {

class AtomicFileWriter;

// The one road from an image to a file, and the in-memory encoding the size estimate and
// the clipboard use. The image is final: rendering, output scale and watermark are the
// callers'. Nothing here keeps state; everything may run on any thread.

// What each format's encoder is told: the lossy quality (quality / 100) for jpeg, heic and
// jpeg2000, the TIFF compression tag for tiff, nothing for the others.
struct ImageExportProperties {
    std::optional<double> lossyQuality;
    std::optional<int> tiffCompression;
    bool operator==(const ImageExportProperties&) const = default;
};
ImageExportProperties exportProperties(ImageExportFormat format, int quality, ImageExportTIFFCompression tiffCompression);

// Fails (with an error line) with unsupportedExtension when the path's extension belongs to
// no format and with extensionMismatch when it belongs to another one.
Result<void> validateExportExtension(const QString& path, ImageExportFormat format);

// True when a symbolic link is at `path` (dangling or not); every error means false.
bool isSymbolicLink(const QString& path);

// Encodes without flattening: the bytes, or encodeFailed.
Result<QByteArray> encodeImage(const QImage& image, ImageExportFormat format, int quality,
                               ImageExportTIFFCompression tiffCompression);
// The same straight into a device that allows seeking.
Result<void> encodeImage(const QImage& image, ImageExportFormat format, int quality,
                         ImageExportTIFFCompression tiffCompression, QIODevice& out);

// Flattens when the format's rule says so, then encodes: the bytes an export would write.
Result<QByteArray> encodeExportImage(const QImage& image, const ImageExportOptions& options);
// The same straight into a device that allows seeking.
Result<void> encodeExportImage(const QImage& image, const ImageExportOptions& options, QIODevice& out);

// The whole file write to `destination`, which must already be resolved (the guarded write
// of ApprovedExportWrite.h is the one caller): the extension checked, a link refused, the
// image flattened if the format says so and encoded straight into a hidden temporary file
// beside the destination (makeExportTempURL), flushed to disk and renamed over the
// destination, whose permissions it keeps. Either the destination holds the complete new
// file or it and its folder are as they were. Errors: the extension's, symbolicLinkTarget
// (before encoding, or a link that appeared before the rename), encodeFailed, the file
// system's error when the temporary file cannot be written, replaceFailed (a folder at
// the destination, or the rename failed).
Result<void> writeExportedImage(const QImage& image, const QString& destination, const ImageExportOptions& options);

// The last step of the write: refuses a link (symbolicLinkTarget) or a folder
// (replaceFailed) at the destination, then renames the finished temporary file onto it.
Result<void> replaceExportTarget(const QString& destination, AtomicFileWriter& temporaryFile);

} // namespace vesk
