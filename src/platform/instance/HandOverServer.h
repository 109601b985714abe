#pragma once

#include "foundation/Error.h"

#include <QObject>
#include <QString>

#include <chrono>

class QLocalServer;

namespace vesk {

class TimerFactory;

// The running instance's side of the hand-over: listens on a local socket and reads each
// client's one message (see HandOver.h) without ever blocking the GUI thread. A client
// gets HandOver::kTimeout to send its message and as long again to confirm the answer; one
// that sends nothing, too slowly, a message that is not ours or a URL over
// HandOver::kMaxUrlBytes is dropped, and only the oversized URL is reported
// (oversizedUrlRefused) so the caller can log it as a rejected URL command. A command is
// emitted only once its client has confirmed the acknowledgement; one whose client gave up
// waiting (it hung up unconfirmed) is dropped unrun.
class HandOverServer : public QObject {
    Q_OBJECT
public:
    // `timers` runs the per-client time-outs (tests pass a manual clock).
    explicit HandOverServer(TimerFactory& timers, QObject* parent = nullptr);
    ~HandOverServer() override;

    // Listens on `socketPath`; the file must not exist (the caller removes a stale one).
    Result<void> listen(const QString& socketPath);
    QString socketPath() const;
    // Clients connected and not yet answered or dropped.
    int pendingClients() const { return m_pending; }

signals:
    // `sentAt`: when the client sent it, on the machine's monotonic clock.
    void urlReceived(const QString& url, std::chrono::nanoseconds sentAt);
    void reopenRequested();
    void oversizedUrlRefused(qint64 bytes);

private:
    void accept();

    TimerFactory& m_timers;
    QLocalServer* m_server;
    int m_pending = 0;
};

} // namespace vesk
