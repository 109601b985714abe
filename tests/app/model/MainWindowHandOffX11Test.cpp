// The capture hand-off with a real main window on the X server: where it goes while a
// capture runs and how it comes back, seen through the window manager and the screen.
#include "MainWindowFixture.h"

#include "editor/EditorVM.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XcbTestClient.h"

#include <QGuiApplication>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using Restore = CaptureCancellationWindowRestore;

// The window the window manager calls active, from the root window's property.
std::uint32_t activeWindow() {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const char name[] = "_NET_ACTIVE_WINDOW";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, root, atom->atom, XCB_ATOM_WINDOW, 0, 1), nullptr), &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

constexpr QRgb kOtherColour = 0xff30a040;
const QRect kFrame(200, 150, 640, 400);
// Another application's window over the right half of ours.
const QRect kOther(520, 100, 600, 500);

class MainWindowHandOff : public test::MainWindowFixture {
public:
    xcb_window_t mainId() const { return static_cast<xcb_window_t>(host.window()->winId()); }

    // Our window at kFrame, then another client's window over part of it, which the
    // window manager activates.
    void showBothWindows() {
        host.show(kFrame);
        // The server's word, not Qt's: a window manager that takes the window late places it
        // after Qt has already set the frame, and is asked for the frame again.
        ASSERT_TRUE(test::waitUntil([&] {
            if (!other.isViewable(mainId()))
                return false;
            if (other.rootGeometry(mainId()) == kFrame && host.frame() == kFrame)
                return true;
            host.window()->setGeometry(kFrame);
            return false;
        })) << "at " << other.rootGeometry(mainId()).x() << "," << other.rootGeometry(mainId()).y();
        // Our activation must be done with before the other window asks; a busy window
        // manager may drop the request, a click on the title bar is never refused.
        if (!test::waitUntil([&] { return activeWindow() == mainId(); }, 3s)) {
            const QRect frame = host.window()->frameGeometry();
            test::XTestInput().click(QPointF(frame.center().x(), frame.top() + 4));
            ASSERT_TRUE(test::waitUntil([&] { return activeWindow() == mainId(); }))
                << "active " << activeWindow() << " ours " << mainId() << " frame " << frame.x() << "," << frame.y() << " "
                << frame.width() << "x" << frame.height() << " geometry " << host.frame().x() << "," << host.frame().y();
        }
        // The window manager may activate a new window itself before Qt's own request,
        // sent once Qt has seen the window mapped, reaches it: that request, if still on
        // its way, would take the activation back from the other window. Qt has sent it
        // by the time it has taken in its activation, which comes after the mapping.
        ASSERT_TRUE(test::waitUntil([&] { return host.window()->isActiveWindow(); }));
        otherWindow = other.show(kOther, kOtherColour, QStringLiteral("Another application"));
        // Activated as a user's click would, whatever the window manager made of its mapping.
        ASSERT_TRUE(test::waitUntil([&] {
            if (activeWindow() == otherWindow && isAbove(otherWindow, mainId()))
                return true;
            other.raise(otherWindow);
            return false;
        }));
    }

    bool isAbove(xcb_window_t upper, xcb_window_t lower) {
        const std::vector<xcb_window_t> stack = other.stacking();
        const auto u = std::find(stack.begin(), stack.end(), upper);
        const auto l = std::find(stack.begin(), stack.end(), lower);
        return u != stack.end() && l != stack.end() && u > l;
    }

    // What the screen shows inside our frame, left of the other window and where the two
    // overlap.
    QRgb pixelOfOurOwnPart() { return grab.pixelAt(QPointF(kFrame.left() + 40, kFrame.center().y())); }
    QRgb pixelOfTheOverlap() { return grab.pixelAt(QPointF(kOther.left() + 40, kFrame.center().y())); }

    CaptureResult capture() const {
        CaptureResult result;
        result.image = picture(QSize(30, 20), Qt::magenta);
        return result;
    }

    test::XcbTestClient other;
    test::ScreenGrab grab;
    xcb_window_t otherWindow = 0;
};

