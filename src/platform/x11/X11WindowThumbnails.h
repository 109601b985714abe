#pragma once

#include "platform/WindowThumbnailSource.h"
#include "platform/x11/X11PixelFormat.h"

#include <QByteArray>

#include <memory>

namespace vesk::x11 {

class XcbConnection;
class X11Grabber;

// Thumbnails of X11 windows through XComposite, of displays through the screen grabber,
// and window icons from _NET_WM_ICON, over a connection of our own.
//
// While it lives, the children of the root window are redirected (automatically: the
// server still draws them on screen), so that every mapped window keeps its whole
// contents in a pixmap of its own, also where another window covers it. The destructor
// ends the redirection; should the process die first, the server ends it with the
// connection. Windows that are not mapped (minimised, on another desktop) have no
// pixmap and give no thumbnail.
class X11WindowThumbnails final : public WindowThumbnailSource {
public:
    // Fails without a reachable X server. A server without Composite still gives display
    // thumbnails and icons; its window thumbnails fail.
    static Result<std::unique_ptr<X11WindowThumbnails>> open(const QByteArray& displayName = {});
    ~X11WindowThumbnails() override;

    Result<QImage> windowThumbnail(std::uint32_t window, QSize size) override;
    QImage windowIcon(std::uint32_t window, int preferredSide) override;
    Result<QImage> displayThumbnail(const QRect& area, QSize size) override;

    bool redirected() const { return m_redirected; }

private:
    explicit X11WindowThumbnails(std::shared_ptr<XcbConnection> conn);
    Result<QImage> readWindow(std::uint32_t frame);

    std::shared_ptr<XcbConnection> m_conn;
    std::unique_ptr<X11Grabber> m_grabber;
    PixelLayout m_layout;
    bool m_redirected = false;
};

} // namespace vesk::x11
