#pragma once

#include "foundation/Error.h"

#include <QDBusConnection>
#include <QObject>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QVariant>

#include <chrono>
#include <cstdint>
#include <functional>

namespace vesk {

// A screen cast session of the desktop portal (org.freedesktop.portal.ScreenCast):
// CreateSession, SelectSources (a monitor, or a window where the portal offers windows;
// the pointer drawn into the picture where the portal offers that), Start (where the
// desktop may ask the user), then OpenPipeWireRemote for the descriptor the stream's
// pictures come through. Every answer is outside input and is checked: a refusal, a
// missing stream, a node id of 0 or a descriptor that is not a socket fail the open, and
// the session is closed again.
class PortalScreenCast {
public:
    struct Stream {
        std::uint32_t nodeId = 0;
        QSize size;      // absent when the portal does not say
        QPoint position; // in the desktop's layout, when given
    };

    // An open session; the caller owns `pipeWireFd` and closes the session with close().
    struct Session {
        QString handle;
        Stream stream;
        int pipeWireFd = -1;
    };

    using Completion = std::function<void(Result<Session>)>;

    // Asks for a session; `done` runs once on `context`'s thread (the GUI thread).
    // `timeout` bounds each request (the user's choice included).
    static void open(QDBusConnection bus, QObject* context, Completion done,
                     std::chrono::milliseconds timeout = std::chrono::minutes(5));
    // The same from another thread, waiting for the answer.
    static Result<Session> openAndWait(QDBusConnection bus, QObject* context,
                                       std::chrono::milliseconds timeout = std::chrono::minutes(5));
    // Ends the session (org.freedesktop.portal.Session.Close); any thread.
    static void close(QDBusConnection bus, const QString& sessionHandle);

    // The first stream of Start's "streams" (a(ua{sv})); an error when there is none or
    // its node id is 0.
    static Result<Stream> firstStream(const QVariant& streams);
};

} // namespace vesk
