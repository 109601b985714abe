#include "foundation/HTTPBoundary.h"

#include <QFile>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <curl/curl.h>

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <memory>
#include <mutex>

namespace vesk {

namespace {

using EasyHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

void initCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Requests run for seconds and block on the network, so they get threads of their own
// instead of starving the shared pool that image work uses.
QThreadPool& requestPool() {
    static QThreadPool pool;
    static std::once_flag once;
    std::call_once(once, [] { pool.setMaxThreadCount(4); });
    return pool;
}

Error curlError(CURLcode code, const char* detail) {
    QString text = QString::fromUtf8(curl_easy_strerror(code));
    if (detail && *detail)
        text += QStringLiteral(": ") + QString::fromUtf8(detail).trimmed();
    return Error(QString::fromLatin1(HTTPBoundary::kCurlDomain), static_cast<int>(code), text);
}

bool isToken(QByteArrayView text) {
    if (text.isEmpty())
        return false;
    for (char c : text)
        if (c <= ' ' || c >= 127 || c == ':' || c == '(' || c == ')' || c == '"' || c == '/')
            return false;
    return true;
}

bool isHeaderValue(QByteArrayView text) {
    for (char c : text)
        if (c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// State of one transfer, shared with libcurl's callbacks on the calling thread.
struct Transfer {
    qint64 maxBytes = 0;
    bool isHead = false;
    std::stop_token stop;
    HTTPResponse response;
    std::optional<qint64> announcedLength;
    int headStatus = 0;
    bool tooLarge = false;
    bool cancelled = false;
    // A download: the body goes to this descriptor instead of memory.
    int fd = -1;
    qint64 written = 0;
    // Bytes of a download's body that were not the download (a redirect's, an error's).
    qint64 dropped = 0;
    HTTPBoundary::Progress progress;
    bool writeFailed = false;
    int writeErrno = 0;

    void report(qint64 bytes) {
        if (progress)
            progress(bytes, headStatus >= 200 && announcedLength ? *announcedLength : -1);
    }
};

bool writeAll(int fd, const char* data, size_t size, int& error) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            error = errno;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

size_t onHeader(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t.stop.stop_requested()) {
        t.cancelled = true;
        return 0;
    }
    const QByteArray line = QByteArray(data, static_cast<qsizetype>(bytes)).trimmed();
    if (line.startsWith("HTTP/")) {
        // A new response head (an interim 1xx one may come first): start over.
        t.response.headers.clear();
        t.announcedLength.reset();
        const QList<QByteArray> parts = line.split(' ');
        t.headStatus = parts.size() > 1 ? parts[1].toInt() : 0;
        return bytes;
    }
    if (line.isEmpty()) {
        // End of a head. Refuse an announced body above the cap before taking any of it.
        if (t.headStatus >= 200 && !t.isHead && t.announcedLength && *t.announcedLength > t.maxBytes) {
            t.tooLarge = true;
            t.report(t.written);
            return 0;
        }
        return bytes;
    }
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0)
        return bytes;
    QByteArray name = line.left(colon).trimmed();
    QByteArray value = line.mid(colon + 1).trimmed();
    if (name.compare("Content-Length", Qt::CaseInsensitive) == 0) {
        qint64 length = 0;
        const auto [end, ec] = std::from_chars(value.constData(), value.constData() + value.size(), length);
        if (ec == std::errc() && end == value.constData() + value.size() && length >= 0)
            t.announcedLength = length;
    }
    t.response.headers.emplace_back(std::move(name), std::move(value));
    return bytes;
}

size_t onBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (t.stop.stop_requested()) {
        t.cancelled = true;
        return 0;
    }
    if (t.fd >= 0) {
        // Only a final answer's body is the download; a redirect's or an error's is dropped,
        // but its bytes count against the cap all the same: an error page without end is
        // ended where a download would be, not read until a time-out.
        if (t.headStatus < 200 || t.headStatus >= 300) {
            if (static_cast<qint64>(bytes) > t.maxBytes - t.dropped) {
                t.tooLarge = true;
                return 0;
            }
            t.dropped += static_cast<qint64>(bytes);
            return bytes;
        }
        if (static_cast<qint64>(bytes) > t.maxBytes - t.written) {
            t.tooLarge = true;
            t.report(t.written + static_cast<qint64>(bytes));
            return 0;
        }
        if (!writeAll(t.fd, data, bytes, t.writeErrno)) {
            t.writeFailed = true;
            return 0;
        }
        t.written += static_cast<qint64>(bytes);
        t.report(t.written);
        return bytes;
    }
    if (static_cast<qint64>(bytes) > t.maxBytes - t.response.body.size()) {
        // The byte after the cap: stop receiving at once. Returning short aborts the transfer.
        t.tooLarge = true;
        return 0;
    }
    t.response.body.append(data, static_cast<qsizetype>(bytes));
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.stop.stop_requested()) {
        t.cancelled = true;
        return 1;
    }
    return 0;
}

} // namespace

std::optional<QByteArray> HTTPResponse::header(QByteArrayView name) const {
    for (const auto& [key, value] : headers)
        if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return std::nullopt;
}

Error HTTPBoundary::error(BoundaryError error) {
    switch (error) {
    case BoundaryError::responseTooLarge:
        break;
    }
    return Error(QString::fromLatin1(kDomain), kResponseTooLarge,
                 QStringLiteral("The server's response is larger than allowed."));
}

