#include "platform/instance/HandOverServer.h"

#include "foundation/SteadyClock.h"
#include "platform/instance/HandOver.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QtEndian>

#include <algorithm>
#include <cstring>

namespace vesk {

namespace {

// Reads one client's message as it arrives; answers a complete or refused message, runs
// an accepted one once the client confirms it, and drops a wrong, late or withdrawn one.
class ClientReader : public QObject {
public:
    ClientReader(QLocalSocket* socket, TimerFactory& timers, HandOverServer* server, int& pending)
        : QObject(socket), m_socket(socket), m_server(server), m_pending(pending) {
        ++m_pending;
        m_deadline = timers.createTimer(this, [this] { onDeadline(); });
        m_deadline->start(HandOver::kTimeout);
        connect(socket, &QLocalSocket::readyRead, this, [this] { read(); });
        connect(socket, &QLocalSocket::disconnected, this, [this] { drop(); });
        read();
    }
    ~ClientReader() override { countOut(); }

private:
    void read() {
        if (m_accepted) {
            readConfirmation();
            return;
        }
        if (m_done || m_closed)
            return;
        // Never more than the header, then never more than the announced body.
        if (m_buffer.size() < HandOver::kHeaderBytes) {
            m_buffer += m_socket->read(HandOver::kHeaderBytes - m_buffer.size());
            // Not ours (another program, an older Vesk): gone as soon as that shows.
            const qsizetype known = std::min<qsizetype>(m_buffer.size(), sizeof HandOver::kMagic);
            if (std::memcmp(m_buffer.constData(), HandOver::kMagic, static_cast<size_t>(known)) != 0) {
                drop();
                return;
            }
            if (m_buffer.size() < HandOver::kHeaderBytes)
                return;
            m_kind = static_cast<std::uint8_t>(m_buffer[4]);
            m_length = qFromBigEndian<quint32>(m_buffer.constData() + 5);
            m_sentAt = std::chrono::nanoseconds(qFromBigEndian<qint64>(m_buffer.constData() + 9));
            if ((m_kind != HandOver::kKindUrl && m_kind != HandOver::kKindReopen) ||
                (m_kind == HandOver::kKindReopen && m_length != 0)) {
                drop();
                return;
            }
            if (m_length > HandOver::kMaxUrlBytes) {
                const qint64 bytes = m_length;
                answer(HandOver::kRefused);
                if (m_server)
                    emit m_server->oversizedUrlRefused(bytes);
                return;
            }
        }
        const qint64 bodyBytes = m_buffer.size() - HandOver::kHeaderBytes;
        m_buffer += m_socket->read(m_length - bodyBytes);
        if (m_buffer.size() - HandOver::kHeaderBytes < m_length)
            return;
        answer(HandOver::kAccepted);
        m_accepted = true;
        // The confirmation gets a step of its own.
        m_deadline->start(HandOver::kTimeout);
        readConfirmation();
    }

    // True when the command ran: the server's users may then have destroyed the server and
    // this reader with it, so the caller touches nothing more.
    bool readConfirmation() {
        if (!m_accepted || m_ran || m_closed)
            return false;
        char byte = 0;
        if (!m_socket->getChar(&byte))
            return false;
        if (byte != HandOver::kConfirm) {
            m_accepted = false;
            drop();
            return false;
        }
        // The deadline stays: a client that does not close after this goes at it.
        m_ran = true;
        const QString url = QString::fromUtf8(m_buffer.mid(HandOver::kHeaderBytes));
        const bool reopen = m_kind == HandOver::kKindReopen;
        const std::chrono::nanoseconds sentAt = m_sentAt;
        QPointer<HandOverServer> server = m_server;
        if (!server)
            return true;
        if (reopen)
            emit server->reopenRequested();
        else
            emit server->urlReceived(url, sentAt);
        return true;
    }

    // The client closes once it has read the answer; closing first from here could lose the
    // byte in the client's socket layer. A client that never closes goes at the deadline.
    void answer(char byte) {
        countOut();
        m_socket->write(&byte, 1);
        m_socket->flush();
    }

    void onDeadline() {
        // This process may have been held up itself (stopped, or busy) while the client's
        // confirmation waited in the socket: what is there counts before the time-out does.
        if (m_accepted && !m_ran) {
            m_socket->waitForReadyRead(0);
            if (readConfirmation())
                return;
        }
        drop();
    }

    void drop() {
        // A client may confirm and close at once: its command leaves with it, as it should.
        if (readConfirmation())
            return;
        if (m_closed)
            return;
        m_closed = true;
        countOut();
        m_deadline->stop();
        m_socket->abort();
        m_socket->deleteLater();
    }

    void countOut() {
        if (m_done)
            return;
        m_done = true;
        --m_pending;
    }

    QLocalSocket* m_socket;
    QPointer<HandOverServer> m_server;
    int& m_pending;
    std::unique_ptr<Timer> m_deadline;
    QByteArray m_buffer;
    std::uint8_t m_kind = 0;
    quint32 m_length = 0;
    std::chrono::nanoseconds m_sentAt{0};
    bool m_done = false;     // answered or dropped: no longer pending
    bool m_accepted = false; // answered kAccepted; waiting for the confirmation
    bool m_ran = false;      // confirmed and emitted
    bool m_closed = false;
};

} // namespace

HandOverServer::HandOverServer(TimerFactory& timers, QObject* parent)
    : QObject(parent), m_timers(timers), m_server(new QLocalServer(this)) {
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &HandOverServer::accept);
}

// The readers count themselves out of m_pending as their sockets go, so the sockets go first.
HandOverServer::~HandOverServer() { delete m_server; }

Result<void> HandOverServer::listen(const QString& socketPath) {
    if (!m_server->listen(socketPath))
        return fail(Error(QString::fromLatin1(HandOver::kDomain), HandOver::kBroken,
                          QStringLiteral("Cannot listen on %1: %2").arg(socketPath, m_server->errorString())));
    return {};
}

QString HandOverServer::socketPath() const { return m_server->fullServerName(); }

void HandOverServer::accept() {
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        // The socket's read buffer is bounded by what the reader asks for; keep Qt from
        // buffering a flood beyond it as well.
        socket->setReadBufferSize(HandOver::kHeaderBytes + HandOver::kMaxUrlBytes);
        new ClientReader(socket, m_timers, this, m_pending);
    }
}

} // namespace vesk

#include "moc_HandOverServer.cpp"
