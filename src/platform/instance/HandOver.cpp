/*
 * The sending side of the hand-over: builds the framed message, then connects, writes it, waits
 * for a one-byte answer and confirms an acceptance. One deadline spans the connection and the
 * answer. An early return destroys the local socket, which closes the connection unconfirmed and
 * so withdraws the command.
 */
#include "platform/instance/HandOver.h"

#include "foundation/SteadyClock.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QtEndian>

namespace vesk::HandOver {

namespace {

Error handOverError(int code, const QString& text) { return Error(QString::fromLatin1(kDomain), code, text); }

// remainingTime() is -1 for a deadline that never expires, and Qt's wait functions take -1 as
// unlimited; the clamp turns it into 0, a mere poll.
int msLeft(const QDeadlineTimer& deadline) { return static_cast<int>(std::max<qint64>(0, deadline.remainingTime())); }

} // namespace

QByteArray encode(const std::optional<QString>& url, std::chrono::nanoseconds sentAt) {
    const QByteArray body = url ? url->toUtf8() : QByteArray();
    QByteArray message(kHeaderBytes, '\0');
    std::copy(std::begin(kMagic), std::end(kMagic), message.begin());
    // The kind follows whether a URL is present, not its length: an empty URL is still kKindUrl
    // with length 0. "abc" gives 17 + 3 = 20 bytes.
    message[4] = static_cast<char>(url ? kKindUrl : kKindReopen);
    qToBigEndian<quint32>(static_cast<quint32>(body.size()), message.data() + 5);
    qToBigEndian<qint64>(static_cast<qint64>(sentAt.count()), message.data() + 9);
    return message + body;
}

Result<void> send(const QString& socketPath, const std::optional<QString>& url, std::chrono::milliseconds limit) {
    QDeadlineTimer deadline(limit.count());
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(msLeft(deadline)))
        return fail(handOverError(kNoAnswer, QStringLiteral("No running Vesk answers on %1: %2").arg(socketPath, socket.errorString())));

    socket.write(encode(url, SystemClock::shared().now()));
    // The instance may answer (a refusal) before it has read everything; the answer counts.
    while (socket.bytesAvailable() == 0) {
        if (socket.bytesToWrite() > 0)
            socket.waitForBytesWritten(msLeft(deadline));
        else
            socket.waitForReadyRead(msLeft(deadline));
        // Tested before the connection state, so an answer still counts when the instance closed
        // right after sending it.
        if (socket.bytesAvailable() > 0)
            break;
        if (socket.state() != QLocalSocket::ConnectedState)
            return fail(handOverError(kBroken, QStringLiteral("The running Vesk closed the connection without an answer.")));
        // Closing unconfirmed withdraws the command (see above).
        if (deadline.hasExpired())
            return fail(handOverError(kTimedOut, QStringLiteral("The running Vesk did not take the command within %1 s.")
                                                     .arg(limit.count() / 1000.0)));
    }
    char answer = 0;
    socket.getChar(&answer);
    // Anything but kAccepted is taken as a refusal, not just kRefused.
    if (answer != kAccepted)
        return fail(handOverError(kRefusedCode, QStringLiteral("The running Vesk refused the command (a URL may be at most %1 bytes).")
                                                    .arg(kMaxUrlBytes)));
    // This step gets at least kTimeout even when the limit is nearly spent: with 50 ms left it
    // waits up to 2000 ms, with 5000 ms left up to 5000. A false result from the wait is a failure
    // only if the byte is still unsent.
    socket.putChar(kConfirm);
    // Once the byte is in the socket the command is the instance's, busy or not; only a
    // connection that broke first (the instance ended) loses it.
    if (!socket.waitForBytesWritten(std::max(msLeft(deadline), static_cast<int>(kTimeout.count()))) && socket.bytesToWrite() > 0)
        return fail(handOverError(kBroken, QStringLiteral("The running Vesk closed the connection before the command was confirmed.")));
    return {};
}

} // namespace vesk::HandOver
