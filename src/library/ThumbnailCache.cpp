/*
 * Answers requests for entry pictures from memory and hands the decoding to a small worker pool. A
 * request goes from thumbnail() or store() through queue() to a worker, and its result returns as
 * a queued call to apply(), which updates memory, stamps and failures and emits the signal. The
 * maps belong to the GUI thread; workers share only the gate, whose mutex covers the generation
 * (one per save folder) and the epochs (one per entry). A result counts only while both still
 * match those it was queued with.
 */
#include "library/ThumbnailCache.h"

#include "foundation/AppLogger.h"
#include "foundation/FileRules.h"
#include "library/HistoryStore.h"
#include "library/LibraryPaths.h"
#include "library/ThumbnailRebuild.h"
#include "library/VideoStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

// The pool's LowPriority changes nothing for threads of Linux's ordinary scheduler. A nice
// value of their own (Linux keeps one per thread) lets the GUI thread go first, so a strip
// of a thousand captures decoding at once does not make it late for a frame.
void lowerThisThreadsWeight() {
    // Pool threads serve many jobs, so the flag limits the system call to one per thread.
    thread_local bool lowered = false;
    if (lowered)
        return;
    lowered = true;
    ::setpriority(PRIO_PROCESS, id_t(::gettid()), 10);
}

} // namespace

ThumbnailCache& ThumbnailCache::shared() {
    static ThumbnailCache cache(HistoryStore::shared(), VideoStore::shared());
    return cache;
}

ThumbnailCache::ThumbnailCache(HistoryStore& store, const VideoStore& videos, QObject* parent)
    : QObject(parent), m_store(store), m_videos(videos), m_gate(std::make_shared<ThumbnailGate>()),
      m_pool(std::make_unique<QThreadPool>()) {
    // Requests carry the store's generation and are checked against the gate's, so the two must
    // start out equal.
    m_gate->generation = store.generation();
    // Decoding a large capture holds its full bitmap for a moment: a few rebuilds at a time.
    m_pool->setMaxThreadCount(std::clamp(QThread::idealThreadCount() / 2, 2, 4));
    m_pool->setThreadPriority(QThread::LowPriority);
    m_store.setThumbnails(this);
}

ThumbnailCache::~ThumbnailCache() {
    // Another cache may have registered with the store since; its registration must stay.
    if (m_store.thumbnails() == this)
        m_store.setThumbnails(nullptr);
    // Waiting jobs are discarded first, so the wait covers only the running ones. Results they
    // have already posted find their QPointer empty and do nothing.
    m_pool->clear();
    m_pool->waitForDone();
}

void ThumbnailCache::setJobHook(JobHook hook) {
    // Each job holds its own reference to the hook it was queued with, so replacing the hook does
    // not disturb a running job.
    m_jobHook = hook ? std::make_shared<const JobHook>(std::move(hook)) : nullptr;
}

bool ThumbnailCache::waitForRebuilds(int timeoutMs) {
    const bool done = m_pool->waitForDone(timeoutMs);
    // The results come back as queued calls.
    QCoreApplication::sendPostedEvents();
    return done;
}

void ThumbnailCache::stopRebuilds() {
    // Set before the results are delivered: apply() emits thumbnailReady, and a receiver that asks
    // for a picture again must not start a new job.
    m_stopped = true;
    m_pool->clear();
    m_pool->waitForDone();
    QCoreApplication::sendPostedEvents();
}

std::optional<QString> ThumbnailCache::thumbnailDirectory() const {
    const QString folder = m_store.saveDirectory();
    const QString directory = QDir(folder).filePath(QString::fromLatin1(kFolderName));
    if (!isSameFolderSidecar(directory, folder))
        return std::nullopt;
    struct stat status {};
    // lstat() looks at the link itself, where stat() would report the folder behind it. A
    // directory that does not exist yet fails the call and goes on to be created.
    if (::lstat(QFile::encodeName(directory).constData(), &status) == 0 && S_ISLNK(status.st_mode))
        return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(directory).toStdString()), error);
    if (error) {
        AppLogger::log(QStringLiteral("[ThumbnailCache] Could not create the thumbnail directory: ")
                           + describeErrorChain(FileError::writeFailure(error.value())),
                       LogLevel::error);
        return std::nullopt;
    }
    return directory;
}

