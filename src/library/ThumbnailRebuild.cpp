// The work of one thumbnail rebuild, on a worker thread: reading and decoding with the
// input limits, flattening a project, grabbing a movie's first frame, and writing the
// thumbnail file.
#include "library/ThumbnailRebuild.h"

#include "editor/EditorVM.h"
#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "foundation/BoundedFile.h"
#include "foundation/CheckedImage.h"
#include "library/ThumbnailCache.h"
#include "library/VideoStore.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QMutexLocker>

#include <sys/stat.h>

namespace vesk {
namespace {

QImage decodeFile(const QString& path) {
    auto bytes = readBoundedFile(path, ThumbnailCache::kMaxSourceBytes);
    if (!bytes)
        return {};
    return decodeCheckedImage(*bytes).value_or(QImage());
}

// An image file's own thumbnail, or a PDF's first page, or failing both the decoded
// image drawn down.
QImage imageFileThumbnail(const QString& path) {
    auto bytes = readBoundedFile(path, ThumbnailCache::kMaxSourceBytes);
    if (!bytes)
        return {};
    QImage picture;
    if (const auto source = checkedImageSource(*bytes))
        picture = ThumbnailCache::imageSourceThumbnail(*source);
    else
        picture = ThumbnailCache::pdfThumbnail(*bytes);
    if (picture.isNull()) {
        if (const auto decoded = decodeCheckedImage(*bytes))
            picture = ThumbnailCache::scaledThumbnail(*decoded);
    }
    return picture;
}

QImage projectThumbnail(const QString& project) {
    auto editor = EditorVM::load(project);
    if (!editor)
        return {};
    const std::optional<QImage> flattened = (*editor)->renderComposite();
    return flattened ? ThumbnailCache::scaledThumbnail(*flattened) : QImage();
}

QImage videoFrameThumbnail(const QString& movie, const VideoStore& videos) {
    auto frame = videos.firstFrame(movie, ThumbnailCache::kFrameMaxSide);
    if (!frame) {
        AppLogger::log(QStringLiteral("[ThumbnailCache] Could not extract a frame from the video export target %1: %2")
                           .arg(QFileInfo(movie).fileName(), describeErrorChain(frame.error())),
                       LogLevel::error);
        return {};
    }
    return ThumbnailCache::scaledThumbnail(*frame);
}

// The folder must still be a real folder, not a link put in its place since the request.
bool isRealFolder(const QString& path) {
    struct stat status {};
    return ::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

void writeIfCurrent(const ThumbnailRequest& request, const QImage& picture, ThumbnailGate& gate) {
    const QByteArray bytes = encodeThumbnailJpeg(picture);
    if (bytes.isEmpty())
        return;
    QMutexLocker lock(&gate.mutex);
    if (!gate.isCurrent(request.id, request.generation, request.epoch))
        return;
    if (!isRealFolder(QFileInfo(request.thumbnailFile).path()))
        return;
    // A failed write leaves the previous file; the memory level is updated regardless.
    (void)writeFileAtomically(request.thumbnailFile, bytes);
}

} // namespace

qint64 modificationStamp(const QString& path) {
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return kDistantPast;
    return qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec;
}

QByteArray encodeThumbnailJpeg(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return {};
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(ThumbnailCache::kJpegQuality);
    if (!writer.write(picture))
        return {};
    return bytes;
}

QImage rebuildThumbnail(const ThumbnailRequest& request, const VideoStore& videos, ThumbnailGate& gate,
                        const std::function<void(const QString& id)>* beforeWrite) {
    using Kind = ThumbnailRequest::Kind;
    QImage picture;
    switch (request.kind) {
    case Kind::saveTarget:
        if (request.video) {
            // A thumbnail file at least as new as the movie was made from it.
            if (modificationStamp(request.thumbnailFile) >= request.sourceStamp) {
                picture = decodeFile(request.thumbnailFile);
                if (!picture.isNull())
                    return picture;
            }
            picture = videoFrameThumbnail(request.source, videos);
        } else {
            picture = imageFileThumbnail(request.source);
        }
        break;
    case Kind::project:
        if (modificationStamp(request.thumbnailFile) >= request.sourceStamp) {
            picture = decodeFile(request.thumbnailFile);
            if (!picture.isNull())
                return picture;
        }
        picture = projectThumbnail(request.source);
        break;
    case Kind::library:
        picture = decodeFile(request.thumbnailFile);
        if (!picture.isNull())
            return picture;
        // A recording gets its picture when it is recorded; its movie is not decoded here.
        if (request.video)
            return {};
        picture = imageFileThumbnail(request.source);
        break;
    case Kind::given:
        picture = ThumbnailCache::scaledThumbnail(request.given);
        break;
    }
    if (!picture.isNull()) {
        if (beforeWrite && *beforeWrite)
            (*beforeWrite)(request.id);
        writeIfCurrent(request, picture, gate);
    }
    return picture;
}

} // namespace vesk
