#include "library/LibraryRebuild.h"

#include "foundation/CheckedImage.h"
#include "foundation/FileRules.h"
#include "library/LibraryPaths.h"
#include "library/VideoStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QFuture>
#include <QSet>

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

struct Found {
    QString name;
    qint64 modifiedNs = 0;
    bool movie = false;
};

// The header of a PNG holds its size within the first bytes; a bounded read keeps a
// damaged or huge file from costing more.
std::optional<QSize> imagePixelSize(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return probeImagePixelSize(file.read(64 * 1024));
}

// A name that belongs to another capture in the folder: a recording's webcam movie or
// one of its annotation pictures.
bool isSidecarOfAnother(const QString& name, const QSet<QString>& movieBases) {
    const QLatin1String webcam(".webcam.mp4");
    if (name.endsWith(webcam) && movieBases.contains(name.chopped(webcam.size())))
        return true;
    const qsizetype marker = name.indexOf(QLatin1String(".annotation-"));
    if (marker > 0) {
        for (qsizetype at = marker; at >= 0; at = name.indexOf(QLatin1String(".annotation-"), at + 1)) {
            const QString base = name.left(at);
            if (movieBases.contains(base) && isAnnotationSidecarName(name, base))
                return true;
        }
    }
    return false;
}

} // namespace

