// The panel in its floating window on a real X display under a window manager, driven
// with XTEST input: the keyboard's start, the orbs, the transparency of the unhovered
// mini bar, the refits and the title strip, and both faces in light and dark as shown.
#include "recording/controls/OrbButtons.h"
#include "recording/controls/PanelParts.h"
#include "recording/controls/RecordingPanelView.h"
#include "recording/controls/RecordingPanelWindow.h"

#include "ui/ActivationLease.h"
#include "ui/FusionAppearance.h"

#include "support/Contrast.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QScreen>
#include <QStyleFactory>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <chrono>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vesk;
using namespace vesk::test;
using K = RecordingPanelAction::Kind;

namespace {

// _NET_WM_WINDOW_OPACITY of the window as a fraction; 1 when the property is absent.
// Read from the server: Xvfb has no compositor to show it.
double windowOpacityProperty(const QWidget& window) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const char name[] = "_NET_WM_WINDOW_OPACITY";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, xcb_window_t(window.winId()), atom->atom, XCB_ATOM_CARDINAL, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return 1.0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get())) / double(0xffffffffu);
}

QRect frameOf(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }
QPointF centreOf(const QWidget& w) { return QRectF(frameOf(w)).center(); }

struct WindowFixture : testing::Test {
    std::vector<RecordingPanelAction> actions;
    // Whether a ripple was on screen when each action arrived.
    std::vector<bool> rippleWhenSent;
    std::unique_ptr<RecordingPanelWindow> window;
    RecordingPanelView* view = nullptr;
    XTestInput input;

    static void SetUpTestSuite() { QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion"))); }
    void SetUp() override { QApplication::setPalette(FusionAppearance::lightPalette()); }

    void open(QPoint at = {}) {
        RecordingPanelConfiguration c;
        c.outputDimensions = QSizeF(1920, 1080);
        c.fps = 30;
        view = new RecordingPanelView(
            c, {},
            [this](const RecordingPanelAction& a) {
                actions.push_back(a);
                rippleWhenSent.push_back(window->findChild<ClickRipple*>() != nullptr);
            },
            RecordingPanelView::DeviceListers{});
        window = std::make_unique<RecordingPanelWindow>(view);
        view->applyState(RecordingState::idle);
        const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
        window->move(at.isNull() ? screen.center() - QPoint(260, 200) : at);
        // The pointer rests away from where the panel opens.
        input.moveTo(QPointF(screen.left() + 2, screen.top() + 2));
        window->show();
        window->activateWindow();
        ASSERT_TRUE(waitUntil([&] { return window->isActiveWindow() && window->windowHandle()->isExposed(); }));
    }
    template <class T = QWidget> T* child(const char* name) const { return view->findChild<T*>(QLatin1String(name)); }
    void goMini() {
        view->applyState(RecordingState::preparing);
        view->applyState(RecordingState::recording);
        ASSERT_TRUE(waitUntil([&] { return frameOf(*window).width() == 124 && child("pauseBtn")->isVisible(); }));
        // On screen where Qt placed it: the window manager has applied the refit.
        ASSERT_TRUE(waitUntil([&] { return orbShows("pauseBtn") && orbShows("stopBtn"); }));
    }
    // The orb's body below its glyph shows on screen.
    bool orbShows(const char* name) {
        const QColor c = QColor::fromRgb(ScreenGrab().pixelAt(centreOf(*child(name)) + QPointF(0, 8)));
        return c.red() > 150 && c.blue() < 110;
    }
    bool seen(K kind) const {
        return std::ranges::any_of(actions, [&](const RecordingPanelAction& a) { return a.kind == kind; });
    }
};

TEST_F(WindowFixture, ReturnStartsOnceWithItsRippleAndDoesNothingOnTheMiniBar) {
    open();
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return !actions.empty(); }));
    EXPECT_EQ(actions.front(), RecordingPanelAction::of(K::startRecording));
    // Sent right after the ripple began, which removes itself when done.
    EXPECT_TRUE(rippleWhenSent.front());
    EXPECT_TRUE(waitUntil([&] { return window->findChild<ClickRipple*>() == nullptr; }));
    EXPECT_EQ(actions.size(), 1u);

    goMini();
    input.key(XK_Return);
    input.key(XK_KP_Enter);
    // The orb click comes after the keys in the server's order: when it arrives, the keys
    // have been handled.
    input.click(centreOf(*child("stopBtn")));
    ASSERT_TRUE(waitUntil([&] { return seen(K::stop); }));
    EXPECT_EQ(actions.size(), 2u);
    EXPECT_EQ(actions.back(), RecordingPanelAction::of(K::stop));
}

