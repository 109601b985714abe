/*
 * Rebuilds a movie's cursor file from the spools of a recording that ended without writing it.
 * recoverCursorFile() finds the points spool by its name, derives the clicks spool from the same
 * id, reads both through spoolRecords() and joins them between the fixed parts of the format. The
 * text is checked as JSON before an atomic write, and the spools are deleted only after that
 * write, so a failure on the way leaves them for another try.
 */
#include "recording/live/CursorSpoolRecovery.h"

#include "foundation/AppLogger.h"
#include "foundation/AtomicFile.h"
#include "recording/live/CursorFileFormat.h"
#include "recording/live/CursorTelemetryRecorder.h"
#include "video/CursorTelemetry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>

#include <nlohmann/json.hpp>

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk {
namespace {

// A spool's whole records: our own regular file (never through a link), read within the
// cursor file's limit and cut after its last closing brace. Nothing when it cannot be
// read.
std::optional<QByteArray> spoolRecords(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    struct stat status {};
    QByteArray bytes;
    // The checks are made on the open descriptor, so they hold for the very file that is read,
    // even if the path changes meanwhile.
    const bool ours = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_uid == ::geteuid() &&
                      status.st_size <= CursorTelemetry::kMaxFileBytes;
    if (ours) {
        bytes.resize(qsizetype(status.st_size));
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, std::size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            // An early end or a read error keeps the bytes read so far; the cut at the last brace
            // then drops a partial record.
            if (n <= 0)
                break;
            done += n;
        }
        bytes.truncate(done);
    }
    ::close(fd);
    if (!ours)
        return std::nullopt;
    // Records hold no inner braces, so the last closing brace ends a whole record. A comma and
    // half a record after it are dropped together. With no brace at all lastIndexOf gives -1, and
    // the result is empty.
    bytes.truncate(bytes.lastIndexOf('}') + 1);
    return bytes;
}

} // namespace

bool recoverCursorFile(const QString& movieFile, const QString& spoolFolder) {
    const QString target = CursorTelemetry::pathForMovie(movieFile);
    // exists() is false for a link whose target is gone, hence the second test.
    if (const QFileInfo existing(target); existing.exists() || existing.isSymLink())
        return false;
    const QDir folder(spoolFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::TempLocation) : spoolFolder);
    const QString base = QFileInfo(movieFile).completeBaseName();
    // The base is escaped and the pattern anchored, so a dot in the name matches only a dot, and a
    // movie "a" does not take the spools of "b-a".
    const QRegularExpression pointsName(QLatin1Char('^') + QRegularExpression::escape(base) +
                                        QStringLiteral("-([0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12})") +
                                        QRegularExpression::escape(QLatin1StringView(CursorTelemetryRecorder::kPointsSpoolSuffix)) +
                                        QLatin1Char('$'));
    // Newest first: a name taken again by a later recording has the later spools.
    QString pointsPath, clicksPath;
    for (const QFileInfo& file : folder.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDir::Time)) {
        const QRegularExpressionMatch match = pointsName.match(file.fileName());
        if (!match.hasMatch())
            continue;
        pointsPath = file.filePath();
        clicksPath = folder.filePath(base + u'-' + match.captured(1) + QLatin1StringView(CursorTelemetryRecorder::kClicksSpoolSuffix));
        break;
    }
    if (pointsPath.isEmpty())
        return false;
    const std::optional<QByteArray> points = spoolRecords(pointsPath);
    // A missing clicks spool counts as no clicks, but one that exists and cannot be read ends the
    // recovery.
    const std::optional<QByteArray> clicks = QFileInfo::exists(clicksPath) ? spoolRecords(clicksPath) : QByteArray();
    if (!points || !clicks)
        return false;
    const QByteArray text = QByteArray(CursorFileFormat::kHead) + *points + CursorFileFormat::kBetween + *clicks + CursorFileFormat::kTail;
    // A spool that is not what the recorder wrote (a record cut inside a number, say)
    // would make a file no reader takes.
    if (!nlohmann::json::accept(text.begin(), text.end())) {
        AppLogger::log(QStringLiteral("[Recording] Cursor telemetry left by an ended recording is unreadable: ") + QFileInfo(pointsPath).fileName(),
                       LogLevel::warning);
        return false;
    }
    if (!points->isEmpty() || !clicks->isEmpty()) {
        if (Result<void> written = writeFileAtomically(target, text); !written) {
            AppLogger::log(QStringLiteral("[Recording] Failed to write cursor telemetry: ") + describeErrorChain(written.error()),
                           LogLevel::error);
            return false;
        }
        AppLogger::log(QStringLiteral("[Recording] Cursor telemetry recovered: ") + QFileInfo(target).fileName(), LogLevel::info);
    }
    QFile::remove(pointsPath);
    if (QFileInfo::exists(clicksPath))
        QFile::remove(clicksPath);
    // Two spools without a whole record are removed above with no file written, and the result is
    // then false.
    return !points->isEmpty() || !clicks->isEmpty();
}

} // namespace vesk
