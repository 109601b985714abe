#pragma once

#include <QDBusConnection>
#include <QFuture>
#include <QString>

#include <memory>

namespace vesk {

class ScreenSource;

// Whether this session lets the application read the screen. X11 has no screen-recording
// permission of its own: what can fail there is the access to the X server. On Wayland the
// screen comes through the desktop portal, which must answer on the session bus.
struct ScreenAccessCheck {
    enum class Failure {
        none,
        noScreenLayer, // neither an X server nor a session bus to reach the portal
        xServer,       // the X server did not give us its pixels
        portal,        // the portal's Screenshot interface did not answer
    };
    Failure failure = Failure::none;

    bool granted() const { return failure == Failure::none; }
    bool operator==(const ScreenAccessCheck&) const = default;
};

// Asks anew at every call, keeping nothing: with an X11 screen layer, a 1 x 1 grab on a
// worker thread; with the portal's, the Screenshot interface's version over `bus`. A
// failure is logged at warning level with its error chain. Call on the GUI thread; the
// future finishes on a worker or on the GUI thread, continue with `.then(context, ...)`.
QFuture<ScreenAccessCheck> hasScreenRecordingPermission(std::shared_ptr<ScreenSource> source, QDBusConnection bus);

} // namespace vesk
