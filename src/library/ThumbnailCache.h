#pragma once

#include "foundation/InputLimits.h"
#include "library/HistoryEntry.h"
#include "library/ThumbnailMemory.h"
#include "library/ThumbnailSink.h"

#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QThreadPool;

namespace vesk {

class CheckedImageSource;
class HistoryStore;
class VideoStore;
struct ThumbnailGate;
struct ThumbnailRequest;

// The small pictures of the library entries: in memory (at most 100 pictures and 6.5 MiB)
// and as JPEG files "<id>.jpg" in ".thumbnails" of the save folder. A picture is made from
// the file the entry stands for: the approved Save As copy, else the image's project
// (".vesk", flattened), else the library file. Stamps remember which version of the Save
// As copy or of the project a memory picture was made from, so a change to either shows.
//
// thumbnail() answers at once from memory. Everything that reads or decodes a file, renders
// a project or grabs a movie frame runs on a worker pool: a stale or missing picture is
// answered with the last picture (or none) while one rebuild per entry is queued, and
// thumbnailReady(id) follows on the GUI thread when the new one is in memory. A rebuild
// that started before the entry was invalidated, or for another save folder, is dropped
// and writes no file.
//
// GUI thread only, except the static picture helpers, which any thread may call.
class ThumbnailCache : public QObject, public ThumbnailSink {
    Q_OBJECT

public:
    static constexpr int kMemCacheCountLimit = 100;
    // Every capture adds its picture (a screen's is 256 x 144, kept in 3 bytes a pixel:
    // 111 KB), so the memory level grows with each one until this bound: 6.5 MiB keeps
    // the sixty newest, more than the strip shows across two 4K monitors, and a long
    // session of captures stops costing memory well before its hundredth. Older pictures
    // come back from their files when shown.
    static constexpr qint64 kMemCacheCostLimit = 6'815'744;
    static constexpr int kThumbMaxSide = 256;
    // Movie frames are asked for at this size and drawn down to kThumbMaxSide.
    static constexpr int kFrameMaxSide = 512;
    static constexpr qint64 kMaxSourceBytes = kImageFileCap;
    static constexpr int kJpegQuality = 85;
    static constexpr const char* kFolderName = ".thumbnails";

    // Over HistoryStore::shared() and VideoStore::shared(), created on first use.
    static ThumbnailCache& shared();

    // Registers with `store`, which empties and invalidates the cache as the library
    // changes, until the cache is destroyed.
    ThumbnailCache(HistoryStore& store, const VideoStore& videos, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The entry's picture as far as it is known now (null when none); queues a rebuild
    // when it is missing or stale. A Save As copy that is gone answers the placeholder.
    QImage thumbnail(const HistoryEntry& entry);

    // Makes the entry's picture from `image` (drawn down on the pool) and writes its file.
    // Nothing is kept for an entry whose id has no thumbnail file.
    void store(const QImage& image, const HistoryEntry& entry);
    // ThumbnailSink: the same for the entry of this id in the library (none: nothing).
    void store(const QImage& image, const QString& entryId) override;
    // Forgets the entry's picture and stamps, drops any rebuild under way and deletes its
    // thumbnail file.
    void invalidate(const QString& id) override;
    // The save folder changed: memory, stamps and rebuilds of the old folder go; the
    // thumbnail files stay.
    void clearMemory();

    // ".thumbnails" in the save folder, created when missing; absent when it is a link,
    // does not lie directly in the save folder or cannot be created.
    std::optional<QString> thumbnailDirectory() const;
    // "<id>.jpg" in it; absent for an id that is not a UUID.
    std::optional<QString> thumbnailFileURL(const QString& id) const;

    // ----- Pictures (any thread) ---------------------------------------------------
    // Drawn down so that both sides fit kThumbMaxSide, never enlarged; null for an empty
    // picture.
    static QImage scaledThumbnail(const QImage& picture);
    // The image's own thumbnail: decoded at no more than kThumbMaxSide, upright.
    static QImage imageSourceThumbnail(const CheckedImageSource& source);
    // The first page of a PDF drawn at kThumbMaxSide on its longer side; null when the
    // bytes are not a readable PDF.
    static QImage pdfThumbnail(const QByteArray& data);
    // The picture as memory keeps it: without its unused alpha byte (3 bytes a pixel, the
    // same pixels) when every pixel is opaque and it has 4 bytes a pixel or more; as it
    // is otherwise.
    static QImage compactThumbnail(const QImage& picture);
    // The 130 x 84 picture that names a Save As copy that cannot be shown.
    static QImage missingFilePlaceholder(const QString& path);

    // ----- Tests -------------------------------------------------------------------
    int memoryCount() const { return m_memory.count(); }
    bool hasMemoryPicture(const QString& id) const { return m_memory.contains(id); }
    // A rebuild of the entry is queued or running.
    bool isRebuilding(const QString& id) const { return m_pending.contains(id); }
    // Runs on the worker when a rebuild has made a picture from a source, before it
    // writes the thumbnail file, so a test can change things while a rebuild runs.
    using JobHook = std::function<void(const QString& id)>;
    void setJobHook(JobHook hook);
    // Waits for the rebuilds under way, then delivers their results.
    bool waitForRebuilds(int timeoutMs = 30'000);
    // At the end of the program: drops the rebuilds not yet started, waits for the ones
    // under way and starts none after. Their pictures go through Qt's image plugins, which
    // go with the application object; what is dropped is rebuilt at the next start.
    void stopRebuilds();

signals:
    // The entry's picture changed (rebuilt, or found unbuildable); GUI thread.
    void thumbnailReady(const QString& id);

private:
    enum class Road { saveTarget, project, library, given };
    struct Failure {
        Road road;
        QString source;
        qint64 stamp;
        bool operator==(const Failure&) const = default;
    };
    struct Result {
        QString id;
        Road road;
        quint64 ticket = 0;
        qint64 generation = 0;
        quint64 epoch = 0;
        qint64 sourceStamp = 0;
        QString source;
        std::optional<qint64> sidecarStamp;
        QImage picture;
    };

    std::optional<QString> projectSidecarURL(const HistoryEntry& entry) const;
    // Queues the rebuild unless one is under way; the picture to answer meanwhile.
    QImage requestRebuild(const HistoryEntry& entry, Road road, const QString& source, qint64 stamp,
                          const QString& thumbnailFile);
    void queue(ThumbnailRequest request, Road road, std::optional<qint64> sidecarStamp);
    void apply(const Result& result);
    bool failed(const QString& id, Road road, const QString& source, qint64 stamp) const;
    void forget(const QString& id);

    HistoryStore& m_store;
    const VideoStore& m_videos;
    ThumbnailMemory m_memory{kMemCacheCountLimit, kMemCacheCostLimit};
    // Modification times (nanoseconds) of the project / the Save As copy a memory
    // picture was made from.
    QHash<QString, qint64> m_sidecarCacheStamps;
    QHash<QString, qint64> m_saveTargetCacheStamps;
    // Rebuilds that found nothing to show, so the next paint does not start them again
    // until their source changes.
    QHash<QString, Failure> m_failures;
    // The ticket of the rebuild under way per entry.
    QHash<QString, quint64> m_pending;
    quint64 m_nextTicket = 0;
    std::shared_ptr<ThumbnailGate> m_gate;
    std::shared_ptr<const JobHook> m_jobHook;
    std::unique_ptr<QThreadPool> m_pool;
    bool m_stopped = false;
};

} // namespace vesk
