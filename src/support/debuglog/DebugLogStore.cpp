/*
 * Keeps one run's log and a pending report as two JSON files in a private folder. A run starts
 * with beginSession, which reads what the previous run left, adds an unclean one to the pending
 * report and only then replaces the session file. Both files pass through the same bounded read
 * and the same write by temporary file and rename, and each of these checks the folder first.
 * Failures come back as errors, and clearPending removes a report by its id.
 */
#include "support/debuglog/DebugLogStore.h"

#include "support/debuglog/DebugReportAPI.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

constexpr mode_t kFolderMode = 0700;
// The mode the temporary file is created with; the rename carries it over to the final file.
constexpr mode_t kFileMode = 0600;

QByteArray native(const QString& path) { return QFile::encodeName(path); }

// Makes `path` and its missing parents, each private.
Result<void> makeFolders(const QByteArray& path) {
    if (path.isEmpty())
        return {};
    // stat follows links, so a linked parent counts as present. For /a/b/c with just /a there, the
    // calls go down to /a, then make /a/b and /a/b/c on the way back.
    struct stat st {};
    if (::stat(path.constData(), &st) == 0)
        return {};
    const qsizetype slash = path.lastIndexOf('/');
    if (slash > 0) {
        if (auto parent = makeFolders(path.left(slash)); !parent)
            return parent;
    }
    // EEXIST means the folder appeared after the stat above, which serves as well.
    if (::mkdir(path.constData(), kFolderMode) != 0 && errno != EEXIST)
        return fail(FileError::writeFailure(errno));
    return {};
}

// Closes a descriptor at the end of a scope; a close error there is of no interest.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0)
            ::close(fd);
    }
};

} // namespace

DebugLogStore::DebugLogStore(QString directory, std::function<QUuid()> newId)
    : m_directory(std::move(directory)), m_newId(std::move(newId)) {}

QString DebugLogStore::sessionPath() const { return m_directory + QLatin1Char('/') + QLatin1String(kSessionFile); }
QString DebugLogStore::pendingPath() const { return m_directory + QLatin1Char('/') + QLatin1String(kPendingFile); }

Result<void> DebugLogStore::ensureDirectory() const {
    const QByteArray path = native(m_directory);
    struct stat st {};
    // lstat shows a link in the folder's place as a link, so it is refused and not followed.
    if (::lstat(path.constData(), &st) == 0) {
        if (S_ISLNK(st.st_mode) || !S_ISDIR(st.st_mode))
            return fail(FileError::writeNoPermission());
        // Already private: a chmod would change nothing but the folder's ctime, which costs
        // the flush of every write one more metadata write.
        if ((st.st_mode & 07777) == kFolderMode)
            return {};
    } else if (errno == ENOENT) {
        if (auto made = makeFolders(path); !made)
            return made;
    } else {
        return fail(FileError::writeNoPermission().causedBy(posixError(errno)));
    }
    // Reached for new folders too, as the umask may narrow mkdir's mode; an existing 0755 folder
    // becomes 0700 here.
    if (::chmod(path.constData(), kFolderMode) != 0)
        return fail(FileError::writeNoPermission().causedBy(posixError(errno)));
    return {};
}

Result<std::optional<DebugLogSnapshot>> DebugLogStore::readSnapshot(const QString& path) const {
    const QByteArray file = native(path);
    // A link whose target is gone counts as no file, like a missing one.
    struct stat target {};
    // Leaving before ensureDirectory means that looking for a missing file does not create the
    // folder. Other stat errors go on to open, which reports them.
    if (::stat(file.constData(), &target) != 0 && (errno == ENOENT || errno == ENOTDIR))
        return std::optional<DebugLogSnapshot>();
    if (auto folder = ensureDirectory(); !folder)
        return fail(folder.error());

    // O_NONBLOCK keeps open from waiting on a FIFO that has no writer; the regular-file check
    // below then refuses it.
    Descriptor fd{::open(file.constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC)};
    if (fd.fd < 0)
        return fail(FileError::readNoPermission().causedBy(posixError(errno)));
    struct stat st {};
    // Asked of the open descriptor, so the answer is about the file being read even if the path is
    // replaced meanwhile.
    if (::fstat(fd.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size > kMaxSnapshotBytes)
        return fail(FileError::readCorruptFile());

    // One byte more than allowed tells a file that grew after fstat.
    QByteArray bytes(kMaxSnapshotBytes + 1, Qt::Uninitialized);
    qsizetype total = 0;
    while (total < bytes.size()) {
        const ssize_t n = ::read(fd.fd, bytes.data() + total, static_cast<size_t>(bytes.size() - total));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(FileError::readCorruptFile().causedBy(posixError(errno)));
        }
        if (n == 0)
            break;
        total += n;
    }
    if (total > kMaxSnapshotBytes)
        return fail(FileError::readCorruptFile());
    bytes.truncate(total);

    auto snapshot = DebugLogSnapshot::decode(bytes);
    if (!snapshot)
        return fail(snapshot.error());
    snapshot->logs = DebugReportAPI::prepareLogs(snapshot->logs);
    return std::optional<DebugLogSnapshot>(std::move(*snapshot));
}

