// Still screenshots against a real X server (Xvfb with two monitors side by side and
// openbox, as scripts/test starts it), with windows of known colours from a second client.
#include "support/XcbTestClient.h"
#include "support/XTestInput.h"

#include "capture/ScreenCaptureSvc.h"
#include "foundation/AppLogger.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11Grabber.h"
#include "platform/x11/X11ScreenSource.h"
#include "platform/x11/XcbConnection.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QFuture>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

namespace vesk {
namespace {

constexpr QRgb kRed = 0xFFE01010;
constexpr QRgb kBlue = 0xFF1030E0;
constexpr QRgb kGreen = 0xFF10C040;
constexpr QRgb kYellow = 0xFFE0D020;

using namespace std::chrono_literals;
using test::waitUntil;

template <typename T>
T await(QFuture<T> future) {
    waitUntil([&] { return future.isFinished(); }, 15s);
    EXPECT_TRUE(future.isFinished());
    // Log lines reach the ring through the GUI thread's queue.
    QCoreApplication::processEvents();
    return future.result();
}

bool logged(const QString& text) {
    const auto& logs = AppLogger::shared().recentLogs();
    return std::any_of(logs.begin(), logs.end(), [&](const LogEntry& e) { return e.msg.contains(text); });
}

class ScreenCaptureX11 : public ::testing::Test {
protected:
    void SetUp() override {
        auto source = x11::X11ScreenSource::open();
        ASSERT_TRUE(source.has_value()) << describeErrorChain(source.error()).toStdString();
        m_source = std::move(*source);
        auto displays = m_source->displays();
        ASSERT_TRUE(displays.has_value());
        ASSERT_EQ(displays->size(), 2u) << "the test display has two monitors (scripts/test)";
        m_left = (*displays)[0];
        m_right = (*displays)[1];
    }

    ScreenCaptureSvc service() const { return ScreenCaptureSvc(m_source); }

