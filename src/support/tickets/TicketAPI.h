#pragma once

#include "foundation/HTTPBoundary.h"
#include "support/tickets/TicketFailure.h"
#include "support/tickets/TicketIdentityStore.h"
#include "support/tickets/TicketRecords.h"

#include <QFuture>
#include <QString>
#include <QThreadPool>

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>

namespace vesk {

// Where the ticket service is: an HTTPS base address without a trailing path (paths are
// appended as text) and the certificate authorities to trust for it (empty: the system's).
struct TicketServiceConfig {
    QString baseURL;
    QString caFile;
    // Each request, connection included, ends after this.
    std::chrono::milliseconds timeout{std::chrono::seconds(30)};
};

// The client of the feedback-ticket service. Operations run on a pool of their own, may
// overlap, and are called from any thread; callers resume on the GUI thread with
// `.then(context, ...)`. Each is one request without retry. GET requests name the product
// and the device in "X-Halvo-" headers, POST requests in their JSON body.
class TicketAPI {
public:
    static constexpr qint64 kMaxAnswerBytes = 4'194'304;
    static constexpr const char* kProduct = "Vesk";

    TicketAPI(TicketServiceConfig config, std::unique_ptr<TicketIdentityStore> identity);
    ~TicketAPI();
    TicketAPI(const TicketAPI&) = delete;
    TicketAPI& operator=(const TicketAPI&) = delete;

    // The one instance every caller shares (and so one device-id cache): the build's
    // service address, the shared defaults and the user's keyring. First use on the GUI
    // thread.
    static TicketAPI& shared();
    // The address this build was configured with; empty when the build names no service.
    static TicketServiceConfig builtInConfig();

    // False when no service address is configured: every operation then fails with
    // invalidURL and the feedback panel says feedback is not available in this build.
    bool isAvailable() const;

    QFuture<TicketResult<TicketListResponse>> listTickets();
    QFuture<TicketResult<TicketResponse>> createTicket(const QString& category, const QString& title,
                                                       const QString& content);
    QFuture<TicketResult<TicketDetailResponse>> ticketDetail(const QString& ticketUUID);
    QFuture<TicketResult<CommentResponse>> addComment(const QString& ticketUUID, const QString& content);

    // Receives, on the GUI thread, the ticket a successful list (its first ticket), creation
    // or comment offers for reply notifications. None by default; the outcome never reaches
    // the operation's caller.
    using TicketOffered = std::function<void(const QString& ticketUUID)>;
    void setTicketOffered(TicketOffered hook);

    TicketIdentityStore& identity() { return *m_identity; }

private:
    template <typename T>
    TicketResult<T> get(const QString& path);
    template <typename T>
    TicketResult<T> post(const QString& path, const QByteArray& body);
    template <typename T>
    TicketResult<T> send(HTTPRequest request);
    void offer(const QString& ticketUUID);

    TicketServiceConfig m_config;
    std::unique_ptr<TicketIdentityStore> m_identity;
    std::mutex m_hookLock;
    TicketOffered m_ticketOffered;
    QThreadPool m_pool;
};

} // namespace vesk
