// The Smart Redact and Auto Simplify reviews as users meet them: real dialogs on the X
// server, answered with XTEST clicks and keys, the preview read back from the screen.
#include "inspector/view/ScanReviewDialogs.h"

#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <functional>

namespace vesk::scan_review {
namespace {

using test::waitUntil;

// Polls until a ScanAlertDialog is the active modal widget, visible and holding the focus. Each
// poll overwrites `dialog`, so the result is what the last poll saw, null if no such dialog was up
// by then. Callers have to check for null before use.
ScanAlertDialog* waitForAlert() {
    ScanAlertDialog* dialog = nullptr;
    waitUntil([&] {
        dialog = qobject_cast<ScanAlertDialog*>(QApplication::activeModalWidget());
        return dialog && dialog->isVisible() && dialog->isActiveWindow();
    });
    // The dialog can be up without the focus, and XTEST keys go to whichever window has it. A
    // click 4 px below the top of the frame, window decoration included, asks for activation
    // without hitting a button.
    if (dialog && !dialog->isActiveWindow()) {
        const QRect frame = dialog->frameGeometry();
        test::XTestInput().click(QPointF(frame.center().x(), frame.top() + 4));
        waitUntil([&] { return dialog->isActiveWindow(); });
    }
    return dialog;
}

// The click goes through the X server to whatever lies at that screen point, so the widget has to
// be laid out, visible and uncovered when this runs.
void clickOn(QWidget* widget) { test::XTestInput().click(QPointF(widget->mapToGlobal(widget->rect().center()))); }

// Runs `answer` on the dialog once it is up, while the presenter waits in its modal loop.
void whenShown(std::function<void(ScanAlertDialog*)> answer) {
    // A zero timer fires once an event loop turns, here the presenter's modal loop, so whenShown
    // has to come before the present call. That call blocks until the dialog closes, which keeps
    // locals captured by reference alive, and each answer must therefore end in a key or click
    // that closes the dialog.
    QTimer::singleShot(0, [answer = std::move(answer)] {
        ScanAlertDialog* dialog = waitForAlert();
        ASSERT_NE(dialog, nullptr);
        answer(dialog);
    });
}

// Even indices are emails and odd ones credit cards. No id is set here, so the tests that compare
// ids rely on the one each DetectedPII gets when it is made.
std::vector<DetectedPII> findings(int count) {
    std::vector<DetectedPII> all;
    for (int i = 0; i < count; ++i) {
        DetectedPII f;
        f.kind = i % 2 ? DetectedPII::Kind::creditCard : DetectedPII::Kind::email;
        f.boundingBox = QRectF(10 * i, 10, 30, 12);
        f.maskedDisplayText = i % 2 ? QStringLiteral("**** 1111") : QStringLiteral("b***@****.org");
        f.confidence = 0.9f;
        all.push_back(f);
    }
    return all;
}

TEST(ScanReviewDialogs, RedactListHeightsFollowTheRowCount) {
    ScanReviewDialogs dialogs;
    // Five rows get 190 px, 38 each, while twelve get 260, under 22 each, so the longest list is
    // the one that has to scroll.
    for (const auto& [rows, height] : std::vector<std::pair<int, int>>{{1, 80}, {5, 190}, {12, 260}}) {
        QString informative;
        int shownHeight = 0;
        bool scrolls = false;
        whenShown([&](ScanAlertDialog* dialog) {
            informative = dialog->informativeLabel()->text();
            auto* view = dialog->findChild<SmartRedactReviewView*>();
            ASSERT_NE(view, nullptr);
            shownHeight = view->scrollArea()->height();
            EXPECT_EQ(view->scrollArea()->width(), 360);
            // The scroll range is known only after layout, so the twelve-row case waits for it.
            // Shorter lists are not expected to scroll, and `rows < 12` ends their wait at once
            // instead of running into the timeout.
            waitUntil([&] { return view->scrollArea()->verticalScrollBar()->maximum() > 0 || rows < 12; });
            scrolls = view->scrollArea()->verticalScrollBar()->maximum() > 0;
            test::XTestInput().key(XK_Escape);
        });
        // Escape has to give nullopt, the same answer as Cancel. The values gathered in the
        // callback are compared after this returns, when the answer has certainly run.
        EXPECT_EQ(dialogs.presentSmartRedactReview(findings(rows)), std::nullopt);
        EXPECT_EQ(shownHeight, height);
        EXPECT_EQ(scrolls, rows == 12);
        EXPECT_EQ(informative, QStringLiteral("Found %1 sensitive items.").arg(rows));
    }
}

TEST(ScanReviewDialogs, RedactAnswersKeepTheDetectorsOrder) {
    ScanReviewDialogs dialogs;
    const std::vector<DetectedPII> four = findings(4);
    // Untick the second and third, tick the third again: the detector's order comes back.
    whenShown([&](ScanAlertDialog* dialog) {
        auto* view = dialog->findChild<SmartRedactReviewView*>();
        ASSERT_NE(view, nullptr);
        EXPECT_EQ(dialog->alertStyle(), ScanAlertDialog::Style::informational);
        EXPECT_EQ(dialog->messageLabel()->text(), "Smart Redact");
        const QList<QCheckBox*> boxes = view->checkBoxes();
        // All four boxes start ticked. Index 2 goes off, 1 goes off, 2 comes back on, which leaves
        // 0, 2, 3. An answer built in the order of ticking would give 0, 3, 2 instead.
        for (int i : {2, 1, 2}) {
            // Clicks arrive asynchronously, so the state is read before the click and the loop
            // waits for it to flip. Without the wait, Return could be handled before the last
            // toggle.
            const bool was = boxes[i]->isChecked();
            clickOn(boxes[i]);
            waitUntil([&] { return boxes[i]->isChecked() != was; });
        }
        test::XTestInput().key(XK_Return);
    });
    const std::optional<std::vector<DetectedPII>> kept = dialogs.presentSmartRedactReview(four);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 3u);
    EXPECT_EQ((*kept)[0].id, four[0].id);
    EXPECT_EQ((*kept)[1].id, four[2].id);
    EXPECT_EQ((*kept)[2].id, four[3].id);