    std::shared_ptr<ScreenSource> m_source;
    DisplayInfo m_left, m_right;
    test::XcbTestClient m_client;
};

TEST_F(ScreenCaptureX11, DisplaysAreTheMonitorsWithStableIdsAndQtScreens) {
    EXPECT_EQ(m_left.name, "VESK-LEFT");
    EXPECT_TRUE(m_left.primary);
    EXPECT_EQ(m_left.geometry, QRect(0, 0, 1920, 2160));
    EXPECT_EQ(m_right.name, "VESK-RIGHT");
    EXPECT_EQ(m_right.geometry, QRect(1920, 0, 1920, 2160));
    EXPECT_EQ(m_left.id, displayIdForName("VESK-LEFT"));
    EXPECT_NE(m_left.id, m_right.id);
    EXPECT_DOUBLE_EQ(m_left.devicePixelRatio, 1.0);

    std::vector<ScreenSnapshot> screens;
    for (QScreen* s : QGuiApplication::screens())
        screens.push_back({s->name(), s->geometry(), s->devicePixelRatio()});
    for (const DisplayScreen& d : CaptureGeometry::pairDisplays({m_left, m_right}, screens)) {
        ASSERT_TRUE(d.screen.has_value()) << d.display.name.toStdString();
        EXPECT_EQ(d.logicalFrame(), QRectF(d.display.geometry));
    }
}

TEST_F(ScreenCaptureX11, FullDisplayHasThePixelsOfItsMonitor) {
    m_client.show(QRect(100, 100, 300, 200), kRed, QStringLiteral("red"));
    m_client.show(QRect(2100, 300, 200, 200), kBlue, QStringLiteral("blue"));

    auto left = await(service().captureFullDisplay(m_left.id, {}));
    ASSERT_TRUE(left.has_value());
    EXPECT_EQ(left->mode, CaptureMode::fullscreen);
    EXPECT_EQ(left->displayId, m_left.id);
    EXPECT_FALSE(left->isIncomplete);
    EXPECT_FALSE(left->sourceWindowTitle.has_value());
    ASSERT_EQ(left->image.size(), QSize(1920, 2160));
    EXPECT_EQ(left->image.format(), QImage::Format_RGB32);
    EXPECT_EQ(left->image.pixel(250, 200), kRed);
    EXPECT_EQ(left->image.pixel(100, 100), kRed);
    EXPECT_NE(left->image.pixel(99, 99), kRed);

    auto right = await(service().captureFullDisplay(m_right.id, {}));
    ASSERT_TRUE(right.has_value());
    EXPECT_EQ(right->image.pixel(2200 - 1920, 400), kBlue);
    EXPECT_TRUE(logged(QStringLiteral("[ScreenCapture] Full-screen capture 1920x2160 display=%1").arg(m_right.id)));

    // A display that has gone: the first display stands in, the result names the request.
    auto gone = await(service().captureFullDisplay(77, {}));
    ASSERT_TRUE(gone.has_value());
    EXPECT_EQ(gone->displayId, 77u);
    EXPECT_EQ(gone->image.pixel(250, 200), kRed);
}

TEST_F(ScreenCaptureX11, EveryGrabStrategyReadsTheSamePixels) {
    m_client.show(QRect(100, 100, 300, 200), kRed, QStringLiteral("red"));
    m_client.show(QRect(250, 150, 300, 200), kBlue, QStringLiteral("blue"));
    auto conn = x11::XcbConnection::open();
    ASSERT_TRUE(conn.has_value());
    const QRect area(90, 90, 501, 333); // odd width: rows of the plain reply are padded
    // The window manager redraws frames and focus for a moment after windows map: the
    // strategies are compared on a screen at rest, which one pass of all three, back to
    // back, shows alike.
    const x11::X11Grabber::Strategy strategies[] = {x11::X11Grabber::Strategy::reusedSegment,
                                                    x11::X11Grabber::Strategy::freshSegment,
                                                    x11::X11Grabber::Strategy::noShm};
    std::vector<std::pair<x11::X11Grabber::Strategy, QImage>> pass;
    const bool alike = waitUntil([&] {
        pass.clear();
        for (auto strategy : strategies) {
            x11::X11Grabber grabber(*conn, strategy);
            auto image = grabber.grab(area);
            if (!image)
                return false;
            pass.emplace_back(grabber.strategy(), std::move(*image));
        }
        return pass[0].second == pass[1].second && pass[1].second == pass[2].second;
    });
    ASSERT_EQ(pass.size(), 3u) << "every strategy grabs";
    EXPECT_TRUE(alike) << "the three strategies read the same pixels";
    for (std::size_t i = 0; i < pass.size(); ++i) {
        EXPECT_EQ(pass[i].first, strategies[i]) << "no fallback on a local server";
        const QImage& image = pass[i].second;
        EXPECT_EQ(image.size(), area.size());
        EXPECT_EQ(image.pixel(QPoint(150, 150) - area.topLeft()), kRed);
        EXPECT_EQ(image.pixel(QPoint(500, 300) - area.topLeft()), kBlue);
    }
    // A second grab reuses the segment and must not show the first one's pixels.
    x11::X11Grabber grabber(*conn);
    ASSERT_TRUE(grabber.grab(QRect(150, 150, 10, 10)).has_value());
    auto blue = grabber.grab(QRect(500, 300, 10, 10));
    ASSERT_TRUE(blue.has_value());
    EXPECT_EQ(blue->pixel(9, 9), kBlue);
    EXPECT_FALSE(grabber.grab(QRect(3800, 0, 100, 10)).has_value()) << "outside the root window";
}

// Whole-screen grabs go out in the grabber's own shared memory: each holds the pixels a
// plain GetImage reads, every word opaque (over a window of a 32-bit visual too, whose
// pixels the server keeps with alpha 0), and one still held is never written by the grabs
// after it, however many are held at once.
TEST_F(ScreenCaptureX11, WholeScreenGrabsHeldAtOnceKeepTheirPixels) {
    m_client.show(QRect(100, 100, 300, 200), kRed, QStringLiteral("red"));
    test::XcbTestClient::Options translucent;
    translucent.depth32 = true;
    m_client.show(QRect(600, 100, 300, 200), kGreen, QStringLiteral("translucent"), translucent);
    auto conn = x11::XcbConnection::open();
    ASSERT_TRUE(conn.has_value());
    const QRect root(0, 0, (*conn)->screen()->width_in_pixels, (*conn)->screen()->height_in_pixels);
    x11::X11Grabber grabber(*conn), plain(*conn, x11::X11Grabber::Strategy::noShm);
    const auto opaque = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            for (int x = 0; x < image.width(); ++x)
                if ((row[x] >> 24) != 0xFF)
                    return false;
        }
        return true;
    };
    std::vector<QImage> held, expected;
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        // Something new on the screen for every grab.
        m_client.show(QRect(1000 + 60 * i, 500, 40, 40), i % 2 ? kBlue : kYellow, QStringLiteral("mark %1").arg(i));
        QImage image, reference;
        // The window manager redraws frames for a moment after a window maps: the two
        // are taken back to back on a screen at rest.
        ASSERT_TRUE(waitUntil([&] {
            auto grabbed = grabber.grab(root);
            auto read = plain.grab(root);
            if (!grabbed || !read)
                return false;
            image = std::move(*grabbed);
            reference = std::move(*read);
            return image == reference;
        })) << "a grab holds what GetImage reads";
        EXPECT_TRUE(opaque(image));
        EXPECT_EQ(image.pixel(700, 150), kGreen);
        held.push_back(image);
        expected.push_back(reference.copy());
    }
    EXPECT_EQ(grabber.strategy(), x11::X11Grabber::Strategy::reusedSegment);
    for (std::size_t i = 0; i < held.size(); ++i)
        EXPECT_EQ(held[i], expected[i]) << "grab " << i << " kept its pixels";
}

