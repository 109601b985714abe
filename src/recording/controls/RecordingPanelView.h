#pragma once

#include "platform/CaptureDevice.h"
#include "recording/values/RecordingPanelAction.h"
#include "recording/values/RecordingPanelConfiguration.h"
#include "recording/values/RecordingState.h"

#include <QFuture>
#include <QLabel>
#include <QPointer>
#include <QSizeF>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QPushButton;
class QSlider;
class QTimer;

namespace vesk {

class DotView;
class LevelStrip;
class OrbButton;
class RecordingAudioWaveView;
class StartRecordButton;

// The content of the floating recording panel. Before a recording it shows every option
// (audio, video, visuals), the movie's size with an estimate of its bytes per minute, and
// the source-picker, restart, start and cancel buttons; while a recording runs it turns
// into the mini bar (blinking dot, pause/resume and stop orbs, microphone level) with the
// time in the window's title strip. It never writes settings and never talks to the
// engine: every user change goes out through the action callback, and its owner drives it
// with the engine's state, time and levels. GUI thread.
class RecordingPanelView final : public QWidget {
    Q_OBJECT
public:
    using OutputSizeProvider = std::function<std::optional<QSizeF>()>;
    using ActionCallback = std::function<void(const RecordingPanelAction&)>;
    // Where the device popups' lists come from: the sound server's sources and the video
    // devices, each listed off the GUI thread.
    struct DeviceListers {
        std::function<QFuture<CaptureDeviceList>()> microphones;
        std::function<QFuture<CaptureDeviceList>()> cameras;
        static DeviceListers system();
    };

    RecordingPanelView(const RecordingPanelConfiguration& configuration, OutputSizeProvider outputSizeProvider,
                       ActionCallback callback, DeviceListers devices = DeviceListers::system(),
                       QWidget* parent = nullptr);
    ~RecordingPanelView() override;

    // The options as the controls show them; popups without a valid choice read as the
    // bottom-right corner, "standard" and 15 fps.
    RecordingPanelConfiguration currentConfiguration() const;
    // Freezes every control and stops the output-size poll (a start or a restart runs).
    void disableAllControls();
    // While a permission request is open its device's controls and Start are held back.
    void setMicrophonePermissionPending(bool pending) { m_microphonePermissionPending = pending; }
    void setCameraPermissionPending(bool pending) { m_cameraPermissionPending = pending; }
    bool microphonePermissionPending() const { return m_microphonePermissionPending; }
    bool cameraPermissionPending() const { return m_cameraPermissionPending; }
    void updateStartButtonEnabled();
    // Sets the microphone and webcam checkboxes without sending anything.
    void syncToggleButtons(bool microphoneOn, bool webcamOn);

    // --- Driven by the engine ---
    void applyState(RecordingState state);
    void updateElapsedTime(int seconds);
    void setMicrophoneLevel(float level);
    void updateRecordingAudioLevel(float level);
    // Stops the timers and takes the time label out of the title strip; the panel is
    // closing.
    void tearDown();

    RecordingState currentState() const { return m_currentState; }
    bool inMiniMode() const { return m_inMiniMode; }
    bool isPaused() const { return m_isPaused; }
    bool blinkRunning() const;
    bool outputPollRunning() const;
    // The time shown in the window's title strip; the window takes it into its strip.
    QLabel* miniTimerLabel() const { return m_miniTimerLabel; }
    LevelStrip* miniMicLevel() const { return m_miniMicLevel; }
    QWidget* miniBar() const { return m_miniRow; }
    // The fitting content width of the face that shows: the set-up layout at least 520,
    // the mini bar at least 124.
    int fittingContentWidth() const;

signals:
    // The face changed its size: the window refits around it.
    void fitRequested();
    // Mini mode or pause changed: the window's transparency follows.
    void faceChanged();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Building (RecordingPanelViewBuild.cpp)
    void buildControls(const RecordingPanelConfiguration& configuration);
    QWidget* buildAudioSection(const RecordingPanelConfiguration& configuration);
    QWidget* buildVideoSection(const RecordingPanelConfiguration& configuration);
    QWidget* buildVisualsSection(const RecordingPanelConfiguration& configuration);
    QWidget* buildFooter();
    QWidget* buildMiniBar();
    void placeActionsRow();
    void placeMiniBar();
    void refreshIcons();
    void send(const RecordingPanelAction& action);

