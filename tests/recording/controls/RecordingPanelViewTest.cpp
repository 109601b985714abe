// The panel view driven as its controller drives it: scripted engine states and times,
// the controls' actions and the configuration read back, the output-size poll.
#include "recording/controls/OrbButtons.h"
#include "recording/controls/PanelParts.h"
#include "recording/controls/RecordingPanelView.h"

#include "support/WaitUntil.h"

#include <QCheckBox>
#include <QComboBox>
#include <QApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>

#include <gtest/gtest.h>

using namespace vesk;
using K = RecordingPanelAction::Kind;

namespace {

// A left click as the mouse gives it, at the widget's centre.
void click(QWidget* w) {
    // The widget's own size gives the centre, so a 40 by 20 widget is pressed at (20, 10). The
    // same point, mapped to the screen, serves as the global position.
    const QPointF at(w->width() / 2.0, w->height() / 2.0);
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, {});
    // The buttons argument holds the state after the event: the left button is down after the
    // press and none is down after the release.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, {}, {});
    // sendEvent delivers at once, so an action the click causes is already recorded when click
    // returns. No event loop has to run.
    QApplication::sendEvent(w, &press);
    QApplication::sendEvent(w, &release);
}

// Builds a panel that is never shown and records what it sends. Each entry of actions has its
// counterpart at the same index of estimatesSeen, because the callback appends to both.
struct PanelFixture : testing::Test {
    std::vector<RecordingPanelAction> actions;
    // What the estimate showed when each action arrived.
    std::vector<QString> estimatesSeen;
    // Declared last so that it is destroyed first: the view's callback writes to the two vectors
    // above, which have to outlive it.
    std::unique_ptr<RecordingPanelView> view;

