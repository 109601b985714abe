// The canvas resize chrome, measured in device pixels on screen.
#include "CanvasWindow.h"
#include "EditorFixtures.h"

#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QMouseEvent>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using namespace vesk::test;

namespace {

// The chrome's grey on a near-black image: anything clearly brighter is chrome.
bool lit(QRgb p) { return qGreen(p) > 100; }

struct Device {
    QImage grab;
    double dpr;
    // The device pixel column or row of a viewport coordinate.
    int at(double viewport) const { return int(std::floor(viewport * dpr)); }
};

Device look(CanvasWindow& window) { return {window.grab(), window.view().devicePixelRatioF()}; }

} // namespace

TEST(ResizeChrome, OutlineOneDevicePixelRingsRadiusSeven) {
    EditorVM vm(filledImage(300, 200, QColor(10, 10, 10)));
    CanvasWindow window(vm, QSize(480, 360));
    window.show();
    const Device d = look(window);
    const QRectF r = *window.view().resizeChromeRect();

    // Across the top edge, midway between handles 0 and 1: one lit device pixel.
    const int column = d.at(r.left() + r.width() / 4);
    int outline = 0;
    for (int y = d.at(r.top()) - 6; y <= d.at(r.top()) + 6; ++y)
        outline += lit(d.grab.pixel(column, y)) ? 1 : 0;
    EXPECT_EQ(outline, 1);

    // Right of handle 3, the ring's stroke: its middle 7 device pixels from the centre.
    const int row = d.at(r.center().y());
    const double centre = std::floor(r.right() * d.dpr) + 0.5;
    double sum = 0;
    int count = 0;
    for (int x = int(centre) + 1; x <= int(centre) + 12; ++x)
        if (lit(d.grab.pixel(x, row))) {
            sum += x + 0.5;
            ++count;
        }
    ASSERT_GE(count, 1);
    EXPECT_LE(count, 3); // a stroke two device pixels wide
    EXPECT_NEAR(sum / count - centre, 7, 0.6);
    // Nothing of the ring inside the canvas rectangle.
    for (int x = int(centre) - 12; x < int(centre); ++x)
        EXPECT_FALSE(lit(d.grab.pixel(x, row))) << x;
}

TEST(ResizeChrome, NarrowCanvasGetsRingsButNoOutline) {
    EditorVM vm(filledImage(300, 200, QColor(10, 10, 10)));
    CanvasWindow window(vm, QSize(480, 360));
    window.show();
    // 20 device pixels wide: not wider than twice the gap around each handle.
    vm.setCanvasRect(QRectF(100, 40, 20 / window.view().devicePixelRatioF(), 120));
    window.settle();
    const Device d = look(window);
    const QRectF r = *window.view().resizeChromeRect();
    // Along the left edge, between the corner and the middle handle: no outline.
    int outline = 0;
    for (double y = r.top() + 20; y < r.center().y() - 20; y += 1)
        outline += lit(d.grab.pixel(d.at(r.left()), d.at(y))) ? 1 : 0;
    EXPECT_EQ(outline, 0);
    // Left of the middle handle, its ring.
    int ring = 0;
    for (int x = d.at(r.left()) - 10; x < d.at(r.left()); ++x)
        ring += lit(d.grab.pixel(x, d.at(r.center().y()))) ? 1 : 0;
    EXPECT_GE(ring, 1);
}

TEST(ResizeChrome, ClicksOnARingReachTheCanvasAndTheChromeFollowsAPendingRectangle) {
    EditorVM vm(filledImage(300, 200, QColor(10, 10, 10)));
    CanvasWindow window(vm, QSize(480, 360));
    window.show();
    struct Probe : QObject {
        int presses = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            presses += e->type() == QEvent::MouseButtonPress ? 1 : 0;
            return false;
        }
    } probe;
    window.view().installEventFilter(&probe);
    const QRectF r = *window.view().resizeChromeRect();
    XTestInput input;
    input.click(window.view().mapToGlobal(QPointF(r.right() + 7 / window.view().devicePixelRatioF(), r.center().y())));
    EXPECT_TRUE(waitUntil([&] { return probe.presses == 1; }));

    // During a canvas-handle drag the chrome shows the pending rectangle.
    window.view().gesture().activeHandleIndex = 4;
    window.view().gesture().pendingCanvasRect = QRectF(0, 0, 250, 150);
    window.view().gestureChanged();
    const QRectF pending = *window.view().resizeChromeRect();
    EXPECT_NEAR(pending.width(), 250 * window.view().viewScale(), 1e-9);
    const Device d = look(window);
    const double dpr = d.dpr;
    auto litNear = [&](QPointF viewport) {
        int n = 0;
        for (int dx = -9; dx <= 9; ++dx)
            n += lit(d.grab.pixel(int(std::floor(viewport.x() * dpr)) + dx, int(std::floor(viewport.y() * dpr)))) ? 1 : 0;
        return n;
    };
    EXPECT_GT(litNear(pending.bottomRight() + QPointF(0, 3 / dpr)), 0) << "a ring at the pending corner";
    EXPECT_EQ(litNear(r.bottomRight() + QPointF(0, 3 / dpr)), 0) << "none at the model's corner";
}
