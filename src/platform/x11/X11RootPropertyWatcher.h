#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QObject>
#include <QRect>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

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

// What of the root (device pixels) the window's pixels cover while it is viewable: the
// rectangle above, or for a window without a frame that has a bounding shape (the X
// Shape extension: a window drawn as bands around something, say) the shape's
// rectangles; nothing when it is unmapped or gone.
std::optional<std::vector<QRect>> viewableTopLevelRects(XcbConnection& conn, std::uint32_t window);

} // namespace vesk::x11
