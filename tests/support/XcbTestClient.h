#pragma once

#include <QByteArray>
#include <QRect>
#include <QSize>
#include <QRgb>
#include <QString>

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk::test {

// A second X client for the screen tests: plain windows filled by the server with one
// colour each, placed exactly where asked (static gravity, user position), so their
// pixels are known without any painting code. Its windows go when it does.
class XcbTestClient {
public:
    struct Options {
        bool withPid = true;       // _NET_WM_PID
        // The pid written; absent: this process's. Windows carrying the pid of the process
        // under test count as its own, so tests of other applications' windows set another.
        std::optional<std::uint32_t> pid = std::nullopt;
        bool withClass = true;     // WM_CLASS
        QByteArray wmInstance = "veskprobe";
        QByteArray wmClass = "VeskProbe";
        bool dock = false;         // _NET_WM_WINDOW_TYPE_DOCK
        // A window of a 32-bit visual (as toolkits make for translucent windows), filled with
        // the colour at alpha 0; absent such a visual, one of the root's.
        bool depth32 = false;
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
    // What the window manager and other clients see of another client's window `w`: the
    // window the manager calls active (_NET_ACTIVE_WINDOW), whether `w` carries a
    // _NET_WM_STATE atom ("_NET_WM_STATE_MAXIMIZED_VERT", say), the minimum size its
    // WM_NORMAL_HINTS ask for, and its area in root coordinates.
    xcb_window_t activeWindow();
    // The window that has the X input focus.
    xcb_window_t inputFocus();
    bool hasWmState(xcb_window_t w, const char* state);
    std::optional<QSize> minimumSize(xcb_window_t w);
    QRect rootGeometry(xcb_window_t w);
    // The window with the window manager's frame around it (title bar, borders), in root
    // coordinates: what must lie on the screen for the user to reach it.
    QRect frameGeometry(xcb_window_t w);
    // Asks for `w` to be `size`, as another program may; the window manager decides.
    void requestSize(xcb_window_t w, QSize size);

    // Asks the window manager, as a pager would, to put `w` on `desktop` (0-based), or to
    // show `desktop`; true once the window manager says it did.
    bool moveToDesktop(xcb_window_t w, std::uint32_t desktop);
    bool switchDesktop(std::uint32_t desktop);
    // Asks the window manager, as a pager would, to make `w` the active window; true once
    // it is and the manager has settled. Waits on this client's connection alone, so the
    // application under test reads nothing meanwhile (its events wait for it, as on a
    // busy machine).
    bool activate(xcb_window_t w);
    // Waits until the window manager has handled everything the server sent it before now
    // (it answers a frame-extents request only after those): after a focus change it may
    // still clear and set _NET_ACTIVE_WINDOW again for the focus events of that change.
    // On this client's connection alone, as activate().
    bool settleWindowManager();

    // The window manager's stacking list, bottom to top.
    std::vector<xcb_window_t> stacking();
    bool isViewable(xcb_window_t w);
    void sync();

    // Switches every CRTC off and makes the root window `size`, as unplugging monitors
    // does; restoreRoot() (or the destructor) puts back the size and the CRTCs. Monitors
    // set with xrandr --setmonitor stay as they are.
    bool shrinkRoot(const QSize& size);
    void restoreRoot();

private:
    xcb_atom_t atom(const char* name);

    struct SavedCrtc {
        std::uint32_t crtc = 0;
        std::int16_t x = 0, y = 0;
        std::uint32_t mode = 0;
        std::uint16_t rotation = 0;
        std::vector<std::uint32_t> outputs;
    };

    xcb_connection_t* m_conn = nullptr;
    xcb_screen_t* m_screen = nullptr;
    std::vector<xcb_window_t> m_made;
    bool m_rootShrunk = false;
    std::vector<SavedCrtc> m_savedCrtcs;
};

} // namespace vesk::test
