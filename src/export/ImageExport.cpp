/*
 * Turns a finished image into encoded bytes or into a file. Both routes flatten first when the
 * format's rule asks for it, then pass through the device form of encodeImage, which alone picks
 * the encoder. The file route checks the extension and the link before any pixel work, encodes
 * into a temporary file, finishes it, and lets replaceExportTarget move it into place. Once the
 * temporary file exists, a failure goes through removeTemporaryExportFile, and the destination
 * itself changes only at the commit.
 */
#include "export/ImageExport.h"

#include "export/encoders/ImageEncoder.h"
#include "export/pixels/FlattenImage.h"
#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "foundation/FileRules.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vesk {
namespace {

QString fileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

// The text after the last dot of the file name ("" for none, or for a hidden file's only dot).
QString extensionOf(const QString& path) {
    const QString name = fileNameOf(path);
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // "photo.tar.png" has its last dot at 9 and gives "png"; ".png" has it at 0 and gives "", as
    // does "photo.", where nothing follows the dot.
    return dot <= 0 ? QString() : name.mid(dot + 1);
}

void refuseLink(const QString& path) {
    AppLogger::log(QStringLiteral("[ImageExport] Refused to write through a symbolic link: ") + fileNameOf(path),
                   LogLevel::error);
}

// A failed removal is only logged, so the caller still returns the error that stopped the write.
void removeTemporaryExportFile(AtomicFileWriter& file) {
    if (const auto removed = file.discard(); !removed)
        AppLogger::log(QStringLiteral("[ImageExport] Failed to remove temporary file ") + fileNameOf(file.tempPath())
                           + QStringLiteral(": ") + describeErrorChain(removed.error()),
                       LogLevel::error);
}

} // namespace

ImageExportProperties exportProperties(ImageExportFormat format, int quality, ImageExportTIFFCompression tiffCompression) {
    ImageExportProperties properties;
    // A quality of 85 becomes 0.85; for a lossless format the field stays empty and the quality
    // passed in has no effect.
    if (ImageExportFormats::isLossy(format))
        properties.lossyQuality = double(quality) / 100.0;
    if (format == ImageExportFormat::tiff)
        properties.tiffCompression = int(tiffCompression);
    return properties;
}

Result<void> validateExportExtension(const QString& path, ImageExportFormat format) {
    const QString extension = extensionOf(path);
    const auto owner = ImageExportFormats::fromFileExtension(extension);
    if (!owner) {
        AppLogger::log(QStringLiteral("[ImageExport] Unsupported output extension: ") + extension, LogLevel::error);
        return fail(toError(ImageExportError::unsupportedExtension));
    }
    // Formats are compared, not extension texts, so every extension that maps to the requested
    // format passes.
    if (*owner != format) {
        AppLogger::log(QStringLiteral("[ImageExport] Output extension ") + extension + QStringLiteral(" does not match format ")
                           + kImageExportFormats.toRaw(format),
                       LogLevel::error);
        return fail(toError(ImageExportError::extensionMismatch));
    }
    return {};
}

bool isSymbolicLink(const QString& path) {
    struct stat status {};
    // An embedded NUL would end the C string early and make lstat examine a shorter, different
    // path. lstat looks at the link itself, which is why a dangling one is still found.
    return !path.contains(QChar(u'\0')) && ::lstat(QFile::encodeName(path).constData(), &status) == 0
           && S_ISLNK(status.st_mode);
}

Result<void> encodeImage(const QImage& image, ImageExportFormat format, int quality,
                         ImageExportTIFFCompression tiffCompression, QIODevice& out) {
    const ImageEncoder* encoder = imageEncoder(format);
    // Tested before the encoder runs, so in both cases nothing has been written to `out`.
    if (!encoder || image.isNull())
        return fail(toError(ImageExportError::encodeFailed));
    return encoder->encode(image, quality, tiffCompression, out);
}

Result<QByteArray> encodeImage(const QImage& image, ImageExportFormat format, int quality,
                               ImageExportTIFFCompression tiffCompression) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadWrite);
    // On failure the partly filled array is dropped and only the error goes back.
    if (auto encoded = encodeImage(image, format, quality, tiffCompression, buffer); !encoded)
        return fail(encoded.error());
    buffer.close();
    return bytes;
}

