/*
 * Keeps a per-user install in which versions sit side by side in folders and one symbolic link
 * picks the version in use. currentVersion accepts only the link form that activate writes, so the
 * two must change together. Switching versions changes the link alone. removeVersionsExcept does
 * not read the link, so its caller has to name the linked version among the two to keep.
 */
#include "update/engine/UserInstall.h"

#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "update/engine/UpdateEngine.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {

QString UserInstall::defaultRoot() {
    QString data = qEnvironmentVariable("XDG_DATA_HOME");
    // A relative XDG_DATA_HOME counts as unset; otherwise the root would depend on the working
    // directory.
    if (data.isEmpty() || !QDir::isAbsolutePath(data))
        data = QDir::homePath() + QStringLiteral("/.local/share");
    return data + QStringLiteral("/vesk/app");
}

QString UserInstall::versionsFolder() const { return m_root + QStringLiteral("/versions"); }
QString UserInstall::currentLink() const { return m_root + QStringLiteral("/current"); }

Error UserInstall::damaged() {
    return Error(QString::fromLatin1(UpdateEngine::kErrorDomain), UpdateEngine::kDamagedInstall,
                 localized("The per-user install is damaged"));
}

Result<QString> UserInstall::currentVersion() const {
    struct stat info {};
    const QByteArray versions = QFile::encodeName(versionsFolder());
    // lstat judges the entry itself, so a link in place of the folder is refused even when it
    // leads to a real one.
    if (::lstat(versions.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return fail(damaged());
    const QByteArray current = QFile::encodeName(currentLink());
    if (::lstat(current.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
        return fail(damaged());
    char target[4096];
    const ssize_t length = ::readlink(current.constData(), target, sizeof target - 1);
    if (length <= 0)
        return fail(damaged());
    const QString text = QFile::decodeName(QByteArray(target, int(length)));
    // Written by us as "versions/<name>"; an absolute or longer path is someone else's.
    const QString prefix = QStringLiteral("versions/");
    // "versions/1.4" yields "1.4"; "versions/1.4/bin" is refused below for its slash; "/opt/app"
    // lacks the prefix and becomes an empty name, refused as well.
    const QString name = text.startsWith(prefix) ? text.mid(prefix.size()) : QString();
    if (name.isEmpty() || name.contains(u'/') || name == u"." || name == u"..")
        return fail(damaged());
    const QByteArray folder = QFile::encodeName(versionsFolder() + u'/' + name);
    // A well-formed link can still dangle, so the folder it names must exist.
    if (::lstat(folder.constData(), &info) != 0 || !S_ISDIR(info.st_mode))
        return fail(damaged());
    return name;
}

Result<void> UserInstall::activate(const QString& name) const {
    // The target is relative, so the link resolves from its own folder and survives a move of the
    // root.
    const QByteArray target = QFile::encodeName(QStringLiteral("versions/") + name);
    const QString fresh = QStringLiteral("%1/current.new-%2")
                              .arg(m_root)
                              .arg(QRandomGenerator::system()->generate64(), 16, 16, QLatin1Char('0'));
    const QByteArray freshPath = QFile::encodeName(fresh);
    if (::symlink(target.constData(), freshPath.constData()) != 0)
        return fail(posixError(errno));
    if (::rename(freshPath.constData(), QFile::encodeName(currentLink()).constData()) != 0) {
        // unlink may overwrite errno, so the cause of the failed rename is saved first.
        const int error = errno;
        ::unlink(freshPath.constData());
        return fail(posixError(error));
    }
    return {};
}

void UserInstall::removeVersionsExcept(const QString& keep, const QString& alsoKeep) const {
    const QDir versions(versionsFolder());
    for (const QString& name : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks)) {
        if (name == keep || name == alsoKeep)
            continue;
        // A running older copy keeps its open files; only the names go.
        if (!QDir(versions.filePath(name)).removeRecursively())
            AppLogger::log(QStringLiteral("[Update] Could not remove the old version ") + name, LogLevel::warning);
    }
}

} // namespace vesk
