/*
 * Writes a file under a temporary name and renames it over the target, so that readers find either
 * the old content or the new. The order is create, write through device(), finish to flush and
 * close, then one of the commits; finish must succeed before a commit, and rename refuses while
 * the descriptor is open. The flag m_done tells whether the temporary name is still the writer's
 * to remove. Two further functions clear out temporaries left by interrupted writes and move a
 * damaged file to a free name.
 */
#include "foundation/AtomicFile.h"

#include "foundation/FileRules.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QRandomGenerator>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

constexpr char kTempPrefix[] = ".vesk-write-";
constexpr int kTempNameLetters = 12;

// Has to match the names built in writeFileAtomically, or the cleanup misses them. The prefix is
// 12 characters without its NUL, so a matching name is exactly 24 long.
bool isAtomicWriteTemporaryName(const QByteArray& name) {
    const qsizetype prefix = qsizetype(sizeof kTempPrefix) - 1;
    if (name.size() != prefix + kTempNameLetters || !name.startsWith(kTempPrefix))
        return false;
    for (qsizetype i = prefix; i < name.size(); ++i) {
        const char c = name.at(i);
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

QByteArray folderOf(const QString& path) { return QFile::encodeName(QFileInfo(path).absolutePath()); }

} // namespace

// Reads and writes at the device position with pread/pwrite, so seeks cost nothing and the
// file offset never drifts from what the encoder believes.
class AtomicFileWriter::Device final : public QIODevice {
public:
    explicit Device(int fd) : m_fd(fd) { open(QIODevice::ReadWrite | QIODevice::Unbuffered); }
    ~Device() override { closeFile(); }

    bool isSequential() const override { return false; }
    qint64 size() const override {
        struct stat st {};
        return m_fd >= 0 && ::fstat(m_fd, &st) == 0 ? qint64(st.st_size) : 0;
    }

    int fd() const { return m_fd; }
    int error() const { return m_errno; }
    int closeFile() {
        if (m_fd < 0)
            return 0;
        QIODevice::close();
        const int rc = ::close(m_fd);
        // Cleared even when close fails: Linux has released the number by then, and closing it
        // again could hit a descriptor opened elsewhere. Later calls return 0, so finish, discard
        // and the destructor can each call this.
        m_fd = -1;
        return rc;
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        for (;;) {
            const ssize_t n = ::pread(m_fd, data, size_t(maxSize), off_t(pos()));
            if (n >= 0)
                return n;
            if (errno != EINTR)
                return remember(errno);
        }
    }
    qint64 writeData(const char* data, qint64 size) override {
        qint64 done = 0;
        while (done < size) {
            // A short write continues where it stopped: after 4096 of 10000 bytes, the next call
            // writes 5904 at pos() + 4096. QIODevice moves pos() only after writeData has
            // returned.
            const ssize_t n = ::pwrite(m_fd, data + done, size_t(size - done), off_t(pos() + done));
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return remember(errno);
            }
            done += n;
        }
        return done;
    }

private:
    qint64 remember(int err) {
        // The first error is kept and not reset, so one failed read or write makes finish fail
        // even if later ones succeed.
        if (m_errno == 0)
            m_errno = err;
        return -1;
    }

    int m_fd;
    int m_errno = 0;
};

AtomicFileWriter::AtomicFileWriter(QString target, QString temp, int fd)
    : m_target(std::move(target)), m_temp(std::move(temp)), m_device(std::make_unique<Device>(fd)) {}

AtomicFileWriter::~AtomicFileWriter() {
    m_device->closeFile();
    // Without a successful rename or a discard the temporary is still ours, so an early return in
    // a caller leaves no stray file.
    if (!m_done)
        ::unlink(QFile::encodeName(m_temp).constData());
}

