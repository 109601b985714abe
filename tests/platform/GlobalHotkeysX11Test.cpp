/*
 * Checks global hotkeys on a live X server: key presses go in through XTEST and the ids that come
 * out are gathered in Fixture::activations. OtherClient is a second connection that competes for
 * key grabs and reads the lock state. A competing grab has to be made before the Fixture, whose
 * constructor already binds the default keys. The tests share one keyboard, so they release what
 * they hold and switch Num Lock back off.
 */
#include "foundation/GlobalHotkeyBindings.h"
#include "platform/x11/X11GlobalHotkeys.h"

#include "support/LogLines.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QProcess>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace std::chrono_literals;
using vesk::GlobalHotkeys;
using vesk::test::waitUntil;

namespace {

// The ids of the default bindings used here: Ctrl+Shift+4 activates the area, Ctrl+Shift+3 the
// full screen.
const QString kArea = QStringLiteral("vesk://capture?mode=area");
const QString kFullscreen = QStringLiteral("vesk://capture?mode=fullscreen");
constexpr Qt::KeyboardModifiers kCtrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The connected lambda keeps this object's address, so a Fixture must stay where it was built.
struct Fixture {
    std::unique_ptr<vesk::x11::X11GlobalHotkeys> hotkeys;
    QStringList activations;

    // ASSERT macros cannot be used in a constructor, so a failure leaves hotkeys null and each
    // test checks it before going on.
    Fixture() {
        auto made = vesk::x11::X11GlobalHotkeys::create();
        EXPECT_TRUE(made.has_value());
        if (!made)
            return;
        hotkeys = std::move(*made);
        // Connected before the keys are bound, so an activation cannot come unheard.
        QObject::connect(hotkeys.get(), &GlobalHotkeys::activated, [this](const QString& id) { activations << id; });
        hotkeys->setBindings(vesk::GlobalHotkeyBindings::defaults());
    }
    // Nothing more arrives (the XTEST input is processed by the server when its call returns).
    bool staysAt(qsizetype count) { return !waitUntil([&] { return activations.size() > count; }, 200ms); }
};

// Another client of the X server, for grabs made before ours and the lock state.
struct OtherClient {
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    ~OtherClient() { xcb_disconnect(conn); }

    // Asks for a passive grab on the root window and waits for the server's verdict, so on true
    // the grab is already in force. The server refuses a key and modifier combination that another
    // client has grabbed.
    bool grab(xcb_keysym_t keysym, std::uint16_t modifiers) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn);
        // Grabs are made on key codes, not symbols, so the symbol is looked up in the current
        // keymap and its first key is used. The list is the caller's to free.
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        xcb_generic_error_t* error =
            xcb_request_check(conn, xcb_grab_key_checked(conn, 1, root, modifiers, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(codes);
        xcb_key_symbols_free(symbols);
        std::free(error);
        return error == nullptr;
    }
    bool numLockOn() {
        auto* reply = xcb_query_pointer_reply(conn, xcb_query_pointer(conn, root), nullptr);
        // Num Lock conventionally sits on the Mod2 modifier, and the pointer reply carries the
        // modifier state along. Without a reply it counts as off.
        const bool on = reply && (reply->mask & XCB_MOD_MASK_2);
        std::free(reply);
        return on;
    }
};

} // namespace

// A grab matches its modifiers exactly, and Num Lock adds Mod2 to them. Ctrl+Shift+3 is therefore
// a different combination while the lock is on, and a binding has to cover both.
TEST(X11GlobalHotkeys, TheBoundKeysFireOnceWithNumLockOffAndOn) {
    Fixture f;
    ASSERT_TRUE(f.hotkeys);
    EXPECT_EQ(f.hotkeys->state(kArea), GlobalHotkeys::State::bound);
    EXPECT_EQ(f.hotkeys->state(kFullscreen), GlobalHotkeys::State::bound);
    vesk::test::XTestInput input;
    OtherClient other;

    // The Num Lock key toggles, so the presses below mean on and then off only when the lock
    // starts off.
    ASSERT_FALSE(other.numLockOn());
    input.key(XK_3, kCtrlShift);
    ASSERT_TRUE(waitUntil([&] { return f.activations.size() == 1; }));

    input.key(XK_Num_Lock);
    ASSERT_TRUE(other.numLockOn());
    input.key(XK_3, kCtrlShift);
    ASSERT_TRUE(waitUntil([&] { return f.activations.size() == 2; }));
    input.key(XK_4, kCtrlShift);
    ASSERT_TRUE(waitUntil([&] { return f.activations.size() == 3; }));
    input.key(XK_Num_Lock);

    // Other modifiers are other keys.
    input.key(XK_3, Qt::ControlModifier);
    input.key(XK_3, kCtrlShift | Qt::AltModifier);
    // Three so far: key 3 without the lock, key 3 with it, then key 4. The two presses above must
    // add nothing.
    EXPECT_TRUE(f.staysAt(3));
    EXPECT_EQ(f.activations, (QStringList{kFullscreen, kFullscreen, kArea}));
}

