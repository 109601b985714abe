#pragma once

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <vector>

struct xcb_connection_t;

namespace vesk::test {

// Input as a user gives it: pointer and keyboard events injected into the X server through
// XTEST on a connection of our own, so they reach windows exactly as real devices do
// (through the window manager, grabs and focus). Every action ends with a round trip, so
// the server has processed it when the call returns (a button event that a window
// manager's grab holds back is waited for until the server lets it through); the
// application under test still has to run its event loop (waitUntil) to see it. Keys are
// named by keysym (<X11/keysym.h>: XK_Return, XK_a, …); modifiers by Qt's flags (Meta is
// the Super key).
class XTestInput {
public:
    XTestInput();  // connects to $DISPLAY
    ~XTestInput(); // lets go of every button and key still held
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    // Qt's global logical coordinates to X root pixels, through the device pixel ratio of
    // the screen that holds the point (QT_SCALE_FACTOR, QT_SCREEN_SCALE_FACTORS).
    static QPoint toNative(const QPointF& logical);
    static QRect toNative(const QRectF& logical);

    void moveTo(const QPointF& logical);
    void moveToNative(const QPoint& rootPixel);
    void press(Qt::MouseButton button = Qt::LeftButton);
    void release(Qt::MouseButton button = Qt::LeftButton);
    void click(const QPointF& logical, Qt::MouseButton button = Qt::LeftButton, Qt::KeyboardModifiers modifiers = {});
    void doubleClick(const QPointF& logical);
    // Presses at `from`, moves to `to` in `steps` equal steps and releases there, with
    // `modifiers` held from before the press until after the release.
    void drag(const QPointF& from, const QPointF& to, Qt::KeyboardModifiers modifiers = {}, int steps = 8);
    // Wheel clicks: positive turns away from the user (scrolls up), negative towards.
    void scroll(int clicks);

    void holdModifiers(Qt::KeyboardModifiers modifiers);
    void releaseModifiers(Qt::KeyboardModifiers modifiers);
    void keyDown(std::uint32_t keysym);
    void keyUp(std::uint32_t keysym);
    // Press and release, with `modifiers` held around it.
    void key(std::uint32_t keysym, Qt::KeyboardModifiers modifiers = {});
    // Types each character (with Shift where the layout needs it); a character the layout
    // lacks is typed through a spare key code mapped to it for the moment.
    void type(const QString& text);

    void sync();

private:
    struct KeyStroke {
        std::uint8_t keycode = 0;
        bool shift = false;
    };
    KeyStroke strokeFor(std::uint32_t keysym);
    void loadKeymap();
    void fake(std::uint8_t type, std::uint8_t detail, int x = 0, int y = 0);
    // Whether the server's pointer state has `button` (1 to 5) down.
    bool buttonDown(std::uint8_t button);
    void waitForButton(std::uint8_t button, bool down);
    static std::uint8_t buttonNumber(Qt::MouseButton button);
    static std::vector<std::uint32_t> modifierKeysyms(Qt::KeyboardModifiers modifiers);

    xcb_connection_t* m_conn = nullptr;
    std::uint32_t m_root = 0;
    std::uint8_t m_minKeycode = 8;
    std::uint8_t m_maxKeycode = 255;
    int m_keysymsPerCode = 0;
    std::vector<std::uint32_t> m_keymap;
    std::vector<std::uint8_t> m_heldButtons;
    std::vector<std::uint8_t> m_heldKeys;
};

} // namespace vesk::test
