#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QString>

#include <xcb/xcb.h>

#include <optional>
#include <vector>

namespace vesk::test {

// Windows of other clients as this display's server reports them.
class XWindowTree {
public:
    XWindowTree();
    ~XWindowTree();
    // Viewable windows whose WM_CLASS class is `wmClass`, anywhere in the tree.
    std::vector<xcb_window_t> withClass(const QByteArray& wmClass);
    // The window's rectangle in root coordinates.
    QRect rootGeometry(xcb_window_t window);
    bool isOverrideRedirect(xcb_window_t window);
    // The tray icon of `wmClass`: a small window embedded below a top-level window.
    std::optional<QRect> trayIcon(const QByteArray& wmClass);
    // A top-level window of `wmClass` of at least `minimum` size: the main window.
    std::optional<QRect> bigWindow(const QByteArray& wmClass, QSize minimum);
    // The managed top-level windows of `wmClass` whose title (_NET_WM_NAME) is `title`, with or
    // without the application's name that Qt appends.
    std::vector<QRect> titled(const QByteArray& wmClass, const QString& title);
    // A menu of `wmClass` (override-redirect and viewable).
    bool menuShown(const QByteArray& wmClass);

private:
    void collect(xcb_window_t parent, std::vector<xcb_window_t>& out);
    xcb_connection_t* m_conn = nullptr;
    xcb_window_t m_root = 0;
};

} // namespace vesk::test
