#include "platform/Trash.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::Trash {
namespace {

constexpr int kMaxNameAttempts = 1000;

std::unexpected<Failure> failure(int error, const QString& doing) {
    return std::unexpected(Failure{error, doing + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(error))});
}

// A folder of ours: created with `mode` when missing, and refused when something else (a
// link, a file, a folder of another user) stands there.
bool ensureOwnFolder(const QByteArray& path, mode_t mode) {
    if (::mkdir(path.constData(), mode) != 0 && errno != EEXIST)
        return false;
    struct stat status {};
    if (::lstat(path.constData(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode) || status.st_uid != ::getuid()) {
        errno = S_ISDIR(status.st_mode) ? EACCES : ENOTDIR;
        return false;
    }
    return true;
}

// Creates the missing folders of an absolute path as private folders (0700), as the base
// directory specification asks of a data folder that does not exist yet.
bool makePrivatePath(const QByteArray& path) {
    for (qsizetype slash = path.indexOf('/', 1);; slash = path.indexOf('/', slash + 1)) {
        const QByteArray prefix = slash < 0 ? path : path.left(slash);
        if (::mkdir(prefix.constData(), 0700) != 0 && errno != EEXIST)
            return false;
        if (slash < 0)
            return true;
    }
}

QByteArray dataHome() {
    const QByteArray configured = qgetenv("XDG_DATA_HOME");
    if (configured.startsWith('/'))
        return configured;
    return QFile::encodeName(QDir::homePath()) + "/.local/share";
}

// The folder at the top of the volume that holds `folder` (an existing absolute path).
QByteArray volumeTop(QByteArray folder, dev_t device) {
    while (folder != "/") {
        const qsizetype slash = folder.lastIndexOf('/');
        const QByteArray parent = slash <= 0 ? QByteArray("/") : folder.left(slash);
        struct stat status {};
        if (::stat(parent.constData(), &status) != 0 || status.st_dev != device)
            break;
        folder = parent;
    }
    return folder;
}

bool onDevice(const QByteArray& path, dev_t device) {
    struct stat status {};
    return ::stat(path.constData(), &status) == 0 && status.st_dev == device;
}

// The Trash folder for an item on `device` whose parent folder is `parent`: the home
// Trash on the home volume, else the volume's own; absent when there is none to use.
std::optional<QByteArray> trashFor(const QByteArray& parent, dev_t device) {
    const QByteArray home = dataHome();
    if (makePrivatePath(home) && onDevice(home, device)) {
        const QByteArray trash = home + "/Trash";
        if (ensureOwnFolder(trash, 0700))
            return trash;
        return std::nullopt;
    }
    const QByteArray top = volumeTop(parent, device);
    const QByteArray prefix = top == "/" ? QByteArray() : top;
    const QByteArray uid = QByteArray::number(::getuid());
    struct stat shared {};
    const QByteArray sharedTrash = prefix + "/.Trash";
    if (::lstat(sharedTrash.constData(), &shared) == 0 && S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX)
        && shared.st_dev == device) {
        const QByteArray own = sharedTrash + '/' + uid;
        if (ensureOwnFolder(own, 0700) && onDevice(own, device))
            return own;
    }
    const QByteArray own = prefix + "/.Trash-" + uid;
    if (ensureOwnFolder(own, 0700) && onDevice(own, device))
        return own;
    return std::nullopt;
}

bool writeAll(int fd, const QByteArray& data) {
    const char* bytes = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, bytes, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        left -= n;
    }
    return true;
}

// Renames without replacing: EEXIST when anything, a dangling link included, holds the
// target. Where the file system does not know the flag, an existence test stands in.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return 0;
    if (errno != EINVAL && errno != ENOSYS)
        return errno;
    struct stat status {};
    if (::lstat(to.constData(), &status) == 0)
        return EEXIST;
    return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
}

} // namespace

std::expected<QString, Failure> moveToTrash(const QString& path) {
    const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QByteArray source = QFile::encodeName(absolute);
    const QString name = QFileInfo(absolute).fileName();
    if (name.isEmpty() || absolute.contains(QChar(u'\0')))
        return failure(EINVAL, QStringLiteral("naming the item"));
    struct stat item {};
    if (::lstat(source.constData(), &item) != 0)
        return failure(errno, QStringLiteral("finding the item"));
    const qsizetype slash = source.lastIndexOf('/');
    const QByteArray parent = slash <= 0 ? QByteArray("/") : source.left(slash);

    const auto trash = trashFor(parent, item.st_dev);
    if (!trash)
        return failure(EXDEV, QStringLiteral("finding a Trash on the item's volume"));
    const QByteArray files = *trash + "/files";
    const QByteArray info = *trash + "/info";
    if (!ensureOwnFolder(files, 0700) || !ensureOwnFolder(info, 0700))
        return failure(errno, QStringLiteral("preparing the Trash"));

    const QByteArray record = "[Trash Info]\nPath=" + QUrl::toPercentEncoding(absolute, "/") + "\nDeletionDate="
                              + QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")).toLatin1() + '\n';
    const QByteArray baseName = QFile::encodeName(name);
    for (int attempt = 0; attempt < kMaxNameAttempts; ++attempt) {
        const QByteArray trashedName = attempt == 0 ? baseName : baseName + '-' + QByteArray::number(attempt);
        // The record is made first and exclusively: it reserves the name in the Trash.
        const QByteArray infoPath = info + '/' + trashedName + ".trashinfo";
        const int fd = ::open(infoPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            return failure(errno, QStringLiteral("creating the Trash record"));
        }
        const bool written = writeAll(fd, record);
        const int writeError = errno;
        ::close(fd);
        if (!written) {
            ::unlink(infoPath.constData());
            return failure(writeError ? writeError : EIO, QStringLiteral("writing the Trash record"));
        }
        const QByteArray target = files + '/' + trashedName;
        const int moved = renameNoReplace(source, target);
        if (moved == 0)
            return QFile::decodeName(target);
        ::unlink(infoPath.constData());
        if (moved != EEXIST)
            return failure(moved, QStringLiteral("moving the item into the Trash"));
    }
    return failure(EEXIST, QStringLiteral("finding a free name in the Trash"));
}

bool restore(const QString& pathInTrash, const QString& originalPath) {
    if (renameNoReplace(QFile::encodeName(pathInTrash), QFile::encodeName(originalPath)) != 0)
        return false;
    // <Trash>/files/<name> is described by <Trash>/info/<name>.trashinfo.
    const QFileInfo trashed(pathInTrash);
    const QString trashRoot = QFileInfo(trashed.absolutePath()).absolutePath();
    QFile::remove(trashRoot + QStringLiteral("/info/") + trashed.fileName() + QStringLiteral(".trashinfo"));
    return true;
}

} // namespace vesk::Trash
