// The control panel of a running scroll capture, shown on Xvfb and read back from the
// screen: its status line, the buttons' faces through the review, and clicks through XTEST.
#include "capture/scroll/view/ScrollControlPanel.h"

#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QDir>
#include <QPushButton>
#include <QWindow>

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

using Kind = ScrollCapturePhase::Kind;

// A widget has no window handle until its native window exists, so the null test keeps the poll
// going through that stage. Exposure is awaited because the tests read pixels from the screen and
// send clicks to it, and neither works on a window that is not up yet.
bool shown(QWidget& w) { return waitUntil([&] { return w.windowHandle() && w.windowHandle()->isExposed(); }); }

// The colour in the middle of a button's face, left of its icon and text.
QRgb faceColour(ScreenGrab& grab, QPushButton* button) {
    // The grab reads the screen, so the button's corner is mapped to global coordinates first. A
    // button of 80x30 at (210, 220) is sampled at (213, 234): three pixels in from its left edge,
    // on its middle row.
    const QRect r(button->mapToGlobal(QPoint(0, 0)), button->size());
    return grab.pixelAt(QPointF(r.left() + 3, r.center().y()));
}

// A repaint reaches the screen some time after the view changes, so the pixel is polled for up to
// ten seconds. The match is exact, with no tolerance for blended or rounded colours, and a timeout
// gives false.
bool faceIs(ScreenGrab& grab, QPushButton* button, QRgb colour) {
    return waitUntil([&] { return faceColour(grab, button) == colour; }, std::chrono::seconds(10));
}

TEST(ScrollControlPanelX11, StatusLineOfEveryPhase) {
    const std::vector<std::pair<ScrollCapturePhase, QString>> table{
        {ScrollCapturePhase::capturing(), QStringLiteral("Capturing current view…")},
        {ScrollCapturePhase::scrolling(), QStringLiteral("Scrolling…")},
        {ScrollCapturePhase::comparing(), QStringLiteral("Comparing images…")},
        {ScrollCapturePhase::stitching(), QStringLiteral("Stitching image…")},
        {ScrollCapturePhase::completionPending(3), QStringLiteral("Scroll complete · stitching in 3 s")},
    };
    ScrollControlPanel panel({});
    panel.move(200, 200);
    panel.present();
    ASSERT_TRUE(shown(panel));
    EXPECT_EQ(panel.windowTitle(), QStringLiteral("Scrolling Capture"));
    // Read before the first update() call, so this text comes from the panel's construction and
    // not from the table's first row.
    EXPECT_EQ(panel.view()->statusLabel()->text(), QStringLiteral("Capturing current view…")) << "the initial phase";
    for (const auto& [phase, text] : table) {
        panel.view()->update(phase);
        EXPECT_EQ(panel.view()->statusLabel()->fullText(), text);
        // fullText() holds the whole status at once, while text() is what the label displays and
        // may be cut to its width. Waiting for the two to agree shows that the panel is wide
        // enough for this phase.
        EXPECT_TRUE(waitUntil([&] { return panel.view()->statusLabel()->text() == text; })) << "shown whole: " << text.toStdString();
    }
}

TEST(ScrollControlPanelX11, ContinueTurnsGreenAndDoneSaysSubmitOnlyDuringTheReview) {
    ScrollControlPanel panel({});
    panel.move(200, 200);
    panel.present();
    ASSERT_TRUE(shown(panel));
    ScreenGrab grab;
    ScrollControlPanelView& view = *panel.view();
    // Done's expected colour is taken from the view's own palette, so the test holds under
    // whatever highlight colour the style supplies.
    const QRgb accent = view.palette().color(QPalette::Highlight).rgb();

    // Continue starts disabled whatever the first phase.
    view.update(ScrollCapturePhase::scrolling());
    EXPECT_FALSE(view.continueButton()->isEnabled());
    EXPECT_TRUE(faceIs(grab, view.continueButton(), ScrollControlPanelView::kGray));
    EXPECT_TRUE(faceIs(grab, view.cancelButton(), ScrollControlPanelView::kRed));
    EXPECT_TRUE(faceIs(grab, view.finishButton(), accent));
    EXPECT_EQ(view.finishButton()->toolTip(), QStringLiteral("Done"));
    EXPECT_EQ(view.finishButton()->accessibleName(), QStringLiteral("Done"));
    // The picture goes to the working directory for a person to look at. The result of save() is
    // not checked, so a failed write does not fail the test.
    grab.grabWidget(panel).save(QDir::current().filePath(QStringLiteral("scroll-panel-scrolling.png")));

    view.update(ScrollCapturePhase::completionPending(5));
    EXPECT_TRUE(view.continueButton()->isEnabled());
    EXPECT_TRUE(faceIs(grab, view.continueButton(), ScrollControlPanelView::kGreen));
    EXPECT_EQ(view.finishButton()->toolTip(), QStringLiteral("Submit"));
    EXPECT_EQ(view.finishButton()->accessibleName(), QStringLiteral("Submit"));
    grab.grabWidget(panel).save(QDir::current().filePath(QStringLiteral("scroll-panel-review.png")));

    // Scrolling resumes after Continue.
    view.update(ScrollCapturePhase::capturing());
    EXPECT_FALSE(view.continueButton()->isEnabled());
    EXPECT_TRUE(faceIs(grab, view.continueButton(), ScrollControlPanelView::kGray));
    EXPECT_EQ(view.finishButton()->toolTip(), QStringLiteral("Done"));
}

