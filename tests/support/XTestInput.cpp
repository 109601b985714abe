#include "support/XTestInput.h"

#include <QGuiApplication>
#include <QScreen>

#include <xcb/xcb.h>
#include <xcb/xtest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <stdexcept>
#include <thread>

namespace vesk::test {
namespace {

QScreen* screenFor(const QPointF& logical) {
    const QPoint p = logical.toPoint();
    if (QScreen* s = QGuiApplication::screenAt(p))
        return s;
    // Outside every screen (a drag past an edge): the nearest screen's scale.
    QScreen* best = QGuiApplication::primaryScreen();
    double bestDistance = INFINITY;
    for (QScreen* s : QGuiApplication::screens()) {
        const QRect g = s->geometry();
        const double dx = std::max({0.0, g.left() - logical.x(), logical.x() - g.right()});
        const double dy = std::max({0.0, g.top() - logical.y(), logical.y() - g.bottom()});
        if (dx * dx + dy * dy < bestDistance) {
            bestDistance = dx * dx + dy * dy;
            best = s;
        }
    }
    return best;
}

// A character's keysym: Latin-1 characters are their own keysyms, the rest are Unicode
// keysyms (0x01000000 + code point); a few control characters have keys of their own.
std::uint32_t keysymForChar(char32_t c) {
    switch (c) {
    case '\n': case '\r': return XK_Return;
    case '\t': return XK_Tab;
    case '\b': return XK_BackSpace;
    default: break;
    }
    if ((c >= 0x20 && c <= 0x7e) || (c >= 0xa0 && c <= 0xff))
        return c;
    return 0x01000000u + c;
}

} // namespace

XTestInput::XTestInput() {
    int screenNumber = 0;
    m_conn = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_conn))
        throw std::runtime_error("XTestInput: no X display");
    auto it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
    for (int i = 0; i < screenNumber; ++i)
        xcb_screen_next(&it);
    m_root = it.data->root;
    loadKeymap();
}

XTestInput::~XTestInput() {
    for (std::uint8_t b : m_heldButtons)
        fake(XCB_BUTTON_RELEASE, b);
    for (std::uint8_t k : m_heldKeys)
        fake(XCB_KEY_RELEASE, k);
    sync();
    xcb_disconnect(m_conn);
}

void XTestInput::loadKeymap() {
    const xcb_setup_t* setup = xcb_get_setup(m_conn);
    m_minKeycode = setup->min_keycode;
    m_maxKeycode = setup->max_keycode;
    const int count = m_maxKeycode - m_minKeycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply =
        xcb_get_keyboard_mapping_reply(m_conn, xcb_get_keyboard_mapping(m_conn, m_minKeycode, count), nullptr);
    if (!reply)
        throw std::runtime_error("XTestInput: no keyboard mapping");
    m_keysymsPerCode = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    m_keymap.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    std::free(reply);
}

XTestInput::KeyStroke XTestInput::strokeFor(std::uint32_t keysym) {
    const int codes = m_maxKeycode - m_minKeycode + 1;
    // The first two columns are the unshifted and shifted symbols of the core keymap.
    for (int column = 0; column < std::min(2, m_keysymsPerCode); ++column)
        for (int i = 0; i < codes; ++i)
            if (m_keymap[std::size_t(i * m_keysymsPerCode + column)] == keysym)
                return {std::uint8_t(m_minKeycode + i), column == 1};
    // Not on the layout: map it onto the highest key code that carries nothing.
    for (int i = codes - 1; i >= 0; --i) {
        const auto first = m_keymap.begin() + i * m_keysymsPerCode;
        if (std::all_of(first, first + m_keysymsPerCode, [](std::uint32_t s) { return s == 0; })) {
            std::vector<xcb_keysym_t> row(std::size_t(m_keysymsPerCode), 0);
            row[0] = keysym;
            row[std::min(1, m_keysymsPerCode - 1)] = keysym;
            xcb_change_keyboard_mapping(m_conn, 1, std::uint8_t(m_minKeycode + i), std::uint8_t(m_keysymsPerCode), row.data());
            sync();
            loadKeymap();
            return {std::uint8_t(m_minKeycode + i), false};
        }
    }
    throw std::runtime_error("XTestInput: no key code left for a keysym");
}

void XTestInput::fake(std::uint8_t type, std::uint8_t detail, int x, int y) {
    xcb_test_fake_input(m_conn, type, detail, XCB_CURRENT_TIME, type == XCB_MOTION_NOTIFY ? m_root : XCB_NONE,
                        std::int16_t(x), std::int16_t(y), 0);
}