Result<std::unique_ptr<AtomicFileWriter>> AtomicFileWriter::create(const QString& targetPath, const QString& tempPath) {
    // The system would take a path only up to a NUL and write another file.
    if (targetPath.contains(QChar(u'\0')) || tempPath.contains(QChar(u'\0')))
        return fail(FileError::writeFailure(EINVAL));
    std::optional<mode_t> keptMode;
    struct stat existing {};
    // lstat examines the link itself, so a target that is a symbolic link is refused here instead
    // of lending the mode of the file it points to.
    if (::lstat(QFile::encodeName(targetPath).constData(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode))
            return fail(FileError::writeNoPermission().causedBy(posixError(ELOOP)));
        // A replaced file keeps its permission bits: with a mask of 022 a new file gets 0644, but
        // one that was 0600 stays 0600.
        if (S_ISREG(existing.st_mode))
            keptMode = existing.st_mode & 07777;
    }
    // Created with the mode through the process's file-creation mask (and any default ACL
    // of the folder), the way a plain new file would be; reading the mask would mean
    // changing it, and the mask is shared by every thread of the process.
    const int fd = ::open(QFile::encodeName(tempPath).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          keptMode.value_or(0666));
    if (fd < 0)
        return fail(FileError::writeFailure(errno));
    // From here the writer owns the descriptor and the temporary, so the failure return below also
    // closes and removes them.
    std::unique_ptr<AtomicFileWriter> writer(new AtomicFileWriter(targetPath, tempPath, fd));
    // The mask may have taken bits the replaced file had.
    if (keptMode && ::fchmod(fd, *keptMode) != 0)
        return fail(FileError::writeFailure(errno));
    return writer;
}

QIODevice& AtomicFileWriter::device() { return *m_device; }

std::optional<Error> AtomicFileWriter::deviceError() const {
    if (m_device->error() == 0)
        return std::nullopt;
    return FileError::writeFailure(m_device->error());
}

Result<void> AtomicFileWriter::finish() {
    // An encoder may ignore a failed write, so the error the device remembered is asked for before
    // anything else.
    if (const auto error = deviceError())
        return fail(*error);
    if (m_device->fd() < 0)
        return fail(FileError::writeFailure(EBADF));
    // The data must be on disk before the rename, or a crash could leave the target's name on
    // incomplete content.
    if (::fsync(m_device->fd()) != 0) {
        // Saved first, since closing may overwrite errno.
        const int err = errno;
        m_device->closeFile();
        return fail(FileError::writeFailure(err));
    }
    // Some file systems report a delayed write error only on close, so its result counts too.
    if (m_device->closeFile() != 0)
        return fail(FileError::writeFailure(errno));
    return {};
}

