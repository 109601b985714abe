// Importing an image file as an image annotation: the file is checked (extension, size,
// signature, decodable first frame) and its bytes, unchanged, are stored beside the
// project under a name made of the project's base name and the annotation's id.

#include "video/model/VideoEditorVM.h"

#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "foundation/BoundedFile.h"
#include "foundation/CheckedImage.h"
#include "foundation/InputLimits.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

void warnAboutAsset(const char* reason, const QString& path) {
    AppLogger::log(QStringLiteral("[VideoEditor] ") + QLatin1String(reason) + QFileInfo(path).fileName(),
                   LogLevel::warning);
}

// The reader format an annotation image with this extension must be.
const char* imageFormatForExtension(const QString& extension) {
    if (extension == u"png")
        return "png";
    if (extension == u"jpg" || extension == u"jpeg")
        return "jpeg";
    if (extension == u"webp")
        return "webp";
    return nullptr;
}

} // namespace

std::optional<QByteArray> VideoEditorVM::validateImageAnnotationAsset(const QString& path) {
    const char* format = imageFormatForExtension(QFileInfo(path).suffix().toLower());
    if (!format) {
        warnAboutAsset("Unsupported image annotation extension: ", path);
        return std::nullopt;
    }
    // The size the file system reports for the name itself, then a read bounded on the
    // open file, which also refuses what is not a regular file behind a link.
    struct stat info {};
    const QByteArray native = QFile::encodeName(path);
    if (::lstat(native.constData(), &info) != 0 || info.st_size > kVideoAnnotationAssetCap) {
        warnAboutAsset("Image annotation asset exceeds 10 MB: ", path);
        return std::nullopt;
    }
    Result<QByteArray> bytes = readBoundedFile(path, kVideoAnnotationAssetCap);
    if (!bytes) {
        warnAboutAsset("Image annotation asset exceeds 10 MB: ", path);
        return std::nullopt;
    }
    // The signature must name the format the extension promises.
    const char* signature = imageFormatFromSignature(*bytes);
    if (!signature || qstrcmp(signature, format) != 0) {
        warnAboutAsset("Image annotation signature validation failed: ", path);
        return std::nullopt;
    }
    // The header's pixel size is checked before any pixel is decoded.
    const std::optional<CheckedImageSource> source = checkedImageSource(*bytes);
    if (!source || !source->decode()) {
        warnAboutAsset("Could not decode the image annotation asset: ", path);
        return std::nullopt;
    }
    return std::move(*bytes);
}

bool VideoEditorVM::importImageAnnotation(const QString& path) {
    if (!(m_duration > 0))
        return false;
    const std::optional<TimeSpan> range = newAnnotationRange(5);
    if (!range)
        return false;
    const std::optional<QByteArray> bytes = validateImageAnnotationAsset(path);
    if (!bytes)
        return false;

    const QUuid id = QUuid::createUuid();
    const QString name = projectBaseName() + QStringLiteral(".annotation-") +
                         id.toString(QUuid::WithoutBraces).toUpper() + u'.' + QFileInfo(path).suffix().toLower();
    const QString target = annotationAssetDirectory() + u'/' + name;
    const auto failed = [](const Error& error) {
        AppLogger::log(QStringLiteral("[VideoEditor] Failed to copy the image annotation asset: ") +
                           describeErrorChain(error),
                       LogLevel::warning);
        return false;
    };
    // A file in the way (a link included, which is removed rather than followed).
    struct stat existing {};
    const QByteArray native = QFile::encodeName(target);
    if (::lstat(native.constData(), &existing) == 0 && ::unlink(native.constData()) != 0)
        return failed(posixError(errno));
    if (Result<void> written = writeFileAtomically(target, *bytes); !written)
        return failed(written.error());

    AnnotationRegion annotation;
    annotation.id = id;
    annotation.startSec = range->start;
    annotation.endSec = range->end;
    annotation.kind = AnnotationKind::image;
    annotation.rect = QRectF(0.2, 0.2, 0.35, 0.25);
    annotation.imageFileName = name;
    annotation.colorRGBA = {1.0, 1.0, 1.0, 1.0};
    annotation.fontSize = 32;
    appendAnnotation(annotation);
    return true;
}

} // namespace vesk
