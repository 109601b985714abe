#pragma once

#include "capture/CaptureResult.h"
#include "foundation/BackgroundWriter.h"
#include "foundation/Error.h"
#include "foundation/LibraryPruneControl.h"
#include "library/HistoryEntry.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QThreadPool;

namespace vesk {

class Cfg;
class FolderListing;
class ManagedLibraryFolder;
class ThumbnailCache;

// The capture library of the current save folder: the list of entries (newest first),
// its index file "index.json", the library limit with its background pruning, the scan
// for entries whose files have gone, and the files that belong to an entry.
//
// The store is the only writer of the index. Every change is handed at once to a writer
// thread of the store's, which writes the newest list off the GUI thread; a write that
// fails is logged and told to the user (once, until a write succeeds again), and the next
// change writes the whole list. The store's end waits for what it handed over. An index that is a symbolic link is written through
// to the file it leads to, atomically beside that file, as it is read through it.
//
// An index is never lost: elements that cannot be used are dropped one by one, and a
// copy of the file as it was read is kept as "index.json.damaged-<yyyyMMdd-HHmmss>"; a
// file that exists but cannot be read or is not a JSON array is renamed to that name and
// the list is rebuilt from the captures lying in the folder. While such a file cannot be
// moved aside, the index is not written. Either way the user is told once what was kept
// and where. Captures of the library's own naming that no entry names (written just
// before the process died, before their entry was) join the list at load.
//
// GUI thread only, except where a method says otherwise. The orphan scan and the prune
// run on a low-priority thread pool with a snapshot; they come back to the GUI thread to
// change anything and drop their result when the save folder changed meanwhile.
class HistoryStore : public QObject, public LibraryPruneControl {
    Q_OBJECT

public:
    // Over Cfg::shared(), created on first use.
    static HistoryStore& shared();

    // Registers with `cfg` for changes of the library limit and loads the index of the
    // current save folder.
    explicit HistoryStore(Cfg& cfg, QObject* parent = nullptr);
    ~HistoryStore() override;

    const std::vector<HistoryEntry>& entries() const { return m_entries; }
    // Replaces the list and publishes it (also an unchanged list). The capture pipeline
    // inserts recordings this way, then persists.
    void setEntries(std::vector<HistoryEntry> entries);

    bool pruneInFlight() const override { return m_pruneInFlight; }
    bool prunePending() const { return m_prunePending; }
    bool pruneCancelled() const { return m_pruneCancelled; }
    bool orphanScanCompleted() const { return m_orphanScanCompleted; }
    qint64 generation() const { return m_generation; }
    void setPruneCancelled(bool cancelled) override;
    void setPrunePending(bool pending) override { m_prunePending = pending; }

    // The folder and index the store works on: Cfg::saveDirectory at each call.
    QString saveDirectory() const;
    QString indexPath() const;

    // Reads the index of the current save folder into the list.
    void load();

    // What load reads from an index file before it publishes anything: the entries that
    // pass the acceptance rules, the same after reconciliation, and how many elements were
    // dropped. Fails when the file cannot be read or is not an index at all.
    struct ReadIndex {
        std::vector<HistoryEntry> accepted;
        std::vector<HistoryEntry> reconciled;
        std::size_t dropped = 0;
        // The file as it was read, kept aside when elements were dropped.
        QByteArray bytes;
    };
    Result<ReadIndex> readIndex(const QString& path) const;
    // Hands the list to the index's writer thread, which writes it soon after; a write that
    // fails is reported here as before (logged, and the user told).
    void persist();
    // Blocks until every list handed to the writer is in the index, and takes in the
    // outcomes (tests; the store's end waits the same way).
    void waitForWrites();
    // Empties the library, moves to a new generation and loads the new folder's index.
    // The shell calls it when "veskSaveDirectoryChanged" is posted.
    void reloadForSaveFolderChange();

    // The movies of the save folder that a recorder left without an entry (see
    // unlistedRecordingPaths), for the capture pipeline to file.
    QStringList unlistedRecordings() const;
    // A new image entry at the head of the list for the file that ImageStore wrote.
    void addCapture(const CaptureResult& result, const QString& filePath);
    // Inserts a made entry (a finished recording's) at the head, with its thumbnail when
    // there is one, then stores the index and applies the limit as addCapture does.
    void addEntry(const HistoryEntry& entry, const std::optional<QImage>& thumbnail);
    // Sets the project flag and the save target of the first entry with this id; writes
    // only when something changed. Absent when no entry has the id.
    std::optional<HistoryEntry> updateEntry(const QString& id, bool hasSidecar, const std::optional<QString>& saveTargetPath);
    std::optional<HistoryEntry> setSaveTarget(const QString& id, const std::optional<QString>& saveTargetPath);
    // Drops the entry (and its export approval) without touching any file.
    void removeEntry(const QString& id);

