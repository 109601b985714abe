/*
 * Turns key bindings into passive grabs on the root window and the resulting key events into
 * activated() signals. setBindings() drops all earlier grabs, translates each binding to key codes
 * and a modifier mask, grabs it and records its state; only complete grabs land in m_grabs.
 * readEvents() runs when the socket has data, and once more after each setBindings(), and matches
 * presses against m_grabs. When the keyboard mapping changes, it feeds the stored bindings through
 * setBindings() again, since key codes found earlier may no longer fit.
 */
#include "platform/x11/X11GlobalHotkeys.h"

#include "foundation/AppLogger.h"
#include "platform/x11/XcbConnection.h"

#include <QKeySequence>
#include <QMetaObject>
#include <QSocketNotifier>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
// xkb.h names a structure member "explicit", which C++ reserves.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

#include <algorithm>
#include <array>

namespace vesk::x11 {

namespace {

// Each key code is grabbed once per entry, so a binding whose key sits on two key codes takes 2 *
// 4 = 8 grabs. grab() and ungrab() must both walk this same list, or some grabs would stay behind.
constexpr std::uint16_t kIgnoredLocks[] = {0, XCB_MOD_MASK_LOCK, XCB_MOD_MASK_2, XCB_MOD_MASK_LOCK | XCB_MOD_MASK_2};
// The modifiers a binding can use; the others (locks, AltGr, buttons) do not tell presses apart.
constexpr std::uint16_t kRelevantModifiers = XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4;
constexpr std::uint8_t kBadAccess = 10;

// Asks the server not to send a release before each repeat of a held key, for this
// connection only.
void useDetectableAutoRepeat(xcb_connection_t* conn) {
    XcbReply<xcb_xkb_use_extension_reply_t> use(
        xcb_xkb_use_extension_reply(conn, xcb_xkb_use_extension(conn, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr));
    // Without this XKB feature a held key sends a release before each repeat. readEvents() would
    // then take every repeat for a new press and activate again and again.
    if (!use || !use->supported)
        return;
    // Passed twice below: once as the flag to change, once as its new value.
    const std::uint32_t flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    std::free(xcb_xkb_per_client_flags_reply(
        conn, xcb_xkb_per_client_flags(conn, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr));
}

QString keysText(QKeyCombination keys) { return QKeySequence(keys).toString(QKeySequence::PortableText); }

} // namespace

Result<std::unique_ptr<X11GlobalHotkeys>> X11GlobalHotkeys::create(const QByteArray& displayName, QObject* parent) {
    auto connection = XcbConnection::open(displayName);
    if (!connection)
        return fail(connection.error());
    return std::unique_ptr<X11GlobalHotkeys>(new X11GlobalHotkeys(std::move(*connection), parent));
}

// The key symbols are allocated from the connection, so m_connection has to be declared before
// m_keySymbols. That order also frees the symbols while the connection still exists.
X11GlobalHotkeys::X11GlobalHotkeys(std::shared_ptr<XcbConnection> connection, QObject* parent)
    : GlobalHotkeys(parent), m_connection(std::move(connection)),
      m_keySymbols(xcb_key_symbols_alloc(m_connection->get()), xcb_key_symbols_free) {
    useDetectableAutoRepeat(m_connection->get());
    m_notifier = new QSocketNotifier(xcb_get_file_descriptor(m_connection->get()), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &X11GlobalHotkeys::readEvents);
}

// ungrabAll() only queues its requests; the flush sends them.
X11GlobalHotkeys::~X11GlobalHotkeys() {
    ungrabAll();
    xcb_flush(m_connection->get());
}

std::uint32_t X11GlobalHotkeys::keysymOf(Qt::Key key) {
    const int code = key;
    // Has to come before the ASCII range, which contains the letters too and would return their
    // upper-case keysyms. Qt::Key_C becomes XK_a + 2, which is XK_c.
    if (code >= Qt::Key_A && code <= Qt::Key_Z)
        return static_cast<std::uint32_t>(XK_a + (code - Qt::Key_A));
    if (code >= Qt::Key_Space && code <= Qt::Key_AsciiTilde)
        return static_cast<std::uint32_t>(code); // Latin-1 keysyms are their characters
    // Both sides number the function keys without gaps, so Qt::Key_F5 becomes XK_F1 + 4, which is
    // XK_F5.
    if (code >= Qt::Key_F1 && code <= Qt::Key_F35)
        return static_cast<std::uint32_t>(XK_F1 + (code - Qt::Key_F1));
    static constexpr std::array<std::pair<int, std::uint32_t>, 17> kSpecial = {{
        {Qt::Key_Escape, XK_Escape},   {Qt::Key_Tab, XK_Tab},       {Qt::Key_Backspace, XK_BackSpace},
        {Qt::Key_Return, XK_Return},   {Qt::Key_Enter, XK_KP_Enter}, {Qt::Key_Insert, XK_Insert},
        {Qt::Key_Delete, XK_Delete},   {Qt::Key_Pause, XK_Pause},   {Qt::Key_Print, XK_Print},
        {Qt::Key_Home, XK_Home},       {Qt::Key_End, XK_End},       {Qt::Key_Left, XK_Left},
        {Qt::Key_Up, XK_Up},           {Qt::Key_Right, XK_Right},   {Qt::Key_Down, XK_Down},
        {Qt::Key_PageUp, XK_Page_Up},  {Qt::Key_PageDown, XK_Page_Down},
    }};
    for (const auto& [qtKey, keysym] : kSpecial)
        if (qtKey == code)
            return keysym;
    // grab() reports such a binding as invalid without asking the server.
    return 0;
}

// Ctrl+Shift gives 4 | 1 = 5. The keypad modifier is accepted but adds no bit, so a binding with
// it also fires from the same key without it; a modifier outside this list rejects the whole
// binding instead of being dropped silently.
std::optional<std::uint16_t> X11GlobalHotkeys::modifierMaskOf(Qt::KeyboardModifiers modifiers) {
    std::uint16_t mask = 0;
    if (modifiers & Qt::ShiftModifier)
        mask |= XCB_MOD_MASK_SHIFT;
    if (modifiers & Qt::ControlModifier)
        mask |= XCB_MOD_MASK_CONTROL;
    if (modifiers & Qt::AltModifier)
        mask |= XCB_MOD_MASK_1;
    if (modifiers & Qt::MetaModifier)
        mask |= XCB_MOD_MASK_4;
    if (modifiers & ~(Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier | Qt::KeypadModifier))
        return std::nullopt;
    return mask;
}

// Replaces the whole set rather than adding to it, so an empty list releases everything. It waits
// for the server's answer to each grab, which means the states are settled when it returns.
void X11GlobalHotkeys::setBindings(const std::vector<HotkeyBinding>& bindings) {
    ungrabAll();
    clearStates();
    m_bindings = bindings;
    for (const HotkeyBinding& binding : m_bindings) {
        // Filled in by grab(). If that fails, the server holds nothing for it any more, so there
        // is nothing to keep for ungrabAll().
        Grab made{binding.id, {}, 0};
        const State state = grab(binding, made);
        if (state == State::bound)
            m_grabs.push_back(std::move(made));
        setState(binding.id, state);
    }
    xcb_flush(m_connection->get());
    // Checking the grabs read whatever events were waiting; the notifier will not fire for them.
    QMetaObject::invokeMethod(this, &X11GlobalHotkeys::readEvents, Qt::QueuedConnection);
}

GlobalHotkeys::State X11GlobalHotkeys::grab(const HotkeyBinding& binding, Grab& made) {
    xcb_connection_t* conn = m_connection->get();
    const std::uint32_t keysym = keysymOf(binding.keys.key());
    const auto modifiers = modifierMaskOf(binding.keys.keyboardModifiers());
    if (keysym == 0 || !modifiers)
        return State::invalid;
    made.modifiers = *modifiers;
    // One keysym can sit on several key codes, and all of them are grabbed. The list ends with
    // XCB_NO_SYMBOL and is ours to free; there is none when the current keyboard has no such key.
    if (xcb_keycode_t* codes = xcb_key_symbols_get_keycode(m_keySymbols.get(), keysym)) {
        for (xcb_keycode_t* code = codes; *code != XCB_NO_SYMBOL; ++code)
            made.keycodes.push_back(*code);
        std::free(codes);
    }
    if (made.keycodes.empty())
        return State::invalid;

    // All grabs are sent before the first answer is awaited, which saves a round trip per grab.
    std::vector<xcb_void_cookie_t> cookies;
    for (std::uint8_t keycode : made.keycodes)
        for (std::uint16_t locks : kIgnoredLocks)
            cookies.push_back(xcb_grab_key_checked(conn, 1, m_connection->root(), made.modifiers | locks, keycode,
                                                   XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    bool taken = false;
    bool failed = false;
    // Runs through every cookie even after an error, so that each answer is collected. If both
    // kinds of error occur, `taken` is the one reported.
    for (xcb_void_cookie_t cookie : cookies) {
        XcbError error(xcb_request_check(conn, cookie));
        if (!error)
            continue;
        (error->error_code == kBadAccess ? taken : failed) = true;
    }
    if (!taken && !failed)
        return State::bound;

    // Half a binding would work only with some lock keys on: let go of all of it.
    ungrab(made);
    if (taken) {
        AppLogger::log(QStringLiteral("[GlobalHotkeys] %1 is held by another program; %2 is not bound")
                           .arg(keysText(binding.keys), binding.id),
                       LogLevel::warning);
        return State::taken;
    }
    AppLogger::log(QStringLiteral("[GlobalHotkeys] The X server refused to grab %1 for %2").arg(keysText(binding.keys), binding.id),
                   LogLevel::warning);
    return State::invalid;
}

// Only queues the requests; sending them is left to a later flush or to the next call that waits
// for the server.
void X11GlobalHotkeys::ungrab(const Grab& grab) {
    // An ungrab of a combination another client holds leaves that client's grab alone.
    for (std::uint8_t keycode : grab.keycodes)
        for (std::uint16_t locks : kIgnoredLocks)
            xcb_ungrab_key(m_connection->get(), keycode, m_connection->root(), grab.modifiers | locks);
}

void X11GlobalHotkeys::ungrabAll() {
    for (const Grab& grab : m_grabs)
        ungrab(grab);
    m_grabs.clear();
    // The release of a key held at this moment may never reach us once its grab is gone. Left in
    // the set, the key would have its next press mistaken for a repeat.
    m_held.clear();
}

// Empties the queue completely, since events already read from the socket do not make the notifier
// fire again.
void X11GlobalHotkeys::readEvents() {
    xcb_connection_t* conn = m_connection->get();
    bool keymapChanged = false;
    while (XcbReply<xcb_generic_event_t> event{xcb_poll_for_event(conn)}) {
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS: {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            if (!m_held.insert(press->detail).second)
                break; // a repeat of a held key
            // Removes the lock bits that the extra grabs let through: Ctrl with Num Lock on
            // arrives as 0x14, and 0x14 & 0x4d leaves 0x04, the plain Ctrl mask stored in the
            // grab. If two bindings share the same keys, only the first one in the list is
            // activated.
            const std::uint16_t modifiers = press->state & kRelevantModifiers;
            for (const Grab& grab : m_grabs) {
                if (grab.modifiers == modifiers && std::ranges::find(grab.keycodes, press->detail) != grab.keycodes.end()) {
                    emit activated(grab.id);
                    break;
                }
            }
            break;
        }
        case XCB_KEY_RELEASE:
            // From here on the next press of this key counts as a new one.
            m_held.erase(reinterpret_cast<const xcb_key_release_event_t*>(event.get())->detail);
            break;
        case XCB_MAPPING_NOTIFY:
            // Only noted here and acted on after the loop, so a burst of mapping events leads to a
            // single new round of grabs, made with the fully refreshed key symbols.
            keymapChanged |= xcb_refresh_keyboard_mapping(m_keySymbols.get(), reinterpret_cast<xcb_mapping_notify_event_t*>(event.get())) != 0;
            break;
        default:
            break;
        }
    }
    // The keys may sit on other key codes now.
    if (keymapChanged && !m_bindings.empty())
        setBindings(std::vector<HotkeyBinding>(m_bindings));
}

} // namespace vesk::x11

#include "moc_X11GlobalHotkeys.cpp"
