/*
 * Picks the path of the runtime folder and vets what lies there. prepare() relies on one order:
 * mkdir first, then tests on what lstat reports, so a folder made just now and one found there
 * pass the same tests. Nothing found there is repaired; the first test that fails decides the
 * error.
 */
#include "platform/instance/RuntimeFolder.h"

#include <QFile>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::RuntimeFolder {

namespace {

constexpr const char* kDomain = "vesk.runtimeFolder";

Error refused(const QString& path, const QString& why) {
    return Error(QString::fromLatin1(kDomain), 1, QStringLiteral("The runtime folder %1 is not used: %2.").arg(path, why));
}

} // namespace

QString defaultPath() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // An empty variable counts as unset; user 1000 then gets /tmp/vesk-1000.
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/vesk");
    return QStringLiteral("/tmp/vesk-%1").arg(::geteuid());
}

Result<void> prepare(const QString& path) {
    const QByteArray native = QFile::encodeName(path);
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return fail(refused(path, QStringLiteral("it cannot be created")).causedBy(posixError(errno)));

    struct stat info {};
    if (::lstat(native.constData(), &info) != 0)
        return fail(refused(path, QStringLiteral("it cannot be examined")).causedBy(posixError(errno)));
    if (S_ISLNK(info.st_mode))
        return fail(refused(path, QStringLiteral("it is a symbolic link")));
    if (!S_ISDIR(info.st_mode))
        return fail(refused(path, QStringLiteral("it is not a folder")));
    if (info.st_uid != ::geteuid())
        return fail(refused(path, QStringLiteral("it belongs to user %1").arg(info.st_uid)));
    // The mask keeps the setuid, setgid and sticky bits too, so 01700 is refused just as 0755 is;
    // the message shows the mode in octal, padded to four digits.
    if ((info.st_mode & 07777) != 0700)
        return fail(refused(path, QStringLiteral("its mode is %1, not 0700").arg(info.st_mode & 07777, 4, 8, QLatin1Char('0'))));
    return {};
}

} // namespace vesk::RuntimeFolder