Error HTTPBoundary::cancelledError() {
    return Error(QString::fromLatin1(kDomain), kCancelled, QStringLiteral("The request was cancelled."));
}

namespace {

Result<HTTPResponse> perform(const HTTPRequest& request, Transfer& transfer) {
    initCurlOnce();
    const std::stop_token& stop = transfer.stop;
    if (stop.stop_requested())
        return fail(HTTPBoundary::cancelledError());
    if (!isToken(request.method))
        return fail(curlError(CURLE_BAD_FUNCTION_ARGUMENT, "invalid request method"));

    EasyHandle easy(curl_easy_init(), &curl_easy_cleanup);
    if (!easy)
        return fail(curlError(CURLE_FAILED_INIT, nullptr));
    CURL* h = easy.get();

    HeaderList headers(nullptr, &curl_slist_free_all);
    bool hasExpect = false;
    for (const auto& [name, value] : request.headers) {
        if (!isToken(name) || !isHeaderValue(value))
            return fail(curlError(CURLE_BAD_FUNCTION_ARGUMENT, "invalid request header"));
        hasExpect = hasExpect || name.compare("Expect", Qt::CaseInsensitive) == 0;
        // libcurl sends "Name;" as a header with an empty value ("Name:" would remove it).
        const QByteArray line = value.isEmpty() ? name + ';' : name + ": " + value;
        curl_slist* grown = curl_slist_append(headers.get(), line.constData());
        if (!grown)
            return fail(curlError(CURLE_OUT_OF_MEMORY, nullptr));
        headers.release();
        headers.reset(grown);
    }
    if (!hasExpect) {
        // Servers that ignore "Expect: 100-continue" would cost every larger upload a second.
        curl_slist* grown = curl_slist_append(headers.get(), "Expect:");
        if (!grown)
            return fail(curlError(CURLE_OUT_OF_MEMORY, nullptr));
        headers.release();
        headers.reset(grown);
    }

    transfer.isHead = request.method == "HEAD";

    char errorText[CURL_ERROR_SIZE] = {};
    const QByteArray url = request.url.toEncoded();
    curl_easy_setopt(h, CURLOPT_URL, url.constData());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    // Only the web: no file://, no other schemes, not even through a Location header.
    const char* protocols = request.httpsOnly ? "https" : "http,https";
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, protocols);
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, protocols);
    const QByteArray caFile = QFile::encodeName(request.caFile);
    if (!caFile.isEmpty())
        curl_easy_setopt(h, CURLOPT_CAINFO, caFile.constData());
    // The 3xx response is the result; the caller judges it.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connectTimeout.count()));
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.lowSpeedLimit);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.lowSpeedTime.count()));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.totalTimeout.count()));
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);

    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (transfer.isHead) {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        if (!request.body.isEmpty() || request.method == "POST") {
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.constData());
        }
        if (request.method != "POST")
            curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.constData());
    }

    const CURLcode code = curl_easy_perform(h);
    if (transfer.tooLarge)
        return fail(HTTPBoundary::error(HTTPBoundary::BoundaryError::responseTooLarge));
    if (transfer.cancelled || code == CURLE_ABORTED_BY_CALLBACK)
        return fail(HTTPBoundary::cancelledError());
    if (transfer.writeFailed)
        return fail(FileError::writeFailure(transfer.writeErrno));
    if (code != CURLE_OK)
        return fail(curlError(code, errorText));

    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.statusCode = static_cast<int>(status);
    return std::move(transfer.response);
}

} // namespace

Result<HTTPResponse> HTTPBoundary::data(const HTTPRequest& request, qint64 maxBytes, std::stop_token stop) {
    Transfer transfer;
    transfer.maxBytes = std::max<qint64>(maxBytes, 0);
    transfer.stop = std::move(stop);
    return perform(request, transfer);
}

Result<HTTPResponse> HTTPBoundary::download(const HTTPRequest& request, qint64 maxBytes, int fd, Progress progress,
                                            std::stop_token stop) {
    if (fd < 0)
        return fail(posixError(EBADF));
    Transfer transfer;
    transfer.maxBytes = std::max<qint64>(maxBytes, 0);
    transfer.stop = std::move(stop);
    transfer.fd = fd;
    transfer.progress = std::move(progress);
    return perform(request, transfer);
}

std::stop_source HTTPBoundary::data(HTTPRequest request, qint64 maxBytes, QObject* context, Completion done) {
    std::stop_source stop;
    auto* watcher = new QFutureWatcher<Result<HTTPResponse>>(context);
    QObject::connect(watcher, &QFutureWatcherBase::finished, watcher, [watcher, context, done = std::move(done)] {
        // Delivered in an event of its own, so `done` may destroy the context (and with it
        // this watcher) without pulling the watcher out from under its own signal.
        QMetaObject::invokeMethod(context, [done, result = watcher->result()] { done(result); }, Qt::QueuedConnection);
        watcher->deleteLater();
    });
    // The context went away (or the result was delivered): nobody waits for the transfer.
    QObject::connect(watcher, &QObject::destroyed, [stop]() mutable { stop.request_stop(); });
    watcher->setFuture(QtConcurrent::run(&requestPool(), [request = std::move(request), maxBytes, token = stop.get_token()] {
        return data(request, maxBytes, token);
    }));
    return stop;
}

} // namespace vesk
