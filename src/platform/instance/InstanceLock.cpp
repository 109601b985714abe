/*
 * Keeps a per-host lock file open and takes an flock on it. Opening only prepares and checks the
 * file; tryAcquire() takes the lock and records the process id, which holder() can read through
 * any other open of the same file. The descriptor owns the lock and moves with the object, -1
 * meaning that there is none. The file is not deleted on release, since a new file at the same
 * path could be locked alongside the old one.
 */
#include "platform/instance/InstanceLock.h"

#include "platform/StateFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cerrno>
#include <utility>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

namespace {

constexpr const char* kDomain = "vesk.instanceLock";

Error lockError(const QString& path, const QString& why) {
    return Error(QString::fromLatin1(kDomain), 1, QStringLiteral("The instance lock %1 cannot be used: %2.").arg(path, why));
}

// The host name as a file name: letters, digits, dots and dashes only.
QString hostPart() {
    QString host;
    // Other characters are dropped, not replaced: "my_host.lan" becomes "myhost.lan".
    for (const QChar c : QSysInfo::machineHostName())
        if (c.isLetterOrNumber() && c.unicode() < 128)
            host += c;
        else if (c == u'.' || c == u'-')
            host += c;
    return host.isEmpty() || host.startsWith(u'.') ? QStringLiteral("localhost") : host;
}

} // namespace

QString InstanceLock::defaultFolder() { return userStateFolder(); }

Result<InstanceLock> InstanceLock::open(const QString& folder) {
    const QString path = folder + QStringLiteral("/instance-") + hostPart() + QStringLiteral(".lock");
    // A folder this makes is private; one that exists is the user's own business.
    if (!QFileInfo::exists(folder)) {
        // mkpath() also makes missing parents, but the chmod below reaches only the last folder.
        if (!QDir().mkpath(folder))
            return fail(lockError(path, QStringLiteral("its folder cannot be made")));
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    // O_CLOEXEC matters for the lock: a program started with exec would otherwise inherit the
    // descriptor and keep the lock alive after this process ends. There is no O_TRUNC, because
    // opening must not wipe the id of a current holder.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return fail(lockError(path, QStringLiteral("it cannot be opened")).causedBy(posixError(errno)));
    // Checking the descriptor rather than the path examines the very file that was opened, even if
    // the path is replaced meanwhile.
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        ::close(fd);
        return fail(lockError(path, QStringLiteral("it is not a file of this user")));
    }
    return InstanceLock(fd, path);
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1)), m_path(std::move(other.m_path)), m_held(std::exchange(other.m_held, false)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
    if (this != &other) {
        // Closing the old descriptor also gives up a lock held through it.
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_path = std::move(other.m_path);
        m_held = std::exchange(other.m_held, false);
    }
    return *this;
}

InstanceLock::~InstanceLock() {
    if (m_fd >= 0)
        ::close(m_fd);
}

bool InstanceLock::tryAcquire() {
    if (m_held)
        return true;
    if (m_fd < 0)
        return false;
    // Only an interrupted call is retried; a lock held elsewhere and any other error both give
    // false.
    while (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno != EINTR)
            return false;
    }
    m_held = true;
    // The file is emptied before writing because a shorter id would leave old digits behind: "123"
    // over "45678" would read "123", then "8" on the next line.
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n';
    // Only for messages: a failed write leaves the lock as good as it is.
    if (::ftruncate(m_fd, 0) == 0)
        (void)!::pwrite(m_fd, pid.constData(), static_cast<size_t>(pid.size()), 0);
    return true;
}

// Reads without the lock, so the id may be that of an ended process, or absent while a new holder
// is between truncating and writing.
std::optional<pid_t> InstanceLock::holder() const {
    char text[32] = {};
    const ssize_t n = m_fd >= 0 ? ::pread(m_fd, text, sizeof text - 1, 0) : -1;
    if (n <= 0)
        return std::nullopt;
    bool ok = false;
    const qint64 pid = QByteArray(text, n).trimmed().toLongLong(&ok);
    if (!ok || pid <= 0)
        return std::nullopt;
    return static_cast<pid_t>(pid);
}

} // namespace vesk
