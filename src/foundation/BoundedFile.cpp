#include "foundation/BoundedFile.h"

#include <QFile>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <limits>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

// Closes the descriptor on every path; an error while closing a file that was only read
// changes nothing for the caller.
class Descriptor {
public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return m_fd; }
    bool isOpen() const { return m_fd >= 0; }

private:
    int m_fd;
};

// The first buffer fits the size fstat reported (plus the byte that detects growth);
// files that report no size (those of /proc) grow it in steps, never past the cap.
constexpr qint64 kMinimumBuffer = 4096;

} // namespace

Result<QByteArray> readBoundedFile(const QUrl& url, qint64 maxBytes) {
    if (!url.isLocalFile())
        return fail(FileError::readUnsupportedScheme());
    return readBoundedFile(url.toLocalFile(), maxBytes);
}

Result<QByteArray> readBoundedFile(const QString& path, qint64 maxBytes) {
    // The system would read the path only up to a NUL, which names another file.
    if (path.contains(QChar(u'\0')))
        return fail(FileError::readNoPermission());
    // O_NONBLOCK keeps the open of a FIFO without a writer from hanging; it has no effect
    // on reads of regular files, the only kind read below.
    Descriptor fd(::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isOpen())
        return fail(FileError::readNoPermission());

    struct stat status {};
    if (::fstat(fd.get(), &status) != 0 || !S_ISREG(status.st_mode) || maxBytes < 0 || status.st_size > maxBytes)
        return fail(FileError::readCorruptFile());

    // One byte beyond the cap tells a file that grew after fstat from one that did not.
    const qint64 limit = std::min<qint64>(maxBytes, std::numeric_limits<qsizetype>::max() - 1) + 1;
    QByteArray data;
    data.resize(std::min<qint64>(limit, std::max<qint64>(status.st_size + 1, kMinimumBuffer)));
    qint64 total = 0;
    while (total < limit) {
        if (total == data.size())
            data.resize(std::min<qint64>(limit, data.size() * 2));
        const ssize_t count = ::read(fd.get(), data.data() + total, size_t(data.size() - total));
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return fail(posixError(errno));
        }
        if (count == 0)
            break;
        total += count;
    }
    if (total > maxBytes)
        return fail(FileError::readCorruptFile());
    data.resize(total);
    return data;
}

} // namespace vesk
