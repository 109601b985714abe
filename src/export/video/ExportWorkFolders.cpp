/*
 * Creates the private folders that hold an export's intermediate files, and clears out old ones.
 * Parents are made on demand under baseFolder(), and each export gets a UUID-named folder inside
 * its parent. The parent of video copies is swept before a new folder is added to it. Failing to
 * create a folder is reported as an error, while failing to sweep is ignored.
 */
#include "export/video/ExportWorkFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimeZone>
#include <QUuid>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

namespace vesk::ExportWorkFolders {

namespace {

constexpr const char* kDomain = "vesk.exportFolders";

// Creates `path` and its missing parents, each new one private to the user.
Result<void> makePrivateFolder(const QString& path) {
    const QFileInfo info(path);
    if (info.isDir())
        return {};
    if (!info.dir().exists())
        if (auto parent = makePrivateFolder(info.absolutePath()); !parent)
            return parent;
    // Another process may create the folder between the check above and this call, so EEXIST
    // counts as success here.
    if (::mkdir(QFile::encodeName(path).constData(), 0700) != 0 && errno != EEXIST)
        return fail(Error(kDomain, errno, QStringLiteral("creating the folder %1: %2").arg(path, qt_error_string(errno))));
    return {};
}

Result<QString> makeUniqueFolder(const QString& parent) {
    if (auto made = makePrivateFolder(parent); !made)
        return fail(made.error());
    const QString folder = parent + QLatin1Char('/') + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    // Here EEXIST is an error, unlike in makePrivateFolder(): the folder must be new, so that two
    // exports cannot share it.
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0)
        return fail(Error(kDomain, errno, QStringLiteral("creating the folder %1: %2").arg(folder, qt_error_string(errno))));
    return folder;
}

} // namespace

QString baseFolder() {
    QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (cache.isEmpty())
        cache = QDir::tempPath();
    return cache + QStringLiteral("/Vesk");
}

Result<QString> makeVideoCopyWorkFolder() {
    const QString parent = baseFolder() + QStringLiteral("/VideoCopy");
    if (auto made = makePrivateFolder(parent); !made)
        return fail(made.error());
    sweepOldWorkItems(parent);
    return makeUniqueFolder(parent);
}

Result<QString> makeVideoExportWorkFolder() { return makeUniqueFolder(baseFolder() + QStringLiteral("/VideoExport")); }

std::optional<QDateTime> entryBirthTime(const QString& path) {
    struct statx status {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), AT_SYMLINK_NOFOLLOW, STATX_BTIME | STATX_MTIME, &status) != 0)
        return std::nullopt;
    // Without a birth time every entry would look infinitely old, and the next copy
    // would delete the movie the one before put on the clipboard seconds earlier.
    const statx_timestamp& stamp = (status.stx_mask & STATX_BTIME) ? status.stx_btime : status.stx_mtime;
    if (!(status.stx_mask & (STATX_BTIME | STATX_MTIME)))
        return std::nullopt;
    // Seconds and nanoseconds become whole milliseconds: 1 s and 500,000,000 ns give 1500.
    return QDateTime::fromMSecsSinceEpoch(stamp.tv_sec * 1000 + stamp.tv_nsec / 1'000'000, Qt::UTC);
}

void removeItemIfPresent(const QString& path) {
    const QFileInfo info(path);
    // isDir() follows links, so the link is tested first. Otherwise a link to a folder would go to
    // the recursive removal below.
    if (info.isSymLink() || !info.isDir())
        QFile::remove(path);
    else
        QDir(path).removeRecursively();
}

void sweepOldWorkItems(const QString& folder, const QDateTime& now, const BirthTimeReader& birthTime) {
    const QDateTime cutoff = now.addSecs(-kSweepAgeSeconds);
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    for (const QString& name : entries) {
        if (name.startsWith(QLatin1Char('.')))
            continue;
        const QString path = folder + QLatin1Char('/') + name;
        const std::optional<QDateTime> born = birthTime(path);
        // The comparison is strict: an entry exactly kSweepAgeSeconds old stays.
        if (!born || *born < cutoff)
            removeItemIfPresent(path);
    }
}

} // namespace vesk::ExportWorkFolders