// A monitor plugged in after the start grows the root window beyond the size our
// connection was told when it opened; its pixels must still be within reach.
TEST_F(ScreenCaptureX11, GrabsReachWhatTheRootWindowGainedAfterTheConnectionOpened) {
    ASSERT_TRUE(m_client.shrinkRoot(QSize(1920, 2160)));
    auto source = x11::X11ScreenSource::open();
    m_client.restoreRoot();
    ASSERT_TRUE(source.has_value());
    m_client.show(QRect(2100, 300, 200, 200), kBlue, QStringLiteral("on the new monitor"));

    auto image = (*source)->grabber().grab(QRect(2150, 350, 10, 10));
    ASSERT_TRUE(image.has_value()) << describeErrorChain(image.error()).toStdString();
    EXPECT_EQ(image->pixel(5, 5), kBlue);
}

struct AreaCase {
    const char* name;
    QRectF rect;   // logical, global
    bool right;    // on the right monitor
    QSize size;    // expected image size; empty: no result
    QPoint probe;  // a pixel of the image that shows the coloured window
};

void PrintTo(const AreaCase& c, std::ostream* os) { *os << c.name; }

class AreaCrop : public ScreenCaptureX11, public ::testing::WithParamInterface<AreaCase> {};

TEST_P(AreaCrop, CutsTheRectangleOutOfItsDisplay) {
    m_client.show(QRect(100, 100, 300, 200), kRed, QStringLiteral("red"));
    m_client.show(QRect(1920, 0, 200, 200), kBlue, QStringLiteral("blue"));
    const AreaCase& c = GetParam();
    const DisplayInfo& display = c.right ? m_right : m_left;
    auto result = await(service().captureArea(display.id, c.rect, {}));
    if (c.size.isEmpty()) {
        EXPECT_FALSE(result.has_value());
        EXPECT_TRUE(logged(QStringLiteral("[ScreenCapture] Crop failed cropRect=")));
        return;
    }
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->mode, CaptureMode::area);
    EXPECT_EQ(result->displayId, display.id);
    EXPECT_EQ(result->image.size(), c.size);
    EXPECT_EQ(result->image.pixel(c.probe), c.right ? kBlue : kRed);
}

