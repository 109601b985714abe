/*
 * Ends a movie writer and then decides from the file on disk what the recording left behind.
 * finalize() first finishes or cancels a writer that is still writing, then checks the file's
 * size, and only a finish that completed in time yields a saved movie. Whenever the outcome is in
 * doubt the file is kept, and retainIfPresent() takes the cases where the file could not be
 * examined or removed.
 */
#include "recording/RecordingFileFinalizer.h"

#include "foundation/AppLogger.h"
#include "media/MediaError.h"
#include "media/MediaWriter.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>

namespace vesk::RecordingFileFinalizer {
namespace {

void logError(const QString& line) { AppLogger::log(line, LogLevel::error); }

// Step 6 of the judgement: the file could not be judged or removed.
Result retainIfPresent(const QString& url, const Error& error) {
    struct stat status {};
    // errno is read only after lstat has failed, which the order of the && ensures. ENOENT alone
    // proves the file is gone; a refusal such as EACCES does not.
    const bool gone = ::lstat(QFile::encodeName(url).constData(), &status) != 0 && errno == ENOENT;
    if (gone)
        return {};
    // Present, or impossible to tell (no access): never lose it.
    logError(QStringLiteral("[Recording] File validation failed; retaining the original: ") + describeErrorChain(error));
    return Result{std::nullopt, url};
}

} // namespace

std::chrono::nanoseconds FinishLimit::limitFor(std::int64_t queuedBytes) const {
    // Whole seconds only: with the defaults, 250,000,000 queued bytes give 2 extra seconds, so 12
    // in all. A divisor of zero or less switches the extra time off and avoids a division by zero.
    const std::int64_t extra = bytesPerExtraSecond > 0 ? queuedBytes / bytesPerExtraSecond : 0;
    return base + std::chrono::seconds(extra);
}

Result finalize(media::MediaWriter* writer, const std::optional<QString>& url, bool finish, const FinishLimit& limit) {
    bool timedOut = false;
    if (writer) {
        const media::MediaWriterStatus status = writer->status();
        // A writer in another state is neither finished nor cancelled; it goes straight to the
        // judgement of its file.
        if (status == media::MediaWriterStatus::writing) {
            if (finish) {
                // The queue is measured before the finish is requested, so the limit covers the
                // whole backlog.
                const auto allowed = limit.limitFor(writer->queuedBytes());
                writer->finishWriting();
                if (!writer->waitForCompletion(allowed)) {
                    timedOut = true;
                    logError(QStringLiteral("[Recording] Finishing the recording writer did not end within %1 s; the file is kept for recovery")
                                 .arg(std::chrono::duration<double>(allowed).count()));
                }
            } else {
                writer->cancelWriting();
            }
        }
        if (const auto error = writer->error())
            logError(QStringLiteral("[Recording] Failed to finalize the recording writer: %1#%2 %3")
                         .arg(error->domain)
                         .arg(error->code)
                         .arg(describeErrorChain(*error)));
    }
    if (!url)
        return {};

    struct stat status {};
    if (::lstat(QFile::encodeName(*url).constData(), &status) != 0)
        return retainIfPresent(*url, posixError(errno));
    // A finish that did not end may still be writing into the file: keep it, whatever
    // its size now.
    if (status.st_size > 0 || timedOut) {
        // The status is read again here because finishing has changed it since the first look. A
        // cancelled writer or a null one never gives a saved movie, even if the file holds data.
        if (finish && writer && !timedOut && writer->status() == media::MediaWriterStatus::completed)
            return Result{*url, std::nullopt};
        logError(QStringLiteral("[Recording] Recording write incomplete; original file retained for recovery: ") +
                 QFileInfo(*url).fileName());
        return Result{std::nullopt, *url};
    }
    if (::unlink(QFile::encodeName(*url).constData()) == 0)
        return {};
    // If the file vanished between lstat and unlink, this still ends as nothing left.
    return retainIfPresent(*url, posixError(errno));
}

std::optional<Error> writerFailure(const media::MediaWriter* writer) {
    if (!writer || writer->status() != media::MediaWriterStatus::failed)
        return std::nullopt;
    if (auto error = writer->error())
        return error;
    // A failed writer always yields an error, so a caller can take an empty result to mean that it
    // has not failed.
    return Error(QString::fromLatin1(media::kMediaErrorDomain), kUnknownWriterErrorCode,
                 QStringLiteral("The operation could not be completed."));
}

} // namespace vesk::RecordingFileFinalizer
