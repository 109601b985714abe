/*
 * Works on path text and file status to tell which files go with a capture. Both extension
 * functions rest on extensionDot(), so a path splits at the same dot in each; sidecarURLs() takes
 * its base from there and, for a recording, lists the folder for annotation pictures. Names go
 * through QFile::encodeName() before the system calls, and a call that fails counts as nothing
 * found.
 */
#include "library/LibraryPaths.h"

#include "foundation/FileRules.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

qsizetype extensionDot(const QString& path) {
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    // For "/a.b/shot" the slash is at 4 and the dot at 2, so a folder's dot is not taken; for
    // "/a/.cfg" the dot at 3 equals slash + 1 and the name counts as hidden.
    if (dot <= slash + 1 || dot == path.size() - 1)
        return -1;
    return dot;
}

bool isNonFolder(const QString& path) {
    struct stat status {};
    // stat() follows links, so a link to a folder is a folder here and a dangling link is absent.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && !S_ISDIR(status.st_mode);
}

// The annotation pictures of a recording: regular files named after it, directly in its
// folder (a link that leads into another folder does not count).
void appendAnnotationAssets(QStringList& urls, const QString& base) {
    const qsizetype slash = base.lastIndexOf(QLatin1Char('/'));
    // A slash at 0 means the capture lies in the root, where left(0) would give an empty folder
    // name.
    const QString folder = slash <= 0 ? QStringLiteral("/") : base.left(slash);
    const QString baseName = base.mid(slash + 1);
    const QString prefix = baseName + QStringLiteral(".annotation-");

    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    // The root already ends in a slash; adding another would make candidates such as "//name".
    const QString folderPrefix = folder == QLatin1String("/") ? folder : folder + QLatin1Char('/');
    while (const dirent* item = ::readdir(dir)) {
        const QString name = QFile::decodeName(item->d_name);
        if (!name.startsWith(prefix) || !isAnnotationSidecarName(name, baseName))
            continue;
        const QString candidate = folderPrefix + name;
        if (!isSameFolderSidecar(candidate, folder))
            continue;
        struct stat status {};
        if (::stat(QFile::encodeName(candidate).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        urls << candidate;
    }
    ::closedir(dir);
}

} // namespace

QString pathExtension(const QString& path) {
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? QString() : path.mid(dot + 1);
}

QString pathRemovingExtension(const QString& path) {
    const qsizetype dot = extensionDot(path);
    return dot < 0 ? path : path.left(dot);
}

QStringList sidecarURLs(const QString& capturePath, const QString& mediaType) {
    const QString base = pathRemovingExtension(capturePath);
    if (mediaType != QLatin1String("video"))
        return {base + QStringLiteral(".vesk")};
    // "/c/take.mp4" has the base "/c/take" and so gives "/c/take.webcam.mp4" first.
    QStringList urls{base + QStringLiteral(".webcam.mp4"), base + QStringLiteral(".vesk-video"),
                     base + QStringLiteral(".cursor.json")};
    appendAnnotationAssets(urls, base);
    return urls;
}

bool pathExists(const QString& path) {
    struct stat status {};
    return ::stat(QFile::encodeName(path).constData(), &status) == 0;
}

bool regularFileExists(const QString& path, const std::optional<QString>& fallbackPath) {
    if (isNonFolder(path))
        return true;
    return fallbackPath && !fallbackPath->isEmpty() && isNonFolder(*fallbackPath);
}

bool sidecarFieldsDiffer(const std::vector<HistoryEntry>& a, const std::vector<HistoryEntry>& b) {
    if (a.size() != b.size())
        return true;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].hasVeskSidecar != b[i].hasVeskSidecar || a[i].saveTargetPath != b[i].saveTargetPath)
            return true;
    }
    return false;
}

} // namespace vesk
