#include "foundation/AtomicFile.h"

#include <QFileInfo>
#include <QRandomGenerator>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

// Owns the temporary file until it has been renamed into place. The file is created
// with `mode` through the process's file-creation mask (and any default ACL of the
// folder), the way a plain new file would be; reading the mask would mean changing it,
// and the mask is shared by every thread of the process.
class TempFile {
public:
    TempFile(const QByteArray& folder, mode_t mode) {
        static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        for (int attempt = 0; attempt < 100; ++attempt) {
            QByteArray name = folder + "/.vesk-write-";
            for (int i = 0; i < 12; ++i)
                name += kAlphabet[QRandomGenerator::global()->bounded(int(sizeof kAlphabet) - 1)];
            m_fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
            if (m_fd >= 0 || errno != EEXIST) {
                m_path = std::move(name);
                return;
            }
        }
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

} // namespace

Result<void> writeFileAtomically(const QString& path, QByteArrayView data) {
    // The system would take the path only up to a NUL and write another file.
    if (path.contains(QChar(u'\0')))
        return fail(FileError::writeFailure(EINVAL));
    const QByteArray target = QFile::encodeName(path);
    const QByteArray folder = QFile::encodeName(QFileInfo(path).absolutePath());

    std::optional<mode_t> keptMode;
    struct stat existing {};
    if (::lstat(target.constData(), &existing) == 0) {
        if (S_ISLNK(existing.st_mode))
            return fail(FileError::writeNoPermission().causedBy(posixError(ELOOP)));
        keptMode = existing.st_mode & 07777;
    }

    TempFile temp(folder, keptMode.value_or(0666));
    if (temp.fd() < 0)
        return fail(FileError::writeFailure(errno));
    // The mask may have taken bits the replaced file had.
    if (keptMode && ::fchmod(temp.fd(), *keptMode) != 0)
        return fail(FileError::writeFailure(errno));

    const char* bytes = data.data();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(temp.fd(), bytes, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return fail(FileError::writeFailure(errno));
        }
        bytes += n;
        left -= n;
    }
    if (::fsync(temp.fd()) != 0)
        return fail(FileError::writeFailure(errno));
    if (temp.close() != 0)
        return fail(FileError::writeFailure(errno));
    // rename() replaces whatever is at the target without following it, so a link that
    // appeared since the check above is replaced, never written through.
    if (::rename(temp.path().constData(), target.constData()) != 0)
        return fail(FileError::writeFailure(errno));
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
