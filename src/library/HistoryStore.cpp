/*
 * Holds the capture list in m_entries and keeps it in step with the index file of the save folder.
 * At load the index is decoded, filtered and reconciled with the files on disk, captures it does
 * not list are merged in, and the result is published; an unusable index is moved aside and the
 * list rebuilt from the folder. Later changes edit m_entries, publish, then call persist, which
 * encodes on the calling thread and leaves the disk write to m_writer. What load leaves in
 * m_blockedIndexPath and m_linkedIndexTarget decides whether and where persist may write. A change
 * of save folder has to pass through reloadForSaveFolderChange, which empties the writer before
 * loading again.
 */
#include "library/HistoryStore.h"

#include "documents/VeskDocument.h"
#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "foundation/BoundedFile.h"
#include "foundation/Cfg.h"
#include "foundation/FileRules.h"
#include "foundation/FolderListing.h"
#include "foundation/InputLimits.h"
#include "foundation/Localization.h"
#include "foundation/UserNotices.h"
#include "library/HistoryIndex.h"
#include "library/ImageStore.h"
#include "library/LibraryApprovals.h"
#include "library/LibraryPaths.h"
#include "library/LibraryRebuild.h"
#include "library/ThumbnailCache.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <unistd.h>
#include <sys/stat.h>

namespace vesk {

// The first call constructs the store and so runs a whole load, with its disk reads and possibly a
// write of the index.
HistoryStore& HistoryStore::shared() {
    static HistoryStore store(Cfg::shared());
    return store;
}

// load may already persist, which works because m_writer is constructed before this body runs. The
// entriesChanged signals sent from here reach nobody, since no one can have connected yet:
// observers have to read entries() once themselves.
HistoryStore::HistoryStore(Cfg& cfg, QObject* parent) : QObject(parent), m_cfg(cfg), m_writer(this) {
    m_cfg.setLibraryPruneControl(this);
    load();
}

HistoryStore::~HistoryStore() {
    // Background tasks can outlive the store, so they look at the shared flags rather than at its
    // members. The flag falls here, before the members are destroyed; m_writer then goes first,
    // being declared last.
    m_flags->storeAlive = false;
    m_cfg.setLibraryPruneControl(nullptr);
}

// Created once and not deleted here: the destructor of a QThreadPool waits for its running tasks,
// which would hold up the end of the process. At most two tasks run at a time, further ones queue.
QThreadPool& HistoryStore::taskPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setThreadPriority(QThread::LowPriority);
        p->setMaxThreadCount(2);
        return p;
    }();
    return *pool;
}

void HistoryStore::setEntries(std::vector<HistoryEntry> entries) {
    m_entries = std::move(entries);
    publish();
}

void HistoryStore::publish() { emit entriesChanged(); }

// The plain member serves the GUI thread, the atomic copy the tasks on the pool. Both must change
// together, or a running prune would not see the cancellation.
void HistoryStore::setPruneCancelled(bool cancelled) {
    m_pruneCancelled = cancelled;
    m_flags->cancelled = cancelled;
}

// The hook is held through a shared pointer to const, so a prune that has already taken it keeps
// its own while a new one is set. An empty function becomes a null pointer, which leaves one test
// for "no hook".
void HistoryStore::setPruneVictimHook(PruneVictimHook hook) {
    m_victimHook = hook ? std::make_shared<const PruneVictimHook>(std::move(hook)) : nullptr;
}

QString HistoryStore::saveDirectory() const { return m_cfg.saveDirectory(); }

QString HistoryStore::indexPath() const {
    return QDir(saveDirectory()).filePath(QString::fromLatin1(HistoryIndex::kFileName));
}

// A linear search that gives the first match. The position holds only until the list is next
// inserted into, erased from or replaced, so callers look it up afresh for each change.
std::optional<std::size_t> HistoryStore::indexOf(const QString& id) const {
    for (std::size_t i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].id == id)
            return i;
    }
    return std::nullopt;
}

