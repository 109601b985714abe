#include "ui/ScreenColorPicker.h"

#include "support/WaitUntil.h"

#include <QApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

using namespace vesk;
using vesk::test::waitUntil;

namespace {

using namespace std::chrono_literals;

// Synthetic input through XTEST, as if the user moved the mouse, clicked or typed.
class SyntheticInput {
public:
    SyntheticInput() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~SyntheticInput() { xcb_disconnect(m_connection); }

    bool isConnected() const { return xcb_connection_has_error(m_connection) == 0; }

    void click(QPoint at, uint8_t button) {
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, root, int16_t(at.x()), int16_t(at.y()), 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, root, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, root, 0, 0, 0);
        sync();
    }

    void pressEscape() {
        constexpr uint8_t kEscapeKeycode = 9; // the X server's default keymap
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, kEscapeKeycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, kEscapeKeycode, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        sync();
    }

private:
    // A round trip, so that the server has taken the input before we go on.
    void sync() { free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

    xcb_connection_t* m_connection;
};

QColor screenPixel(QPoint at) {
    return QGuiApplication::primaryScreen()->grabWindow(0, at.x(), at.y(), 1, 1).toImage().pixelColor(0, 0);
}

bool pickerWindowsShown() {
    int shown = 0;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == QLatin1String(ScreenColorPicker::kWindowName) && widget->isVisible() &&
            widget->windowHandle() && widget->windowHandle()->isExposed())
            ++shown;
    return shown == QGuiApplication::screens().size();
}

// Starts a pick, waits for the picker to cover the screen, gives the input and returns
// the result.
std::optional<SRGBColor> pickWith(ScreenColorPicker& picker, const std::function<void(SyntheticInput&)>& input) {
    std::optional<std::optional<SRGBColor>> result;
    picker.pick([&](std::optional<SRGBColor> color) { result = color; });
    EXPECT_TRUE(waitUntil(pickerWindowsShown));
    QCoreApplication::processEvents(QEventLoop::AllEvents, 200); // the window manager raises it
    SyntheticInput synthetic;
    EXPECT_TRUE(synthetic.isConnected());
    input(synthetic);
    EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
    EXPECT_TRUE(waitUntil([] { return !pickerWindowsShown(); }));
    return result.value_or(std::nullopt);
}

} // namespace

TEST(ScreenColorPickerX11, ClickPicksThePixelRightClickAndEscapeCancel) {
    const QColor known(51, 153, 204);
    QWidget target;
    target.setWindowTitle(QStringLiteral("colour target"));
    QPalette palette = target.palette();
    palette.setColor(QPalette::Window, known);
    target.setPalette(palette);
    target.setAutoFillBackground(true);
    target.setGeometry(200, 200, 240, 160);
    target.show();
    const auto centre = [&] { return target.mapToGlobal(target.rect().center()); };
    // The window manager may still move the window: wait until its colour is on screen. A
    // window manager that came up late on a loaded machine can leave it unmapped behind its
    // frame; shown again, it is managed like any new window.
    bool onScreen = waitUntil([&] { return screenPixel(centre()) == known; }, 20s);
    if (!onScreen) {
        target.hide();
        target.show();
        target.raise();
        onScreen = waitUntil([&] { return screenPixel(centre()) == known; });
    }
    ASSERT_TRUE(onScreen) << "the target window never reached the screen: at (" << centre().x() << ", " << centre().y()
                          << ") it shows " << screenPixel(centre()).name().toStdString() << ", window visible "
                          << target.isVisible();

    ScreenColorPicker picker;
    const std::optional<SRGBColor> picked = pickWith(picker, [&](SyntheticInput& in) { in.click(centre(), 1); });
    ASSERT_TRUE(picked.has_value());
    EXPECT_EQ(*picked, (SRGBColor{51 / 255.0, 153 / 255.0, 204 / 255.0, 1.0}));

    EXPECT_EQ(pickWith(picker, [&](SyntheticInput& in) { in.click(centre(), 3); }), std::nullopt) << "right click";
    EXPECT_EQ(pickWith(picker, [&](SyntheticInput& in) { in.pressEscape(); }), std::nullopt) << "Escape";
}
