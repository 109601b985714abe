#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <utility>
#include <vector>

namespace vesk {

// One HTTP request as the network clients describe it.
struct HTTPRequest {
    QByteArray method = "GET";
    QUrl url;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // Giving up on a server that cannot be reached.
    std::chrono::milliseconds connectTimeout{std::chrono::seconds(30)};
    // Giving up on a stalled or trickling transfer: fewer than lowSpeedLimit bytes per
    // second, averaged over lowSpeedTime (whole seconds), ends the request.
    long lowSpeedLimit = 100;
    std::chrono::seconds lowSpeedTime{30};
    // An upper bound on the whole request, however fast the bytes arrive; 0 for none.
    std::chrono::milliseconds totalTimeout{std::chrono::minutes(5)};

    // A PEM file of the certificate authorities to trust instead of the system's store (a
    // service with a certificate of its own, a test server); empty for the system store.
    // Peer and host checks stay on either way.
    QString caFile;
    // Only HTTPS: a plain http:// address fails before any byte is sent. The clients that
    // send user data or fetch code set it.
    bool httpsOnly = false;
};

// The response as it arrived: the final status (a 3xx is final, redirects are not
// followed), the header lines of that response in order, and the body.
struct HTTPResponse {
    int statusCode = 0;
    std::vector<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    // The first header of that name (case-insensitive), absent when there is none.
    std::optional<QByteArray> header(QByteArrayView name) const;
};

// Performs one HTTP or HTTPS request for the application's network clients with two
// guarantees: a response body larger than the caller's cap is never accepted (an announced
// length above the cap ends the request before any body byte is taken, a streamed body is
// cut off at the first byte past the cap, so memory for the body never exceeds the cap),
// and redirects are never followed. Bodies are not content-decoded, so the cap counts the
// bytes that arrive. Status codes, headers and decoding are the caller's business.
//
// Errors:
// - domain kDomain, code kResponseTooLarge: the body exceeded the cap;
// - domain kDomain, code kCancelled: the caller's stop token was triggered;
// - domain kCurlDomain, the libcurl error number as code and its text as description:
//   every transfer failure (connection, TLS, time-outs, a scheme other than http/https).
class HTTPBoundary {
public:
    enum class BoundaryError { responseTooLarge };

    static constexpr const char* kDomain = "vesk.http";
    static constexpr const char* kCurlDomain = "vesk.curl";
    static constexpr int kResponseTooLarge = 1;
    static constexpr int kCancelled = 2;

    static Error error(BoundaryError error);
    static Error cancelledError();

    // Runs the request on the calling thread and blocks until it ends. For worker threads;
    // never call it on the GUI thread. The stop token is checked throughout the transfer.
    static Result<HTTPResponse> data(const HTTPRequest& request, qint64 maxBytes, std::stop_token stop = {});

    // Bytes of the body taken so far (written, or, when the cap ends the transfer, the count
    // that would have been written) and the length the response announced, -1 when none.
    using Progress = std::function<void(qint64 written, qint64 announced)>;

    // data(), but the body of a 2xx answer is written to `fd` as it arrives instead of being
    // kept in memory (the response's body stays empty), so the cap bounds the file. A
    // redirect's or an error's body is dropped. A failed write ends the transfer with the
    // file error. The cap counts a dropped body's bytes as well. Progress is reported on
    // the calling thread after every write, and once more when the cap ends the transfer.
    static Result<HTTPResponse> download(const HTTPRequest& request, qint64 maxBytes, int fd, Progress progress = {},
                                         std::stop_token stop = {});

    using Completion = std::function<void(Result<HTTPResponse>)>;

    // Runs the request on a worker thread and hands the result to `done` on the thread of
    // `context` (call this from that thread). Destroying `context` first cancels the
    // transfer and drops the result. request_stop() on the returned source cancels it too;
    // `done` then receives the cancelled error.
    static std::stop_source data(HTTPRequest request, qint64 maxBytes, QObject* context, Completion done);

    HTTPBoundary() = delete;
};

} // namespace vesk