INSTANTIATE_TEST_SUITE_P(, AreaCrop, ::testing::Values(
    AreaCase{"inside", QRectF(150, 150, 100, 50), false, QSize(100, 50), QPoint(0, 0)},
    AreaCase{"fractionalEdgesGrowOutwards", QRectF(100.25, 100.5, 10.5, 10.25), false, QSize(11, 11), QPoint(0, 0)},
    AreaCase{"halfOffTheLeft", QRectF(-50, 120, 200, 40), false, QSize(150, 40), QPoint(149, 0)},
    AreaCase{"secondMonitorInGlobalCoordinates", QRectF(1920, 0, 50, 60), true, QSize(50, 60), QPoint(0, 0)},
    AreaCase{"halfOffTheTopOfTheSecondMonitor", QRectF(1920, -30, 50, 60), true, QSize(50, 30), QPoint(0, 0)},
    AreaCase{"whollyOffTheDisplay", QRectF(-500, -500, 100, 100), false, QSize(), QPoint()},
    AreaCase{"hugeWidthIsCutToTheDisplay", QRectF(150, 150, 1e12, 10), false, QSize(1920 - 150, 10), QPoint(0, 0)},
    AreaCase{"notANumber", QRectF(150, qQNaN(), 10, 10), false, QSize(), QPoint()},
    AreaCase{"negativeSize", QRectF(150, 150, -10, 10), false, QSize(), QPoint()}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenCaptureX11, AreaOfAVanishedDisplayFindsNoScreen) {
    auto result = await(service().captureArea(77, QRectF(10, 10, 20, 20), {}));
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(logged(QStringLiteral("[ScreenCapture] Full-screen capture 1920x2160 display=77")));
    EXPECT_TRUE(logged(QStringLiteral("[ScreenCapture] NSScreen not found for display 77")));
}

TEST_F(ScreenCaptureX11, WindowCaptureShowsWhatCoversTheWindow) {
    const xcb_window_t red = m_client.show(QRect(600, 600, 400, 300), kRed, QStringLiteral("Covered réd"));
    m_client.show(QRect(800, 700, 400, 300), kBlue, QStringLiteral("cover"));

    auto windows = m_source->windows();
    ASSERT_TRUE(windows.has_value());
    auto info = std::find_if(windows->begin(), windows->end(), [&](const WindowInfo& w) { return w.id == red; });
    ASSERT_NE(info, windows->end());
    // The frame holds the client area and the decorations around it.
    EXPECT_TRUE(info->frame.contains(QRect(600, 600, 400, 300)));
    EXPECT_GT(info->frame.height(), 300);

    auto result = await(service().captureWindow(red, {}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->mode, CaptureMode::window);
    EXPECT_EQ(result->displayId, m_left.id);
    EXPECT_EQ(result->sourceWindowTitle, QStringLiteral("Covered réd"));
    ASSERT_EQ(result->image.size(), info->frame.size());
    const QPoint origin = info->frame.topLeft();
    EXPECT_EQ(result->image.pixel(QPoint(700, 650) - origin), kRed);
    EXPECT_EQ(result->image.pixel(QPoint(900, 800) - origin), kBlue);
    EXPECT_TRUE(logged(QStringLiteral("[ScreenCapture] Area capture ")));
}

// Any client may write _NET_FRAME_EXTENTS on its window; extents no X frame can have
// must not wrap the frame around, they leave the frame to the window manager's geometry.
TEST_F(ScreenCaptureX11, ImpossibleFrameExtentsAreNotTrusted) {
    const xcb_window_t w = m_client.show(QRect(600, 600, 400, 300), kRed, QStringLiteral("bogus extents"));
    auto conn = x11::XcbConnection::open();
    ASSERT_TRUE(conn.has_value());
    for (std::uint32_t huge : {0x7FFFFFFFu, 0x80000000u, 0xFFFF0000u}) {
        const std::uint32_t extents[] = {huge, huge, huge, huge};
        xcb_change_property((*conn)->get(), XCB_PROP_MODE_REPLACE, w, (*conn)->ewmh()._NET_FRAME_EXTENTS,
                            XCB_ATOM_CARDINAL, 32, 4, extents);
        std::free(xcb_get_input_focus_reply((*conn)->get(), xcb_get_input_focus((*conn)->get()), nullptr));
        auto windows = m_source->windows();
        ASSERT_TRUE(windows.has_value());
        auto info = std::find_if(windows->begin(), windows->end(), [&](const WindowInfo& i) { return i.id == w; });
        ASSERT_NE(info, windows->end());
        EXPECT_TRUE(info->frame.contains(QRect(600, 600, 400, 300))) << huge;
        EXPECT_LT(info->frame.width(), 1000) << huge;
    }
}

TEST_F(ScreenCaptureX11, WindowAcrossTheSeamIsCutToTheDisplayOfItsMidpoint) {
    const QRect client(1800, 1000, 400, 200);
    const xcb_window_t w = m_client.show(client, kYellow, QStringLiteral("straddling"));
    // The window manager frames the window after it is shown; what is cut is measured
    // against the frame once it holds the client where it was asked for and stays put.
    QRect frame, seen;
    ASSERT_TRUE(waitUntil([&] {
        auto windows = m_source->windows();
        if (!windows)
            return false;
        auto info = std::find_if(windows->begin(), windows->end(), [&](const WindowInfo& i) { return i.id == w; });
        const QRect now = info == windows->end() ? QRect() : info->frame;
        const bool settled = now.contains(client) && now == seen;
        seen = now;
        return settled;
    })) << "the frame last seen: " << seen.x() << "," << seen.y() << " " << seen.width() << "x" << seen.height();
    frame = seen;
    auto result = await(service().captureWindow(w, {}));
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->displayId, m_right.id);
    EXPECT_EQ(result->image.size(), QSize(frame.right() + 1 - 1920, frame.height()));
    EXPECT_EQ(result->image.pixel(10, 100 + (1000 - frame.top())), kYellow);
}

TEST_F(ScreenCaptureX11, HiddenWindowIsNotFound) {
    const xcb_window_t w = m_client.show(QRect(300, 300, 200, 200), kRed, QStringLiteral("gone"));
    m_client.unmap(w);
    auto result = await(service().captureWindow(w, {}));
    EXPECT_FALSE(result.has_value());
    EXPECT_TRUE(logged(QStringLiteral("[ScreenCapture] Window not found: %1").arg(w)));
}

TEST_F(ScreenCaptureX11, ShareableWindowsAreFilteredAndFrontToBack) {
    const xcb_window_t a = m_client.show(QRect(100, 100, 300, 300), kRed, QStringLiteral("a"));
    const xcb_window_t b = m_client.show(QRect(200, 200, 300, 300), kBlue, QStringLiteral("b"));
    const xcb_window_t dock = m_client.show(QRect(900, 100, 300, 40), kRed, QStringLiteral("dock"), {.dock = true});
    const xcb_window_t ownerless = m_client.show(QRect(1300, 100, 300, 300), kRed, QStringLiteral("ownerless"),
                                                 {.withPid = false, .withClass = false});
    const xcb_window_t hidden = m_client.show(QRect(1300, 500, 300, 300), kRed, QStringLiteral("hidden"));
    m_client.unmap(hidden);
    m_client.raise(a);
    ASSERT_TRUE(waitUntil([&] {
        const auto s = m_client.stacking();
        return std::find(s.begin(), s.end(), a) > std::find(s.begin(), s.end(), b);
    }, 5s));

    auto list = await(ScreenCaptureSvc::listShareableWindows(m_source));
    auto position = [&](xcb_window_t id) {
        auto it = std::find_if(list.begin(), list.end(), [&](const ShareableWindow& w) { return w.info.id == id; });
        return it == list.end() ? -1 : int(it - list.begin());
    };
    ASSERT_GE(position(a), 0);
    ASSERT_GE(position(b), 0);
    EXPECT_LT(position(a), position(b)) << "raised window first";
    EXPECT_EQ(position(dock), -1);
    EXPECT_EQ(position(ownerless), -1);
    EXPECT_EQ(position(hidden), -1);
    const ShareableWindow& first = list[position(a)];
    EXPECT_EQ(first.info.title, "a");
    EXPECT_EQ(first.info.appClass, "VeskProbe");
    EXPECT_TRUE(first.frame.contains(QRectF(100, 100, 300, 300)));
}

TEST_F(ScreenCaptureX11, OwnWindowsAreLeftOutAndComeBack) {
    m_client.show(QRect(400, 400, 400, 400), kRed, QStringLiteral("under"));
    QWidget own;
    own.setWindowTitle(QStringLiteral("own"));
    own.setAutoFillBackground(true);
    QPalette palette = own.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kGreen));
    own.setPalette(palette);
    own.setGeometry(500, 500, 200, 200);
    own.show();
    const auto ownId = static_cast<std::uint32_t>(own.winId());
    ASSERT_TRUE(m_client.waitShown(ownId));
    const std::set<std::uint32_t> ours = ScreenCaptureSvc::ownWindowNumbers();
    ASSERT_TRUE(ours.count(ownId));

    // Seen while it is not excluded...
    ASSERT_TRUE(waitUntil([&] {
        auto shot = await(service().captureArea(m_left.id, QRectF(600, 600, 1, 1), {}));
        return shot && shot->image.pixel(0, 0) == kGreen;
    }, 5s));
    auto before = m_source->windows();
    ASSERT_TRUE(before.has_value());
    auto frameOf = [&](const std::vector<WindowInfo>& list) {
        auto it = std::find_if(list.begin(), list.end(), [&](const WindowInfo& w) { return w.id == ownId; });
        return it == list.end() ? QRect() : it->frame;
    };

    // ...and not when it is.
    auto shot = await(service().captureFullDisplay(m_left.id, ours));
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->image.pixel(600, 600), kRed);

    // Back where it was, without Qt ever seeing it hidden.
    EXPECT_TRUE(own.isVisible());
    ASSERT_TRUE(m_client.waitShown(ownId));
    auto after = m_source->windows();
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(frameOf(*after), frameOf(*before));
}