std::optional<QString> ThumbnailCache::thumbnailFileURL(const QString& id) const {
    // The id becomes part of a file name, so it is checked before any path is built from it or any
    // folder created.
    if (!parseUuidText(id))
        return std::nullopt;
    const auto directory = thumbnailDirectory();
    if (!directory)
        return std::nullopt;
    const QString file = *directory + QLatin1Char('/') + id + QStringLiteral(".jpg");
    if (!isSameFolderSidecar(file, *directory))
        return std::nullopt;
    return file;
}

std::optional<QString> ThumbnailCache::projectSidecarURL(const HistoryEntry& entry) const {
    if (entry.isVideo())
        return std::nullopt;
    const QString project = pathRemovingExtension(m_store.libraryFileURL(entry)) + QStringLiteral(".vesk");
    if (!QFileInfo::exists(project))
        return std::nullopt;
    return project;
}

bool ThumbnailCache::failed(const QString& id, Road road, const QString& source, qint64 stamp) const {
    const auto found = m_failures.constFind(id);
    // All three parts must match. A source that was modified has another stamp, so the old failure
    // no longer holds it back and it is tried again.
    return found != m_failures.cend() && *found == Failure{road, source, stamp};
}

QImage ThumbnailCache::thumbnail(const HistoryEntry& entry) {
    const QString& id = entry.id;
    const auto file = thumbnailFileURL(id);
    if (!file)
        return {};

    // Each way through this block returns, so an entry with an approved copy never falls back to
    // its project or library file.
    if (const auto target = m_store.approvedSaveTargetURL(entry)) {
        const QFileInfo info(*target);
        if (!info.exists() || info.isDir()) {
            // With picture and stamp gone, a copy that reappears is read anew, even with its old
            // modification time.
            m_memory.remove(id);
            m_saveTargetCacheStamps.remove(id);
            return missingFilePlaceholder(*target);
        }
        const qint64 t = modificationStamp(*target);
        const QImage* picture = m_memory.object(id);
        // value() gives 0 for an id without a stamp, so contains() is needed to keep such a
        // picture from matching a stamp of 0.
        if (picture && m_saveTargetCacheStamps.contains(id) && m_saveTargetCacheStamps.value(id) == t)
            return *picture;
        if (failed(id, Road::saveTarget, *target, t))
            return missingFilePlaceholder(*target);
        return requestRebuild(entry, Road::saveTarget, *target, t, *file);
    }

    if (const auto project = projectSidecarURL(entry)) {
        const qint64 s = modificationStamp(*project);
        const QImage* picture = m_memory.object(id);
        if (picture && m_sidecarCacheStamps.contains(id) && m_sidecarCacheStamps.value(id) == s)
            return *picture;
        if (failed(id, Road::project, *project, s))
            return {};
        return requestRebuild(entry, Road::project, *project, s, *file);
    }

    // No stamp is compared on this road: a picture in memory stands until it is evicted, forgotten
    // or replaced. The library file's stamp below only tells whether an earlier failure still
    // applies.
    if (const QImage* picture = m_memory.object(id))
        return *picture;
    const QString library = m_store.libraryFileURL(entry);
    const qint64 stamp = modificationStamp(library);
    if (failed(id, Road::library, library, stamp))
        return {};
    return requestRebuild(entry, Road::library, library, stamp, *file);
}