    // State and faces (RecordingPanelViewState.cpp)
    void setOptionControlsEnabled(bool enabled);
    void enterMiniMode();
    void exitMiniMode();
    void startBlink();
    void stopBlink();
    void blinkTick();
    void setTimeTexts(const QString& text);
    void pressStartFromKey();
    void playRippleAndSend(QWidget* button, const RecordingPanelAction& action);

    // Output details and devices (RecordingPanelViewOutput.cpp)
    std::optional<QSizeF> currentOutputSize() const;
    void refreshOutputDetails();
    void pollOutputSize();
    void fillDevicePopup(QComboBox* popup, const CaptureDeviceList& devices, const std::optional<QString>& stored);
    void showSavedChoice(QComboBox* popup, const std::optional<QString>& stored);
    void listDevices(QComboBox* popup, const std::function<QFuture<CaptureDeviceList>()>& lister, bool* userChose);

    // Actions of the controls
    void _sysAudioToggled();
    void _micToggled();
    void _micDeviceChanged();
    void _webcamToggled();
    void _cameraDeviceChanged();
    void _webcamPosChanged();
    void _webcamScaleChanged();
    void _codecChanged();
    void _qualityChanged();
    void _fpsChanged();
    void _cursorTrailToggled();
    void _clickRippleToggled();
    void _sourcePickerClicked();
    void _restartClicked();
    void _cancelClicked();
    void _startClicked();
    void _pauseClicked();
    void _stopClicked();

    ActionCallback m_callback;
    // Kept in step with the mini bar but shown in neither face: they live in a holder
    // that is never shown.
    QWidget* m_hiddenExtras = nullptr;
    DotView* m_indicatorDot = nullptr;
    QLabel* m_recLabel = nullptr;
    QLabel* m_timerLabel = nullptr;
    RecordingAudioWaveView* m_miniAudioWaveView = nullptr;

    QCheckBox* m_sysAudioBtn = nullptr;
    QCheckBox* m_micBtn = nullptr;
    QComboBox* m_micDevicePopup = nullptr;
    QCheckBox* m_webcamBtn = nullptr;
    QCheckBox* m_cursorTrailBtn = nullptr;
    QCheckBox* m_clickRippleBtn = nullptr;
    OrbButton* m_pauseBtn = nullptr;
    OrbButton* m_stopBtn = nullptr;
    StartRecordButton* m_startBtn = nullptr;
    DotView* m_miniDot = nullptr;
    QPointer<QLabel> m_miniTimerLabel;
    LevelStrip* m_miniMicLevel = nullptr;
    QPushButton* m_restartBtn = nullptr;
    QPushButton* m_sourcePickerBtn = nullptr;
    QPushButton* m_cancelBtn = nullptr;
    QComboBox* m_webcamPosPopup = nullptr;
    QSlider* m_webcamScaleSlider = nullptr;
    QComboBox* m_cameraDevicePopup = nullptr;
    QComboBox* m_codecPopup = nullptr;
    QComboBox* m_qualityPopup = nullptr;
    QComboBox* m_fpsPopup = nullptr;
    QLabel* m_outputDimensionValueLabel = nullptr;
    QLabel* m_estimatedSizeLabel = nullptr;
    LevelStrip* m_micLevelIndicator = nullptr;

    QWidget* m_masterStack = nullptr; // the set-up layout
    QWidget* m_miniRow = nullptr;
    QWidget* m_actionsRow = nullptr;

    bool m_inMiniMode = false;
    bool m_isPaused = false;
    bool m_microphonePermissionPending = false;
    bool m_cameraPermissionPending = false;
    // A restart froze the running take's controls: the engine's pass through idle keeps
    // the mini bar, so the set-up face never flashes over the area being recorded.
    bool m_restartInProgress = false;
    bool m_startKeyActive = true;
    RecordingState m_currentState = RecordingState::idle;
    QTimer* m_dotTimer = nullptr;

    bool m_webcamSeparateFileOn = true;
    bool m_cursorHaloOn = true;
    const std::optional<QSizeF> m_outputDimensions;
    const OutputSizeProvider m_outputDimensionsProvider;
    QTimer* m_outputDetailsTimer = nullptr;
    std::optional<QSizeF> m_lastRenderedOutputDimensions;
    // Asked once the panel has painted: the lists take the sound server and the kernel a
    // moment, and the panel shows without them.
    DeviceListers m_devices;
    bool m_devicesAsked = false;
    bool m_micUserChose = false;
    bool m_cameraUserChose = false;
};

} // namespace vesk
