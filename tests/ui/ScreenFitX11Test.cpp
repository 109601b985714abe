// Windows open inside their screen's room at every scale: the rule on rectangles, and real
// windows (one asking for more than the screen, one with a minimum above it) as the window
// manager frames them.
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XcbTestClient.h"
#include "ui/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(ScreenFitRule, KeepsWhatFitsAndBringsTheRestInside) {
    const QRect room(0, 0, 1280, 720);
    const QMargins frame(4, 30, 4, 4);
    const struct {
        const char* name;
        QRect client;
        QRect expected;
    } cases[] = {
        {"fits", QRect(100, 100, 800, 500), QRect(100, 100, 800, 500)},
        {"title bar above the top", QRect(100, 10, 800, 500), QRect(100, 30, 800, 500)},
        {"past the right edge", QRect(900, 100, 800, 500), QRect(476, 100, 800, 500)},
        // 1280 x 820 at 1.5 on a 1080-pixel screen: all the room there is.
        {"larger than the screen", QRect(0, -75, 1280, 820), QRect(4, 30, 1272, 686)},
        {"exactly the room", QRect(4, 30, 1272, 686), QRect(4, 30, 1272, 686)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ScreenFit::fitted(c.client, frame, room), c.expected) << c.name;
    // On a screen that does not start at the origin.
    EXPECT_EQ(ScreenFit::fitted(QRect(0, 0, 400, 300), frame, QRect(1920, 0, 1920, 1080)), QRect(1924, 30, 400, 300));
}

class FramedWindow : public ::testing::Test {
protected:
    static QRect roomOf(const QWidget& w) { return test::XTestInput::toNative(QRectF(w.screen()->availableGeometry())); }
    QRect frameOf(const QWidget& w) { return x.frameGeometry(static_cast<xcb_window_t>(w.winId())); }
    bool shownInside(const QWidget& w) {
        return test::waitUntil([&] {
            return w.windowHandle() && w.windowHandle()->isExposed() && x.isViewable(static_cast<xcb_window_t>(w.winId())) &&
                   roomOf(w).contains(frameOf(w));
        });
    }
    test::XcbTestClient x;
};

TEST_F(FramedWindow, AWindowLargerThanTheScreenOpensInsideIt) {
    ScreenFit::install(*qApp);
    ScreenFit::install(*qApp); // once is enough, twice changes nothing
    const QRect available = qApp->primaryScreen()->availableGeometry();
    QWidget big;
    big.setWindowTitle(QStringLiteral("Big"));
    big.setMinimumSize(available.size() + QSize(100, 100));
    big.setGeometry(QRect(available.topLeft() - QPoint(50, 75), available.size() + QSize(200, 200)));
    big.show();
    EXPECT_TRUE(shownInside(big)) << frameOf(big).width() << "x" << frameOf(big).height() << " at " << frameOf(big).x() << ","
                                  << frameOf(big).y();
    EXPECT_LE(big.minimumWidth(), available.width());

    // A fixed-size window too, and one that fits stays where it was put.
    QWidget fixed;
    fixed.setWindowTitle(QStringLiteral("Fixed"));
    fixed.setFixedSize(available.width() + 40, 300);
    fixed.move(available.topLeft() + QPoint(10, 100));
    fixed.show();
    EXPECT_TRUE(shownInside(fixed));
    QWidget small;
    small.setWindowTitle(QStringLiteral("Small"));
    small.setGeometry(QRect(available.topLeft() + QPoint(200, 200), QSize(300, 200)));
    small.show();
    ASSERT_TRUE(shownInside(small));
    EXPECT_EQ(small.geometry().size(), QSize(300, 200));
}

// A dialog is left to its own centring over its parent (which comes after the show
// event), and one the program did not place is left to the window manager: only a size
// larger than the room is brought down.
TEST_F(FramedWindow, DialogsStillCentreOverTheirParent) {
    ScreenFit::install(*qApp);
    const QRect available = qApp->primaryScreen()->availableGeometry();
    QWidget parent;
    parent.setWindowTitle(QStringLiteral("Parent"));
    parent.setGeometry(QRect(available.topLeft() + QPoint(400, 300), QSize(600, 400)));
    parent.show();
    ASSERT_TRUE(shownInside(parent));
    QDialog dialog(&parent);
    dialog.setWindowTitle(QStringLiteral("Dialog"));
    dialog.resize(200, 100);
    dialog.show();
    ASSERT_TRUE(shownInside(dialog));
    const QPoint offset = dialog.geometry().center() - parent.geometry().center();
    EXPECT_LE(offset.manhattanLength(), 40) << offset.x() << "," << offset.y();

    QDialog tall(&parent);
    tall.setWindowTitle(QStringLiteral("Tall"));
    tall.resize(300, available.height() + 300);
    tall.show();
    EXPECT_TRUE(shownInside(tall));
}

// A frameless window is not ours to move: it may be meant to cover the whole screen.
TEST(ScreenFitKinds, OnlyFramedWindowsAreFitted) {
    QWidget window;
    EXPECT_TRUE(ScreenFit::isFramedWindow(window));
    QWidget frameless(nullptr, Qt::FramelessWindowHint);
    EXPECT_FALSE(ScreenFit::isFramedWindow(frameless));
    QWidget popup(nullptr, Qt::Popup);
    EXPECT_FALSE(ScreenFit::isFramedWindow(popup));
    QWidget child(&window);
    EXPECT_FALSE(ScreenFit::isFramedWindow(child));
}

} // namespace
} // namespace vesk
