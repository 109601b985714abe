#include "capture/scroll/ScrollKeyMonitor.h"

#include "foundation/AppLogger.h"
#include "platform/x11/XcbConnection.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QSocketNotifier>

#include <xcb/xcb_keysyms.h>
// xkb.h names a structure member "explicit", which C++ reserves.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit
#include <xcb/xinput.h>

#include <X11/keysym.h>

#include <deque>
#include <set>

namespace vesk {

namespace {

bool isModifierKeysym(std::uint32_t keysym) {
    switch (keysym) {
    case XK_Shift_L:
    case XK_Shift_R:
    case XK_Control_L:
    case XK_Control_R:
    case XK_Alt_L:
    case XK_Alt_R:
    case XK_Meta_L:
    case XK_Meta_R:
    case XK_Super_L:
    case XK_Super_R:
        return true;
    default:
        return false;
    }
}

} // namespace

// The raw key presses of the whole display. The modifiers are the keyboard's XKB state as
// its change events report it on the same connection, in the server's order among the raw
// presses: a Shift let go a moment after Return was pressed still counts for that Return,
// as it did when the user pressed it (reading the state when the press is read would not).
// Without XKB, modifier keys are followed in the raw stream itself. The active window is
// followed the same way: its changes come on this connection among the presses, so a press
// is judged by the window that was in front when it was made, never by one the window
// manager brought forward before the press was read (when that leaves it unknown, the
// press counts for no window).
class ScrollKeyMonitor::RawKeys {
public:
    static std::unique_ptr<RawKeys> open(ScrollKeyMonitor* owner, GlobalHandler handler) {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return nullptr;
        auto conn = x11::XcbConnection::open();
        if (!conn)
            return nullptr;
        xcb_connection_t* c = (*conn)->get();
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id);
        if (!ext || !ext->present)
            return nullptr;
        auto version = x11::reply(xcb_input_xi_query_version_reply, c, xcb_input_xi_query_version(c, 2, 0));
        if (!version || version->major_version < 2)
            return nullptr;
        std::unique_ptr<RawKeys> keys(new RawKeys(owner, std::move(*conn), std::move(handler), ext->major_opcode));
        if (!keys->select(true) || !keys->followActiveWindow())
            return nullptr;
        keys->readModifierMap();
        keys->seedHeldModifiers();
        keys->followXkbState();
        return keys;
    }

    ~RawKeys() { select(false); }

private:
    RawKeys(ScrollKeyMonitor* owner, std::shared_ptr<x11::XcbConnection> conn, GlobalHandler handler, std::uint8_t opcode)
        : m_owner(owner), m_conn(std::move(conn)), m_handler(std::move(handler)), m_opcode(opcode),
          m_symbols(xcb_key_symbols_alloc(m_conn->get()), xcb_key_symbols_free),
          m_notifier(xcb_get_file_descriptor(m_conn->get()), QSocketNotifier::Read) {
        QObject::connect(&m_notifier, &QSocketNotifier::activated, owner, [this] { read(); });
    }