    // Apply with every box unticked is an empty answer, not none.
    whenShown([&](ScanAlertDialog* dialog) {
        // Boxes start ticked, so one click each clears them.
        for (QCheckBox* box : dialog->findChild<SmartRedactReviewView*>()->checkBoxes()) {
            clickOn(box);
            waitUntil([&] { return !box->isChecked(); });
        }
        clickOn(dialog->buttons()[0]);
    });
    const std::optional<std::vector<DetectedPII>> none = dialogs.presentSmartRedactReview(findings(2));
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());

    // Cancel is none, whatever is ticked.
    whenShown([&](ScanAlertDialog* dialog) {
        EXPECT_EQ(dialog->buttons()[1]->text(), "Cancel");
        clickOn(dialog->buttons()[1]);
    });
    EXPECT_EQ(dialogs.presentSmartRedactReview(findings(1)), std::nullopt);
}

// The default colour is pure red, and the tinted pixel expected in the preview test is worked out
// from it.
DetectedSimplifyObject object(float confidence, QRectF box, CodableColor color = {1, 0, 0, 1}) {
    DetectedSimplifyObject o;
    o.kind = DetectedSimplifyObject::Kind::button;
    o.boundingBox = box;
    o.confidence = confidence;
    o.inferredColor = color;
    return o;
}

// Compares red, green and blue one by one, limits included, and ignores alpha. The tolerance
// absorbs small rounding differences in what the screen gives back.
bool near(QRgb a, QColor b, int tolerance = 12) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