TEST_F(MainWindowHandOff, CancelledFromTheTrayComesBackBehindAtItsFrameWithoutActivating) {
    start();
    showBothWindows();
    const QRgb ours = pixelOfOurOwnPart();
    ASSERT_NE(ours, kOtherColour);

    vm->beginCapture(false);
    EXPECT_TRUE(vm->captureInProgress());
    EXPECT_EQ(vm->captureCancellationWindowRestore(), Restore::background);
    EXPECT_EQ(vm->savedFrameBeforeCapture(), kFrame);
    ASSERT_TRUE(test::waitUntil([&] { return !other.isViewable(mainId()); })) << "still on screen during the capture";

    vm->endCapture(vm->captureCancellationWindowRestore());
    ASSERT_TRUE(test::waitUntil([&] { return other.isViewable(mainId()) && isAbove(otherWindow, mainId()); }));
    EXPECT_TRUE(test::waitUntil([&] { return host.frame() == kFrame; }));
    EXPECT_TRUE(test::waitUntil([&] { return pixelOfOurOwnPart() == ours; }));
    // The window manager lists the new order before the server has drawn it.
    EXPECT_TRUE(test::waitUntil([&] { return pixelOfTheOverlap() == kOtherColour; })) << std::hex << pixelOfTheOverlap();
    EXPECT_EQ(activeWindow(), otherWindow);
    EXPECT_FALSE(vm->captureInProgress());
    EXPECT_EQ(vm->captureCancellationWindowRestore(), Restore::none);

    // A second end finds no capture: the window stays where it is.
    vm->endCapture(Restore::foreground);
    settle();
    other.sync();
    EXPECT_EQ(host.showCount, 1);
    EXPECT_TRUE(isAbove(otherWindow, mainId()));
    EXPECT_EQ(activeWindow(), otherWindow);
}

TEST_F(MainWindowHandOff, CancelledFromTheMainWindowComesToTheFront) {
    start();
    showBothWindows();
    vm->beginCapture(true);
    EXPECT_EQ(vm->captureCancellationWindowRestore(), Restore::foreground);
    ASSERT_TRUE(test::waitUntil([&] { return !other.isViewable(mainId()); }));
    vm->endCapture(vm->captureCancellationWindowRestore());
    ASSERT_TRUE(test::waitUntil([&] { return other.isViewable(mainId()) && isAbove(mainId(), otherWindow); }));
    EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == mainId(); }));
    EXPECT_TRUE(test::waitUntil([&] { return host.frame() == kFrame; }));
    EXPECT_TRUE(test::waitUntil([&] { return pixelOfTheOverlap() != kOtherColour; }));
}

TEST_F(MainWindowHandOff, CompletedCaptureComesToTheFrontWithTheNewImage) {
    start();
    showBothWindows();
    vm->beginCapture(false);
    ASSERT_TRUE(test::waitUntil([&] { return !other.isViewable(mainId()); }));
    writePicture(path("c.png"), QSize(30, 20));
    vm->showCapturedEntry(capture(), path("c.png"), QStringLiteral("CAPTURE"));
    ASSERT_NE(image(), nullptr);
    EXPECT_EQ(image()->baseImage().size(), QSize(30, 20));
    ASSERT_TRUE(test::waitUntil([&] { return other.isViewable(mainId()) && isAbove(mainId(), otherWindow); }));
    EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == mainId(); }));
    EXPECT_TRUE(test::waitUntil([&] { return host.frame() == kFrame; }));
    EXPECT_EQ(host.focusCanvasCount, 1);
    EXPECT_FALSE(vm->captureInProgress());
}

TEST_F(MainWindowHandOff, CaptureWithoutAWindowMakesNoneUntilItCompletes) {
    start();
    vm->beginCapture(true);
    EXPECT_FALSE(vm->captureInProgress());
    vm->endCapture(vm->captureCancellationWindowRestore());
    EXPECT_FALSE(host.exists());

    vm->beginCapture(false);
    writePicture(path("c.png"), QSize(30, 20));
    vm->showCapturedEntry(capture(), path("c.png"), QStringLiteral("CAPTURE"));
    ASSERT_TRUE(host.exists());
    EXPECT_TRUE(test::waitUntil([&] { return other.isViewable(mainId()); }));
    EXPECT_TRUE(test::waitUntil([&] { return activeWindow() == mainId(); }));
}

} // namespace
} // namespace vesk
