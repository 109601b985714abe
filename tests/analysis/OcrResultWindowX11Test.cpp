// The recognised-text window as a user meets it: a real window on the test display,
// buttons and keys through XTEST, the clipboard read by another program, and the status
// line's timing on a clock the test moves.
#include "analysis/view/OcrResultWindowController.h"

#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <stdexcept>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

QString clipboardTextOfAnotherClient() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForStarted())
        return QStringLiteral("<xclip did not start>");
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

QPointF centreOf(const QWidget& widget) {
    return QPointF(widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)));
}

class OcrResultWindow : public ::testing::Test {
public:
    test::ManualClock clock;
    OcrResultWindowController controller{clock};
    test::XTestInput input;

    // Shows `text` and waits until the window is on screen and active.
    void show(const QString& text, OcrResultWindowController::RerunHandler rerun = {},
              OcrResultWindowController::OverlayHandler overlay = {}) {
        controller.show(text, std::move(rerun), std::move(overlay));
        waitShown();
    }
    void waitShown() {
        QWidget* w = controller.window();
        if (!waitUntil([&] { return w->windowHandle() && w->windowHandle()->isExposed(); }, 30s))
            throw std::runtime_error("the result window was never shown");
        if (!waitUntil([&] { return QApplication::activeWindow() == w; }, 5s)) {
            const QRect frame = w->frameGeometry();
            input.click(QPointF(frame.center().x(), frame.top() + 4));
            if (!waitUntil([&] { return QApplication::activeWindow() == w; }, 10s)) {
                throw std::runtime_error("the result window never became active");
            }
        }
    }
    void click(QWidget* button) {
        ASSERT_TRUE(button->isVisible());
        input.click(centreOf(*button));
    }
    QString text() const { return controller.textView()->toPlainText(); }
    QString status() const { return controller.statusLabel()->text(); }
    bool statusBecomes(const QString& expected) {
        return waitUntil([&] { return status() == expected; });
    }
};