void HistoryStore::load() {
    const QString folder = saveDirectory();
    const QString index = indexPath();
    m_blockedIndexPath.reset();
    m_linkedIndexTarget.reset();
    ImageStore::removeStaleTemporaryFiles(folder);
    removeStaleAtomicWriteTemporaries(folder);
    // The thumbnails' folder too, unless it is a link that leads elsewhere.
    const QString thumbnails = QDir(folder).filePath(QString::fromLatin1(ThumbnailCache::kFolderName));
    if (struct stat folderStatus {}; ::lstat(QFile::encodeName(thumbnails).constData(), &folderStatus) == 0 && S_ISDIR(folderStatus.st_mode))
        removeStaleAtomicWriteTemporaries(thumbnails);

    // Only a missing index means a new library (a save folder that does not exist holds
    // none); a link that leads nowhere is an index that exists but cannot be read.
    struct stat status {};
    // lstat looks at the link itself, so a dangling link succeeds here and goes on to readIndex.
    // ENOTDIR means that a part of the path is not a folder. Other errors, such as a refused
    // permission, also go on, since they do not prove that there is no index.
    if (::lstat(QFile::encodeName(index).constData(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        setEntries({});
        // An empty list has nothing to scan, so the scan counts as done at once; otherwise
        // addCapture and addEntry would hold back pruning in a new library.
        m_orphanScanCompleted = true;
        return;
    }

    Result<ReadIndex> read = readIndex(index);
    if (!read) {
        // The answer is not needed here: when the file could not be moved, m_blockedIndexPath is
        // set and the persist at the end of the rebuild tries again before it writes.
        moveDamagedIndexAside(describeErrorChain(read.error()));
        loadRebuiltLibrary();
        return;
    }
    // Read through a link, written through it too: the same file either way.
    if (S_ISLNK(status.st_mode)) {
        // The link is resolved once per load, and persist then aims at the file it leads to. An
        // atomic write to the link's own path would put a plain file in place of the link.
        const QString target = QFileInfo(index).canonicalFilePath();
        if (!target.isEmpty())
            m_linkedIndexTarget = target;
    }
    if (read->dropped > 0) {
        AppLogger::log(QStringLiteral("[History] Rejected invalid, duplicate, or out-of-scope index entries: %1 entries").arg(read->dropped),
                       LogLevel::warning);
        keepCopyOfDroppedIndex(read->bytes, read->dropped);
    }
    // The reconciled entries are copied rather than moved, because the next line still compares
    // against them.
    std::vector<HistoryEntry> entries = withUnlistedCaptures(read->reconciled);
    // The list can only have grown here, so a different size means that captures were added. The
    // second test catches a project flag or save target that reconciliation altered. When neither
    // holds, the index is not rewritten.
    const bool changed = entries.size() != read->reconciled.size() || sidecarFieldsDiffer(read->accepted, read->reconciled);
    setEntries(std::move(entries));
    AppLogger::log(QStringLiteral("[History] Loaded %1 entries; scanning for missing files in the background").arg(m_entries.size()),
                   LogLevel::info);
    scanForOrphans(m_entries);
    if (changed)
        persist();
}

Result<HistoryStore::ReadIndex> HistoryStore::readIndex(const QString& path) const {
    const QString folder = saveDirectory();
    // One listing of the folder answers most questions about the entries' files. It is
    // read on a worker while this thread reads and decodes the index: the two take about
    // as long on a large library, and neither needs the other.
    QFuture<std::optional<FolderListing>> listed = QtConcurrent::run([folder] { return FolderListing::read(folder); });
    auto bytes = readBoundedFile(path, kIndexFileCap);
    if (!bytes)
        return fail(bytes.error());
    auto decoded = HistoryIndex::decode(*bytes);
    if (!decoded)
        return fail(decoded.error());
    const std::optional<FolderListing> listing = listed.result();
    // A folder that could not be listed gives a null pointer, and reconciliation then asks the
    // disk about each path instead.
    const FolderListing* files = listing ? &*listing : nullptr;
    ReadIndex read;
    read.bytes = *bytes;
    read.accepted = filterValidIndexEntries(decoded->entries, folder, files);
    // Two losses add up: elements that did not decode, and decoded entries that the filter
    // refused. With 1 undecodable element and 9 decoded entries of which 7 are accepted, that is 1
    // + (9 - 7) = 3.
    read.dropped = decoded->undecodable + (decoded->entries.size() - read.accepted.size());
    read.reconciled = reconcileSidecars(read.accepted, files);
    return read;
}

// The index exists but cannot be used: it is kept beside the new one under a name of its
// own, never deleted or written over, so that its entries can still be recovered.
bool HistoryStore::moveDamagedIndexAside(const QString& reason) {
    const QString index = indexPath();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    int error = 0;
    for (int n = 1; n < 1000; ++n) {
        QString aside = index + QStringLiteral(".damaged-") + stamp;
        if (n > 1)
            aside += QStringLiteral("-%1").arg(n);
        error = renameWithoutReplacing(index, aside);
        if (error == 0) {
            AppLogger::log(QStringLiteral("[History] The index could not be read (%1); kept it as %2 and rebuilt the library from the save folder")
                               .arg(reason, QFileInfo(aside).fileName()),
                           LogLevel::error);
            // The index path is free now, so the next write creates a plain file there instead of
            // following the target of the old link.
            m_blockedIndexPath.reset();
            m_linkedIndexTarget.reset();
            UserNotices::shared().post({localized("The library index was damaged"),
                                        localized("Vesk could not read the list of your captures and made a new one from the "
                                                  "files in the save folder. The old list was kept as %1.")
                                            .arg(aside)});
            return true;
        }
        if (error != EEXIST)
            break;
    }
    AppLogger::log(QStringLiteral("[History] The index could not be read (%1) nor moved aside (%2); it is left as it is and not written over")
                       .arg(reason, describeErrorChain(posixError(error))),
                   LogLevel::error);
    m_blockedIndexPath = index;
    return false;
}

// Elements were dropped: the next write leaves them out, so the file as it was read is
// kept under a name of its own first, never replacing anything.
void HistoryStore::keepCopyOfDroppedIndex(const QByteArray& bytes, std::size_t dropped) {
    const QString index = indexPath();
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    for (int n = 1; n < 1000; ++n) {
        QString aside = index + QStringLiteral(".damaged-") + stamp;
        if (n > 1)
            aside += QStringLiteral("-%1").arg(n);
        QFile file(aside);
        // NewOnly creates the file or fails, also over a link that leads nowhere.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // Tells a taken name from a folder that cannot be written to: the first moves on to
            // the next number, the second gives up. exists() follows links and answers false for a
            // dangling one, hence the separate isSymLink.
            if (QFileInfo(aside).exists() || QFileInfo(aside).isSymLink())
                continue;
            break;
        }
        // The copy counts as kept only once it is on the disk: flush hands Qt's buffer to the
        // system, fsync the system's to the device. After a failure in any of the three steps the
        // partial file is removed, so it cannot pass for a full copy.
        const bool written = file.write(bytes) == bytes.size() && file.flush() && ::fsync(file.handle()) == 0;
        file.close();
        if (!written) {
            file.remove();
            break;
        }
        AppLogger::log(QStringLiteral("[History] Kept the index as read as %1").arg(QFileInfo(aside).fileName()), LogLevel::warning);
        UserNotices::shared().post({localized("Some library entries could not be read"),
                                    localized("%1 entries of the list of your captures could not be read and were left out. "
                                              "The list as it was read was kept as %2.")
                                        .arg(dropped)
                                        .arg(aside)});
        return;
    }
    AppLogger::log(QStringLiteral("[History] Could not keep a copy of the index as read; %1 entries dropped").arg(dropped), LogLevel::error);
    UserNotices::shared().post({localized("Some library entries could not be read"),
                                localized("%1 entries of the list of your captures could not be read and were left out, and "
                                          "no copy of the list could be kept in the save folder.")
                                    .arg(dropped)});
}

// Takes the list by value and returns it with the found captures merged in. It neither publishes
// nor persists; load does both afterwards.
std::vector<HistoryEntry> HistoryStore::withUnlistedCaptures(std::vector<HistoryEntry> entries) const {
    const QString folder = saveDirectory();
    std::vector<HistoryEntry> found = reconcileSidecars(unlistedCaptureEntries(folder, entries, m_cfg.filenameTemplate()));
    if (found.empty())
        return entries;
    AppLogger::log(QStringLiteral("[History] Added %1 captures the index did not list").arg(found.size()), LogLevel::warning);
    // Each at its place by date, the list being newest first.
    for (HistoryEntry& entry : found) {
        // Finds the first listed entry that is strictly older, so a capture of the same date lands
        // behind those already there. With 12:00, 10:00 and 09:00 listed, one found at 10:00 goes
        // in before 09:00. When none is older it is appended.
        const auto at = std::find_if(entries.begin(), entries.end(),
                                     [&](const HistoryEntry& listed) { return listed.createdAt < entry.createdAt; });
        entries.insert(at, std::move(entry));
    }
    return entries;
}

QStringList HistoryStore::unlistedRecordings() const {
    return unlistedRecordingPaths(saveDirectory(), m_entries, m_cfg.filenameTemplate());
}

// Unlike load, this persists in every case, as the rebuilt list is not in any index yet.
void HistoryStore::loadRebuiltLibrary() {
    std::vector<HistoryEntry> rebuilt = reconcileSidecars(rebuildEntriesFromFolder(saveDirectory()));
    setEntries(std::move(rebuilt));
    AppLogger::log(QStringLiteral("[History] Loaded %1 entries; scanning for missing files in the background").arg(m_entries.size()),
                   LogLevel::info);
    scanForOrphans(m_entries);
    persist();
}

// Call it after each change of m_entries. The list is encoded here, so the writer's thread works
// on its own bytes and m_entries may change again at once. A true return of the write is not
// awaited: the outcome arrives later in reportPersistOutcome.
void HistoryStore::persist() {
    if (m_blockedIndexPath && !moveDamagedIndexAside(QStringLiteral("kept from the last load"))) {
        reportPersistOutcome(fail(FileError::writeNoPermission()));
        return;
    }
    auto bytes = HistoryIndex::encode(m_entries);
    if (!bytes) {
        reportPersistOutcome(fail(bytes.error()));
        return;
    }
    // Written on the writer's thread: the write waits for the disk (an fsync under load
    // takes up to half a second), once for every capture. Only the newest list is worth
    // writing; a list meant for another file (the save folder changed) is written first.
    const QString target = m_linkedIndexTarget.value_or(indexPath());
    // flush blocks the calling thread, but it is reached only when the target differs from the
    // last one.
    if (target != m_lastIndexTarget)
        m_writer.flush();
    m_lastIndexTarget = target;
    m_writer.submit([target, bytes = std::move(*bytes)] { return writeFileAtomically(target, bytes); },
                    [this](const Result<void>& written) { reportPersistOutcome(written); });
}

void HistoryStore::waitForWrites() {
    m_writer.flush();
    // The outcomes of the writes, waiting as events, are taken in now.
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
}

void HistoryStore::reportPersistOutcome(const Result<void>& written) {
    if (written) {
        m_indexWriteFailureTold = false;
        return;
    }
    AppLogger::log(QStringLiteral("[History] Failed to persist the index: ") + describeErrorChain(written.error()), LogLevel::error);
    // exchange sets the flag and gives its old value. Three failures in a row make three log lines
    // but one notice; a write that succeeds clears the flag, so the next failure is told again.
    if (!std::exchange(m_indexWriteFailureTold, true)) {
        UserNotices::shared().post({localized("The library could not be saved"),
                                    localized("The list of your captures could not be written to the save folder (%1). "
                                              "Vesk tries again with the next change.")
                                        .arg(written.error().description)});
    }
}

void HistoryStore::reloadForSaveFolderChange() {
    // Raised before anything else changes, so that a task begun for the old folder carries an
    // outdated number when it comes back. The atomic copy lets it notice this from its own thread.
    ++m_generation;
    m_flags->generation = m_generation;
    m_prunePending = false;
    setPruneCancelled(true);
    // Holds back the pruning in addCapture and addEntry while the new folder has not been scanned.
    m_orphanScanCompleted = false;
    // Observers get an empty list first, so they let go of the old folder's entries before those
    // of the new one appear.
    setEntries({});
    if (m_thumbnails)
        m_thumbnails->clearMemory();
    AppLogger::log(QStringLiteral("[History] reload: gen=%1, Clearing state and loading the new folder").arg(m_generation), LogLevel::info);
    // A list still on its way to an index would land after the load read that index (the
    // folder changed back before it was written): the load must see what was handed over.
    m_writer.flush();
    load();
}

void HistoryStore::addCapture(const CaptureResult& result, const QString& filePath) {
    HistoryEntry entry;
    entry.id = makeHistoryEntryId();
    entry.filename = QFileInfo(filePath).fileName();
    entry.thumbnailName = entry.id + QStringLiteral(".jpg");
    entry.mode = CaptureModes::toRaw(result.mode);
    entry.createdAt = result.captureDate.toUTC();
    entry.widthPx = result.image.width();
    entry.heightPx = result.image.height();
    entry.mediaType = QStringLiteral("image");
    m_entries.insert(m_entries.begin(), entry);
    // Before the list is published, so that the strip finds the picture on its way rather
    // than decoding the new file a second time.
    if (m_thumbnails)
        m_thumbnails->store(result.image, entry);
    publish();
    persist();
    // A limit of zero or less means no limit. Until the orphan scan is done, the list may still
    // count entries whose files are gone, so pruning waits for it.
    if (m_cfg.historyMaxCount() > 0 && m_orphanScanCompleted)
        prune();
}

void HistoryStore::addEntry(const HistoryEntry& entry, const std::optional<QImage>& thumbnail) {
    m_entries.insert(m_entries.begin(), entry);
    if (m_thumbnails && thumbnail)
        m_thumbnails->store(*thumbnail, entry);
    publish();
    persist();
    if (m_cfg.historyMaxCount() > 0 && m_orphanScanCompleted)
        prune();
}

std::optional<HistoryEntry> HistoryStore::updateEntry(const QString& id, bool hasSidecar, const std::optional<QString>& saveTargetPath) {
    const auto at = indexOf(id);
    if (!at)
        return std::nullopt;
    if (m_entries[*at].hasVeskSidecar == hasSidecar && m_entries[*at].saveTargetPath == saveTargetPath)
        return m_entries[*at];
    m_entries[*at].hasVeskSidecar = hasSidecar;
    publish();
    m_entries[*at].saveTargetPath = saveTargetPath;
    publish();
    persist();
    invalidateThumbnail(id);
    // Observers redraw once more, now that the entry's thumbnail is stale.
    publish();
    return m_entries[*at];
}

// Leaves the project flag alone, unlike updateEntry. An unchanged target returns early, without a
// signal or a write. The answer is a copy of the entry, not a reference into the list.
std::optional<HistoryEntry> HistoryStore::setSaveTarget(const QString& id, const std::optional<QString>& saveTargetPath) {
    const auto at = indexOf(id);
    if (!at)
        return std::nullopt;
    if (m_entries[*at].saveTargetPath == saveTargetPath)
        return m_entries[*at];
    m_entries[*at].saveTargetPath = saveTargetPath;
    publish();
    persist();
    invalidateThumbnail(id);
    publish();
    return m_entries[*at];
}

void HistoryStore::removeEntry(const QString& id) {
    removeApprovals({id});
    // Takes out every entry with this id, where indexOf stops at the first. An unknown id changes
    // nothing but is still published and persisted.
    std::erase_if(m_entries, [&](const HistoryEntry& entry) { return entry.id == id; });
    publish();
    persist();
}

void HistoryStore::invalidateThumbnail(const QString& id) {
    if (m_thumbnails)
        m_thumbnails->invalidate(id);
}

void HistoryStore::removeApprovals(const QSet<QString>& ids) { LibraryApprovals::remove(m_cfg.defaults(), ids); }

HistoryEntry HistoryStore::reconcileSidecars(const HistoryEntry& entry) const {
    const QString folder = saveDirectory();
    return reconcileSidecars(entry, folder, ManagedLibraryFolder(folder), nullptr);
}

// Works on a copy and changes neither the list nor the files. A save target inside the library
// folder is dropped, whether it comes from the entry or from its project.
HistoryEntry HistoryStore::reconcileSidecars(const HistoryEntry& entry, const QString& folder,
                                             const ManagedLibraryFolder& library, const FolderListing* listing) const {
    HistoryEntry result = entry;
    result.saveTargetPath = entry.wellFormedSaveTarget();
    if (result.saveTargetPath && library.contains(*result.saveTargetPath))
        result.saveTargetPath.reset();

    const QString base = pathRemovingExtension(libraryFileURL(entry));
    // A name the listing holds is still looked at: a link may lead nowhere.
    const QString cleanFolder = listing ? QDir::cleanPath(folder) : QString();
    const auto exists = [&](const QString& path) {
        const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
        // The listing can rule out only names directly in the save folder. For "/caps/a.vesk" the
        // last slash is at 5, so "/caps" is compared with the cleaned folder and "a.vesk" looked
        // up; a name not listed needs no disk access. Paths elsewhere go straight to pathExists.
        if (listing && QStringView(path).left(slash) == cleanFolder && !listing->contains(path.mid(slash + 1)))
            return false;
        return pathExists(path);
    };
    // Entries other than images have a project of another kind, and no save target is read from
    // it: they keep the one already checked above.
    if (entry.mediaType != QLatin1String("image")) {
        result.hasVeskSidecar = exists(base + QStringLiteral(".vesk-video"));
        return result;
    }
    const QString project = base + QStringLiteral(".vesk");
    result.hasVeskSidecar = exists(project);
    if (result.hasVeskSidecar) {
        const auto target = validatedFileURL(VeskDocument::readSaveTargetPath(project), allowedImageFileExtensions());
        // The target stored in the project takes precedence over the one in the index, but only if
        // it is valid and outside the library. Otherwise the entry's own checked target stays.
        if (target && !library.contains(*target))
            result.saveTargetPath = target;
    }
    return result;
}

// Gives one result per entry in the same order, so the accepted and reconciled lists of ReadIndex
// match position by position.
std::vector<HistoryEntry> HistoryStore::reconcileSidecars(const std::vector<HistoryEntry>& entries,
                                                          const FolderListing* listing) const {
    const QString folder = saveDirectory();
    const ManagedLibraryFolder library(folder);
    std::vector<HistoryEntry> result;
    result.reserve(entries.size());
    for (const HistoryEntry& entry : entries)
        result.push_back(reconcileSidecars(entry, folder, library, listing));
    return result;
}

} // namespace vesk

#include "moc_HistoryStore.cpp"
