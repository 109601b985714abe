/*
 * Encodes a capture as PNG into a temporary file in the destination folder and gives it its final
 * name only once the data is synced. Both write paths read folder and name from the settings first
 * and then meet in writeImage, which needs no instance and so can run on a pool thread. There
 * TempCapture owns the descriptor and the temporary name, encodePng fills it, claimFreeName
 * renames it and syncFolder flushes the folder. Any failure before the rename lets TempCapture's
 * destructor remove the partial file.
 */
#include "library/ImageStore.h"

#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "export/png/PngEncoder.h"
#include "foundation/FileRules.h"
#include "library/FileNameTemplate.h"
#include "library/LibraryPaths.h"

#include <QFile>
#include <QThreadPool>
#include <QUuid>
#include <QtConcurrent>

#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

// The constructor of TempCapture builds names from this pair and isTemporaryCaptureName recognises
// them by it, so a changed value would leave older leftovers unrecognised by the cleanup.
const QString kTempPrefix = QStringLiteral(".vesk-capture-");
const QString kTempSuffix = QStringLiteral(".tmp");

QString joinPath(const QString& folder, const QString& name) {
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Owns the temporary file until it has been renamed to its final name.
class TempCapture {
public:
    explicit TempCapture(const QString& folder)
        : m_path(QFile::encodeName(joinPath(folder, kTempPrefix + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                                                       + kTempSuffix))) {
        // O_EXCL makes the open fail if the name exists, even as a link, so the file is surely
        // new. The process umask narrows the 0666 mode.
        m_fd = ::open(m_path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        // Kept apart from m_fd, which syncAndClose resets to -1 while the file may still have to
        // be unlinked.
        m_created = m_fd >= 0;
    }
    ~TempCapture() {
        if (m_fd >= 0)
            ::close(m_fd);
        if (m_created && !m_claimed)
            ::unlink(m_path.constData());
    }
    TempCapture(const TempCapture&) = delete;
    TempCapture& operator=(const TempCapture&) = delete;

    bool isOpen() const { return m_fd >= 0; }
    int fd() const { return m_fd; }
    const QByteArray& path() const { return m_path; }
    // The close runs even when the sync failed, and an error from either counts as a failed write.
    // Setting m_fd to -1 keeps the destructor from closing the same number twice, which could hit
    // a descriptor opened since.
    bool syncAndClose() {
        const bool synced = ::fsync(m_fd) == 0;
        const bool closed = ::close(m_fd) == 0;
        m_fd = -1;
        return synced && closed;
    }
    void markClaimed() { m_claimed = true; }

private:
    QByteArray m_path;
    int m_fd = -1;
    bool m_created = false;
    bool m_claimed = false;
};

// Our PNG writer deflates row bands on several cores, so a capture of a large display is
// written in a fraction of the time a single-threaded encoder takes.
bool encodePng(const QImage& image, int fd) {
    QFile file;
    // The descriptor stays open when the QFile goes, because TempCapture still has to sync and
    // close it.
    if (!file.open(fd, QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        return false;
    // A capture is on its way to the editor while this runs, so the time to the file counts
    // more than its last bytes: level 3 writes a display-sized screenshot about three times
    // faster than level 7 for a file about 3% larger. Exports choose their own level.
    PngWriteOptions options;
    options.level = 3;
    // The flush hands QFile's buffered bytes to the descriptor; without it the later fsync could
    // miss the end of the PNG.
    return writePng(image, file, options).has_value() && file.flush();
}

// Gives the temporary file the first free name; a name something already holds (a file,
// a folder, a link that leads nowhere) is never replaced.
std::optional<QString> claimFreeName(const QString& temp, const QString& folder, const QString& name) {
    // If shot.png and shot-1.png are taken, n reaches 2 and the file becomes shot-2.png. The
    // rename itself is the test for a free name, so no gap lies between checking and claiming.
    for (qint64 n = 0;; ++n) {
        const QString fileName = n == 0 ? name + QStringLiteral(".png") : QStringLiteral("%1-%2.png").arg(name).arg(n);
        const QString candidate = joinPath(folder, fileName);
        const int error = renameWithoutReplacing(temp, candidate);
        if (error == 0)
            return candidate;
        // Another name would not cure other errors, so only EEXIST continues the loop.
        if (error != EEXIST)
            return std::nullopt;
    }
}

// A rename changes the folder, not the file, so the folder needs its own fsync for the new name to
// survive a power loss. Failure is ignored: the capture is already in place.
void syncFolder(const QString& folder) {
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

ImageStore& ImageStore::shared() {
    static ImageStore store(Cfg::shared());
    return store;
}

QString ImageStore::fileName(const QDateTime& date) const { return formatFileNameTemplate(m_cfg.filenameTemplate(), date); }

std::optional<QString> ImageStore::write(const CaptureResult& result) const {
    return writeImage(result.image, m_cfg.saveDirectory(), fileName(result.captureDate));
}

QFuture<std::optional<QString>> ImageStore::writeAsync(const CaptureResult& result, QThreadPool* pool) const {
    // Folder, name and image are copied before the task starts, so it touches neither the settings
    // nor this object. Copying a QImage shares its pixels.
    const QString folder = m_cfg.saveDirectory();
    const QString name = fileName(result.captureDate);
    const QImage image = result.image;
    return QtConcurrent::run(pool ? pool : QThreadPool::globalInstance(),
                             [image, folder, name] { return writeImage(image, folder, name); });
}

std::optional<QString> ImageStore::writeImage(const QImage& image, const QString& folder, const QString& name) {
    if (!isSafeFileName(name)) {
        AppLogger::log(QStringLiteral("[ImageStore] Filename template produced an out-of-scope name; write rejected"), LogLevel::error);
        return std::nullopt;
    }
    TempCapture temp(folder);
    if (!temp.isOpen()) {
        AppLogger::log(QStringLiteral("[ImageStore] CGImageDestinationCreateWithURL failed: ") + joinPath(folder, name + QStringLiteral(".png")),
                       LogLevel::error);
        return std::nullopt;
    }
    std::optional<QString> path;
    // The order matters: a name is claimed only after encoding, sync and close have all succeeded.
    if (encodePng(image, temp.fd()) && temp.syncAndClose())
        path = claimFreeName(QFile::decodeName(temp.path()), folder, name);
    if (!path) {
        AppLogger::log(QStringLiteral("[ImageStore] CGImageDestinationFinalize failed"), LogLevel::error);
        return std::nullopt;
    }
    temp.markClaimed();
    syncFolder(folder);
    AppLogger::log(QStringLiteral("[ImageStore] Written: ") + *path, LogLevel::success);
    return path;
}

void ImageStore::ensureSaveDirectory() const {
    const QString folder = m_cfg.saveDirectory();
    std::error_code error;
    // This overload reports through the error code instead of throwing, and a folder that already
    // exists is not an error.
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
    if (error) {
        AppLogger::log(QStringLiteral("[ImageStore] Failed to create the save directory: ")
                           + describeErrorChain(FileError::writeFailure(error.value())),
                       LogLevel::error);
        return;
    }
    AppLogger::log(QStringLiteral("[ImageStore] saveDir=") + folder, LogLevel::info);
}

bool ImageStore::isTemporaryCaptureName(const QString& name) {
    return name.startsWith(kTempPrefix) && name.endsWith(kTempSuffix);
}

void ImageStore::removeStaleTemporaryFiles(const QString& folder, const QDateTime& now) {
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return;
    const qint64 cutoff = now.toSecsSinceEpoch() - 24 * 60 * 60;
    while (const dirent* item = ::readdir(dir)) {
        const QString name = QFile::decodeName(item->d_name);
        if (!isTemporaryCaptureName(name))
            continue;
        const QByteArray path = QFile::encodeName(joinPath(folder, name));
        struct stat status {};
        // lstat does not follow links, so a link with a matching name is skipped as not regular. A
        // file exactly 86400 seconds old is kept; it must be older.
        if (::lstat(path.constData(), &status) == 0 && S_ISREG(status.st_mode) && status.st_mtim.tv_sec < cutoff)
            ::unlink(path.constData());
    }
    ::closedir(dir);
}

} // namespace vesk