QImage ThumbnailCache::requestRebuild(const HistoryEntry& entry, Road road, const QString& source, qint64 stamp,
                                      const QString& thumbnailFile) {
    // A source that changes while its rebuild is pending is not queued twice. If the job was asked
    // for at stamp 100 and the file is now at 200, the result is filed under 100, and the next
    // thumbnail() call sees the difference and queues again.
    if (!m_pending.contains(entry.id)) {
        ThumbnailRequest request;
        request.id = entry.id;
        request.kind = road == Road::saveTarget ? ThumbnailRequest::Kind::saveTarget
                       : road == Road::project  ? ThumbnailRequest::Kind::project
                                                : ThumbnailRequest::Kind::library;
        request.video = entry.isVideo();
        request.source = source;
        request.sourceStamp = stamp;
        request.thumbnailFile = thumbnailFile;
        queue(std::move(request), road, std::nullopt);
    }
    // Until the rebuild is back, the last picture stands (a picture of the same entry,
    // a moment old, rather than a blank).
    const QImage* last = m_memory.object(entry.id);
    return last ? *last : QImage();
}

void ThumbnailCache::store(const QImage& image, const QString& entryId) {
    for (const HistoryEntry& entry : m_store.entries()) {
        if (entry.id == entryId) {
            store(image, entry);
            return;
        }
    }
}

void ThumbnailCache::store(const QImage& image, const HistoryEntry& entry) {
    if (image.isNull())
        return;
    const auto file = thumbnailFileURL(entry.id);
    if (!file)
        return;
    // Taken before the job is queued, so a project saved later has a different stamp and replaces
    // the given picture.
    std::optional<qint64> sidecarStamp;
    if (const auto project = projectSidecarURL(entry))
        sidecarStamp = modificationStamp(*project);
    // The given picture is newer than anything a rebuild under way would bring.
    {
        QMutexLocker lock(&m_gate->mutex);
        // The epoch must rise before queue() reads it, or the given picture would be dropped along
        // with the older rebuilds. The counter is shared by all ids and only grows.
        m_gate->epochs.insert(entry.id, ++m_gate->lastEpoch);
    }
    ThumbnailRequest request;
    request.id = entry.id;
    request.kind = ThumbnailRequest::Kind::given;
    request.video = entry.isVideo();
    request.thumbnailFile = *file;
    request.given = image;
    queue(std::move(request), Road::given, sidecarStamp);
}

// Clears only the GUI thread's side. A job already running is turned away by the gate, so a caller
// that wants it dropped must also raise the epoch or the generation.
void ThumbnailCache::forget(const QString& id) {
    m_memory.remove(id);
    m_sidecarCacheStamps.remove(id);
    m_saveTargetCacheStamps.remove(id);
    m_failures.remove(id);
    m_pending.remove(id);
}

void ThumbnailCache::invalidate(const QString& id) {
    forget(id);
    const auto file = thumbnailFileURL(id);
    // Under the lock, so that a rebuild that was current a moment ago either wrote its file
    // before this deletion or sees the new epoch and writes nothing.
    QMutexLocker lock(&m_gate->mutex);
    m_gate->epochs.insert(id, ++m_gate->lastEpoch);
    if (file)
        QFile::remove(*file);
}

void ThumbnailCache::clearMemory() {
    m_memory.clear();
    m_sidecarCacheStamps.clear();
    m_saveTargetCacheStamps.clear();
    m_failures.clear();
    m_pending.clear();
    QMutexLocker lock(&m_gate->mutex);
    // The store must have moved to its new generation before this call; otherwise jobs of the old
    // folder would still count as current.
    m_gate->generation = m_store.generation();
}

