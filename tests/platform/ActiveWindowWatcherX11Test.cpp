// The active-window watcher against the root property as a window manager writes it, from
// another client that also owns the windows it names.
#include "platform/x11/X11ActiveWindowWatcher.h"

#include "support/WaitUntil.h"

#include <QByteArray>

#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <vector>

using namespace std::chrono_literals;
using vesk::test::waitUntil;
using Active = vesk::x11::X11ActiveWindowWatcher::ActiveWindow;

namespace {

// Plays the window manager's part for _NET_ACTIVE_WINDOW. Its windows stay unmapped, so the
// real window manager on the display leaves them, and the property, alone.
struct Announcer {
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    xcb_atom_t active = atom("_NET_ACTIVE_WINDOW");

    // The display is shared with the tests after this one: no active window, as it was.
    ~Announcer() {
        announce(XCB_NONE);
        xcb_disconnect(conn);
    }

    xcb_atom_t atom(const char* name) {
        xcb_intern_atom_reply_t* r = xcb_intern_atom_reply(conn, xcb_intern_atom(conn, 0, std::uint16_t(strlen(name)), name), nullptr);
        const xcb_atom_t out = r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(r);
        return out;
    }
    // A window of application `appClass`, with the id `id` when given (ids of this client
    // that are free are its to choose).
    xcb_window_t create(const QByteArray& appClass, xcb_window_t id = XCB_NONE) {
        const xcb_window_t w = id != XCB_NONE ? id : xcb_generate_id(conn);
        xcb_create_window(conn, XCB_COPY_FROM_PARENT, w, root, 0, 0, 16, 16, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0,
                          nullptr);
        const QByteArray wmClass = QByteArray("probe") + '\0' + appClass + '\0';
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, std::uint32_t(wmClass.size()),
                            wmClass.constData());
        sync();
        return w;
    }
    void destroy(xcb_window_t w) {
        xcb_destroy_window(conn, w);
        sync();
    }
    void announce(xcb_window_t w) {
        xcb_change_property(conn, XCB_PROP_MODE_REPLACE, root, active, XCB_ATOM_WINDOW, 32, 1, &w);
        sync();
    }
    void sync() { std::free(xcb_get_input_focus_reply(conn, xcb_get_input_focus(conn), nullptr)); }
};

TEST(ActiveWindowWatcherX11, AClosedWindowsIdGivenToANewWindowIsANewActivation) {
    Announcer wm;
    ASSERT_EQ(xcb_connection_has_error(wm.conn), 0);
    const xcb_window_t first = wm.create("Gone");
    wm.announce(first);
    auto watcher = vesk::x11::X11ActiveWindowWatcher::open();
    ASSERT_TRUE(watcher.has_value());
    ASSERT_TRUE((*watcher)->current());
    EXPECT_EQ((*watcher)->current()->appClass, QStringLiteral("Gone"));
    std::vector<Active> seen;
    QObject::connect(watcher->get(), &vesk::x11::X11ActiveWindowWatcher::activated, [&](const Active& w) { seen.push_back(w); });

    // The window closes, another application's window gets its id and becomes active; the
    // watcher reads both changes at once.
    wm.destroy(first);
    wm.announce(XCB_NONE);
    ASSERT_EQ(wm.create("ProbeEditor", first), first);
    wm.announce(first);
    ASSERT_TRUE(waitUntil([&] { return !seen.empty(); }));
    EXPECT_EQ(seen.front().id, first);
    EXPECT_EQ(seen.front().appClass, QStringLiteral("ProbeEditor"));
    EXPECT_EQ((*watcher)->current()->appClass, QStringLiteral("ProbeEditor"));

    // The same window announced again is no new activation.
    wm.announce(first);
    EXPECT_FALSE(waitUntil([&] { return seen.size() > 1; }, 300ms));
}

} // namespace