    // The entry with its project flag and save target brought in line with the files
    // beside it and the library rules.
    HistoryEntry reconcileSidecars(const HistoryEntry& entry) const;
    // With a listing of the save folder, projects missing from it need no look at the
    // disk (most captures have none).
    std::vector<HistoryEntry> reconcileSidecars(const std::vector<HistoryEntry>& entries,
                                                const FolderListing* listing = nullptr) const;

    // Library limit and the background tasks.
    void applyLimitNow() override;
    void prune();
    void scanForOrphans(const std::vector<HistoryEntry>& entries);
    void applyOrphanScanResult(qint64 generation, const QSet<QString>& missingIDs);
    void finishPrune(qint64 generation, const QSet<QString>& deletedIDs);
    void applyPruneResult(const QSet<QString>& deletedIDs);

    // Files of an entry.
    QString libraryFileURL(const HistoryEntry& entry) const;
    std::optional<QString> approvedSaveTargetURL(const HistoryEntry& entry) const;
    bool hasUnapprovedSaveTarget(const HistoryEntry& entry) const;
    bool hasReachableFile(const HistoryEntry& entry) const;
    bool hasApprovedSaveTargetFile(const HistoryEntry& entry) const;
    QString resolvedFileURL(const HistoryEntry& entry) const;
    // Moves the entry's sidecars and media file to the Trash and drops the entry. On any
    // failure the files this call moved are put back, the entry stays, and the answer is
    // false.
    bool deleteEntry(const HistoryEntry& entry);

    // The thumbnail cache that the store empties when the save folder changes and whose
    // pictures it invalidates when an entry's files change or the entry leaves; the cache
    // registers itself. Not owned.
    void setThumbnails(ThumbnailCache* thumbnails) { m_thumbnails = thumbnails; }
    ThumbnailCache* thumbnails() const { return m_thumbnails; }

    // For tests: runs on the prune task's thread before the checkpoint of each victim
    // (0 for the first), so a test can hold the task between two victims. Prunes that
    // start after the call use it.
    using PruneVictimHook = std::function<void(std::size_t victimIndex)>;
    void setPruneVictimHook(PruneVictimHook hook);

    // The pool the background tasks run on (low thread priority).
    static QThreadPool& taskPool();

signals:
    // Every assignment of the list, also of an unchanged one.
    void entriesChanged();

private:
    // What the background tasks may read of the store from their thread; written only on
    // the GUI thread.
    struct TaskFlags {
        std::atomic<qint64> generation{0};
        std::atomic<bool> cancelled{false};
        std::atomic<bool> storeAlive{true};
    };

    // The folder is resolved once by the caller: resolving it follows links on the disk,
    // which for a whole index cost more than reading it.
    HistoryEntry reconcileSidecars(const HistoryEntry& entry, const QString& folder, const ManagedLibraryFolder& library,
                                   const FolderListing* listing) const;

    void publish();
    void reportPersistOutcome(const Result<void>& written);
    void removeApprovals(const QSet<QString>& ids);
    bool moveDamagedIndexAside(const QString& reason);
    void keepCopyOfDroppedIndex(const QByteArray& bytes, std::size_t dropped);
    std::vector<HistoryEntry> withUnlistedCaptures(std::vector<HistoryEntry> entries) const;
    void loadRebuiltLibrary();
    std::optional<std::size_t> indexOf(const QString& id) const;

    void invalidateThumbnail(const QString& id);

    Cfg& m_cfg;
    ThumbnailCache* m_thumbnails = nullptr;
    std::vector<HistoryEntry> m_entries;
    bool m_pruneInFlight = false;
    bool m_prunePending = false;
    bool m_pruneCancelled = false;
    bool m_orphanScanCompleted = false;
    qint64 m_generation = 0;
    // The index file the last load could not use and could not move aside either; the
    // index is not written over it until it has been moved.
    std::optional<QString> m_blockedIndexPath;
    // Where the index is written when it is a link: the file the link leads to.
    std::optional<QString> m_linkedIndexTarget;
    // The last write of the index failed and the user has been told.
    bool m_indexWriteFailureTold = false;
    std::shared_ptr<TaskFlags> m_flags = std::make_shared<TaskFlags>();
    // Handed to each prune task when it starts.
    std::shared_ptr<const PruneVictimHook> m_victimHook;
    // The file the last list was handed over for.
    QString m_lastIndexTarget;
    // Writes the index; last, so that it ends (having written what waits) first.
    BackgroundWriter m_writer;
};

} // namespace vesk