TEST(ScanReviewDialogs, SimplifyPreviewBoxesTheTickedObjects) {
    // The smaller ratio decides the scale: 238/1080 = 0.2204 against 460/1920 = 0.2396. The width
    // becomes 1920 x 0.2204 = 423.1, and half of the 36.9 left over gives x = 18.4.
    EXPECT_EQ(SimplifyAutoReviewModel::fittedRect({1920, 1080}, {460, 238}).toRect(), QRect(18, 0, 423, 238));
    const QRectF fitted = SimplifyAutoReviewModel::fittedRect({1920, 1080}, {460, 238});
    EXPECT_NEAR(fitted.x(), 18.4, 0.05);
    EXPECT_NEAR(fitted.width(), 423.1, 0.05);
    // Image coordinates are scaled by 0.2204 and moved by the fitted origin: x = 960 x 0.2204 +
    // 18.4 = 230, y = 540 x 0.2204 = 119, and 192 x 108 shrinks to 42.3 x 23.8.
    const QRectF box = SimplifyAutoReviewModel::previewBox({960, 540, 192, 108}, fitted, {1920, 1080});
    EXPECT_NEAR(box.x(), 230, 0.05);
    EXPECT_NEAR(box.y(), 119, 0.05);
    EXPECT_NEAR(box.width(), 42.3, 0.05);
    EXPECT_NEAR(box.height(), 23.8, 0.05);
    // A tiny box is drawn 2 x 2 around its centre.
    EXPECT_EQ(SimplifyAutoReviewModel::previewBox({100, 100, 1, 1}, {0, 0, 192, 108}, {1920, 1080}).size(),
              QSizeF(2, 2));

    QImage image(1920, 1080, QImage::Format_RGB32);
    image.fill(QColor(128, 128, 128));
    const std::vector<DetectedSimplifyObject> objects{object(0.999f, {960, 540, 192, 108}),
                                                      object(0.9f, {100, 100, 300, 200}, {0, 0, 1, 1}),
                                                      object(0.7f, {1500, 800, 300, 200}, {0, 1, 0, 1})};
    ScanReviewDialogs dialogs;
    QString informative;
    QString firstConfidence, secondConfidence;
    // Starts as the opposite of what is expected, so the check after the call cannot pass unless
    // the callback ran.
    bool warning = true;
    int listHeight = 0;
    whenShown([&](ScanAlertDialog* dialog) {
        auto* view = dialog->findChild<SimplifyAutoReviewView*>();
        ASSERT_NE(view, nullptr);
        informative = dialog->informativeLabel()->text();
        warning = dialog->alertStyle() == ScanAlertDialog::Style::warning;
        firstConfidence = view->confidenceLabels()[0]->text();
        secondConfidence = view->confidenceLabels()[1]->text();
        listHeight = view->scrollArea()->height();
        QWidget* preview = view->preview();
        test::ScreenGrab screen;
        const QPoint origin = preview->mapToGlobal(QPoint(0, 0));
        // The middle of the first object's box, which starts at 230, 119 and is about 42 x 24. Red
        // at 0.38 over gray 128 gives 0.38 x 255 + 0.62 x 128 = 176 for red and 0.62 x 128 = 79
        // for the other two channels.
        const QPointF inBox = QPointF(origin) + QPointF(230 + 21, 119 + 12);
        // Same column but above the box, and clear of the other two: the blue one ends near x =
        // 107 and the green one starts near x = 349.
        const QPointF inImage = QPointF(origin) + QPointF(230 + 21, 60);
        const QPointF leftOfImage = QPointF(origin) + QPointF(9, 119);
        // The box tints the image with its red at 0.38; the image shows gray; the margin
        // beside the fitted image is the dialog's own.
        ASSERT_TRUE(waitUntil([&] { return near(screen.pixelAt(inBox), QColor(176, 79, 79)); }))
            << std::hex << screen.pixelAt(inBox);
        EXPECT_TRUE(near(screen.pixelAt(inImage), QColor(128, 128, 128)));
        // The tighter tolerance of 4 leaves room for a dialog background that is itself a gray not
        // far from 128.
        EXPECT_FALSE(near(screen.pixelAt(leftOfImage), QColor(128, 128, 128), 4));
        // Unticking the row takes its box away at once.
        clickOn(view->checkBoxes()[0]);
        EXPECT_TRUE(waitUntil([&] { return near(screen.pixelAt(inBox), QColor(128, 128, 128)); }));
        test::XTestInput().key(XK_Return);
    });
    const std::optional<std::vector<DetectedSimplifyObject>> kept =
        dialogs.presentSimplifyAutoReview(objects, image, false);
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->size(), 2u);
    EXPECT_EQ((*kept)[0].id, objects[1].id);
    // 0.999 is cut down to 99%, not rounded up to a full 100%, while 0.9 still reads 90%.
    EXPECT_EQ(firstConfidence, "99%");
    EXPECT_EQ(secondConfidence, "90%");
    EXPECT_FALSE(warning);
    EXPECT_EQ(informative, "Detected 3 objects.");
    EXPECT_EQ(listHeight, 116);
}

TEST(ScanReviewDialogs, WeakSimplifyIsAWarningWithoutACount) {
    QImage image(640, 480, QImage::Format_RGB32);
    image.fill(Qt::white);
    ScanReviewDialogs dialogs;
    // The warning text has to be the same for one object and for six, so both counts run through
    // the same checks.
    for (const auto& [count, height] : std::vector<std::pair<int, int>>{{1, 76}, {6, 150}}) {
        std::vector<DetectedSimplifyObject> objects;
        for (int i = 0; i < count; ++i)
            objects.push_back(object(0.9f, {10.0 * i, 10, 50, 20}));
        QString informative;
        bool warning = false;
        int shownHeight = 0;
        whenShown([&](ScanAlertDialog* dialog) {
            informative = dialog->informativeLabel()->text();
            warning = dialog->alertStyle() == ScanAlertDialog::Style::warning;
            shownHeight = dialog->findChild<SimplifyAutoReviewView*>()->scrollArea()->height();
            test::XTestInput().key(XK_Escape);
        });
        EXPECT_EQ(dialogs.presentSimplifyAutoReview(objects, image, true), std::nullopt);
        EXPECT_TRUE(warning);
        EXPECT_EQ(informative, "Detection may be weak. Review before applying.");
        EXPECT_EQ(shownHeight, height);
    }
}

TEST(ScanReviewDialogs, ScanAlertHasOneOkButton) {
    ScanReviewDialogs dialogs;
    QString message, title;
    int buttons = 0;
    whenShown([&](ScanAlertDialog* dialog) {
        title = dialog->messageLabel()->text();
        message = dialog->informativeLabel()->text();
        buttons = int(dialog->buttons().size());
        test::XTestInput().key(XK_Return);
    });
    // The message comes first and the title second, but the dialog shows the title in its message
    // label and the message in its informative label, which is why the callback reads them
    // crosswise.
    dialogs.presentScanAlert(QStringLiteral("No sensitive text was found."), QStringLiteral("Smart Redact"));
    EXPECT_EQ(title, "Smart Redact");
    EXPECT_EQ(message, "No sensitive text was found.");
    EXPECT_EQ(buttons, 1);
}

} // namespace
} // namespace vesk::scan_review