// A grab that takes our windows off the screen must leave the desktop as it found it:
// the same stacking from bottom to top, the same active window, the same pixels on top.
struct DesktopCase {
    const char* name;
    bool oursInFront; // ours raised and active; else another client's window covers it
};

void PrintTo(const DesktopCase& c, std::ostream* os) { *os << c.name; }

class DesktopAfterGrab : public ScreenCaptureX11, public ::testing::WithParamInterface<DesktopCase> {};

TEST_P(DesktopAfterGrab, KeepsStackingAndActiveWindow) {
    auto conn = x11::XcbConnection::open();
    ASSERT_TRUE(conn.has_value());
    auto activeWindow = [&] {
        xcb_connection_t* c = (*conn)->get();
        auto r = x11::reply(xcb_get_property_reply, c,
                            xcb_get_property(c, 0, (*conn)->root(), (*conn)->ewmh()._NET_ACTIVE_WINDOW, XCB_ATOM_WINDOW, 0, 1));
        const auto values = x11::propertyValues32(r.get());
        return values.empty() ? xcb_window_t(XCB_NONE) : values.front();
    };
    const xcb_window_t bottom = m_client.show(QRect(300, 300, 300, 300), kYellow, QStringLiteral("bottom"));
    QWidget own;
    own.setWindowTitle(QStringLiteral("own"));
    own.setAutoFillBackground(true);
    QPalette palette = own.palette();
    palette.setColor(QPalette::Window, QColor::fromRgb(kGreen));
    own.setPalette(palette);
    own.setGeometry(400, 400, 300, 300);
    own.show();
    const auto ownId = static_cast<std::uint32_t>(own.winId());
    ASSERT_TRUE(m_client.waitShown(ownId));
    const xcb_window_t other = m_client.show(QRect(500, 500, 300, 300), kBlue, QStringLiteral("other"));
    const xcb_window_t expectedActive = GetParam().oursInFront ? ownId : other;
    // Wait for the window manager to settle on the last window it mapped before the user
    // clicks ours to the front.
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == other && m_client.stacking().back() == other; }, 5s));
    if (GetParam().oursInFront)
        test::XTestInput().click(QPointF(410, 410));
    ASSERT_TRUE(waitUntil([&] { return activeWindow() == expectedActive && m_client.stacking().back() == expectedActive; }, 5s));
    const std::vector<xcb_window_t> before = m_client.stacking();
    ASSERT_LT(std::find(before.begin(), before.end(), bottom), std::find(before.begin(), before.end(), ownId));

    auto shot = await(service().captureFullDisplay(m_left.id, ScreenCaptureSvc::ownWindowNumbers()));
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->image.pixel(450, 450), kYellow) << "ours was left out";

    ASSERT_TRUE(m_client.waitShown(ownId));
    EXPECT_TRUE(waitUntil([&] { return m_client.stacking() == before && activeWindow() == expectedActive; }, 3s));
    EXPECT_EQ(m_client.stacking(), before);
    EXPECT_EQ(activeWindow(), expectedActive);
    // Where the two overlap, the window that was in front is still what the screen shows.
    EXPECT_TRUE(waitUntil([&] {
        auto overlap = m_source->grab(QRect(600, 600, 1, 1), {});
        return overlap && overlap->pixel(0, 0) == (GetParam().oursInFront ? kGreen : kBlue);
    }, 3s));
}

INSTANTIATE_TEST_SUITE_P(, DesktopAfterGrab, ::testing::Values(DesktopCase{"oursCovered", false},
                                                               DesktopCase{"oursInFront", true}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScreenCaptureX11, ExcludedWindowsOfOtherClientsStayInThePicture) {
    const xcb_window_t other = m_client.show(QRect(300, 300, 200, 200), kBlue, QStringLiteral("not ours"));
    auto shot = await(service().captureFullDisplay(m_left.id, {static_cast<std::uint32_t>(other)}));
    ASSERT_TRUE(shot.has_value());
    EXPECT_EQ(shot->image.pixel(400, 400), kBlue);
    EXPECT_TRUE(m_client.isViewable(other));
}

} // namespace
} // namespace vesk