    // Without a provider the output size comes from the configuration alone. The callback finds
    // the estimate label through view, which is assigned once the constructor has returned, so it
    // relies on no action being sent during construction.
    void make(RecordingPanelConfiguration c = {}, RecordingPanelView::OutputSizeProvider provider = {}) {
        view = std::make_unique<RecordingPanelView>(
            c, std::move(provider),
            [this](const RecordingPanelAction& a) {
                actions.push_back(a);
                estimatesSeen.push_back(label("estimatedSizeLabel")->text());
            },
            RecordingPanelView::DeviceListers{});
    }
    // Looks a control up by its object name at any depth below the view. The default type is
    // enough for checks of enabled or hidden. A wrong name or type is reported with the name, and
    // null is returned.
    template <class T = QWidget> T* child(const char* name) const {
        auto* w = view->findChild<T*>(QLatin1String(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QLabel* label(const char* name) const { return child<QLabel>(name); }
    QComboBox* popup(const char* name) const { return child<QComboBox>(name); }
    // Qt emits activated for a user's choice but not for setCurrentIndex, so the signal is sent by
    // hand. The index is set first so that handlers find the new choice in place. An index of -1
    // clears the selection.
    void choose(const char* name, int index) {
        popup(name)->setCurrentIndex(index);
        emit popup(name)->activated(index);
    }
};

// Compares the whole configuration, so a control that is filled from one field and read back into
// another, or rounded on the way, shows up as a difference.
TEST_F(PanelFixture, TheConfigurationComesBackAsItWasGiven) {
    RecordingPanelConfiguration c;
    c.systemAudioOn = false;
    c.microphoneOn = true;
    c.webcamOn = true;
    c.webcamSeparateFileOn = false;
    c.cursorHaloOn = false;
    c.cursorTrailOn = true;
    c.clickRippleOn = false;
    c.webcamPosition = WebcamPosition::topRight;
    c.webcamScale = 0.35;
    c.videoCodec = QStringLiteral("hevc");
    c.quality = QStringLiteral("original");
    c.fps = 60;
    c.outputDimensions = QSizeF(1280, 720);
    make(c);
    EXPECT_EQ(view->currentConfiguration(), c);
    EXPECT_EQ(label("outputDimensionValueLabel")->text(), QStringLiteral("1280 × 720"));
}

TEST_F(PanelFixture, PopupsWithoutAValidChoiceReadBackAsTheFallbacksAndSendNothing) {
    RecordingPanelConfiguration c;
    c.videoCodec = QStringLiteral("HEVC"); // only the exact "hevc" is H.265
    c.fps = 12;                            // not offered
    make(c);
    EXPECT_EQ(popup("codecPopup")->currentText(), QStringLiteral("H.264"));
    EXPECT_EQ(view->currentConfiguration().videoCodec, QStringLiteral("h264"));
    // What is shown is what is read back.
    EXPECT_EQ(popup("fpsPopup")->currentText(), QStringLiteral("15"));
    // The 12 asked for is gone after loading: the popup settled on 15, and 15 is what a recording
    // would be given.
    EXPECT_EQ(view->currentConfiguration().fps, 15);

    // Index -1 leaves a popup without a current item and still emits activated. The view has to
    // send nothing for it, and reading back has to give the fallbacks bottomRight, standard and
    // 15.
    for (const char* name : {"webcamPosPopup", "qualityPopup", "fpsPopup"})
        choose(name, -1);
    EXPECT_TRUE(actions.empty());
    const RecordingPanelConfiguration back = view->currentConfiguration();
    EXPECT_EQ(back.webcamPosition, WebcamPosition::bottomRight);
    EXPECT_EQ(back.quality, QStringLiteral("standard"));
    EXPECT_EQ(back.fps, 15);
    // A device popup's "Default" item carries no id.
    EXPECT_EQ(back.selectedMicDeviceId, std::nullopt);
    EXPECT_EQ(back.selectedCameraDeviceId, std::nullopt);
}

// Works each control once and compares the actions in the order they were sent. The estimate is
// compared as it stood inside the callback, since a check after the clicks could not tell a
// refresh before sending from one after it.
TEST_F(PanelFixture, ControlsSendTheirActionsAndTheEstimateIsFreshWhenTheyArrive) {
    RecordingPanelConfiguration c;
    c.outputDimensions = QSizeF(1920, 1080);
    c.fps = 30;
    make(c);
    const QString withSystemAudio = label("estimatedSizeLabel")->text();
    EXPECT_EQ(withSystemAudio, QStringLiteral("Estimated size: ~72.4 MB per minute"));

    click(child<QCheckBox>("sysAudioBtn"));
    // The indices follow the order of the popups' items: quality 2 is original, rate 0 is 5, codec
    // 1 is hevc and position 0 is topLeft.
    choose("qualityPopup", 2);
    choose("fpsPopup", 0);
    choose("codecPopup", 1);
    choose("webcamPosPopup", 0);
    // A slider reports setValue through its own signal, so nothing is emitted by hand. It counts
    // in thousandths: 310 arrives as a scale of 0.31.
    child<QSlider>("webcamScaleSlider")->setValue(310);
    click(child<QCheckBox>("cursorTrailBtn"));
    click(child<QPushButton>("cancelBtn"));
    click(child<QPushButton>("sourcePickerBtn"));

    // The toggles carry the state after the click: system audio starts on and is sent as false,
    // the cursor trail starts off and is sent as true.
    const std::vector<RecordingPanelAction> expected{
        RecordingPanelAction::toggleSystemAudio(false), RecordingPanelAction::setQuality(QStringLiteral("original")),
        RecordingPanelAction::setFps(5),                 RecordingPanelAction::setVideoCodec(QStringLiteral("hevc")),
        RecordingPanelAction::setWebcamPosition(WebcamPosition::topLeft), RecordingPanelAction::setWebcamScale(0.31),
        RecordingPanelAction::toggleCursorTrail(true),   RecordingPanelAction::of(K::cancel),
        RecordingPanelAction::of(K::selectRecordingSource)};
    EXPECT_EQ(actions, expected);
    // The audio switch, quality and rate refreshed the estimate before they were sent;
    // codec, webcam and visual options leave it alone.
    EXPECT_NE(estimatesSeen[0], withSystemAudio);
    // Entries 0, 1 and 2 belong to the audio switch, the quality and the rate. Comparing
    // neighbours shows that each of them changed the text anew.
    EXPECT_NE(estimatesSeen[1], estimatesSeen[0]);
    EXPECT_NE(estimatesSeen[2], estimatesSeen[1]);
    for (std::size_t i = 3; i < estimatesSeen.size(); ++i)
        EXPECT_EQ(estimatesSeen[i], estimatesSeen[2]);
}

// A pending microphone permission blocks the start, the source picker and the microphone's two
// controls, while the webcam's controls stay usable. The second half clears the flag during
// preparing, where recomputing the start button must not bring it back to life.
TEST_F(PanelFixture, APendingPermissionHoldsBackItsControlsOnlyInSetUp) {
    make();
    view->applyState(RecordingState::idle);
    view->setMicrophonePermissionPending(true);
    view->updateStartButtonEnabled();
    EXPECT_FALSE(child("startBtn")->isEnabled());
    EXPECT_FALSE(child("sourcePickerBtn")->isEnabled());
    EXPECT_FALSE(child("micBtn")->isEnabled());
    EXPECT_FALSE(child("micDevicePopup")->isEnabled());
    EXPECT_TRUE(child("webcamBtn")->isEnabled());
    EXPECT_TRUE(child("cameraDevicePopup")->isEnabled());

    view->setMicrophonePermissionPending(false);
    view->applyState(RecordingState::preparing);
    view->updateStartButtonEnabled(); // outside set-up it changes nothing
    EXPECT_FALSE(child("startBtn")->isEnabled());
    EXPECT_FALSE(child("micBtn")->isEnabled());
}

// One step of a scripted run and the face it leaves.
struct Step {
    RecordingState state;
    // Seconds to report in this step; without a value the step is purely a state change.
    std::optional<int> elapsed;
    bool mini;
    OrbStyle pauseStyle;
    const char* pauseTip;
    bool startEnabled, pauseEnabled, stopEnabled;
    QColor dot;
    bool blinking;
    const char* time;
    // Running total of fit requests since the start of the run, not the number this step causes.
    int fits;
};

// The panel is not shown in this test, so isVisible would be false for both faces. isHidden tells
// which face the view itself has hidden.
void expectFace(const RecordingPanelView& view, const PanelFixture& f, const Step& s) {
    auto* pause = f.child<OrbButton>("pauseBtn");
    EXPECT_EQ(view.inMiniMode(), s.mini);
    EXPECT_EQ(f.child("setupFace")->isHidden(), s.mini);
    EXPECT_EQ(f.child("miniBar")->isHidden(), !s.mini);
    EXPECT_EQ(pause->orbStyle(), s.pauseStyle);
    EXPECT_EQ(pause->toolTip(), QLatin1String(s.pauseTip));
    EXPECT_EQ(f.child("startBtn")->isEnabled(), s.startEnabled);
    EXPECT_EQ(pause->isEnabled(), s.pauseEnabled);
    EXPECT_EQ(f.child("stopBtn")->isEnabled(), s.stopEnabled);
    EXPECT_EQ(f.child<DotView>("miniDot")->color(), s.dot);
    EXPECT_EQ(view.blinkRunning(), s.blinking);
    EXPECT_EQ(view.miniTimerLabel()->text(), QLatin1String(s.time));
    EXPECT_EQ(view.miniTimerLabel()->isHidden(), !s.mini);
}

TEST_F(PanelFixture, FacesFollowTheEngineThroughARunWithAPause) {
    make();
    std::vector<int> fits;
    // Connected after make, so requests during construction are not counted; the first idle of the
    // run gives the first one.
    QObject::connect(view.get(), &RecordingPanelView::fitRequested, [&] { fits.push_back(1); });
    const QColor red = QColor::fromRgbF(1.0f, 0.231f, 0.188f), yellow = QColor::fromRgbF(1.0f, 0.8f, 0.0f);
    using S = RecordingState;
    // The total of fits rises at the first idle, at the change to the mini bar and at the return
    // to set-up. The two ends of the run differ in the pause button: enabled in the idle before
    // it, disabled in the idle after it.
    const Step run[] = {
        {S::idle, std::nullopt, false, OrbStyle::pauseOrange, "Pause", true, true, false, red, false, "00:00", 1},
        // Elapsed seconds on the set-up face change nothing visible.
        {S::idle, 42, false, OrbStyle::pauseOrange, "Pause", true, true, false, red, false, "00:00", 1},
        {S::preparing, std::nullopt, false, OrbStyle::pauseOrange, "Pause", false, false, false, red, false, "00:00", 1},
        {S::recording, 5, true, OrbStyle::pauseOrange, "Pause", false, true, true, red, true, "00:05", 2},
        {S::paused, std::nullopt, true, OrbStyle::resumeGreen, "Resume", false, true, true, yellow, false, "00:05", 2},
        // A resume continues the time and does not refit.
        {S::recording, std::nullopt, true, OrbStyle::pauseOrange, "Pause", false, true, true, red, true, "00:05", 2},
        {S::recording, 7, true, OrbStyle::pauseOrange, "Pause", false, true, true, red, true, "00:07", 2},
        // Stopping keeps the bar and the blink.
        {S::stopping, std::nullopt, true, OrbStyle::pauseOrange, "Pause", false, false, false, red, true, "00:07", 2},
        {S::idle, std::nullopt, false, OrbStyle::pauseOrange, "Pause", true, false, false, red, false, "00:00", 3},
    };
    int i = 0;
    // A state is applied when it differs from the current one or when the step brings no time. So
    // {recording, 5} applies the state and then the time, while the later {recording, 7} reports
    // the time alone, as the engine does between state changes.
    for (const Step& s : run) {
        SCOPED_TRACE(i++);
        if (s.state != view->currentState() || !s.elapsed)
            view->applyState(s.state);
        // The time follows the state because the set-up face ignores it: 42 seconds in idle leave
        // the label at 00:00.
        if (s.elapsed)
            view->updateElapsedTime(*s.elapsed);
        expectFace(*view, *this, s);
        EXPECT_EQ(int(fits.size()), s.fits);
    }
    // Back in set-up the options are live again.
    EXPECT_TRUE(child("cursorTrailBtn")->isEnabled());
    EXPECT_TRUE(child("sourcePickerBtn")->isEnabled());
}

// A restart sends the engine through stopping, idle and preparing before it records again.
// disableAllControls, called first, is what sets this idle apart from the end of a recording: the
// mini bar stays and the controls remain off until recording returns.
TEST_F(PanelFixture, ARestartKeepsTheMiniBarThroughTheEnginesPassThroughIdle) {
    make();
    std::vector<int> fits;
    QObject::connect(view.get(), &RecordingPanelView::fitRequested, [&] { fits.push_back(1); });
    view->applyState(RecordingState::idle);
    view->applyState(RecordingState::preparing);
    view->applyState(RecordingState::recording);
    view->updateElapsedTime(30);
    // One request came from the first idle and one from the change to the mini bar. The restart
    // below must leave the total at 2.
    ASSERT_EQ(int(fits.size()), 2);

    view->disableAllControls(); // the restart button's action
    for (RecordingState s : {RecordingState::stopping, RecordingState::idle, RecordingState::preparing}) {
        view->applyState(s);
        SCOPED_TRACE(caseName(s).toStdString());
        EXPECT_TRUE(view->inMiniMode());
        EXPECT_TRUE(child("setupFace")->isHidden());
        EXPECT_FALSE(child("startBtn")->isEnabled());
        EXPECT_FALSE(child("sysAudioBtn")->isEnabled());
        EXPECT_FALSE(child("stopBtn")->isEnabled());
    }
    // The 30 seconds of the earlier recording are cleared on the way, so the new one does not
    // begin with the old time.
    EXPECT_EQ(view->miniTimerLabel()->text(), QStringLiteral("00:00"));
    EXPECT_EQ(int(fits.size()), 2); // no refit to the set-up face in between
    view->applyState(RecordingState::recording);
    view->updateElapsedTime(1);
    EXPECT_TRUE(view->inMiniMode());
    EXPECT_TRUE(child("stopBtn")->isEnabled());
    EXPECT_EQ(view->miniTimerLabel()->text(), QStringLiteral("00:01"));

    // A later ordinary stop brings the set-up face back.
    view->applyState(RecordingState::stopping);
    // The hold ended when recording resumed. Without another disableAllControls, the same stopping
    // and idle now lead back to set-up.
    view->applyState(RecordingState::idle);
    EXPECT_FALSE(view->inMiniMode());
    EXPECT_TRUE(child("startBtn")->isEnabled());
}

// Steps the provider through a size, no answer and an unusable size. No answer falls back to the
// configuration's 640 × 480, but an unusable size does not: the row shows a dash and the estimate
// is unavailable.
TEST_F(PanelFixture, TheOutputRowFollowsTheProviderUntilTheControlsFreeze) {
    std::optional<QSizeF> answer = QSizeF(1920, 1080);
    RecordingPanelConfiguration c;
    c.outputDimensions = QSizeF(640, 480); // used while the provider has no answer
    // The provider reads answer by reference, so assigning to it below is enough for the next poll
    // to see the change.
    make(c, [&] { return answer; });
    EXPECT_EQ(label("outputDimensionValueLabel")->text(), QStringLiteral("1920 × 1080"));
    ASSERT_TRUE(view->outputPollRunning());

    answer = QSizeF(1280, 720);
    ASSERT_TRUE(test::waitUntil([&] { return label("outputDimensionValueLabel")->text() == QStringLiteral("1280 × 720"); }));
    answer.reset();
    ASSERT_TRUE(test::waitUntil([&] { return label("outputDimensionValueLabel")->text() == QStringLiteral("640 × 480"); }));
    EXPECT_EQ(view->currentConfiguration().outputDimensions, QSizeF(640, 480));
    // A width of -3 makes the whole size unusable, although the height of 720 is fine.
    answer = QSizeF(-3, 720);
    ASSERT_TRUE(test::waitUntil([&] { return label("outputDimensionValueLabel")->text() == QStringLiteral("—"); }));
    EXPECT_EQ(label("estimatedSizeLabel")->text(), QStringLiteral("Estimated size: unavailable"));

    view->disableAllControls();
    EXPECT_FALSE(view->outputPollRunning());
    // A valid new size that a running poll would show. The row keeps its dash because
    // disableAllControls stopped the poll.
    answer = QSizeF(800, 600);
    QCoreApplication::processEvents();
    EXPECT_EQ(label("outputDimensionValueLabel")->text(), QStringLiteral("—"));
}

// Comparisons with NaN are false, so an ordinary clamp to 0 and 1 can let it through. The level
// must become 0 before it reaches either strip; a NaN there would also fail the equality check.
TEST_F(PanelFixture, LevelsThatAreNotNumbersShowAsSilence) {
    make();
    view->setMicrophoneLevel(std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ(child<LevelStrip>("miniMicLevel")->value(), 0.0f);
    EXPECT_EQ(child<LevelStrip>("micLevelIndicator")->value(), 0.0f);
    // Levels above the range are capped: 3.0 shows as a full strip.
    view->setMicrophoneLevel(3.0f);
    EXPECT_EQ(child<LevelStrip>("micLevelIndicator")->value(), 1.0f);
}

} // namespace
