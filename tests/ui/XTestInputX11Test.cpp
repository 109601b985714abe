// The window-test helpers themselves, under the scale factor the executable runs with:
// a click lands on the logical point it names, a double click arrives as one past the
// window manager's click-to-focus grab, and a grab reads what a widget shows.
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace {

class Probe : public QWidget {
public:
    QPointF lastPress{-1, -1};
    Qt::KeyboardModifiers lastModifiers;
    QString typed;
    int presses = 0;
    int doubleClicks = 0;
    int releases = 0;

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), QColor(200, 30, 60)); }
    void mousePressEvent(QMouseEvent* e) override {
        ++presses;
        lastPress = e->position();
        lastModifiers = e->modifiers();
    }
    void mouseDoubleClickEvent(QMouseEvent*) override { ++doubleClicks; }
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
    void keyPressEvent(QKeyEvent* e) override { typed += e->text(); }
};

QScreen* rightScreen() {
    for (QScreen* s : QGuiApplication::screens())
        if (s->geometry().left() > 0)
            return s;
    return QGuiApplication::primaryScreen();
}

// Shows the probe frameless at (100, 120) on the right screen and waits until it is
// exposed; the right screen's geometry.
QRect showOnRightScreen(Probe& probe) {
    probe.setWindowFlag(Qt::FramelessWindowHint);
    const QRect area = rightScreen()->geometry();
    probe.setGeometry(area.left() + 100, area.top() + 120, 300, 200);
    probe.show();
    EXPECT_TRUE(vesk::test::waitUntil([&] { return probe.isVisible() && probe.windowHandle()->isExposed(); }));
    return area;
}

} // namespace

TEST(XTestInput, ClicksKeysAndGrabsMeetTheWidgetWhereQtPutIt) {
    ASSERT_EQ(QGuiApplication::screens().size(), 2);
    Probe probe;
    const QRect area = showOnRightScreen(probe);
    ASSERT_FALSE(testing::Test::HasFailure());
    ASSERT_TRUE(vesk::test::waitUntil([&] { return probe.mapToGlobal(QPoint(0, 0)) == QPoint(area.left() + 100, area.top() + 120); }));

    vesk::test::XTestInput input;
    input.click(probe.mapToGlobal(QPointF(40, 30)), Qt::LeftButton, Qt::ShiftModifier);
    ASSERT_TRUE(vesk::test::waitUntil([&] { return probe.releases == 1; }));
    EXPECT_NEAR(probe.lastPress.x(), 40, 1.0);
    EXPECT_NEAR(probe.lastPress.y(), 30, 1.0);
    EXPECT_EQ(probe.lastModifiers, Qt::ShiftModifier);

    // The click gave the window the focus, as it does for a user.
    ASSERT_TRUE(vesk::test::waitUntil([&] { return QGuiApplication::focusWindow() == probe.windowHandle(); }));

    input.type(QStringLiteral("aZ?é€"));
    ASSERT_TRUE(vesk::test::waitUntil([&] { return probe.typed.size() == 5; }));
    EXPECT_EQ(probe.typed, QStringLiteral("aZ?é€"));

    vesk::test::ScreenGrab grab;
    const QImage shown = grab.grabWidget(probe);
    const double ratio = probe.devicePixelRatioF();
    EXPECT_NEAR(shown.width(), 300 * ratio, 1.0);
    EXPECT_EQ(shown.pixel(shown.width() / 2, shown.height() / 2), qRgb(200, 30, 60));
    EXPECT_EQ(grab.pixelAt(probe.mapToGlobal(QPointF(299, 199))), qRgb(200, 30, 60));
}

// The window manager holds every press on a window for a moment (its click-to-focus
// grab); button events sent meanwhile used to get lost, so that about every other double
// click reached the window as one click.
TEST(XTestInput, DoubleClicksReachTheWindowAsDoubleClicks) {
    Probe probe;
    showOnRightScreen(probe);
    ASSERT_FALSE(testing::Test::HasFailure());

    vesk::test::XTestInput input;
    constexpr int kCount = 6;
    for (int i = 0; i < kCount; ++i) {
        // Far from the last one, so that no two of them make a double click together.
        input.doubleClick(probe.mapToGlobal(QPointF(i % 2 ? 60 : 240, 100)));
        ASSERT_TRUE(vesk::test::waitUntil([&] { return probe.releases == 2 * (i + 1); }))
            << i << ": " << probe.presses << " presses, " << probe.doubleClicks << " double clicks";
    }
    EXPECT_EQ(probe.presses, kCount);
    EXPECT_EQ(probe.doubleClicks, kCount);
}
