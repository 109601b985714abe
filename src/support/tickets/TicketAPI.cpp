/*
 * Talks to the ticket service in JSON over HTTPS, away from the GUI thread. A public call starts a
 * task on a small private pool; the task gets the device ID from the identity store, builds a GET
 * or a POST and passes it through send, which returns either the decoded record or a failure. Once
 * a list with entries, a new ticket or a comment has come back, a ticket's UUID goes to the
 * registered hook on the application's thread. Tasks reach the members through a bare pointer, so
 * the object has to outlast them.
 */
#include "support/tickets/TicketAPI.h"

#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"
#include "foundation/Version.h"
#include "platform/secret/KeychainBlobStorage.h"
#include "support/tickets/TicketUUID.h"

#include <QCoreApplication>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <nlohmann/json.hpp>

namespace vesk {

namespace {

// The build must define this macro as a string literal; it becomes the base address of the shared
// client.
constexpr const char* kBuiltInBaseURL = VESK_TICKET_BASE_URL;

// The address of base + path, or absent when it is no absolute address.
std::optional<QUrl> requestURL(const QString& base, const QString& path) {
    // The two parts are joined as plain text, so a base ending in "/" would yield "//tickets". A
    // path alone, such as "/tickets", parses but is relative, and so counts as absent.
    const QUrl url(base + path, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

QByteArray compact(const nlohmann::json& body) {
    return QByteArray::fromStdString(body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

} // namespace

// Takes sole ownership of the identity store, which must not be null: the tasks dereference it
// without a check. With four requests running, a fifth waits in the pool's queue.
TicketAPI::TicketAPI(TicketServiceConfig config, std::unique_ptr<TicketIdentityStore> identity)
    : m_config(std::move(config)), m_identity(std::move(identity)) {
    // Requests mostly wait on the network; a handful at once is plenty for one panel.
    m_pool.setMaxThreadCount(4);
}

// Blocks until queued and running tasks have ended, since they still read the configuration and
// the identity store.
TicketAPI::~TicketAPI() { m_pool.waitForDone(); }

TicketAPI& TicketAPI::shared() {
    // Built on the first call; the language makes that initialization thread-safe.
    static TicketAPI instance(builtInConfig(),
                              std::make_unique<TicketIdentityStore>(
                                  Defaults::shared(), std::make_unique<KeychainBlobStorage>(applicationIdentifier())));
    return instance;
}

TicketServiceConfig TicketAPI::builtInConfig() { return TicketServiceConfig{QString::fromUtf8(kBuiltInBaseURL), {}}; }

bool TicketAPI::isAvailable() const {
    const auto url = requestURL(m_config.baseURL, QStringLiteral("/tickets"));
    return url && url->scheme() == QLatin1String("https");
}

// Locked because pool threads read the hook in offer while another thread may replace it.
void TicketAPI::setTicketOffered(TicketOffered hook) {
    std::lock_guard guard(m_hookLock);
    m_ticketOffered = std::move(hook);
}

void TicketAPI::offer(const QString& ticketUUID) {
    TicketOffered hook;
    {
        std::lock_guard guard(m_hookLock);
        // Copied so that the lock is not held while the hook runs; the hook may therefore call
        // setTicketOffered itself. A call already queued still uses the hook that was copied.
        hook = m_ticketOffered;
    }
    QCoreApplication* app = QCoreApplication::instance();
    if (!hook || !app)
        return;
    // Queued, so the hook runs from the application object's event loop and never inside the pool
    // task.
    QMetaObject::invokeMethod(app, [hook, ticketUUID] { hook(ticketUUID); }, Qt::QueuedConnection);
}

template <typename T>
TicketResult<T> TicketAPI::get(const QString& path) {
    const auto url = requestURL(m_config.baseURL, path);
    if (!url)
        return std::unexpected(TicketAPIError::invalidURL());
    HTTPRequest request;
    request.method = "GET";
    request.url = *url;
    request.headers = {{"Accept", "application/json"}, {"X-Halvo-App", kProduct}};
    // Read after the address check, so an unusable address fails without touching the identity
    // store. A GET carries the ID in a header; the POST callers put it in the body.
    const auto device = m_identity->deviceID();
    if (!device)
        return std::unexpected(device.error());
    request.headers.emplace_back("X-Halvo-Device-ID", device->toUtf8());
    return send<T>(std::move(request));
}

template <typename T>
TicketResult<T> TicketAPI::post(const QString& path, const QByteArray& body) {
    const auto url = requestURL(m_config.baseURL, path);
    if (!url)
        return std::unexpected(TicketAPIError::invalidURL());
    HTTPRequest request;
    request.method = "POST";
    request.url = *url;
    request.headers = {{"Content-Type", "application/json"}, {"Accept", "application/json"}};
    request.body = body;
    return send<T>(std::move(request));
}

// Shared end of get and post, run on a pool thread and blocking there until the exchange is over.
// The checks run from the outside in: transport, error envelope, status, record.
template <typename T>
TicketResult<T> TicketAPI::send(HTTPRequest request) {
    request.caFile = m_config.caFile;
    request.httpsOnly = true;
    // Both limits are the same value, so a slow connection uses up the time left for the answer.
    request.connectTimeout = m_config.timeout;
    request.totalTimeout = m_config.timeout;
    const auto answer = HTTPBoundary::data(request, kMaxAnswerBytes);
    if (!answer)
        return std::unexpected(answer.error());

    // Read before the status is judged, so that a failure can carry the service's code. A 500 with
    // an HTML body leaves message absent and becomes requestFailed(500); a 200 whose envelope says
    // "err" with code "x" becomes requestFailed(200, "x").
    std::optional<QString> message;
    if (const auto envelope = decodeTicketRecord<TicketErrorResponse>(answer->body);
        envelope && envelope->res == QLatin1String("err"))
        message = envelope->code;
    // Zero or less is no HTTP status, so the failure is made without one.
    if (answer->statusCode <= 0)
        return std::unexpected(TicketAPIError::requestFailed(std::nullopt, message));
    // An error envelope wins over a success status.
    if (answer->statusCode < 200 || answer->statusCode > 299 || message)
        return std::unexpected(TicketAPIError::requestFailed(answer->statusCode, message));

    auto record = decodeTicketRecord<T>(answer->body);
    if (!record) {
        AppLogger::log(QStringLiteral("[Ticket] Invalid response format: ")
                           + ticketDecodeFailureSummary(record.error()),
                       LogLevel::error);
        return std::unexpected(TicketAPIError::decodingFailed(record.error()));
    }
    return std::move(*record);
}

QFuture<TicketResult<TicketListResponse>> TicketAPI::listTickets() {
    return QtConcurrent::run(&m_pool, [this]() -> TicketResult<TicketListResponse> {
        AppLogger::log(QStringLiteral("[Ticket] Loading tickets for this installation"), LogLevel::info);
        auto result = get<TicketListResponse>(QStringLiteral("/tickets"));
        // Only the first entry is offered; an empty list offers nothing.
        if (result && !result->results.empty())
            offer(result->results.front().uuid);
        return result;
    });
}

QFuture<TicketResult<TicketResponse>> TicketAPI::createTicket(const QString& category, const QString& title,
                                                              const QString& content) {
    // The strings are captured by value, because the task can run after the caller's references
    // have ended.
    return QtConcurrent::run(&m_pool, [this, category, title, content]() -> TicketResult<TicketResponse> {
        AppLogger::log(QStringLiteral("[Ticket] Submitting a new ticket"), LogLevel::info);
        // Without a device ID nothing is posted, and the identity store's error is returned as it
        // is.
        const auto device = m_identity->deviceID();
        if (!device)
            return std::unexpected(device.error());
        const nlohmann::json body = {{"app", kProduct},
                                     {"device_id", device->toStdString()},
                                     {"category", category.toStdString()},
                                     {"title", title.toStdString()},
                                     {"content", content.toStdString()}};
        auto result = post<TicketResponse>(QStringLiteral("/ticket"), compact(body));
        if (result)
            offer(result->uuid);
        return result;
    });
}

QFuture<TicketResult<TicketDetailResponse>> TicketAPI::ticketDetail(const QString& ticketUUID) {
    return QtConcurrent::run(&m_pool, [this, ticketUUID]() -> TicketResult<TicketDetailResponse> {
        AppLogger::log(QStringLiteral("[Ticket] Loading ticket details"), LogLevel::info);
        // Only the normalized form enters the path; text that has none is refused before any
        // request is made.
        const auto uuid = normalizedTicketUUID(ticketUUID);
        if (!uuid)
            return std::unexpected(TicketAPIError::invalidURL());
        auto result = get<TicketDetailResponse>(QStringLiteral("/ticket/") + *uuid);
        // Must come before the comparison below, which reads the record. That comparison
        // normalizes both sides, so a mere difference in spelling passes, while an answer whose
        // UUID has no normalized form is unequal and gives 403.
        if (!result)
            return result;
        // A ticket other than the one asked for counts as refused.
        if (normalizedTicketUUID(result->ticket.uuid) != uuid)
            return std::unexpected(TicketAPIError::requestFailed(403));
        return result;
    });
}

QFuture<TicketResult<CommentResponse>> TicketAPI::addComment(const QString& ticketUUID, const QString& content) {
    return QtConcurrent::run(&m_pool, [this, ticketUUID, content]() -> TicketResult<CommentResponse> {
        AppLogger::log(QStringLiteral("[Ticket] Adding a comment"), LogLevel::info);
        const auto uuid = normalizedTicketUUID(ticketUUID);
        if (!uuid)
            return std::unexpected(TicketAPIError::invalidURL());
        const auto device = m_identity->deviceID();
        if (!device)
            return std::unexpected(device.error());
        const nlohmann::json body = {{"device_id", device->toStdString()}, {"content", content.toStdString()}};
        auto result = post<CommentResponse>(QStringLiteral("/ticket/") + *uuid + QStringLiteral("/comment"),
                                            compact(body));
        // Offers the normalized UUID that was posted to, not a value taken from the answer.
        if (result)
            offer(*uuid);
        return result;
    });
}

} // namespace vesk
