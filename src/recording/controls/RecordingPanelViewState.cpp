// How the panel follows the engine: its faces, the blink, the time, the levels, and the
// actions of the buttons.
#include "recording/controls/RecordingPanelView.h"

#include "foundation/Localization.h"
#include "recording/controls/OrbButtons.h"
#include "recording/controls/PanelColors.h"
#include "recording/controls/PanelParts.h"
#include "recording/controls/PanelValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QTimer>

namespace vesk {

using K = RecordingPanelAction::Kind;

// Covers the audio, webcam, cursor, codec, quality and fps controls. Start, stop, pause, restart,
// cancel and the source picker are not in the list, so a caller that freezes the panel has to
// switch those itself.
void RecordingPanelView::setOptionControlsEnabled(bool enabled) {
    for (QWidget* w : std::initializer_list<QWidget*>{m_sysAudioBtn, m_micBtn, m_webcamBtn, m_micDevicePopup,
                                                      m_webcamPosPopup, m_webcamScaleSlider, m_cameraDevicePopup,
                                                      m_cursorTrailBtn, m_clickRippleBtn, m_codecPopup, m_qualityPopup,
                                                      m_fpsPopup})
        w->setEnabled(enabled);
}

// Ends the output size poll for good and freezes the panel. The timer pointer is nulled after the
// delete because outputPollRunning and tearDown both test it before use.
void RecordingPanelView::disableAllControls() {
    if (m_outputDetailsTimer) {
        m_outputDetailsTimer->stop();
        delete m_outputDetailsTimer;
        m_outputDetailsTimer = nullptr;
    }
    m_startBtn->setEnabled(false);
    m_stopBtn->setEnabled(false);
    m_pauseBtn->setEnabled(false);
    m_restartBtn->setEnabled(false);
    m_sourcePickerBtn->setEnabled(false);
    m_cancelBtn->setEnabled(false);
    setOptionControlsEnabled(false);
    // Frozen during a take means a restart: see applyState(idle).
    if (m_currentState == RecordingState::recording || m_currentState == RecordingState::paused)
        m_restartInProgress = true;
}

// startEnablement decides from the state and the two pending permissions. An empty answer means
// that it has no say in this state, and the controls keep what applyState gave them.
void RecordingPanelView::updateStartButtonEnabled() {
    const auto enablement = panel::startEnablement(m_currentState, m_microphonePermissionPending, m_cameraPermissionPending);
    if (!enablement)
        return;
    m_startBtn->setEnabled(enablement->startAndSource);
    m_sourcePickerBtn->setEnabled(enablement->startAndSource);
    m_micBtn->setEnabled(enablement->microphoneControls);
    m_micDevicePopup->setEnabled(enablement->microphoneControls);
    for (QWidget* w : std::initializer_list<QWidget*>{m_webcamBtn, m_webcamPosPopup, m_webcamScaleSlider,
                                                      m_cameraDevicePopup})
        w->setEnabled(enablement->cameraControls);
}

// setChecked emits toggled only when the value really changes, and it does not emit clicked.
void RecordingPanelView::syncToggleButtons(bool microphoneOn, bool webcamOn) {
    m_micBtn->setChecked(microphoneOn);
    m_webcamBtn->setChecked(webcamOn);
}

// The old state is saved before it is overwritten, because recording and paused must tell a resume
// or a pause within one take from a face that has to be built anew.
void RecordingPanelView::applyState(RecordingState state) {
    const RecordingState previous = m_currentState;
    m_currentState = state;
    switch (state) {
    // Only the controls freeze here. The face stays as it is until recording or paused brings the
    // mini bar.
    case RecordingState::preparing:
        m_startBtn->setEnabled(false);
        setOptionControlsEnabled(false);
        m_stopBtn->setEnabled(false);
        m_restartBtn->setEnabled(false);
        m_sourcePickerBtn->setEnabled(false);
        m_cancelBtn->setEnabled(false);
        m_pauseBtn->setEnabled(false);
        break;
    case RecordingState::recording:
        // The new take has arrived, so the next idle is a real end and may bring back the set-up
        // face.
        m_restartInProgress = false;
        m_isPaused = false;
        m_startKeyActive = false;
        // Coming back from a pause keeps the time already shown. From elsewhere a new take begins
        // at 00:00.
        if (previous != RecordingState::paused)
            setTimeTexts(QStringLiteral("00:00"));
        m_pauseBtn->setOrbStyle(OrbStyle::pauseOrange);
        m_pauseBtn->setToolTip(localized("Pause"));
        m_miniDot->setColor(panel::SystemColors::red());
        m_indicatorDot->setColor(panel::SystemColors::red());
        m_miniDot->show();
        m_indicatorDot->show();
        // The dots are shown first because blinkTick inverts the state it finds: the tick inside
        // startBlink hides them, and the next one, 0.8 s later, shows them again.
        startBlink();
        // Webcam position and scale are the only options enabled here, so they can still be
        // changed during a take.
        for (QWidget* w : std::initializer_list<QWidget*>{m_stopBtn, m_restartBtn, m_cancelBtn, m_pauseBtn,
                                                          m_webcamPosPopup, m_webcamScaleSlider})
            w->setEnabled(true);
        m_sourcePickerBtn->setEnabled(false);
        m_cursorTrailBtn->setEnabled(false);
        m_clickRippleBtn->setEnabled(false);
        enterMiniMode();
        // Asked for after enterMiniMode, so that the window measures the mini bar. A resume keeps
        // the same face and needs no new fit.
        if (previous != RecordingState::paused)
            emit fitRequested();
        break;
    case RecordingState::paused:
        m_isPaused = true;
        m_pauseBtn->setOrbStyle(OrbStyle::resumeGreen);
        m_pauseBtn->setToolTip(localized("Resume"));
        m_miniDot->setColor(panel::SystemColors::yellow());
        m_indicatorDot->setColor(panel::SystemColors::yellow());
        // The blink may end in its hidden half, so the dots are shown again after it and stay
        // steady while paused.
        stopBlink();
        m_miniDot->show();
        m_indicatorDot->show();
        enterMiniMode();
        // Coming from recording, the window already has the mini bar's size. A panel that enters
        // paused by another way still has to be fitted.
        if (previous != RecordingState::recording)
            emit fitRequested();
        break;
    // The mini bar, the blink and the time stay as they are until idle arrives.
    case RecordingState::stopping:
        m_stopBtn->setEnabled(false);
        m_pauseBtn->setEnabled(false);
        m_restartBtn->setEnabled(false);
        m_sourcePickerBtn->setEnabled(false);
        m_cancelBtn->setEnabled(false);
        m_cursorTrailBtn->setEnabled(false);
        m_clickRippleBtn->setEnabled(false);
        break;
    case RecordingState::idle:
        // Set by disableAllControls when it froze a running or paused take. It stays set through
        // this pass, and the recording state clears it.
        if (m_restartInProgress) {
            // The engine passes through idle between the old take and the new one. The
            // set-up face would grow from the mini bar for that moment, over the area the
            // new take records: keep the mini bar and the frozen controls, and only start
            // the time again.
            setTimeTexts(QStringLiteral("00:00"));
            break;
        }
        exitMiniMode();
        m_startBtn->show();
        m_startBtn->setEnabled(true);
        m_startKeyActive = true;
        m_pauseBtn->hide();
        m_stopBtn->hide();
        m_stopBtn->setEnabled(false);
        m_sourcePickerBtn->setEnabled(true);
        if (m_miniTimerLabel) {
            m_miniTimerLabel->setText(QStringLiteral("00:00"));
            m_miniTimerLabel->hide();
        }
        m_indicatorDot->hide();
        m_recLabel->hide();
        m_timerLabel->hide();
        m_timerLabel->clear();
        m_miniAudioWaveView->hide();
        stopBlink();
        m_isPaused = false;
        setOptionControlsEnabled(true);
        // Has to follow the blanket enabling above: it takes back the start, microphone or camera
        // controls that a pending permission still holds.
        updateStartButtonEnabled();
        emit faceChanged();
        // Comes last, once the mini bar is hidden and the set-up face shows, since the window
        // measures the face in its slot.
        emit fitRequested();
        break;
    }
}

// Swaps the faces without asking for a new size; applyState does that when it is needed. The flag
// is set before faceChanged because the window reads inMiniMode while it handles that signal.
void RecordingPanelView::enterMiniMode() {
    m_masterStack->hide();
    m_miniRow->show();
    m_pauseBtn->show();
    m_stopBtn->show();
    m_inMiniMode = true;
    if (m_miniTimerLabel)
        m_miniTimerLabel->show();
    emit faceChanged();
}

// Leaves the pause and stop buttons alone: they are hidden by the idle branch of applyState, its
// only caller here.
void RecordingPanelView::exitMiniMode() {
    m_masterStack->show();
    m_miniRow->hide();
    m_inMiniMode = false;
    if (m_miniTimerLabel)
        m_miniTimerLabel->hide();
    emit faceChanged();
}

bool RecordingPanelView::blinkRunning() const { return m_dotTimer && m_dotTimer->isActive(); }

// The timer exists only while the blink runs. If it is already running, start begins its interval
// again rather than adding a second one.
void RecordingPanelView::startBlink() {
    if (!m_dotTimer) {
        m_dotTimer = new QTimer(this);
        m_dotTimer->setInterval(800);
        connect(m_dotTimer, &QTimer::timeout, this, &RecordingPanelView::blinkTick);
    }
    // The first blink comes at once, then every 0.8 s.
    m_dotTimer->start();
    blinkTick();
}

// Does nothing without a timer, as deleting null is allowed. The dots keep whichever half of the
// blink they were in, so the caller shows or hides them afterwards.
void RecordingPanelView::stopBlink() {
    delete m_dotTimer;
    m_dotTimer = nullptr;
}

// isHidden tells whether the dot itself was hidden, even while the whole panel is not on screen;
// isVisible would then be false each time and the blink would stick. Both dots follow the mini
// dot, so they cannot fall out of step.
void RecordingPanelView::blinkTick() {
    const bool hide = !m_miniDot->isHidden();
    m_miniDot->setHidden(hide);
    m_indicatorDot->setHidden(hide);
}

void RecordingPanelView::setTimeTexts(const QString& text) {
    // Written only on a change: the label relayouts and repaints the strip otherwise.
    if (m_timerLabel->text() != text)
        m_timerLabel->setText(text);
    if (m_miniTimerLabel && m_miniTimerLabel->text() != text)
        m_miniTimerLabel->setText(text);
}

// A late tick is dropped on the set-up face, where no time is shown.
void RecordingPanelView::updateElapsedTime(int seconds) {
    if (m_timerLabel->isHidden() && !m_inMiniMode)
        return;
    setTimeTexts(panel::elapsedText(seconds));
}

void RecordingPanelView::setMicrophoneLevel(float level) {
    m_micLevelIndicator->setValue(level);
    m_miniMicLevel->setValue(level);
}

// The level is pushed in each state, but the wave's visibility changes only during a running take
// in mini mode. One audio source is enough to show it: system audio on and microphone off shows
// the wave, both off hides it.
void RecordingPanelView::updateRecordingAudioLevel(float level) {
    m_miniAudioWaveView->pushLevel(panel::safeLevel(level));
    if (m_currentState == RecordingState::recording && m_inMiniMode)
        m_miniAudioWaveView->setHidden(!m_sysAudioBtn->isChecked() && !m_micBtn->isChecked());
}

// The window moves the time label into its title strip, so the label would not be deleted along
// with this view. It is removed here in that case, and the null pointer tells the other methods
// and the window that it is gone.
void RecordingPanelView::tearDown() {
    if (m_outputDetailsTimer) {
        delete m_outputDetailsTimer;
        m_outputDetailsTimer = nullptr;
    }
    stopBlink();
    if (m_miniTimerLabel && m_miniTimerLabel->parentWidget() != this) {
        m_miniTimerLabel->hide();
        m_miniTimerLabel->deleteLater();
        m_miniTimerLabel = nullptr;
    }
}

// --- Actions ---

void RecordingPanelView::pressStartFromKey() {
    // The start button's key: only while the set-up face offers Start.
    if (!m_startKeyActive || m_inMiniMode || !m_startBtn->isEnabled() || !m_startBtn->isVisible())
        return;
    // Takes the same path as a click, ripple included.
    _startClicked();
}

// Used by start, pause and stop; the other buttons send their action without a ripple.
void RecordingPanelView::playRippleAndSend(QWidget* button, const RecordingPanelAction& action) {
    ClickRipple::play(button, panel::SystemColors::yellow());
    send(action);
}

// The size estimate counts the audio sources, so it is worked out again before the action goes
// out.
void RecordingPanelView::_sysAudioToggled() {
    refreshOutputDetails();
    send(RecordingPanelAction::toggleSystemAudio(m_sysAudioBtn->isChecked()));
}

void RecordingPanelView::_micToggled() {
    refreshOutputDetails();
    send(RecordingPanelAction::toggleMicrophone(m_micBtn->isChecked()));
}

// The flag keeps a device list that arrives late from refilling the popup over this choice:
// listDevices reads it when the worker answers.
void RecordingPanelView::_micDeviceChanged() {
    m_micUserChose = true;
    send(RecordingPanelAction::selectMicDevice(panel::deviceIdOf(m_micDevicePopup->currentData())));
}

void RecordingPanelView::_webcamToggled() { send(RecordingPanelAction::toggleWebcam(m_webcamBtn->isChecked())); }

void RecordingPanelView::_cameraDeviceChanged() {
    m_cameraUserChose = true;
    send(RecordingPanelAction::selectCameraDevice(panel::deviceIdOf(m_cameraDevicePopup->currentData())));
}

void RecordingPanelView::_webcamPosChanged() {
    if (const auto position = panel::positionAt(m_webcamPosPopup->currentIndex()))
        send(RecordingPanelAction::setWebcamPosition(*position));
}

// The slider counts in thousandths, so 250 is sent as 0.25. currentConfiguration divides by the
// same 1000.
void RecordingPanelView::_webcamScaleChanged() {
    send(RecordingPanelAction::setWebcamScale(m_webcamScaleSlider->value() / 1000.0));
}

// No refresh of the output details is needed, since the estimate does not take the codec into
// account.
void RecordingPanelView::_codecChanged() { send(RecordingPanelAction::setVideoCodec(panel::codecAt(m_codecPopup->currentIndex()))); }

// An index without a quality sends nothing, whereas currentConfiguration falls back to "standard"
// for it.
void RecordingPanelView::_qualityChanged() {
    const auto quality = panel::qualityAt(m_qualityPopup->currentIndex());
    if (!quality)
        return;
    refreshOutputDetails();
    send(RecordingPanelAction::setQuality(*quality));
}

// An index without a rate is ignored here. The estimate and currentConfiguration use 15 for it
// instead.
void RecordingPanelView::_fpsChanged() {
    const auto fps = panel::fpsAt(m_fpsPopup->currentIndex());
    if (!fps)
        return;
    refreshOutputDetails();
    send(RecordingPanelAction::setFps(*fps));
}

void RecordingPanelView::_cursorTrailToggled() { send(RecordingPanelAction::toggleCursorTrail(m_cursorTrailBtn->isChecked())); }
void RecordingPanelView::_clickRippleToggled() { send(RecordingPanelAction::toggleClickRipple(m_clickRippleBtn->isChecked())); }
void RecordingPanelView::_sourcePickerClicked() { send(RecordingPanelAction::of(K::selectRecordingSource)); }
void RecordingPanelView::_restartClicked() { send(RecordingPanelAction::of(K::restart)); }
void RecordingPanelView::_cancelClicked() { send(RecordingPanelAction::of(K::cancel)); }
void RecordingPanelView::_startClicked() { playRippleAndSend(m_startBtn, RecordingPanelAction::of(K::startRecording)); }
void RecordingPanelView::_pauseClicked() { playRippleAndSend(m_pauseBtn, RecordingPanelAction::of(K::pauseResume)); }
void RecordingPanelView::_stopClicked() { playRippleAndSend(m_stopBtn, RecordingPanelAction::of(K::stop)); }

} // namespace vesk
