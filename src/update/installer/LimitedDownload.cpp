/*
 * Fetches the update feed into memory and the archive into a file, both under a byte limit. The
 * two fetches share one redirect loop and differ only in the attempt they hand it, which makes a
 * single request. The archive is written under a temporary name first and moved into its own
 * folder once it is complete and synced, so a caller is never handed a partial file.
 */
#include "update/installer/LimitedDownload.h"

#include "update/installer/AppInstaller.h"
#include "update/installer/UniqueFd.h"

#include "foundation/AppLogger.h"

#include <QFile>
#include <QUuid>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace vesk {

namespace {

// Other 3xx answers, such as 304, are not followed and fail later because they are not 200.
bool isRedirect(int status) { return status == 301 || status == 302 || status == 303 || status == 307 || status == 308; }

// A file that is already gone counts as removed. Any other failure is only logged, so the caller
// can still return the error that led here.
void removeDownloadedFileIfPresent(const QString& path) {
    if (::unlink(QFile::encodeName(path).constData()) != 0 && errno != ENOENT)
        AppLogger::log(QStringLiteral("[AppInstaller] Download temporary file cleanup failed [system details unavailable]"),
                       LogLevel::warning);
}

} // namespace

LimitedDownload::LimitedDownload(qint64 limit, QString caFile) : m_limit(limit), m_caFile(std::move(caFile)) {}

// Calls `attempt` once per address until an answer is not a redirect, then returns that answer or
// a failure. A stop request stays set in m_stop, so an object that was stopped once cannot be used
// for another transfer.
template <typename Attempt>
InstallResult<HTTPResponse> LimitedDownload::follow(const QUrl& url, std::stop_token stop, Attempt attempt) {
    // Either the caller's token or cancel() ends the transfer.
    std::stop_callback forward(stop, [this] { m_stop.request_stop(); });
    QUrl current = url;
    for (int redirects = 0;; ++redirects) {
        HTTPRequest request;
        request.url = current;
        request.caFile = m_caFile;
        request.httpsOnly = true;
        // No bound on the whole transfer: the limit bounds its bytes and the stall rule ends
        // a dead one, so a slow line that keeps delivering gets its archive, however long.
        request.totalTimeout = std::chrono::milliseconds::zero();
        Result<HTTPResponse> response = attempt(request, m_stop.get_token());
        if (!response) {
            // The limit is told apart from other transport errors by domain and code. The detail
            // stays empty because the figures are not known here; fetchToFile() fills them in.
            if (response.error().domain == QLatin1String(HTTPBoundary::kDomain)
                && response.error().code == HTTPBoundary::kResponseTooLarge)
                return installFailure(InstallError::resourceLimit({}));
            return installFailure(InstallError::platform(response.error()));
        }
        if (isRedirect(response->statusCode)) {
            const std::optional<QByteArray> location = response->header("Location");
            // `redirects` counts those already followed. With a cap of 5, five are followed and
            // the sixth fails.
            if (!location || redirects >= AppInstaller::kMaxRedirects)
                return installFailure(InstallError::downloadFailed());
            // A relative Location is resolved against the address that sent it, not the first one:
            // "b.zip" answered for "/x/a.zip" leads to "/x/b.zip".
            const QUrl next = current.resolved(QUrl::fromEncoded(*location, QUrl::StrictMode));
            // Each new address must pass the same rule as the first, so a redirect to plain http
            // ends here before any request is sent.
            if (!AppInstaller::isAllowedDownloadURL(next))
                return installFailure(InstallError::downloadFailed());
            current = next;
            continue;
        }
        // Only a full 200 answer counts; a 204 or 206 would otherwise pass for a complete archive.
        if (response->statusCode != 200 || !AppInstaller::isAllowedDownloadURL(current))
            return installFailure(InstallError::downloadFailed());
        return std::move(*response);
    }
}

// An answer over the limit comes back as resourceLimit with an empty detail.
InstallResult<QByteArray> LimitedDownload::fetchBytes(const QUrl& url, std::stop_token stop) {
    auto response = follow(url, std::move(stop), [this](const HTTPRequest& request, std::stop_token token) {
        return HTTPBoundary::data(request, m_limit, std::move(token));
    });
    if (!response)
        return installFailure(response.error());
    return std::move(response->body);
}

