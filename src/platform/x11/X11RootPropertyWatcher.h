#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QObject>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace vesk::x11 {

class XcbConnection;

// Reports changes of one property of the root window (such as the window manager's
// _NET_CLIENT_LIST, which changes whenever an application's window comes or goes), on a
// connection of our own read on the GUI thread.
class X11RootPropertyWatcher : public QObject {
    Q_OBJECT
public:
    static Result<std::unique_ptr<X11RootPropertyWatcher>> open(const QByteArray& propertyName,
                                                                 const QByteArray& displayName = {});
    ~X11RootPropertyWatcher() override;

signals:
    void changed();

private:
    X11RootPropertyWatcher(std::shared_ptr<XcbConnection> conn, std::uint32_t atom);
    void readEvents();

    std::shared_ptr<XcbConnection> m_conn;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::uint32_t m_atom = 0;
};

// The rectangle (root coordinates, device pixels, border included) of the top-level
// window that holds `window` — its window manager frame when it has one — while it is
// viewable; nothing when it is unmapped or gone.
std::optional<QRect> viewableTopLevelRect(XcbConnection& conn, std::uint32_t window);

} // namespace vesk::x11
