#pragma once

#include <QRect>
#include <QRgb>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace vesk::test {

// A second X client for the screen tests: plain windows filled by the server with one
// colour each, placed exactly where asked (static gravity, user position), so their
// pixels are known without any painting code. Its windows go when it does.
class XcbTestClient {
public:
    struct Options {
        bool withPid = true;       // _NET_WM_PID
        bool withClass = true;     // WM_CLASS
        bool dock = false;         // _NET_WM_WINDOW_TYPE_DOCK
    };

    XcbTestClient();
    ~XcbTestClient();
    XcbTestClient(const XcbTestClient&) = delete;
    XcbTestClient& operator=(const XcbTestClient&) = delete;

    // Creates and maps a window whose client area is `rect` (root coordinates), then
    // waits until the window manager shows it. Returns its id.
    xcb_window_t show(const QRect& rect, QRgb colour, const QString& title);
    xcb_window_t show(const QRect& rect, QRgb colour, const QString& title, const Options& options);
    void raise(xcb_window_t w);
    void unmap(xcb_window_t w);

    // Waits (at most `ms`) until `w` is viewable and listed by the window manager.
    bool waitShown(xcb_window_t w, int ms = 5000);
    // Waits until `w` is neither viewable nor listed.
    bool waitGone(xcb_window_t w, int ms = 5000);
    // The window manager's stacking list, bottom to top.
    std::vector<xcb_window_t> stacking();
    bool isViewable(xcb_window_t w);
    void sync();

private:
    xcb_atom_t atom(const char* name);

    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
};

} // namespace vesk::test