// Writes into the caller's descriptor, which stays open and is neither synced nor closed here.
// After a failure the file may hold part of the data, so the caller has to discard it.
InstallResult<void> LimitedDownload::fetchToFile(const QUrl& url, int fd, const HTTPBoundary::Progress& progress,
                                                 std::stop_token stop) {
    auto response = follow(url, std::move(stop), [&](const HTTPRequest& request, std::stop_token token) {
        // A redirect's attempt leaves nothing behind, but start each one on an empty file.
        if (::ftruncate(fd, 0) != 0 || ::lseek(fd, 0, SEEK_SET) < 0)
            return Result<HTTPResponse>(fail(FileError::writeFailure(errno)));
        return HTTPBoundary::download(request, m_limit, fd,
                                      [&](qint64 written, qint64 announced) {
                                          {
                                              // The lock covers only the two figures and is
                                              // released before `progress` runs, so a slow
                                              // callback does not hold it.
                                              std::lock_guard lock(m_mutex);
                                              m_written = written;
                                              m_announced = announced;
                                          }
                                          if (progress)
                                              progress(written, announced);
                                      },
                                      std::move(token));
    });
    if (!response && response.error().code() == InstallError::Code::resourceLimit) {
        QString detail;
        {
            // These are the figures of the last progress report, so the written count need not be
            // above the limit.
            std::lock_guard lock(m_mutex);
            detail = QStringLiteral("download exceeds %1 bytes (written=%2 expected=%3)")
                         .arg(m_limit)
                         .arg(m_written)
                         .arg(m_announced);
        }
        AppLogger::log(QStringLiteral("[AppInstaller] Download resource limit exceeded"), LogLevel::error);
        return installFailure(InstallError::resourceLimit(detail));
    }
    if (!response)
        return installFailure(response.error());
    return {};
}

InstallResult<std::shared_ptr<DownloadedArchive>> AppInstaller::download(const QString& from, qint64 limit,
                                                                         const DownloadOptions& options) {
    const QUrl url(from, QUrl::StrictMode);
    if (!isAllowedDownloadURL(url))
        return installFailure(InstallError::invalidURL());
    // An empty root in the options means that temporaryRoot() chooses one.
    QString root = options.root;
    if (root.isEmpty()) {
        InstallResult<QString> made = temporaryRoot();
        if (!made)
            return installFailure(made.error());
        root = *made;
    }

    // The temporary file lies directly in the root that OwnedDirectory::create() is given below.
    // rename() cannot cross file systems, so the two places must stay on the same one.
    const QString temporary =
        root + QStringLiteral("/ruvo-dl-") + QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".tmp");
    InstallResult<void> fetched;
    {
        // O_EXCL makes the open fail if anything, even a link, already has this name, and 0600
        // keeps other users from reading the file. The enclosing block ends the descriptor's life
        // before the file is removed or moved.
        detail::UniqueFd fd(::open(QFile::encodeName(temporary).constData(),
                                   O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!fd)
            return installFailure(InstallError::platform(posixError(errno)));
        LimitedDownload transfer(limit, options.caFile);
        fetched = transfer.fetchToFile(url, fd.get(), options.progress, options.stop);
        // A write can be accepted and still fail on its way to disk, and fsync() is where that
        // shows. Its failure counts as a failed download.
        if (fetched && ::fsync(fd.get()) != 0)
            fetched = installFailure(InstallError::platform(FileError::writeFailure(errno)));
    }
    if (!fetched) {
        removeDownloadedFileIfPresent(temporary);
        return installFailure(fetched.error());
    }

    // Made only after the transfer succeeded, so a failed download leaves just the temporary file
    // to remove.
    InstallResult<std::shared_ptr<OwnedDirectory>> directory = OwnedDirectory::create(root);
    if (!directory) {
        removeDownloadedFileIfPresent(temporary);
        return installFailure(directory.error());
    }
    auto archive = std::make_shared<DownloadedArchive>(std::move(*directory));
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(archive->filePath()).constData()) != 0) {
        // Saved at once, because the logging and the unlink() below can overwrite errno.
        const int error = errno;
        AppLogger::log(QStringLiteral("[AppInstaller] Download temporary file move failed [system details unavailable]"),
                       LogLevel::error);
        removeDownloadedFileIfPresent(temporary);
        return installFailure(InstallError::platform(posixError(error)));
    }
    return archive;
}

} // namespace vesk