// Replaces the file as a whole: the old one stays as it was until the rename, so a failure before
// that loses nothing stored.
Result<void> DebugLogStore::writeSnapshot(const DebugLogSnapshot& snapshot, const QString& path, Logs logs) const {
    if (auto folder = ensureDirectory(); !folder)
        return folder;
    DebugLogSnapshot prepared = snapshot;
    if (logs == Logs::raw)
        prepared.logs = DebugReportAPI::prepareLogs(snapshot.logs);
    const QByteArray bytes = prepared.encode();
    // The same limit as in readSnapshot, so an oversized file is refused here and not at the next
    // start.
    if (bytes.size() > kMaxSnapshotBytes)
        return fail(FileError::writeOutOfSpace());

    // In the target's own folder, because a rename cannot cross file systems.
    const QByteArray temp =
        native(m_directory + QLatin1Char('/') + QLatin1String(kTempPrefix) + m_newId().toString(QUuid::WithoutBraces));
    // Exclusive and without following a link: a leftover or planted file of that name makes
    // the write fail instead of being written through.
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, kFileMode);
    if (fd < 0)
        return fail(FileError::writeNoPermission().causedBy(posixError(errno)));

    const auto discard = [&temp](Error error) -> Result<void> {
        ::unlink(temp.constData());
        return fail(std::move(error));
    };
    qsizetype written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, static_cast<size_t>(bytes.size() - written));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Saved first, as close may change errno.
            const int code = errno;
            ::close(fd);
            return discard(FileError::writeFailure(code));
        }
        written += n;
    }
    // The data must be on disk before the rename, or a crash could leave the final name on
    // incomplete contents.
    if (::fsync(fd) != 0) {
        const int code = errno;
        ::close(fd);
        return discard(FileError::writeFailure(code));
    }
    if (::close(fd) != 0)
        return discard(FileError::writeFailure(errno));
    if (::rename(temp.constData(), native(path).constData()) != 0)
        return discard(FileError::writeUnknown().causedBy(posixError(errno)));
    // The rename itself survives a crash only once the folder is on disk.
    if (const int dir = ::open(native(m_directory).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return {};
}

Result<DebugLogSnapshot> DebugLogStore::beginSession(const QString& appVersion) const {
    if (auto folder = ensureDirectory(); !folder)
        return fail(folder.error());
    auto previous = readSnapshot(sessionPath());
    if (!previous)
        return fail(previous.error());
    // A first start, a clean quit or an empty log leaves nothing to report.
    if (*previous && !(*previous)->cleanShutdown && !(*previous)->logs.isEmpty()) {
        const DebugLogSnapshot& run = **previous;
        auto pending = readSnapshot(pendingPath());
        if (!pending)
            return fail(pending.error());
        // A crash between the two writes below leaves the run in both files: add it once.
        if (!(*pending && (*pending)->id == run.id)) {
            QString text;
            // Earlier unclean runs stay in front, a blank line apart, while the report takes the
            // id and version of the latest run.
            if (*pending)
                text = (*pending)->logs + QStringLiteral("\n\n");
            text += QStringLiteral("[Unclean exit ") + run.appVersion + QStringLiteral("]\n") + run.logs;
            DebugLogSnapshot report{run.id, run.appVersion, DebugReportAPI::truncateLogs(text, DebugReportAPI::kLogTailLimit),
                                    false};
            // Written before the session file is replaced: in the other order a crash in between
            // would lose the run's log.
            if (auto written = writeSnapshot(report, pendingPath()); !written)
                return fail(written.error());
        }
    }
    // Starts as not clean, so a run that ends without storing true is taken as unclean at the next
    // start.
    DebugLogSnapshot fresh{QUuid::createUuid(), appVersion, QString(), false};
    if (auto written = writeSnapshot(fresh, sessionPath()); !written)
        return fail(written.error());
    return fresh;
}

// The id must match, so a report that has since taken in a newer run stays. A missing file or
// another id counts as success.
Result<void> DebugLogStore::clearPending(const QUuid& id) const {
    auto pending = readSnapshot(pendingPath());
    if (!pending)
        return fail(pending.error());
    if (*pending && (*pending)->id == id && ::unlink(native(pendingPath()).constData()) != 0)
        return fail(FileError::writeFailure(errno));
    return {};
}

} // namespace vesk
