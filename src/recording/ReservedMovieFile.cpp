/*
 * Opens a movie's output file as an empty, regular, exclusively locked file and owns the
 * descriptor until it is taken or the object goes away. Creating and opening differ only in their
 * flags and share the same checks. The device and inode noted then let a later removal compare the
 * path with the opened file, even after the descriptor has been handed over.
 */
#include "recording/ReservedMovieFile.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vesk {

Result<ReservedMovieFile> ReservedMovieFile::create(const QString& path) {
    return openWith(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC);
}

Result<ReservedMovieFile> ReservedMovieFile::open(const QString& path) {
    return openWith(path, O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
}

Result<ReservedMovieFile> ReservedMovieFile::openWith(const QString& path, int flags) {
    const QByteArray native = QFile::encodeName(path);
    const int fd = ::open(native.constData(), flags, 0644);
    if (fd < 0)
        return fail(posixError(errno));
    struct stat status {};
    // Asks the descriptor, not the path, so the checks and the remembered identity belong to the
    // very file that was opened, even if the name is replaced meanwhile.
    if (::fstat(fd, &status) != 0) {
        // Saved first, because close may overwrite errno.
        const int err = errno;
        ::close(fd);
        return fail(posixError(err));
    }
    // Only the empty file the reservation made: anything else is not ours to write.
    if (!S_ISREG(status.st_mode) || status.st_size != 0) {
        ::close(fd);
        return fail(posixError(EEXIST));
    }
    // Held by the descriptor as long as the writer keeps it: the library tells a movie
    // being recorded from one a recorder left behind by this lock.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        ::close(fd);
        // EWOULDBLOCK means another open descriptor holds the lock; it is reported like a file
        // already in use, with the same code as a non-empty one.
        return fail(posixError(err == EWOULDBLOCK ? EEXIST : err));
    }
    ReservedMovieFile file;
    file.m_path = path;
    file.m_fd = fd;
    file.m_device = status.st_dev;
    file.m_inode = status.st_ino;
    return file;
}

ReservedMovieFile::ReservedMovieFile(ReservedMovieFile&& other) noexcept
    : m_path(std::move(other.m_path)), m_fd(std::exchange(other.m_fd, -1)), m_device(other.m_device),
      m_inode(other.m_inode) {}

ReservedMovieFile& ReservedMovieFile::operator=(ReservedMovieFile&& other) noexcept {
    if (this != &other) {
        // The descriptor held so far is closed before it is overwritten; otherwise it would leak
        // and keep its file locked.
        if (m_fd >= 0)
            ::close(m_fd);
        m_path = std::move(other.m_path);
        m_fd = std::exchange(other.m_fd, -1);
        m_device = other.m_device;
        m_inode = other.m_inode;
    }
    return *this;
}

ReservedMovieFile::~ReservedMovieFile() {
    if (m_fd >= 0)
        ::close(m_fd);
}

int ReservedMovieFile::takeDescriptor() { return std::exchange(m_fd, -1); }

bool ReservedMovieFile::removeIfUnchanged() const {
    if (m_path.isEmpty())
        return false;
    const QByteArray native = QFile::encodeName(m_path);
    struct stat status {};
    // lstat does not follow a link, so a symbolic link now at the path is compared by its own
    // inode and left alone. A file already missing counts as removed.
    if (::lstat(native.constData(), &status) != 0)
        return errno == ENOENT;
    if (status.st_dev != m_device || status.st_ino != m_inode)
        return false;
    return ::unlink(native.constData()) == 0;
}

} // namespace vesk