namespace {

// The captures lying in `folder`, newest first.
std::vector<Found> listCaptureFiles(const QString& folder) {
    std::vector<Found> found;
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return {};
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    while (const dirent* item = ::readdir(dir)) {
        const QString name = QFile::decodeName(item->d_name);
        if (name.startsWith(QLatin1Char('.')) || !isSafeFileName(name))
            continue;
        const QString extension = pathExtension(name).toLower();
        if (extension != QLatin1String("png") && extension != QLatin1String("mp4"))
            continue;
        struct stat status {};
        if (::lstat(QFile::encodeName(prefix + name).constData(), &status) != 0 || !S_ISREG(status.st_mode))
            continue;
        found.push_back({name, qint64(status.st_mtim.tv_sec) * 1'000'000'000 + status.st_mtim.tv_nsec, extension == QLatin1String("mp4")});
    }
    ::closedir(dir);

    QSet<QString> movieBases;
    for (const Found& file : found) {
        if (file.movie)
            movieBases.insert(pathRemovingExtension(file.name));
    }
    std::erase_if(found, [&](const Found& file) { return isSidecarOfAnother(file.name, movieBases); });
    std::stable_sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.modifiedNs > b.modifiedNs; });
    return found;
}

std::vector<HistoryEntry> entriesFor(const QString& folder, const std::vector<Found>& found) {
    const QString prefix = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::vector<HistoryEntry> entries;
    std::vector<QFuture<MovieFacts>> probes;
    for (const Found& file : found) {
        const QString path = prefix + file.name;
        HistoryEntry entry;
        entry.id = makeHistoryEntryId();
        entry.filename = file.movie ? path : file.name;
        entry.thumbnailName = entry.id + QStringLiteral(".jpg");
        entry.mode = file.movie ? QStringLiteral("record") : QStringLiteral("area");
        entry.createdAt = QDateTime::fromSecsSinceEpoch(file.modifiedNs / 1'000'000'000, Qt::UTC);
        entry.mediaType = file.movie ? QStringLiteral("video") : QStringLiteral("image");
        if (file.movie) {
            probes.push_back(VideoStore::shared().probe(path));
        } else if (const auto size = imagePixelSize(path)) {
            entry.widthPx = size->width();
            entry.heightPx = size->height();
        }
        entries.push_back(std::move(entry));
    }
    std::size_t next = 0;
    for (HistoryEntry& entry : entries) {
        if (!entry.isVideo())
            continue;
        const MovieFacts facts = probes[next++].result();
        entry.widthPx = facts.pixelSize.width();
        entry.heightPx = facts.pixelSize.height();
        entry.durationSec = facts.durationSec;
    }
    return entries;
}

// The template as a pattern: its text outside the braces as it is, each group of date
// fields as one or more letters, digits, spaces and the signs a date pattern writes
// between its fields, then the number the stores add to a name that was taken, then
// the extension.
QRegularExpression captureNamePattern(const QString& nameTemplate, QLatin1StringView extension = QLatin1StringView("png")) {
    static const QRegularExpression kGroup(QStringLiteral("\\{([^}]+)\\}"));
    QString pattern = QStringLiteral("^");
    qsizetype at = 0;
    for (auto it = kGroup.globalMatch(nameTemplate); it.hasNext();) {
        const QRegularExpressionMatch group = it.next();
        pattern += QRegularExpression::escape(nameTemplate.mid(at, group.capturedStart(0) - at));
        pattern += QStringLiteral("[\\p{L}\\p{N} .,:+_'-]+?");
        at = group.capturedEnd(0);
    }
    pattern += QRegularExpression::escape(nameTemplate.mid(at));
    pattern += QStringLiteral("(-[0-9]+)?\\.") + QRegularExpression::escape(QString(extension)) + QLatin1Char('$');
    return QRegularExpression(pattern);
}

// Whether a recorder holds the movie open for writing (ReservedMovieFile locks it). A
// file that cannot be opened to ask counts as held: it is left alone.
bool heldByRecorder(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return true;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

} // namespace

std::vector<HistoryEntry> rebuildEntriesFromFolder(const QString& folder) { return entriesFor(folder, listCaptureFiles(folder)); }

bool isCaptureFileName(const QString& fileName, const QString& nameTemplate) {
    return captureNamePattern(nameTemplate).match(fileName).hasMatch();
}

QStringList unlistedRecordingPaths(const QString& folder, const std::vector<HistoryEntry>& entries, const QString& nameTemplate) {
    const QRegularExpression pattern = captureNamePattern(nameTemplate, QLatin1StringView("mp4"));
    if (!pattern.isValid())
        return {};
    QSet<QString> named;
    for (const HistoryEntry& entry : entries) {
        named.insert(QDir::cleanPath(entry.libraryFilePath(folder)));
        if (entry.webcamFileName)
            named.insert(QDir::cleanPath(QDir(folder).absoluteFilePath(*entry.webcamFileName)));
    }
    const QString cleanFolder = QDir::cleanPath(folder);
    QStringList found;
    for (const Found& file : listCaptureFiles(folder)) {
        const QString path = cleanFolder + QLatin1Char('/') + file.name;
        // A webcam movie whose main movie is gone matches the naming too; it is no take.
        if (!file.movie || file.name.endsWith(QLatin1String(".webcam.mp4")) || !pattern.match(file.name).hasMatch() ||
            named.contains(path))
            continue;
        // A reservation the recorder never wrote into holds nothing to recover.
        if (QFileInfo(path).size() == 0 || heldByRecorder(path))
            continue;
        found << path;
    }
    return found;
}

std::vector<HistoryEntry> unlistedCaptureEntries(const QString& folder, const std::vector<HistoryEntry>& entries,
                                                 const QString& nameTemplate) {
    const QRegularExpression pattern = captureNamePattern(nameTemplate);
    if (!pattern.isValid())
        return {};
    std::vector<Found> found = listCaptureFiles(folder);
    std::erase_if(found, [&](const Found& file) { return file.movie || !pattern.match(file.name).hasMatch(); });
    if (found.empty())
        return {};
    // Named by an entry: under its bare name or any path that comes to the same file.
    QSet<QString> named;
    for (const HistoryEntry& entry : entries)
        named.insert(QDir::cleanPath(entry.libraryFilePath(folder)));
    const QString cleanFolder = QDir::cleanPath(folder);
    std::erase_if(found, [&](const Found& file) { return named.contains(cleanFolder + QLatin1Char('/') + file.name); });
    return entriesFor(folder, found);
}

} // namespace vesk
