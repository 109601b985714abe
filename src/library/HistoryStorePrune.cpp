// The library limit: the orphan scan that drops entries whose files are gone, and the
// prune that moves the oldest captures beyond the limit to the Trash.
#include "library/HistoryStore.h"

#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/FileRules.h"
#include "library/LibraryApprovals.h"
#include "library/LibraryPaths.h"
#include "library/TrashBatch.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QThreadPool>

#include <sys/stat.h>

namespace vesk {
namespace {

// Runs `work` on the GUI thread, after what was posted before it. Dropped when the
// application is already gone.
void onGuiThread(std::function<void()> work) {
    // The queued connection defers the work to the event loop even when the caller is already on
    // the GUI thread.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(work), Qt::QueuedConnection);
}

void logOnGuiThread(QString line, LogLevel level) {
    onGuiThread([line = std::move(line), level] { AppLogger::log(line, level); });
}

// What the scan needs to know about one entry, copied on the calling thread so that the pool task
// reads neither m_entries nor the settings.
struct OrphanRecord {
    QString id;
    QString libraryPath;
    std::optional<QString> approvedSaveTargetPath;
    // Set when the entry has a well-formed target that no approval covers; the scan then counts
    // the entry as present without looking at the disk.
    bool unapproved = false;
};

// One entry beyond the limit, with its paths worked out before the pool task starts.
struct PruneVictim {
    QString id;
    QString mainPath;
    QStringList siblingPaths;
};

// One file under every name the entries may give it: a bare name and an absolute one,
// "a/../b", a link beside its target. Resolved where it exists, else cleaned.
QString fileIdentity(const QString& path) {
    // canonicalFilePath is empty for a path that does not exist, so the cleaned path stands in as
    // the key; "a/../b" then becomes "b".
    const QString canonical = QFileInfo(path).canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(path) : canonical;
}

// Moves one victim's sidecars, then its media file, to the Trash. Anything outside the
// save folder is left alone; a failure puts back what this victim had moved, so the
// capture stays whole with its project. True when the victim counts as deleted.
//
// A file that an entry within the limit also names stays where it is: that entry still
// shows it. The victim's entry goes all the same.
bool trashVictim(const PruneVictim& victim, const QString& folder, const QSet<QString>& keptFiles) {
    // False keeps the entry in the list, since only victims that return true reach the deleted
    // set.
    if (!isSameFolderSidecar(victim.mainPath, folder))
        return false;
    // With a limit of 1 and two entries naming the same file, the second entry is dropped while
    // the file and its sidecars stay for the first.
    if (keptFiles.contains(fileIdentity(victim.mainPath)))
        return true;
    // A main file that is already missing does not stop the victim: its sidecars still go and it
    // counts as deleted.
    const bool mainExists = pathExists(victim.mainPath);
    TrashBatch batch;
    auto giveUp = [&batch](const QString& line) {
        if (!line.isEmpty())
            logOnGuiThread(line, LogLevel::error);
        for (const QString& name : batch.rollback())
            logOnGuiThread(QStringLiteral("[History] Could not move back from the Trash: ") + name, LogLevel::error);
        return false;
    };
    for (const QString& sibling : victim.siblingPaths) {
        if (!pathExists(sibling))
            continue;
        // The empty line rolls back without logging a reason; only files that could not be moved
        // back are reported.
        if (!isSameFolderSidecar(sibling, folder))
            return giveUp({});
        if (auto moved = batch.move(sibling); !moved) {
            return giveUp(QStringLiteral("[History] Failed to trash a sibling during pruning %1: %2")
                              .arg(QFileInfo(sibling).fileName(),
                                   describeErrorChain(FileError::writeFailure(moved.error().code))));
        }
    }
    if (mainExists) {
        if (auto moved = batch.move(victim.mainPath); !moved) {
            return giveUp(QStringLiteral("[History] Failed to trash a main file during pruning %1: %2")
                              .arg(QFileInfo(victim.mainPath).fileName(),
                                   describeErrorChain(FileError::writeFailure(moved.error().code))));
        }
    }
    return true;
}

} // namespace

// Pruning waits for the orphan scan, so entries without files don't take up places within the
// limit. A request that comes too early needs no flag: applyOrphanScanResult calls this again when
// the scan ends.
void HistoryStore::applyLimitNow() {
    if (m_cfg.historyMaxCount() < 1) {
        AppLogger::log(QStringLiteral("[History] applyLimitNow: historyMaxCount=0 (unlimited); skipped"), LogLevel::info);
        return;
    }
    if (m_orphanScanCompleted) {
        prune();
        return;
    }
    AppLogger::log(QStringLiteral("[History] applyLimitNow: Waiting for the orphan scan to finish before pruning"), LogLevel::info);
}

// Works in three steps: copy the facts about each entry here, test the files on the pool, then
// hand the missing ids back to the GUI thread. The generation travels along so that a late result
// can be recognised.
void HistoryStore::scanForOrphans(const std::vector<HistoryEntry>& entries) {
    // The approvals are read once for the whole list.
    const LibraryApprovals::Map approvals = LibraryApprovals::load(m_cfg.defaults());
    std::vector<OrphanRecord> records;
    records.reserve(entries.size());
    for (const HistoryEntry& entry : entries) {
        OrphanRecord record{entry.id, libraryFileURL(entry), std::nullopt, false};
        if (const auto target = entry.wellFormedSaveTarget()) {
            if (LibraryApprovals::isAuthorized(approvals, entry.id, record.libraryPath, *target))
                record.approvedSaveTargetPath = target;
            else
                record.unapproved = true;
        }
        records.push_back(std::move(record));
    }
    const qint64 generation = m_generation;
    // The pointer turns null when the store is destroyed. It is tested inside the GUI-thread
    // callback, not on the pool thread.
    QPointer<HistoryStore> store(this);
    taskPool().start([records = std::move(records), generation, store] {
        QSet<QString> missing;
        for (const OrphanRecord& record : records) {
            // A location the user has not approved is never looked at.
            const bool present = record.unapproved || regularFileExists(record.libraryPath, record.approvedSaveTargetPath);
            if (!present)
                missing.insert(record.id);
        }
        onGuiThread([store, generation, missing] {
            if (store)
                store->applyOrphanScanResult(generation, missing);
        });
    });
}

void HistoryStore::applyOrphanScanResult(qint64 generation, const QSet<QString>& missingIDs) {
    // A result from another generation speaks of a list that is no longer current. Returning here
    // also leaves m_orphanScanCompleted alone, so a stale scan can't open the way for pruning.
    if (generation != m_generation) {
        AppLogger::log(QStringLiteral("[History] Orphan scan generation changed (gen=%1 vs %2), Discarding results").arg(generation).arg(m_generation),
                       LogLevel::info);
        return;
    }
    if (!missingIDs.isEmpty()) {
        const std::size_t before = m_entries.size();
        std::erase_if(m_entries, [&](const HistoryEntry& entry) { return missingIDs.contains(entry.id); });
        for (const QString& id : missingIDs)
            invalidateThumbnail(id);
        publish();
        persist();
        AppLogger::log(QStringLiteral("[History] Orphan scan: count changed from %1 to %2 (removed %3 missing entries)")
                           .arg(before)
                           .arg(m_entries.size())
                           .arg(missingIDs.size()),
                       LogLevel::info);
    }
    // Set even when nothing was missing, and before applyLimitNow, which would otherwise only log
    // that it is waiting.
    m_orphanScanCompleted = true;
    applyLimitNow();
}

// Splits the list at the limit and lets a pool task trash the tail; the entries themselves leave
// the list later, in applyPruneResult. One prune runs at a time.
void HistoryStore::prune() {
    const qint64 limit = m_cfg.historyMaxCount();
    if (limit < 1)
        return;
    // Further requests collapse into one flag, which is looked at when the running prune finishes.
    if (m_pruneInFlight) {
        m_prunePending = true;
        return;
    }
    if (qint64(m_entries.size()) <= limit)
        return;
    m_pruneInFlight = true;
    // Clears an earlier cancel request before the task starts; left set, it would end the new
    // prune at its first checkpoint.
    setPruneCancelled(false);
    const qint64 generation = m_generation;

    const QString folder = saveDirectory();
    std::vector<PruneVictim> victims;
    QStringList keptPaths;
    // The size test above guarantees at least limit entries, so the index stays in range. With a
    // limit of 3 and 5 entries, indices 0 to 2 are kept and 3 and 4 become victims.
    for (std::size_t i = 0; i < std::size_t(limit); ++i)
        keptPaths << libraryFileURL(m_entries[i]);
    for (std::size_t i = std::size_t(limit); i < m_entries.size(); ++i) {
        const HistoryEntry& entry = m_entries[i];
        const QString main = libraryFileURL(entry);
        victims.push_back({entry.id, main, sidecarURLs(main, entry.mediaType)});
    }

    QPointer<HistoryStore> store(this);
    // The task shares ownership of the flags, so it can still read them after the store is gone.
    std::shared_ptr<TaskFlags> flags = m_flags;
    taskPool().start([victims = std::move(victims), keptPaths, folder, generation, store, flags, hook = m_victimHook] {
        QSet<QString> keptFiles;
        // Kept files go through the same fileIdentity as the victims; comparing raw paths would
        // miss two spellings of one file.
        for (const QString& kept : keptPaths)
            keptFiles.insert(fileIdentity(kept));
        QSet<QString> deleted;
        // The flags are read between victims, not within one, so a victim that has been started is
        // either finished or rolled back.
        for (std::size_t i = 0; i < victims.size(); ++i) {
            if (hook)
                (*hook)(i);
            // The checkpoint: the flags mirror the store's generation and cancel request.
            if (!flags->storeAlive)
                break;
            if (flags->generation != generation) {
                logOnGuiThread(QStringLiteral("[History] Prune generation changed (folder switched); stopping deletion; deleted=%1").arg(deleted.size()),
                               LogLevel::info);
                break;
            }
            if (flags->cancelled) {
                logOnGuiThread(QStringLiteral("[History] Prune cancelled; deleted=%1").arg(deleted.size()), LogLevel::info);
                break;
            }
            if (trashVictim(victims[i], folder, keptFiles))
                deleted.insert(victims[i].id);
        }
        // Posted after an early break too: the victims trashed so far still have to be reported,
        // and finishPrune has to clear the in-flight mark.
        onGuiThread([store, generation, deleted] {
            if (store)
                store->finishPrune(generation, deleted);
        });
    });
}

void HistoryStore::finishPrune(qint64 generation, const QSet<QString>& deletedIDs) {
    if (generation == m_generation) {
        applyPruneResult(deletedIDs);
        return;
    }
    AppLogger::log(QStringLiteral("[History] Prune generation changed (gen=%1 vs %2), Discarding results").arg(generation).arg(m_generation),
                   LogLevel::info);
    // The ids are dropped, but the in-flight mark must still be cleared, or each later prune would
    // only set the pending flag and return.
    m_pruneInFlight = false;
    setPruneCancelled(false);
    // If the new folder's orphan scan is not done, the pending request can be forgotten, because
    // the end of that scan applies the limit itself.
    if (m_prunePending && m_orphanScanCompleted) {
        m_prunePending = false;
        if (m_cfg.historyMaxCount() > 0) {
            AppLogger::log(QStringLiteral("[History] Restarting pending prune for the new folder after a generation change"), LogLevel::info);
            prune();
        }
    } else {
        m_prunePending = false;
    }
}

void HistoryStore::applyPruneResult(const QSet<QString>& deletedIDs) {
    const std::size_t before = m_entries.size();
    if (!deletedIDs.isEmpty())
        removeApprovals(deletedIDs);
    for (const QString& id : deletedIDs)
        invalidateThumbnail(id);
    std::erase_if(m_entries, [&](const HistoryEntry& entry) { return deletedIDs.contains(entry.id); });
    // An id may have left the list while the task ran. Comparing sizes avoids saving an unchanged
    // list, and the logged number counts entries really removed here.
    if (m_entries.size() < before) {
        publish();
        persist();
        AppLogger::log(QStringLiteral("[History] Prune completed: count changed from %1 to %2 (deleted %3)")
                           .arg(before)
                           .arg(m_entries.size())
                           .arg(before - m_entries.size()),
                       LogLevel::info);
    }
    // Must come before the prune call below, which would otherwise see a prune in flight and only
    // mark itself pending.
    m_pruneInFlight = false;
    setPruneCancelled(false);
    // Entries added during the task may have pushed the list past the limit again. The flag is
    // cleared first, and prune returns at once when the list already fits.
    if (m_prunePending && m_cfg.historyMaxCount() > 0) {
        m_prunePending = false;
        prune();
    } else {
        m_prunePending = false;
    }
}

} // namespace vesk
