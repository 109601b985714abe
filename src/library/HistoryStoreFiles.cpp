// Which file an entry stands for (its library file, or its approved save target) and
// the deletion of an entry with its sidecars.
#include "library/HistoryStore.h"

#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/FileRules.h"
#include "library/LibraryApprovals.h"
#include "library/LibraryPaths.h"
#include "library/TrashBatch.h"

#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

namespace vesk {
QString HistoryStore::libraryFileURL(const HistoryEntry& entry) const { return entry.libraryFilePath(saveDirectory()); }

// Two tests must pass in turn: the entry carries a well-formed target, and the stored approvals
// authorise that target for this id and this library path. Both failures give the same empty
// result; hasUnapprovedSaveTarget tells them apart by asking for the well-formed target again.
std::optional<QString> HistoryStore::approvedSaveTargetURL(const HistoryEntry& entry) const {
    const auto target = entry.wellFormedSaveTarget();
    if (!target)
        return std::nullopt;
    if (!LibraryApprovals::isAuthorized(m_cfg.defaults(), entry.id, libraryFileURL(entry), *target))
        return std::nullopt;
    return target;
}

bool HistoryStore::hasUnapprovedSaveTarget(const HistoryEntry& entry) const {
    return entry.wellFormedSaveTarget() && !approvedSaveTargetURL(entry);
}

bool HistoryStore::hasReachableFile(const HistoryEntry& entry) const {
    // A location the user has not approved is never looked at; the entry counts as
    // reachable.
    if (hasUnapprovedSaveTarget(entry))
        return true;
    return regularFileExists(libraryFileURL(entry), approvedSaveTargetURL(entry));
}

bool HistoryStore::hasApprovedSaveTargetFile(const HistoryEntry& entry) const {
    const auto target = approvedSaveTargetURL(entry);
    return target && regularFileExists(*target);
}

// The library file wins over the approved target when both exist. With neither on disk the library
// path still comes back, so a caller can't take the result as proof that a file exists.
QString HistoryStore::resolvedFileURL(const HistoryEntry& entry) const {
    const QString library = libraryFileURL(entry);
    if (regularFileExists(library))
        return library;
    const auto target = approvedSaveTargetURL(entry);
    if (!target)
        return library;
    return regularFileExists(*target) ? *target : library;
}

bool HistoryStore::deleteEntry(const HistoryEntry& entry) {
    const QString folder = saveDirectory();
    const QString main = libraryFileURL(entry);
    // Tested before anything moves, because an entry's name can be a full path that lies outside
    // the save folder.
    if (!isSameFolderSidecar(main, folder)) {
        AppLogger::log(QStringLiteral("[History] Refused to delete a main file outside the managed library"), LogLevel::error);
        return false;
    }
    // A deletion that fails part-way puts back what it moved, so a refused deletion
    // never leaves the capture without its project.
    TrashBatch batch;
    auto giveUp = [&batch](const QString& line) {
        AppLogger::log(line, LogLevel::error);
        for (const QString& name : batch.rollback())
            AppLogger::log(QStringLiteral("[History] Could not move back from the Trash: ") + name, LogLevel::error);
        return false;
    };
    // Sidecars go first and the main file last, so a sidecar that fails to move finds the main
    // file still in its place.
    for (const QString& sidecar : sidecarURLs(main, entry.mediaType)) {
        if (!isSameFolderSidecar(sidecar, folder))
            return giveUp(QStringLiteral("[History] Refused to delete an out-of-scope sidecar"));
        if (!pathExists(sidecar))
            continue;
        if (auto moved = batch.move(sidecar); !moved) {
            return giveUp(QStringLiteral("[History] Failed to trash a sensitive sidecar %1: %2")
                              .arg(QFileInfo(sidecar).fileName(),
                                   describeErrorChain(FileError::writeFailure(moved.error().code))));
        }
    }
    // A main file that is already gone is no failure; its entry is removed all the same.
    if (pathExists(main)) {
        if (auto moved = batch.move(main); !moved) {
            return giveUp(QStringLiteral("[History] Failed to trash the main file %1: %2")
                              .arg(entry.filename, describeErrorChain(FileError::writeFailure(moved.error().code))));
        }
    }
    // Reached only once the existing files are in the Trash. The list shrinks before publish and
    // persist, so both work on the list without this entry.
    invalidateThumbnail(entry.id);
    removeApprovals({entry.id});
    std::erase_if(m_entries, [&](const HistoryEntry& candidate) { return candidate.id == entry.id; });
    publish();
    persist();
    return true;
}

} // namespace vesk