// Auto-repeat delivers a held key as a run of further events, which must not count as new presses.
// Only a release in between makes the next press an activation.
TEST(X11GlobalHotkeys, AHeldKeyFiresOnce) {
    // The server's own auto-repeat, quick: after 100 ms, 50 repeats a second.
    ASSERT_EQ(QProcess::execute(QStringLiteral("xset"), {QStringLiteral("r"), QStringLiteral("rate"), QStringLiteral("100"), QStringLiteral("50")}), 0);
    Fixture f;
    ASSERT_TRUE(f.hotkeys);
    vesk::test::XTestInput input;

    // The modifiers are held apart from the key, so they stay down over both presses of 3; the
    // second press therefore names none.
    input.holdModifiers(kCtrlShift);
    input.keyDown(XK_3);
    ASSERT_TRUE(waitUntil([&] { return f.activations.size() == 1; }));
    // Long enough for a dozen repeats.
    EXPECT_FALSE(waitUntil([&] { return f.activations.size() > 1; }, 400ms));
    input.keyUp(XK_3);

    // Released and pressed again: a second activation.
    input.key(XK_3);
    input.releaseModifiers(kCtrlShift);
    EXPECT_TRUE(waitUntil([&] { return f.activations.size() == 2; }));
}

TEST(X11GlobalHotkeys, KeysAnotherClientHoldsAreReportedTakenAndNeverBound) {
    OtherClient other;
    // Only the Num Lock form of Ctrl+Shift+4 is held by the other client: the binding would
    // work only part of the time, so none of it is kept.
    ASSERT_TRUE(other.grab(XK_4, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_2));
    xcb_flush(other.conn);

    Fixture f;
    ASSERT_TRUE(f.hotkeys);
    EXPECT_EQ(f.hotkeys->state(kArea), GlobalHotkeys::State::taken);
    EXPECT_EQ(f.hotkeys->state(kFullscreen), GlobalHotkeys::State::bound);
    // Exactly one line: a refused binding is reported once, however many lock forms it has.
    EXPECT_TRUE(vesk::test::loggedLines().filter(QStringLiteral("[GlobalHotkeys] Ctrl+Shift+4 is held by another program")).size() == 1)
        << vesk::test::loggedLines().join(u'\n').toStdString();

    vesk::test::XTestInput input;
    // The taken key is pressed first, so an activation from it would come ahead of the one from 3
    // and show in the list.
    input.key(XK_4, kCtrlShift);
    input.key(XK_3, kCtrlShift);
    EXPECT_TRUE(waitUntil([&] { return f.activations.size() == 1; }));
    EXPECT_TRUE(f.staysAt(1));
    EXPECT_EQ(f.activations, QStringList{kFullscreen});

    // Once the other client lets go, binding again takes the key.
    xcb_ungrab_key(other.conn, XCB_GRAB_ANY, other.root, XCB_MOD_MASK_ANY);
    xcb_flush(other.conn);
    // Flushing only sends the ungrab. The reply to a later request proves the server has handled
    // it, which must be so before the other connection tries the key again.
    free(xcb_get_input_focus_reply(other.conn, xcb_get_input_focus(other.conn), nullptr));
    f.hotkeys->setBindings(vesk::GlobalHotkeyBindings::defaults());
    EXPECT_EQ(f.hotkeys->state(kArea), GlobalHotkeys::State::bound);
}

// An unknown key and a modifier that X bindings cannot express are each refused, while the valid
// entry in the same set is still bound.
TEST(X11GlobalHotkeys, KeysWithoutAnXCounterpartAreInvalid) {
    Fixture f;
    ASSERT_TRUE(f.hotkeys);
    f.hotkeys->setBindings({{QStringLiteral("a"), QKeyCombination(Qt::ControlModifier, Qt::Key_unknown)},
                            {QStringLiteral("b"), QKeyCombination(Qt::GroupSwitchModifier, Qt::Key_5)},
                            {QStringLiteral("c"), QKeyCombination(Qt::MetaModifier, Qt::Key_F5)}});
    EXPECT_EQ(f.hotkeys->state(QStringLiteral("a")), GlobalHotkeys::State::invalid);
    EXPECT_EQ(f.hotkeys->state(QStringLiteral("b")), GlobalHotkeys::State::invalid);
    EXPECT_EQ(f.hotkeys->state(QStringLiteral("c")), GlobalHotkeys::State::bound);
    // The earlier set is released.
    EXPECT_EQ(f.hotkeys->state(kArea), GlobalHotkeys::State::invalid);
    OtherClient other;
    // Another client can grab the combination only when the server no longer holds it for us, so
    // this checks the release itself and not just the reported state.
    EXPECT_TRUE(other.grab(XK_3, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_SHIFT));
}
