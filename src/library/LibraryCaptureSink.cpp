/*
 * Connects finished captures and recordings to the stores that write, measure and list them. A
 * still image takes two calls: writeImage yields a path, which addCapture then lists. A recording
 * is already on disk, so its facts are gathered first and addRecording turns them into an entry.
 */
#include "library/LibraryCaptureSink.h"

#include "library/HistoryStore.h"
#include "library/ImageStore.h"
#include "library/LibraryPaths.h"
#include "library/VideoStore.h"

#include <QDateTime>

namespace vesk {

LibraryCaptureSink::LibraryCaptureSink() : LibraryCaptureSink(ImageStore::shared(), HistoryStore::shared()) {}

// The references are kept, not copied, so both stores must outlive the sink. A null pool makes
// ImageStore use the global one.
LibraryCaptureSink::LibraryCaptureSink(const ImageStore& images, HistoryStore& history, QThreadPool* pool)
    : m_images(images), m_history(history), m_pool(pool) {}

QFuture<std::optional<QString>> LibraryCaptureSink::writeImage(const CaptureResult& result) {
    return m_images.writeAsync(result, m_pool);
}

void LibraryCaptureSink::addCapture(const CaptureResult& result, const QString& filePath) {
    m_history.addCapture(result, filePath);
}

// The emptiness test is needed because front() on an empty list is undefined.
std::optional<QString> LibraryCaptureSink::firstEntryId() const {
    if (m_history.entries().empty())
        return std::nullopt;
    return m_history.entries().front().id;
}

QFuture<double> LibraryCaptureSink::recordingDuration(const QString& moviePath) { return VideoStore::shared().duration(moviePath); }

QFuture<std::optional<QImage>> LibraryCaptureSink::recordingThumbnail(const QString& moviePath) {
    return VideoStore::shared().thumbnail(moviePath);
}

void LibraryCaptureSink::addRecording(const QString& moviePath, const RecordingFacts& facts) {
    HistoryEntry entry;
    // The id comes first because the thumbnail's name is built from it.
    entry.id = makeHistoryEntryId();
    // The full path: a recording stays where the engine wrote it.
    entry.filename = moviePath;
    entry.thumbnailName = entry.id + QStringLiteral(".jpg");
    entry.mode = QStringLiteral("record");
    // Stored in UTC in both cases; without a known creation time, the moment of listing is used.
    entry.createdAt = facts.createdAt ? facts.createdAt->toUTC() : QDateTime::currentDateTimeUtc();
    // The first-frame picture's size (fitted into 640 x 640), not the movie's.
    if (facts.firstFrame) {
        entry.widthPx = facts.firstFrame->width();
        entry.heightPx = facts.firstFrame->height();
    }
    entry.mediaType = QStringLiteral("video");
    entry.durationSec = facts.durationSec;
    entry.webcamFileName = facts.webcamPath;
    m_history.addEntry(entry, facts.firstFrame);
}

QStringList LibraryCaptureSink::unlistedRecordings() const { return m_history.unlistedRecordings(); }

QStringList LibraryCaptureSink::sidecarPaths(const QString& path, const QString& mediaType) const {
    return sidecarURLs(path, mediaType);
}

} // namespace vesk