Result<QByteArray> encodeExportImage(const QImage& image, const ImageExportOptions& options) {
    if (ImageExportFormats::flattens(options.format, options.includeAlpha)) {
        const auto flat = flattenImage(image);
        if (!flat)
            return fail(flat.error());
        return encodeImage(*flat, options.format, options.quality, options.tiffCompression);
    }
    return encodeImage(image, options.format, options.quality, options.tiffCompression);
}

Result<void> encodeExportImage(const QImage& image, const ImageExportOptions& options, QIODevice& out) {
    // Makes the same flattening choice as the form that returns bytes, so a length measured
    // through a counting device is that of the same pixels.
    if (ImageExportFormats::flattens(options.format, options.includeAlpha)) {
        const auto flat = flattenImage(image);
        if (!flat)
            return fail(flat.error());
        return encodeImage(*flat, options.format, options.quality, options.tiffCompression, out);
    }
    return encodeImage(image, options.format, options.quality, options.tiffCompression, out);
}

// Leaves the temporary file in place when it refuses; discarding it is the caller's job.
Result<void> replaceExportTarget(const QString& destination, AtomicFileWriter& temporaryFile) {
    if (isSymbolicLink(destination)) {
        refuseLink(destination);
        return fail(toError(ImageExportError::symbolicLinkTarget));
    }
    struct stat status {};
    // A failing lstat, as for a destination that does not exist yet, is no obstacle: the commit
    // then creates the file.
    if (::lstat(QFile::encodeName(destination).constData(), &status) == 0 && S_ISDIR(status.st_mode))
        return fail(toError(ImageExportError::replaceFailed));
    return temporaryFile.commit();
}

Result<void> writeExportedImage(const QImage& image, const QString& destination, const ImageExportOptions& options) {
    if (auto valid = validateExportExtension(destination, options.format); !valid)
        return valid;
    // Refusing here saves the flattening and encoding; replaceExportTarget asks again because the
    // destination can change while they run.
    if (isSymbolicLink(destination)) {
        refuseLink(destination);
        return fail(toError(ImageExportError::symbolicLinkTarget));
    }
    // QImage shares its pixels, so this copy is cheap, and without flattening no second pixel
    // buffer exists.
    QImage source = image;
    if (ImageExportFormats::flattens(options.format, options.includeAlpha)) {
        auto flat = flattenImage(image);
        if (!flat)
            return fail(flat.error());
        source = std::move(*flat);
    }

    const auto encodingFailed = [](const Error& error) {
        AppLogger::log(QStringLiteral("[ImageExport] Encoding failed: ") + describeErrorChain(error), LogLevel::error);
    };
    // Encoded straight into the file: at the largest sizes an encoded copy in memory, on
    // top of the image and its flattened copy, would cost another few hundred megabytes.
    auto created = AtomicFileWriter::create(destination, makeExportTempURL(destination));
    if (!created) {
        encodingFailed(created.error());
        return fail(created.error());
    }
    // `created` owns the writer, so this reference holds until the function returns.
    AtomicFileWriter& file = **created;
    auto written = encodeImage(source, options.format, options.quality, options.tiffCompression, file.device());
    // An encoder sees a full disk only as a failed write: the file system's error is the one
    // to report.
    if (written)
        written = file.finish();
    else if (const auto diskError = file.deviceError())
        written = fail(*diskError);
    // An encoder error, a device error put in its place and a failed finish all end here, before
    // the destination has been touched.
    if (!written) {
        encodingFailed(written.error());
        removeTemporaryExportFile(file);
        return written;
    }

    if (auto replaced = replaceExportTarget(destination, file); !replaced) {
        AppLogger::log(QStringLiteral("[ImageExport] Replacing the output failed: ") + describeErrorChain(replaced.error()),
                       LogLevel::error);
        removeTemporaryExportFile(file);
        // An error that is already an export error, such as symbolicLinkTarget, goes back as it
        // is. Others, such as one from the commit, are wrapped in replaceFailed with the original
        // kept as the cause.
        if (imageExportError(replaced.error()))
            return replaced;
        return fail(toError(ImageExportError::replaceFailed).causedBy(replaced.error()));
    }
    return {};
}

} // namespace vesk