TEST_F(WindowFixture, OrbsSendTheirActionsAndAPressDraggedOutSendsNothing) {
    open();
    goMini();
    auto* stop = child<OrbButton>("stopBtn");
    const QImage released = stop->currentImage();
    input.moveTo(centreOf(*stop));
    input.press();
    ASSERT_TRUE(waitUntil([&] { return stop->isPressing(); }));
    input.moveTo(centreOf(*stop) + QPointF(0, 120));
    ASSERT_TRUE(waitUntil([&] { return !stop->isPressing(); }));
    input.release();
    // Drawn released (no hover: the pointer is away).
    ASSERT_TRUE(waitUntil([&] { return !stop->isHovering(); }));
    EXPECT_EQ(stop->currentImage(), released);

    input.click(centreOf(*child("pauseBtn")));
    ASSERT_TRUE(waitUntil([&] { return seen(K::pauseResume); }));
    input.click(centreOf(*stop));
    ASSERT_TRUE(waitUntil([&] { return seen(K::stop); }));
    const std::vector<RecordingPanelAction> expected{RecordingPanelAction::of(K::pauseResume),
                                                     RecordingPanelAction::of(K::stop)};
    EXPECT_EQ(actions, expected);
}

TEST_F(WindowFixture, TheUnhoveredMiniBarIsSeeThroughWhileRecordingOnly) {
    open();
    EXPECT_DOUBLE_EQ(windowOpacityProperty(*window), 1.0);
    goMini();
    ASSERT_TRUE(waitUntil([&] { return std::abs(windowOpacityProperty(*window) - 0.7) < 0.01; }));
    input.moveTo(centreOf(*child("miniDot")));
    ASSERT_TRUE(waitUntil([&] { return std::abs(windowOpacityProperty(*window) - 1.0) < 0.01; }));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    input.moveTo(QPointF(screen.left() + 2, screen.top() + 2));
    ASSERT_TRUE(waitUntil([&] { return std::abs(windowOpacityProperty(*window) - 0.7) < 0.01; }));
    view->applyState(RecordingState::paused);
    EXPECT_TRUE(waitUntil([&] { return std::abs(windowOpacityProperty(*window) - 1.0) < 0.01; }));
}

TEST_F(WindowFixture, FacesKeepTheirEdgesAndStayInsideTheScreen) {
    open();
    const QRect setup = frameOf(*window);
    goMini();
    const QRect mini = frameOf(*window);
    EXPECT_EQ(mini.right(), setup.right());
    EXPECT_EQ(mini.bottom(), setup.bottom());
    EXPECT_EQ(mini.size(), QSize(124, RecordingPanelWindow::kTitleStripHeight + 48));
    // The time sits in the strip, its right edge on the mini bar's.
    auto* timer = view->miniTimerLabel();
    ASSERT_TRUE(timer->isVisible());
    EXPECT_EQ(timer->parentWidget(), window->titleStrip());
    EXPECT_EQ(timer->geometry().right() + 1, 124 - 8);
    EXPECT_LE(timer->geometry().bottom(), RecordingPanelWindow::kTitleStripHeight);
    EXPECT_EQ(timer->alignment() & Qt::AlignRight, Qt::AlignRight);

    view->applyState(RecordingState::stopping);
    view->applyState(RecordingState::idle);
    ASSERT_TRUE(waitUntil([&] { return frameOf(*window).width() >= 520; }));
    const QRect back = frameOf(*window);
    EXPECT_NEAR(QRectF(back).center().x(), QRectF(mini).center().x(), 1.0);
    EXPECT_EQ(back.bottom(), mini.bottom());
    EXPECT_FALSE(timer->isVisible());

    // A mini bar at the screen's right edge: the set-up face, growing from its centre,
    // would leave the screen; it ends 8 pixels inside.
    goMini();
    const QRect screen = window->screen()->availableGeometry();
    window->move(screen.right() - 8 - 124 + 1, window->y());
    ASSERT_TRUE(waitUntil([&] { return frameOf(*window).right() == screen.right() - 8; }));
    view->applyState(RecordingState::idle);
    ASSERT_TRUE(waitUntil([&] { return frameOf(*window).width() >= 520; }));
    EXPECT_EQ(frameOf(*window).right(), screen.right() - 8);
}

