#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace vesk::x11 {

class XcbConnection;

// Follows the window manager's active window (_NET_ACTIVE_WINDOW on the root window) on a
// connection of our own, read on the GUI thread whenever the server reports a change.
class X11ActiveWindowWatcher : public QObject {
    Q_OBJECT
public:
    struct ActiveWindow {
        std::uint32_t id = 0;
        // The application's class (the second half of WM_CLASS); empty when absent.
        QString appClass;
        // _NET_WM_PID, when the window names its process.
        std::optional<std::int64_t> pid;
        bool operator==(const ActiveWindow&) const = default;
    };

    // Connects to `displayName` (empty: $DISPLAY) and reads the current active window.
    // GUI thread. Fails without a reachable X server.
    static Result<std::unique_ptr<X11ActiveWindowWatcher>> open(const QByteArray& displayName = {});
    ~X11ActiveWindowWatcher() override;

    // The window that is active now; nothing when no window is.
    const std::optional<ActiveWindow>& current() const { return m_current; }

signals:
    // Another window became active (not sent for "no window").
    void activated(const vesk::x11::X11ActiveWindowWatcher::ActiveWindow& window);

private:
    explicit X11ActiveWindowWatcher(std::shared_ptr<XcbConnection> conn);
    void readEvents();
    void refresh();

    std::shared_ptr<XcbConnection> m_conn;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::optional<ActiveWindow> m_current;
    std::uint32_t m_activeAtom = 0;
};

} // namespace vesk::x11