TEST(OcrResultWindowCounts, CountsUserPerceivedCharactersAndNonEmptyLines) {
    struct Case {
        QString text;
        QString status;
    };
    const std::vector<Case> cases = {
        {"a\n\nb\n", "5 characters, 2 lines"},
        {"  \nx", "4 characters, 2 lines"},
        // Man, woman, girl and boy joined by zero-width joiners: one character.
        {QString::fromUtf8("\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7\xE2\x80\x8D"
                           "\xF0\x9F\x91\xA6"),
         "1 characters, 1 lines"},
        {"e\xCC\x81t\xC3\xA9", "3 characters, 1 lines"},
        {"", "No text recognized in image"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OcrResultWindowController::countsText(c.text), c.status) << c.text.toStdString();
}

TEST_F(OcrResultWindow, ButtonsFollowTheHandlersAndAnEmptyTextDisablesOverlay) {
    int reruns = 0;
    QStringList overlays;
    show(QString(), [&] { ++reruns; }, [&](const QString& t) { overlays << t; });
    EXPECT_EQ(controller.window()->windowTitle(), QStringLiteral("OCR Result"));
    EXPECT_EQ(controller.window()->size(), QSize(480, 360));
    EXPECT_EQ(controller.window()->minimumSize(), QSize(440, 240));
    EXPECT_EQ(status(), QStringLiteral("No text recognized in image"));
    EXPECT_TRUE(controller.regionButton()->isVisible());
    EXPECT_TRUE(controller.overlayButton()->isVisible());
    EXPECT_FALSE(controller.overlayButton()->isEnabled());
    // The bottom row, left to right.
    const std::vector<QPushButton*> row{controller.regionButton(), controller.overlayButton(), controller.joinLinesButton(),
                                        controller.closeButton(), controller.copyButton()};
    for (std::size_t i = 1; i < row.size(); ++i)
        EXPECT_LT(row[i - 1]->geometry().right(), row[i]->geometry().left());
    EXPECT_EQ(controller.window()->width() - controller.copyButton()->geometry().right() - 1, 14);
    EXPECT_TRUE(controller.copyButton()->isDefault());

    show(QStringLiteral("some text"));
    EXPECT_FALSE(controller.regionButton()->isVisible());
    EXPECT_FALSE(controller.overlayButton()->isVisible());
    EXPECT_EQ(status(), QStringLiteral("9 characters, 1 lines"));

    show(QStringLiteral("line one\nline two"), [&] { ++reruns; }, [&](const QString& t) { overlays << t; });
    ASSERT_TRUE(controller.overlayButton()->isEnabled());
    // The user corrects the text; Overlay hands over what the view holds now.
    controller.textView()->setFocus();
    input.key(XK_End, Qt::ControlModifier);
    input.type(QStringLiteral("!"));
    ASSERT_TRUE(waitUntil([&] { return text() == QStringLiteral("line one\nline two!"); }));
    click(controller.overlayButton());
    ASSERT_TRUE(waitUntil([&] { return overlays.size() == 1; }));
    EXPECT_EQ(overlays[0], QStringLiteral("line one\nline two!"));
    EXPECT_TRUE(controller.window()->isVisible());

    // Select Region... hides the window before the handler runs.
    bool visibleInHandler = true;
    show(QStringLiteral("x"), [&] { visibleInHandler = controller.window()->isVisible(); ++reruns; });
    click(controller.regionButton());
    ASSERT_TRUE(waitUntil([&] { return reruns == 1; }));
    EXPECT_FALSE(visibleInHandler);
    // A cancelled pick brings it back with a fresh handler, text as it was.
    controller.updateRerunHandler([&] { reruns += 10; });
    waitShown();
    EXPECT_EQ(text(), QStringLiteral("x"));
    // The window manager may still be placing the window again when the first click goes
    // out; the button hides the window, so a click that went elsewhere is simply repeated.
    for (int attempt = 0; attempt < 3 && reruns != 11; ++attempt) {
        click(controller.regionButton());
        waitUntil([&] { return reruns == 11; }, 10s);
    }
    EXPECT_EQ(reruns, 11);
}

TEST_F(OcrResultWindow, UpdatingTheRerunHandlerBeforeAnyShowDoesNothing) {
    controller.updateRerunHandler([] {});
    EXPECT_EQ(controller.window(), nullptr);
}

TEST_F(OcrResultWindow, JoinLinesMakesOneLineThatCtrlZTakesBack) {
    struct Case {
        QString text;
        QString joined;
        QString status;
    };
    const std::vector<Case> cases = {
        {"one\r\ntwo\nthree  four", "one two three four", "Joined to single line"},
        {"  a\n\n b  ", "a b", "Joined to single line"},
        {"already one line", "already one line", "Already single line"},
        {" \n ", "", "Joined to single line"},
    };
    for (const Case& c : cases) {
        show(c.text);
        click(controller.joinLinesButton());
        EXPECT_TRUE(statusBecomes(c.status)) << c.text.toStdString();
        EXPECT_EQ(text(), c.joined) << c.text.toStdString();
    }

    show(QStringLiteral("first line\nsecond line"));
    click(controller.joinLinesButton());
    ASSERT_TRUE(statusBecomes(QStringLiteral("Joined to single line")));
    clock.advance(1800ms);
    EXPECT_EQ(status(), QStringLiteral("22 characters, 1 lines"));
    controller.textView()->setFocus();
    input.key(XK_z, Qt::ControlModifier);
    EXPECT_TRUE(waitUntil([&] { return text() == QStringLiteral("first line\nsecond line"); }));
    const QStringList log = test::loggedLines();
    EXPECT_TRUE(log.contains(QStringLiteral("[OCR] Join Lines: 22 -> 22 chars")));
}

TEST_F(OcrResultWindow, CopyAllReachesAnotherProgramAndTheLaterFlashRestores) {
    const QString recognised = QString::fromUtf8("Grüße\nline two");
    show(recognised, {}, [](const QString&) {});
    click(controller.copyButton());
    ASSERT_TRUE(statusBecomes(QStringLiteral("Copied to clipboard")));
    EXPECT_EQ(clipboardTextOfAnotherClient(), recognised);
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[OCR] Copy All: 14 chars")));

    clock.advance(1000ms);
    click(controller.overlayButton());
    ASSERT_TRUE(statusBecomes(QStringLiteral("Text layers added")));
    // Copy All's restore falls due here, but a later flash is showing.
    clock.advance(800ms);
    EXPECT_EQ(status(), QStringLiteral("Text layers added"));
    clock.advance(999ms);
    EXPECT_EQ(status(), QStringLiteral("Text layers added"));
    clock.advance(1ms);
    EXPECT_EQ(status(), QStringLiteral("14 characters, 2 lines"));

    // Return outside the text view presses Copy All; in the text view it breaks the line.
    QApplication::clipboard()->clear();
    controller.closeButton()->setFocus();
    input.key(XK_Return);
    EXPECT_TRUE(statusBecomes(QStringLiteral("Copied to clipboard")));
    EXPECT_EQ(clipboardTextOfAnotherClient(), recognised);
}

TEST_F(OcrResultWindow, ClosedAndShownAgainKeepsItsPlaceAndSize) {
    show(QStringLiteral("first"));
    QWidget* w = controller.window();
    // The user moves the window by its title bar and makes it larger.
    // Until the window manager's frame extents reach the window, its frame geometry is the
    // client area, and a press "on the title bar" would land in the text view instead.
    ASSERT_TRUE(waitUntil([&] { return w->frameGeometry().top() < w->geometry().top(); }, 10s));
    const QPoint before = w->pos();
    // The window manager starts a move only once it has seen the press and the motion;
    // on a loaded machine it can miss a quick drag, which the user would simply repeat.
    for (int attempt = 0; attempt < 3 && w->pos() == before; ++attempt) {
        const QPointF title(w->frameGeometry().center().x(), w->frameGeometry().top() + 6);
        input.drag(title, title + QPointF(60, 40));
        waitUntil([&] { return w->pos() != before; }, 10s);
    }
    ASSERT_NE(w->pos(), before);
    w->resize(560, 420);
    ASSERT_TRUE(waitUntil([&] { return w->size() == QSize(560, 420); }));
    const QRect placed = w->geometry();

    input.key(XK_F4, Qt::AltModifier);
    ASSERT_TRUE(waitUntil([&] { return !w->isVisible(); }));
    show(QStringLiteral("second"));
    EXPECT_EQ(controller.window(), w);
    EXPECT_TRUE(waitUntil([&] { return w->geometry() == placed; }, 5s)) << w->geometry().x() << "," << w->geometry().y();

    // Escape hides it as well; the next show brings it back with the new text.
    input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !w->isVisible(); }));
    show(QStringLiteral("third"));
    EXPECT_EQ(text(), QStringLiteral("third"));
    EXPECT_TRUE(waitUntil([&] { return w->geometry() == placed; }, 5s));

    // What the user sees: the window painted, its text and its status line on screen.
    test::ScreenGrab grab;
    QImage shot;
    const QRect statusArea = controller.statusLabel()->geometry();
    const QRect textArea = controller.textView()->geometry();
    auto inkIn = [&](const QRect& area, int lighterThan) {
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ink += qGray(shot.pixel(x, y)) < lighterThan ? 1 : 0;
        return ink;
    };
    EXPECT_TRUE(waitUntil([&] {
        shot = grab.grabWidget(*w);
        // Painted: the text view's paper is light; "third" and the counts show as ink.
        return qGray(shot.pixel(textArea.right() - 20, textArea.bottom() - 20)) > 200 &&
               inkIn(textArea.adjusted(0, 0, 0, -textArea.height() / 2), 100) > 20 && inkIn(statusArea, 180) > 10;
    }));
}

} // namespace
} // namespace vesk
