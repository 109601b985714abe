#include "capture/ScreenCaptureSvc.h"

#include "foundation/AppLogger.h"
#include "platform/portal/PortalScreenSource.h"
#include "platform/x11/X11ScreenSource.h"

#include <QDBusConnection>

#include <QtGlobal>

#include <mutex>

namespace vesk {
namespace {

std::shared_ptr<ScreenSource> makeSource() {
    // Under Wayland an X server, if there is one, is XWayland: its root window shows
    // only X clients, so the picture of the desktop has to come from the compositor.
    if (!isWaylandSession()) {
        auto x11 = x11::X11ScreenSource::open();
        if (x11)
            return std::shared_ptr<ScreenSource>(std::move(*x11));
        AppLogger::log(QStringLiteral("[ScreenCapture] No X11 screen: ") + describeErrorChain(x11.error()), LogLevel::warning);
    }
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected())
        return std::make_shared<PortalScreenSource>(bus);
    AppLogger::log(QStringLiteral("[ScreenCapture] No session bus for the desktop portal"), LogLevel::warning);
    return nullptr;
}

} // namespace

bool isWaylandSession() {
    return qEnvironmentVariable("XDG_SESSION_TYPE") == QLatin1String("wayland") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

std::shared_ptr<ScreenSource> sessionScreenSource() {
    static std::once_flag once;
    static std::shared_ptr<ScreenSource> source;
    std::call_once(once, [] { source = makeSource(); });
    return source;
}

} // namespace vesk