Result<int> AtomicFileWriter::lendDescriptor() {
    if (m_done || m_device->fd() < 0)
        return fail(FileError::writeFailure(EBADF));
    // The caller owns the duplicate and has to close it; it stays open after finish closes the
    // writer's own. Both share one file offset, which the device does not use.
    const int fd = ::fcntl(m_device->fd(), F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return fail(FileError::writeFailure(errno));
    return fd;
}

Result<void> AtomicFileWriter::commit() { return rename(true); }

Result<void> AtomicFileWriter::commitWithoutReplacing() { return rename(false); }

Result<void> AtomicFileWriter::rename(bool replacing) {
    if (m_done || m_device->fd() >= 0)
        return fail(FileError::writeFailure(EBADF));
    const QByteArray temp = QFile::encodeName(m_temp);
    const QByteArray target = QFile::encodeName(m_target);
    // rename() replaces whatever is at the target without following it, so a link that
    // appeared since the checks is replaced, never written through.
    if (replacing) {
        if (::rename(temp.constData(), target.constData()) != 0)
            return fail(FileError::writeFailure(errno));
    } else if (const int err = renameWithoutReplacing(m_temp, m_target); err != 0) {
        return fail(FileError::writeFailure(err));
    }
    // Set as soon as the rename has worked: the temporary name is no longer ours, and the
    // destructor must not unlink it.
    m_done = true;
    // Make the rename itself durable.
    const QByteArray folder = folderOf(m_target);
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // A failed folder sync is not reported, because the target already has its new content.
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

Result<void> AtomicFileWriter::discard() {
    m_device->closeFile();
    if (m_done)
        return {};
    // Set before the unlink, so the destructor does not try again if it fails. A temporary that is
    // already gone counts as discarded.
    m_done = true;
    if (::unlink(QFile::encodeName(m_temp).constData()) != 0 && errno != ENOENT)
        return fail(posixError(errno));
    return {};
}

Result<void> writeFileAtomically(const QString& path, QByteArrayView data) {
    if (path.contains(QChar(u'\0')))
        return fail(FileError::writeFailure(EINVAL));
    const QString folder = QFileInfo(path).absolutePath();
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    Result<std::unique_ptr<AtomicFileWriter>> writer = fail(FileError::writeFailure(EEXIST));
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = folder + QLatin1Char('/') + QLatin1String(kTempPrefix);
        // sizeof counts the closing NUL, so the bound is 62 and the index runs from 0 to 61.
        for (int i = 0; i < kTempNameLetters; ++i)
            name += QLatin1Char(kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet) - 1)]);
        writer = AtomicFileWriter::create(path, name);
        // Only EEXIST, which O_EXCL gives for a name in use, earns another random name; other
        // failures, such as a missing folder, end the loop at once.
        const bool taken = !writer && writer.error().underlying && writer.error().underlying->code == EEXIST;
        if (!taken)
            break;
    }
    if (!writer)
        return fail(writer.error());
    AtomicFileWriter& file = **writer;
    // A return from here on destroys the writer, which removes the temporary. EIO stands in when
    // the write falls short without a recorded error.
    if (file.device().write(data.data(), data.size()) != data.size())
        return fail(file.deviceError().value_or(FileError::writeFailure(EIO)));
    if (auto finished = file.finish(); !finished)
        return finished;
    return file.commit();
}

void removeStaleAtomicWriteTemporaries(const QString& folder, const QDateTime& now) {
    const QByteArray encoded = QFile::encodeName(folder);
    DIR* dir = ::opendir(encoded.constData());
    if (!dir)
        return;
    // One hour of grace spares writes still in progress: with the clock at 10000 s the cutoff is
    // 6400, so a file from 6399 goes and one from 6400 stays.
    const qint64 cutoff = now.toSecsSinceEpoch() - 60 * 60;
    while (const dirent* item = ::readdir(dir)) {
        const QByteArray name(item->d_name);
        if (!isAtomicWriteTemporaryName(name))
            continue;
        const QByteArray path = encoded + '/' + name;
        struct stat status {};
        if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_mtim.tv_sec < cutoff)
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

// For "a.json" and the suffix ".bad" it tries "a.json.bad", then "a.json.bad-2" up to
// "a.json.bad-100". It returns the name used, or an empty string if the file was gone.
Result<QString> moveDamagedFileAside(const QString& path, const QString& suffix) {
    constexpr int kMaxKeptFiles = 100;
    for (int n = 1; n <= kMaxKeptFiles; ++n) {
        QString kept = path + suffix;
        if (n > 1)
            kept += QLatin1Char('-') + QString::number(n);
        // exists() follows links and is false for a dangling one, so links are asked for
        // separately.
        if (QFileInfo(kept).exists() || QFileInfo(kept).isSymLink())
            continue;
        // QFile::rename never replaces an existing file, also one that appeared just now.
        if (QFile::rename(path, kept)) {
            if (const int dirFd = ::open(folderOf(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dirFd >= 0) {
                ::fsync(dirFd);
                ::close(dirFd);
            }
            return kept;
        }
        // The file may have gone in the meantime; then there is nothing left to keep.
        if (!QFileInfo(path).exists() && !QFileInfo(path).isSymLink())
            return QString();
        // The file is there and the new name is free, so the failure is no collision and another
        // number would not help. If the name was taken in the meantime, the loop goes on.
        if (!QFileInfo(kept).exists())
            return fail(FileError::writeNoPermission());
    }
    return fail(FileError::writeNoPermission());
}

} // namespace vesk
