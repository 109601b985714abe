#pragma once

#include "foundation/HTTPBoundary.h"
#include "update/installer/InstallError.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <mutex>
#include <stop_token>

namespace vesk {

// One capped HTTPS transfer of the installer. Redirects are followed here, not by the
// transport: at most AppInstaller::kMaxRedirects, each only to an allowed HTTPS address,
// so the final address is always one the installer accepts. The transfer ends at the
// first byte over the limit (a refused answer's bytes count too), or before the body when
// the server announces more; it has no overall time-out, only the transport's stall rule.
class LimitedDownload {
public:
    LimitedDownload(qint64 limit, QString caFile);

    // The body in memory (the feed). Over the limit: resourceLimit, not logged.
    InstallResult<QByteArray> fetchBytes(const QUrl& url, std::stop_token stop);
    // The body of the final 200 answer into `fd`, which is emptied before each attempt.
    // Over the limit: resourceLimit with "download exceeds <limit> bytes (written=<n>
    // expected=<announced>)", logged.
    InstallResult<void> fetchToFile(const QUrl& url, int fd, const HTTPBoundary::Progress& progress,
                                    std::stop_token stop);

    // Ends the transfer; callable from any thread, also before it starts.
    void cancel() { m_stop.request_stop(); }

private:
    template <typename Attempt>
    InstallResult<HTTPResponse> follow(const QUrl& url, std::stop_token stop, Attempt attempt);

    qint64 m_limit;
    QString m_caFile;
    std::stop_source m_stop;
    std::mutex m_mutex;
    qint64 m_written = 0;
    qint64 m_announced = -1;
};

} // namespace vesk