void XTestInput::sync() {
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

QPoint XTestInput::toNative(const QPointF& logical) {
    QScreen* screen = screenFor(logical);
    if (!screen)
        return logical.toPoint();
    // Qt keeps a screen's top-left corner at its native position and scales from there.
    const QPointF origin = screen->geometry().topLeft();
    const QPointF native = origin + (logical - origin) * screen->devicePixelRatio();
    return QPoint(int(std::floor(native.x())), int(std::floor(native.y())));
}

QRect XTestInput::toNative(const QRectF& logical) {
    QScreen* screen = screenFor(logical.center());
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    const QPointF origin = screen ? QPointF(screen->geometry().topLeft()) : QPointF();
    const QPointF topLeft = origin + (logical.topLeft() - origin) * ratio;
    const QPointF bottomRight = origin + (logical.bottomRight() - origin) * ratio;
    return QRectF(topLeft, bottomRight).toAlignedRect();
}

void XTestInput::moveTo(const QPointF& logical) {
    moveToNative(toNative(logical));
}

void XTestInput::moveToNative(const QPoint& rootPixel) {
    fake(XCB_MOTION_NOTIFY, 0, rootPixel.x(), rootPixel.y());
    sync();
}

std::uint8_t XTestInput::buttonNumber(Qt::MouseButton button) {
    switch (button) {
    case Qt::RightButton: return 3;
    case Qt::MiddleButton: return 2;
    default: return 1;
    }
}

bool XTestInput::buttonDown(std::uint8_t button) {
    xcb_query_pointer_reply_t* reply = xcb_query_pointer_reply(m_conn, xcb_query_pointer(m_conn, m_root), nullptr);
    const bool down = reply && (reply->mask & (XCB_BUTTON_MASK_1 << (button - 1)));
    std::free(reply);
    return down;
}

// The server takes a faked button event in at once but, while another client's
// synchronous grab has frozen the pointer, only queues it. The window manager's
// click-to-focus grab freezes it from each press on a window until the manager has passed
// that press on, and events sent in that moment did not all reach the window: about every
// other double click sent in one go arrived as its first press and its last release, one
// click. A hand is never that quick, so each button event waits here until the server's
// pointer state shows it.
void XTestInput::waitForButton(std::uint8_t button, bool down) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (buttonDown(button) != down) {
        if (std::chrono::steady_clock::now() > deadline)
            throw std::runtime_error("XTestInput: a grab still holds the pointer's button event back");
        // Between looks the window manager that holds the pointer gets the processor.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void XTestInput::press(Qt::MouseButton button) {
    const std::uint8_t b = buttonNumber(button);
    fake(XCB_BUTTON_PRESS, b);
    m_heldButtons.push_back(b);
    sync();
    waitForButton(b, true);
}

void XTestInput::release(Qt::MouseButton button) {
    const std::uint8_t b = buttonNumber(button);
    fake(XCB_BUTTON_RELEASE, b);
    std::erase(m_heldButtons, b);
    sync();
    waitForButton(b, false);
}

void XTestInput::click(const QPointF& logical, Qt::MouseButton button, Qt::KeyboardModifiers modifiers) {
    moveTo(logical);
    holdModifiers(modifiers);
    press(button);
    release(button);
    releaseModifiers(modifiers);
}

void XTestInput::doubleClick(const QPointF& logical) {
    moveTo(logical);
    for (int i = 0; i < 2; ++i) {
        press();
        release();
    }
}

void XTestInput::drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers modifiers, int steps) {
    moveTo(from);
    holdModifiers(modifiers);
    press();
    steps = std::max(1, steps);
    for (int i = 1; i <= steps; ++i)
        moveTo(from + (to - from) * (double(i) / steps));
    release();
    releaseModifiers(modifiers);
}

void XTestInput::scroll(int clicks) {
    const std::uint8_t b = clicks > 0 ? 4 : 5;
    for (int i = 0; i < std::abs(clicks); ++i) {
        fake(XCB_BUTTON_PRESS, b);
        fake(XCB_BUTTON_RELEASE, b);
    }
    sync();
}

std::vector<std::uint32_t> XTestInput::modifierKeysyms(Qt::KeyboardModifiers modifiers) {
    std::vector<std::uint32_t> syms;
    if (modifiers & Qt::ControlModifier)
        syms.push_back(XK_Control_L);
    if (modifiers & Qt::AltModifier)
        syms.push_back(XK_Alt_L);
    if (modifiers & Qt::ShiftModifier)
        syms.push_back(XK_Shift_L);
    if (modifiers & Qt::MetaModifier)
        syms.push_back(XK_Super_L);
    return syms;
}

void XTestInput::holdModifiers(Qt::KeyboardModifiers modifiers) {
    for (std::uint32_t sym : modifierKeysyms(modifiers))
        keyDown(sym);
}

void XTestInput::releaseModifiers(Qt::KeyboardModifiers modifiers) {
    auto syms = modifierKeysyms(modifiers);
    std::reverse(syms.begin(), syms.end());
    for (std::uint32_t sym : syms)
        keyUp(sym);
}

void XTestInput::keyDown(std::uint32_t keysym) {
    const std::uint8_t code = strokeFor(keysym).keycode;
    fake(XCB_KEY_PRESS, code);
    m_heldKeys.push_back(code);
    sync();
}

void XTestInput::keyUp(std::uint32_t keysym) {
    const std::uint8_t code = strokeFor(keysym).keycode;
    fake(XCB_KEY_RELEASE, code);
    std::erase(m_heldKeys, code);
    sync();
}

void XTestInput::key(std::uint32_t keysym, Qt::KeyboardModifiers modifiers) {
    holdModifiers(modifiers);
    const KeyStroke stroke = strokeFor(keysym);
    const bool shift = stroke.shift && !(modifiers & Qt::ShiftModifier);
    if (shift)
        keyDown(XK_Shift_L);
    fake(XCB_KEY_PRESS, stroke.keycode);
    fake(XCB_KEY_RELEASE, stroke.keycode);
    sync();
    if (shift)
        keyUp(XK_Shift_L);
    releaseModifiers(modifiers);
}

void XTestInput::type(const QString& text) {
    for (char32_t c : text.toUcs4())
        key(keysymForChar(c));
}

} // namespace vesk::test
