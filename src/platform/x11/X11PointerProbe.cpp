/*
 * Reports the pointer's position and buttons on request and, while a handler is set, calls it for
 * each click anywhere on the display. It opens a connection of its own, whose socket a notifier
 * watches. watchPresses() selects raw press events and enables the notifier; events then reach
 * drainEvents() from the socket or, after a query(), from xcb's queue. Handlers run later from the
 * event loop, so the probe's thread needs one.
 */
#include "platform/x11/X11PointerProbe.h"

#include "platform/x11/XcbConnection.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSocketNotifier>

#include <xcb/xinput.h>

namespace vesk::x11 {

namespace {
// Buttons 4 to 7 are wheel steps, not clicks.
constexpr std::uint32_t kClickButtons = 3;
} // namespace

Result<std::unique_ptr<X11PointerProbe>> X11PointerProbe::open(const QByteArray& displayName) {
    auto conn = XcbConnection::open(displayName);
    if (!conn)
        return fail(conn.error());
    std::unique_ptr<X11PointerProbe> probe(new X11PointerProbe(std::move(*conn)));
    xcb_connection_t* c = probe->m_conn->get();
    if (const xcb_query_extension_reply_t* ext = xcb_get_extension_data(c, &xcb_input_id); ext && ext->present) {
        // Announces XInput 2.0, the version that brought raw events. If the server offers less,
        // m_xinput stays false, and query() works while watching does not.
        auto version = reply(xcb_input_xi_query_version_reply, c, xcb_input_xi_query_version(c, 2, 0));
        probe->m_xinput = version && version->major_version >= 2;
        probe->m_xinputOpcode = ext->major_opcode;
    }
    probe->m_notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(c), QSocketNotifier::Read);
    // Stays off until watchPresses() has a handler and the server has accepted the selection.
    probe->m_notifier->setEnabled(false);
    connect(probe->m_notifier.get(), &QSocketNotifier::activated, probe.get(), &X11PointerProbe::readEvents);
    return probe;
}

X11PointerProbe::X11PointerProbe(std::shared_ptr<XcbConnection> conn) : m_conn(std::move(conn)) {}

X11PointerProbe::~X11PointerProbe() {
    if (m_onPress)
        selectRawPresses(false);
}

std::optional<PointerProbe::State> X11PointerProbe::query() {
    xcb_connection_t* c = m_conn->get();
    auto pointer = reply(xcb_query_pointer_reply, c, xcb_query_pointer(c, m_conn->root()));
    // Waiting for the reply may have read presses off the socket into xcb's queue, where
    // the socket notifier no longer sees them.
    if (m_onPress)
        drainEvents(false);
    // Tested only after the queue is drained, so a failed query does not hold back presses already
    // read.
    if (!pointer)
        return std::nullopt;
    // Root coordinates are device pixels; Qt's desktop is in logical ones, one factor for
    // every screen on X11.
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double ratio = screen && screen->devicePixelRatio() > 0 ? screen->devicePixelRatio() : 1.0;
    State state;
    // With a ratio of 2, the root position 3000, 1000 becomes 1500, 500.
    state.position = QPointF(pointer->root_x / ratio, pointer->root_y / ratio);
    const std::uint16_t mask = pointer->mask;
    if (mask & XCB_BUTTON_MASK_1)
        state.buttons |= 1u << 0;
    if (mask & XCB_BUTTON_MASK_2)
        state.buttons |= 1u << 1;
    if (mask & XCB_BUTTON_MASK_3)
        state.buttons |= 1u << 2;
    return state;
}

// Turning presses off sends the same request with an empty mask, which clears the earlier
// selection.
bool X11PointerProbe::selectRawPresses(bool on) {
    if (!m_xinput)
        return false;
    // The request expects the mask bits directly behind the header, and the header's 1 counts them
    // in 32-bit words. Passing the address of head therefore covers both members.
    struct {
        xcb_input_event_mask_t head;
        std::uint32_t bits;
    } mask{{XCB_INPUT_DEVICE_ALL_MASTER, 1}, on ? std::uint32_t(XCB_INPUT_XI_EVENT_MASK_RAW_BUTTON_PRESS) : 0u};
    xcb_connection_t* c = m_conn->get();
    return bool(m_conn->check(xcb_input_xi_select_events_checked(c, m_conn->root(), 1, &mask.head),
                              QStringLiteral("XISelectEvents(root)")));
}

bool X11PointerProbe::watchPresses(std::function<void()> onPress) {
    const bool was = bool(m_onPress);
    m_onPress = std::move(onPress);
    // Exchanging one handler for another, or clearing when none was set, needs no request to the
    // server.
    if (bool(m_onPress) == was)
        return !m_onPress || m_xinput;
    const bool selected = selectRawPresses(bool(m_onPress));
    m_notifier->setEnabled(bool(m_onPress) && selected);
    if (!selected && m_onPress) {
        // Forgetting the handler keeps m_onPress in step with the server's selection, so the next
        // call tries again.
        m_onPress = nullptr;
        return false;
    }
    return true;
}

void X11PointerProbe::readEvents() { drainEvents(true); }

void X11PointerProbe::drainEvents(bool fromSocket) {
    xcb_connection_t* c = m_conn->get();
    int presses = 0;
    // After a query only the queue is emptied. Whatever is still on the socket will wake the
    // notifier by itself.
    while (xcb_generic_event_t* event = fromSocket ? xcb_poll_for_event(c) : xcb_poll_for_queued_event(c)) {
        // The top bit marks events sent by another client and is masked off before comparing.
        if ((event->response_type & 0x7F) == XCB_GE_GENERIC) {
            const auto* ge = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            // Generic events share one type across extensions, so the opcode has to match as well
            // as the event type.
            if (ge->extension == m_xinputOpcode && ge->event_type == XCB_INPUT_RAW_BUTTON_PRESS) {
                const auto* raw = reinterpret_cast<const xcb_input_raw_button_press_event_t*>(event);
                if (raw->detail >= 1 && raw->detail <= kClickButtons)
                    ++presses;
            }
        }
        // xcb allocates each event with malloc and leaves freeing it to the caller.
        std::free(event);
    }
    // Reported from the event loop, never from inside a query the press handler itself
    // may be making.
    for (int i = 0; i < presses; ++i)
        QMetaObject::invokeMethod(
            this,
            [this] {
                // The handler may have been cleared between queueing and delivery.
                if (m_onPress) {
                    // Calling a copy lets the handler replace or clear m_onPress through
                    // watchPresses() without destroying the function that is running.
                    auto onPress = m_onPress;
                    onPress();
                }
            },
            Qt::QueuedConnection);
}

} // namespace vesk::x11