void ThumbnailCache::queue(ThumbnailRequest request, Road road, std::optional<qint64> sidecarStamp) {
    if (m_stopped)
        return;
    request.generation = m_store.generation();
    {
        QMutexLocker lock(&m_gate->mutex);
        // An id that was never invalidated has no epoch and reads as 0, here and in apply() alike.
        request.epoch = m_gate->epochs.value(request.id);
    }
    const quint64 ticket = ++m_nextTicket;
    // A newer job for the same entry takes over the slot, as when store() is called during a
    // rebuild.
    m_pending.insert(request.id, ticket);

    Result result;
    // The fields are copied now because the request is moved into the job below.
    result.id = request.id;
    result.road = road;
    result.ticket = ticket;
    result.generation = request.generation;
    result.epoch = request.epoch;
    result.sourceStamp = request.sourceStamp;
    result.source = request.source;
    result.sidecarStamp = sidecarStamp;

    QPointer<ThumbnailCache> self(this);
    // The job shares ownership of the gate but holds the video store by plain pointer, so that
    // store must outlive the pool's work. The worker only passes self along; it is tested and used
    // on the application's thread.
    m_pool->start([self, request = std::move(request), result = std::move(result), gate = m_gate, videos = &m_videos,
                   hook = m_jobHook]() mutable {
        lowerThisThreadsWeight();
        {
            // Invalidated while it waited: nothing to read, nothing to deliver.
            QMutexLocker lock(&gate->mutex);
            // Leaving without a result strands no ticket: forget() and clearMemory() have removed
            // it, and store() has put its own in place.
            if (!gate->isCurrent(request.id, request.generation, request.epoch))
                return;
        }
        // A screen's thumbnail is opaque: a quarter of its bytes would hold nothing.
        result.picture = compactThumbnail(rebuildThumbnail(request, *videos, *gate, hook.get()));
        if (QCoreApplication* app = QCoreApplication::instance()) {
            QMetaObject::invokeMethod(app, [self, result = std::move(result)] {
                if (self)
                    self->apply(result);
            }, Qt::QueuedConnection);
        }
    });
}

void ThumbnailCache::apply(const Result& result) {
    const QString& id = result.id;
    // Only the latest job frees the slot: when ticket 4 returns after 5 was queued, 5 stays
    // pending. Tickets start at 1, so the 0 read for an absent id matches none.
    if (m_pending.value(id) == result.ticket)
        m_pending.remove(id);
    // The worker's own check is not enough, since the entry can be invalidated or the folder
    // changed while the result waits in the event queue.
    if (result.generation != m_store.generation() || m_gate->epochs.value(id) != result.epoch)
        return;

    if (!result.picture.isNull()) {
        m_memory.insert(id, result.picture);
        m_failures.remove(id);
        switch (result.road) {
        case Road::saveTarget:
            m_saveTargetCacheStamps.insert(id, result.sourceStamp);
            // The picture no longer shows the project, so if the approved copy is later withdrawn
            // the project is rendered again.
            m_sidecarCacheStamps.remove(id);
            break;
        case Road::project:
            m_sidecarCacheStamps.insert(id, result.sourceStamp);
            break;
        case Road::library:
            break;
        case Road::given:
            if (result.sidecarStamp)
                m_sidecarCacheStamps.insert(id, *result.sidecarStamp);
            else
                m_sidecarCacheStamps.remove(id);
            // Without this stamp, an entry that has an approved copy gets its picture rebuilt from
            // that copy at the next request.
            m_saveTargetCacheStamps.remove(id);
            break;
        }
    } else {
        // The old picture shows a version of the source that is no longer current, so it goes too.
        // A given picture that could not be made changes nothing and sends no signal.
        switch (result.road) {
        case Road::saveTarget:
            m_memory.remove(id);
            m_saveTargetCacheStamps.remove(id);
            break;
        case Road::project:
            m_memory.remove(id);
            m_sidecarCacheStamps.remove(id);
            break;
        case Road::library:
            break;
        case Road::given:
            return;
        }
        m_failures.insert(id, Failure{result.road, result.source, result.sourceStamp});
    }
    // Sent for failures as well, so that a view stops showing the last picture. Its next request
    // meets the recorded failure and queues nothing, which keeps the two from going round in
    // circles.
    emit thumbnailReady(id);
}

} // namespace vesk

#include "moc_ThumbnailCache.cpp"
