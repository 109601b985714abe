#include "foundation/AtomicFile.h"

#include <QFileInfo>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

Error writeError(int err) {
    Error base;
    switch (err) {
    case ENOSPC:
    case EDQUOT: base = FileError::writeOutOfSpace(); break;
    case EACCES:
    case EPERM:
    case EROFS: base = FileError::writeNoPermission(); break;
    default: base = FileError::writeUnknown(); break;
    }
    return base.causedBy(posixError(err));
}

// Owns the temporary file until it has been renamed into place.
class TempFile {
public:
    explicit TempFile(QByteArray pathTemplate) : m_path(std::move(pathTemplate)) {
        m_fd = ::mkostemp(m_path.data(), O_CLOEXEC);
    }
    ~TempFile() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (!m_renamed && m_fd != -1)
            ::unlink(m_path.constData());
    }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;

    int fd() const { return m_fd; }
    const QByteArray& path() const { return m_path; }
    int close() {
        const int rc = ::close(m_fd);
        m_fd = -2; // closed, but still ours to unlink
        return rc;
    }
    void markRenamed() { m_renamed = true; }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_renamed = false;
};

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

} // namespace

Result<void> writeFileAtomically(const QString& path, QByteArrayView data) {
    // The system would take the path only up to a NUL and write another file.
    if (path.contains(QChar(u'\0')))
        return fail(writeError(EINVAL));
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());

    mode_t mode = 0666 & ~currentUmask();
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode))
            return fail(FileError::writeNoPermission().causedBy(posixError(ELOOP)));
        mode = existing.st_mode & 07777;
    }

    TempFile temp(folder + "/.vesk-write-XXXXXX");
    if (temp.fd() < 0)
        return fail(writeError(errno));
    if (::fchmod(temp.fd(), mode) != 0)
        return fail(writeError(errno));

    const char* bytes = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(temp.fd(), bytes, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(writeError(errno));
        }
        bytes += n;
        left -= n;
    }
    if (::fsync(temp.fd()) != 0)
        return fail(writeError(errno));
    if (temp.close() != 0)
        return fail(writeError(errno));
    // rename() replaces whatever is at the target without following it, so a link that
    // appeared since the check above is replaced, never written through.
    if (::rename(temp.path().constData(), target.constData()) != 0)
        return fail(writeError(errno));
    temp.markRenamed();

    // Make the rename itself durable.
    const int dirFd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

} // namespace vesk