TEST(ScrollControlPanelX11, LongStatusIsCutAtTheEndWithTheButtonsInside) {
    ScrollControlPanel panel({});
    panel.move(200, 200);
    panel.present();
    ASSERT_TRUE(shown(panel));
    ScrollControlPanelView& view = *panel.view();
    const QString longText = QStringLiteral("Scroll complete · stitching in %1 s").arg(QString(200, QLatin1Char('9')));
    // The phase goes first because update() sets the status text itself; called after
    // setFullText() it would replace the long string.
    view.update(ScrollCapturePhase::completionPending(0));
    view.statusLabel()->setFullText(longText);
    ASSERT_TRUE(waitUntil([&] { return view.statusLabel()->text().endsWith(QChar(0x2026)); }));
    // With the ellipsis chopped off, what remains must be a prefix of the long text. A cut in the
    // middle or at the start would fail here, though the first could still pass a looser length
    // check.
    EXPECT_TRUE(longText.startsWith(view.statusLabel()->text().chopped(1)));
    EXPECT_EQ(panel.size(), ScrollControlPanel::kContentSize);
    const QRect inside = panel.rect();
    for (QWidget* w : std::initializer_list<QWidget*>{view.statusLabel(), view.continueButton(), view.cancelButton(), view.finishButton()}) {
        // The label and buttons sit inside the view, so their corners are mapped up to the panel
        // before being compared with its rectangle.
        const QRect r(w->mapTo(&panel, QPoint(0, 0)), w->size());
        EXPECT_TRUE(inside.contains(r)) << w->objectName().toStdString();
    }
    // On the screen too: Done's face is still there at the right.
    ScreenGrab grab;
    EXPECT_TRUE(faceIs(grab, view.finishButton(), view.palette().color(QPalette::Highlight).rgb()));
}

TEST(ScrollControlPanelX11, ClicksReportTheirActionAndNothingWithoutACallback) {
    std::vector<ScrollControlAction> actions;
    ScrollControlPanel panel([&](ScrollControlAction a) { actions.push_back(a); });
    ScrollControlPanel silent({});
    panel.move(200, 200);
    silent.move(200, 400);
    panel.present();
    silent.present();
    ASSERT_TRUE(shown(panel) && shown(silent));
    XTestInput input;
    const auto centre = [](QWidget* w) { return QPointF(w->mapToGlobal(QPoint(w->width() / 2, w->height() / 2))); };

    // A click the window manager takes for itself under load (the panel is never active) is
    // given again; each counts once.
    const auto press = [&](QPushButton* button) {
        // The count is taken once, before the first click, so an action from any of the repeated
        // clicks ends the outer wait. The button's centre, however, is worked out anew for each
        // attempt.
        const std::size_t before = actions.size();
        return waitUntil([&] {
            input.click(centre(button));
            return waitUntil([&] { return actions.size() > before; }, std::chrono::seconds(3));
        });
    };
    ASSERT_TRUE(press(panel.view()->cancelButton()));
    panel.view()->update(ScrollCapturePhase::completionPending(4));
    // The new face may change the buttons' sizes: click where they are once it shows.
    ScreenGrab grab;
    ASSERT_TRUE(faceIs(grab, panel.view()->continueButton(), ScrollControlPanelView::kGreen));
    ASSERT_TRUE(press(panel.view()->continueButton()));
    ASSERT_TRUE(press(panel.view()->finishButton()));
    EXPECT_EQ(actions, (std::vector<ScrollControlAction>{ScrollControlAction::cancel, ScrollControlAction::continueScrolling,
                                                         ScrollControlAction::finish}));
    // Continue is dead again once scrolling resumes.
    panel.view()->update(ScrollCapturePhase::scrolling());
    ASSERT_TRUE(faceIs(grab, panel.view()->continueButton(), ScrollControlPanelView::kGray));
    // Nothing is awaited here, since no action should follow. The click on the silent panel is
    // sent later through the same input, so waiting for that one gives a wrong action time to
    // arrive before the final count.
    input.click(centre(panel.view()->continueButton()));

    int pressed = 0;
    // Connected to the button itself, beside the panel's own handling, because without a callback
    // there is no other sign that the click landed.
    QObject::connect(silent.view()->cancelButton(), &QPushButton::clicked, [&] { ++pressed; });
    EXPECT_TRUE(waitUntil([&] {
        input.click(centre(silent.view()->cancelButton()));
        return waitUntil([&] { return pressed > 0; }, std::chrono::seconds(3));
    })) << "the click arrived and went nowhere";
    // Still the three actions from the presses above: neither the disabled Continue nor the panel
    // without a callback has added one.
    EXPECT_EQ(actions.size(), 3u);
}

} // namespace
} // namespace vesk::test