TEST_F(WindowFixture, DraggingTheTitleStripMovesTheWindowAndRowsDoNot) {
    open();
    const QPoint before = frameOf(*window).topLeft();
    // A press in a row drags nothing.
    const QPointF inRow = QPointF(frameOf(*child("sysAudioBtn")).topRight()) + QPointF(60, 8);
    input.drag(inRow, inRow + QPointF(80, 40));
    QApplication::processEvents();
    EXPECT_EQ(frameOf(*window).topLeft(), before);

    // The press has to reach the panel before the pointer moves: it is what hands the move
    // to the window manager, which then follows the pointer.
    struct PressSeen : QObject {
        bool seen = false;
        bool eventFilter(QObject*, QEvent* e) override {
            seen = seen || e->type() == QEvent::MouseButtonPress;
            return false;
        }
    } press;
    window->titleStrip()->installEventFilter(&press);
    // On a loaded display the window manager may take the move over only after the pointer
    // went up, and then the window stays: the user drags again, from where it now is. A
    // move the manager took over late holds the pointer until the next click, which the
    // manager then takes to end it: that press never reaches the panel, and the user
    // simply presses again.
    bool moved = false;
    QPoint start;
    for (int attempt = 0; attempt < 5 && !moved; ++attempt) {
        start = frameOf(*window).topLeft();
        const QPointF inStrip = QPointF(frameOf(*window->titleStrip()).center()) + QPointF(60, 0);
        press.seen = false;
        input.moveTo(inStrip);
        input.press();
        if (!waitUntil([&] { return press.seen; }, std::chrono::seconds(5))) {
            input.release();
            QApplication::processEvents();
            continue;
        }
        for (int step = 1; step <= 10; ++step) {
            input.moveTo(inStrip + QPointF(10 * step, 6 * step));
            QApplication::processEvents();
        }
        input.release();
        moved = waitUntil([&] {
            const QPoint by = frameOf(*window).topLeft() - start;
            return std::abs(by.x() - 100) <= 4 && std::abs(by.y() - 60) <= 4;
        }, std::chrono::seconds(10));
    }
    EXPECT_TRUE(moved) << (frameOf(*window).topLeft() - start).x() << "," << (frameOf(*window).topLeft() - start).y();
}

TEST_F(WindowFixture, TheShownPanelHoldsOneActivationLeaseAndTheWindowManagerCannotCloseIt) {
    const int before = ActivationLease::shared().count();
    open();
    EXPECT_EQ(ActivationLease::shared().count(), before + 1);
    // A close from the window manager is refused: the set-up ends through the panel.
    EXPECT_FALSE(window->close());
    EXPECT_TRUE(window->isVisible());
    window->hide();
    EXPECT_EQ(ActivationLease::shared().count(), before);
    window->show();
    window.reset();
    EXPECT_EQ(ActivationLease::shared().count(), before);
}

TEST_F(WindowFixture, BothFacesPaintInLightAndDark) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        QApplication::setPalette(dark ? FusionAppearance::darkPalette() : FusionAppearance::lightPalette());
        actions.clear();
        open();
        const QColor background = QApplication::palette().color(QPalette::Window);
        ScreenGrab grab;
        const auto startPainted = [&] {
            const QColor c = QColor::fromRgb(grab.pixelAt(centreOf(*child("startBtn")) + QPointF(0, 8)));
            return c.red() > 150 && c.green() < 110 && c.blue() < 110;
        };
        ASSERT_TRUE(waitUntil(startPainted));
        const QImage setup = grab.grabWidget(*window);
        setup.save(QStringLiteral("/tmp/vesk-recording-panel-setup-%1.png").arg(dark ? "dark" : "light"));
        // The window's own background, not the desktop behind a frame that failed to paint.
        EXPECT_EQ(QColor::fromRgb(grab.pixelAt(QPointF(frameOf(*window).bottomLeft()) + QPointF(3, -3))), background);

        // A popup's menu opens over the panel and paints its items.
        auto* quality = child<QComboBox>("qualityPopup");
        input.click(centreOf(*quality));
        ASSERT_TRUE(waitUntil([&] { return quality->view()->isVisible(); }));
        QWidget* menu = quality->view()->window();
        ASSERT_TRUE(waitUntil([&] {
            const QImage shown = grab.grabWidget(*menu);
            return test::textContrast(shown) > 3.0;
        }));
        grab.grabWidget(*menu).save(QStringLiteral("/tmp/vesk-recording-panel-quality-%1.png").arg(dark ? "dark" : "light"));
        input.key(XK_Escape);
        ASSERT_TRUE(waitUntil([&] { return !quality->view()->isVisible(); }));

        goMini();
        view->updateElapsedTime(83);
        ASSERT_TRUE(waitUntil([&] { return view->miniTimerLabel()->text() == QStringLiteral("01:23"); }));
        QApplication::processEvents();
        grab.grabWidget(*window).save(QStringLiteral("/tmp/vesk-recording-panel-mini-%1.png").arg(dark ? "dark" : "light"));
        window.reset();
    }
}

} // namespace