    bool select(bool on) {
        struct {
            xcb_input_event_mask_t head;
            std::uint32_t bits;
        } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1},
               on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_KEY_PRESS | XCB_INPUT_XI_EVENT_MASK_RAW_KEY_RELEASE) : 0u};
        xcb_connection_t* c = m_conn->get();
        return bool(m_conn->check(xcb_input_xi_select_events_checked(c, m_conn->root(), 1, &mask.head),
                                  QStringLiteral("XISelectEvents(raw keys)")));
    }

    std::uint32_t keysymOf(std::uint8_t keycode) { return xcb_key_symbols_get_keysym(m_symbols.get(), keycode, 0); }

    // Shift, Ctrl, Alt or Super, by any of the key's symbols (some layouts put Alt or Meta
    // on a key's second level only) or by the server's modifier map of Shift, Control,
    // Mod1 and Mod4.
    bool isModifierKey(std::uint8_t keycode) {
        for (int column = 0; column < 4; ++column)
            if (isModifierKeysym(xcb_key_symbols_get_keysym(m_symbols.get(), keycode, column)))
                return true;
        return m_modifierKeycodes.contains(keycode);
    }

    void readModifierMap() {
        xcb_connection_t* c = m_conn->get();
        auto map = x11::reply(xcb_get_modifier_mapping_reply, c, xcb_get_modifier_mapping(c));
        if (!map)
            return;
        const int perModifier = map->keycodes_per_modifier;
        const xcb_keycode_t* codes = xcb_get_modifier_mapping_keycodes(map.get());
        // Shift 0, Lock 1, Control 2, Mod1 3 (Alt), Mod2 4 (Num Lock), Mod3 5, Mod4 6 (Super).
        for (const int modifier : {0, 2, 3, 6})
            for (int i = 0; i < perModifier; ++i)
                if (const xcb_keycode_t code = codes[modifier * perModifier + i])
                    m_modifierKeycodes.insert(code);
    }

    void seedHeldModifiers() {
        xcb_connection_t* c = m_conn->get();
        auto keymap = x11::reply(xcb_query_keymap_reply, c, xcb_query_keymap(c));
        if (!keymap)
            return;
        for (int code = 8; code < 256; ++code)
            if ((keymap->keys[code / 8] >> (code % 8)) & 1)
                if (isModifierKey(std::uint8_t(code)))
                    m_heldModifiers.insert(std::uint8_t(code));
    }

    void followXkbState() {
        xcb_connection_t* c = m_conn->get();
        const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_xkb_id);
        if (!ext || !ext->present)
            return;
        auto use = x11::reply(xcb_xkb_use_extension_reply, c, xcb_xkb_use_extension(c, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION));
        if (!use || !use->supported)
            return;
        const auto part = std::uint16_t(XCB_XKB_STATE_PART_MODIFIER_STATE);
        xcb_xkb_select_events_details_t details{};
        details.affectState = part;
        details.stateDetails = part;
        if (!m_conn->check(xcb_xkb_select_events_aux_checked(c, XCB_XKB_ID_USE_CORE_KBD, XCB_XKB_EVENT_TYPE_STATE_NOTIFY, 0, 0, 0, 0,
                                                             &details),
                           QStringLiteral("XkbSelectEvents(state)")))
            return;
        auto state = x11::reply(xcb_xkb_get_state_reply, c, xcb_xkb_get_state(c, XCB_XKB_ID_USE_CORE_KBD));
        if (!state)
            return;
        m_xkbEvent = ext->first_event;
        m_mods = state->mods;
    }

    bool modifierHeld() const {
        if (!m_xkbEvent)
            return !m_heldModifiers.empty();
        // Shift, Control, Mod1 (Alt) and Mod4 (Super); Lock, Num Lock (Mod2) and the third
        // level (Mod5) do not count.
        return m_mods & (XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_4);
    }

    // Changes of the root window's properties (the window manager's _NET_ACTIVE_WINDOW
    // among them) arrive on this connection from now on; the active window as it is now
    // is the start.
    bool followActiveWindow() {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        if (!m_conn->check(xcb_change_window_attributes_checked(m_conn->get(), m_conn->root(), XCB_CW_EVENT_MASK, &mask),
                           QStringLiteral("ChangeWindowAttributes(root, property changes)")))
            return false;
        readFront();
        return true;
    }

    bool isActiveWindowChange(const xcb_generic_event_t* event) const {
        if ((event->response_type & 0x7F) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        return change->window == m_conn->root() && change->atom == m_conn->ewmh()._NET_ACTIVE_WINDOW;
    }

    // Events that a reply brought along, behind those not handled yet.
    void takeQueued() {
        while (xcb_generic_event_t* event = xcb_poll_for_queued_event(m_conn->get()))
            m_pending.emplace_back(event);
    }

    // The process of the window that was active when the press being handled was made:
    // the one read after the last change before it; nothing when that is not known (the
    // window manager changed it again before it could be read).
    std::optional<std::int64_t> frontAtPress() {
        if (!m_frontKnown)
            readFront();
        return m_frontKnown ? m_frontPid : std::nullopt;
    }

    // Reads the active window's process for the event being handled. The property can only
    // be read as it is now, so the answer holds for that event only when no change came
    // between it and the read (a change's event carries the number of the last request the
    // server had handled when it was made); otherwise it stays unknown.
    void readFront() {
        xcb_connection_t* c = m_conn->get();
        const xcb_ewmh_connection_t& e = m_conn->ewmh();
        const xcb_get_property_cookie_t asked = xcb_get_property(c, 0, m_conn->root(), e._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1);
        auto active = x11::reply(xcb_get_property_reply, c, asked);
        takeQueued();
        for (const auto& later : m_pending)
            if (isActiveWindowChange(later.get()) && later->full_sequence < asked.sequence)
                return;
        m_frontKnown = true;
        m_frontPid.reset();
        const std::vector<std::uint32_t> window = x11::propertyValues32(active.get());
        if (window.empty() || window.front() == 0)
            return;
        // A window's process does not change: read now or later, it is the same.
        auto pid = x11::reply(xcb_get_property_reply, c, xcb_get_property(c, 0, window.front(), e._NET_WM_PID, XCB_ATOM_CARDINAL, 0, 1));
        takeQueued();
        const std::vector<std::uint32_t> value = x11::propertyValues32(pid.get());
        if (!value.empty())
            m_frontPid = std::int64_t(value.front());
    }

    void read() {
        for (;;) {
            if (m_pending.empty()) {
                xcb_generic_event_t* event = xcb_poll_for_event(m_conn->get());
                if (!event)
                    return;
                m_pending.emplace_back(event);
            }
            const std::unique_ptr<xcb_generic_event_t, x11::FreeDeleter> event = std::move(m_pending.front());
            m_pending.pop_front();
            handle(event.get());
        }
    }

    void handle(xcb_generic_event_t* event) {
        const std::uint8_t type = event->response_type & 0x7F;
        if (m_xkbEvent && type == *m_xkbEvent) {
            const auto* xkb = reinterpret_cast<const xcb_xkb_state_notify_event_t*>(event);
            if (xkb->xkbType == XCB_XKB_STATE_NOTIFY)
                m_mods = xkb->mods;
            return;
        }
        if (type == XCB_MAPPING_NOTIFY) {
            xcb_refresh_keyboard_mapping(m_symbols.get(), reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            return;
        }
        if (isActiveWindowChange(event)) {
            // Read at once: the sooner, the likelier no later change has come meanwhile.
            m_frontKnown = false;
            readFront();
            return;
        }
        if (type != XCB_GE_GENERIC)
            return;
        const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
        if (ge->extension != m_opcode)
            return;
        const bool press = ge->event_type == XCB_INPUT_RAW_KEY_PRESS;
        if (!press && ge->event_type != XCB_INPUT_RAW_KEY_RELEASE)
            return;
        const auto* raw = reinterpret_cast<const xcb_input_raw_key_press_event_t*>(event);
        const auto keycode = std::uint8_t(raw->detail);
        const std::uint32_t keysym = keysymOf(keycode);
        if (isModifierKey(keycode)) {
            if (press)
                m_heldModifiers.insert(keycode);
            else
                m_heldModifiers.erase(keycode);
            return;
        }
        if (!press || modifierHeld())
            return;
        const std::optional<ScrollShortcut> shortcut = shortcutForKeysym(keysym);
        if (!shortcut)
            return;
        const std::optional<std::int64_t> front = frontAtPress();
        // Acted on from the event loop, never inside this read; a press already read
        // still reaches the handler after the monitor is gone, and the handler decides.
        QMetaObject::invokeMethod(
            m_owner, [handler = m_handler, s = *shortcut, front] { handler(s, front); }, Qt::QueuedConnection);
    }

    ScrollKeyMonitor* m_owner;
    std::shared_ptr<x11::XcbConnection> m_conn;
    GlobalHandler m_handler;
    std::uint8_t m_opcode;
    std::unique_ptr<xcb_key_symbols_t, void (*)(xcb_key_symbols_t*)> m_symbols;
    QSocketNotifier m_notifier;
    std::set<std::uint8_t> m_heldModifiers;
    std::set<std::uint8_t> m_modifierKeycodes;
    std::optional<std::uint8_t> m_xkbEvent; // XKB's event code, when its state is followed
    std::uint8_t m_mods = 0;
    // Read from the connection, not handled yet (a reply waited for reads those before it).
    std::deque<std::unique_ptr<xcb_generic_event_t, x11::FreeDeleter>> m_pending;
    // The active window's process as of the event being handled, while it is known.
    bool m_frontKnown = false;
    std::optional<std::int64_t> m_frontPid;
};

ScrollKeyMonitor::ScrollKeyMonitor(QObject* parent) : QObject(parent) {}

ScrollKeyMonitor::~ScrollKeyMonitor() {
    removeLocal();
    removeGlobal();
}

std::optional<ScrollShortcut> ScrollKeyMonitor::shortcutForKey(int key, Qt::KeyboardModifiers modifiers) {
    if (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return std::nullopt;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return ScrollShortcut::finish;
    case Qt::Key_Space: return ScrollShortcut::continueScrolling;
    case Qt::Key_Escape: return ScrollShortcut::cancel;
    default: return std::nullopt;
    }
}

std::optional<ScrollShortcut> ScrollKeyMonitor::shortcutForKeysym(std::uint32_t keysym) {
    switch (keysym) {
    case XK_Return:
    case XK_KP_Enter: return ScrollShortcut::finish;
    case XK_space: return ScrollShortcut::continueScrolling;
    case XK_Escape: return ScrollShortcut::cancel;
    default: return std::nullopt;
    }
}

void ScrollKeyMonitor::installLocal(LocalHandler handler) {
    if (!m_local)
        qApp->installEventFilter(this);
    m_local = std::move(handler);
}

void ScrollKeyMonitor::removeLocal() {
    if (m_local)
        qApp->removeEventFilter(this);
    m_local = nullptr;
}

bool ScrollKeyMonitor::installGlobal(GlobalHandler handler) {
    m_global = RawKeys::open(this, std::move(handler));
    if (!m_global)
        AppLogger::log(QStringLiteral("[ScrollCapture] Raw key events unavailable; the keys act only in our own windows"),
                       LogLevel::warning);
    return bool(m_global);
}

void ScrollKeyMonitor::removeGlobal() { m_global.reset(); }

bool ScrollKeyMonitor::eventFilter(QObject* watched, QEvent* event) {
    // A press reaches the window once, before its widgets and their parents see it.
    if (event->type() != QEvent::KeyPress || !watched->isWindowType() || !m_local)
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<ScrollShortcut> shortcut = shortcutForKey(key->key(), key->modifiers());
    if (!shortcut)
        return false;
    LocalHandler handler = m_local; // the handler may remove the monitor
    return handler(*shortcut);
}

} // namespace vesk

#include "moc_ScrollKeyMonitor.cpp"
