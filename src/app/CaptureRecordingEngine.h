#pragma once

#include "capture/RecordingEngine.h"

namespace vesk {

class ScreenRecordingSvc;

// The recording engine as the capture coordinator drives it: the panel's option values
// become the engine's RecordingOptions and back, and the take goes straight to the engine.
class CaptureRecordingEngine final : public RecordingEngine {
    Q_OBJECT
public:
    explicit CaptureRecordingEngine(ScreenRecordingSvc& engine, QObject* parent = nullptr);

    RecordingState state() const override;
    // "hevc" exactly records HEVC, any other codec text H.264; a quality text that is no
    // preset records at standard.
    void applyConfiguration(const RecordingPanelConfiguration& configuration) override;
    RecordingPanelConfiguration currentConfiguration() const override;

    // Outside a sandbox nothing prompts: access is known only by asking the device.
    MediaAccess microphoneAccess() const override { return MediaAccess::authorized; }
    MediaAccess cameraAccess() const override { return MediaAccess::authorized; }
    QFuture<bool> requestMicrophoneAccess() override;
    QFuture<bool> requestCameraAccess() override;

    void prepareForTake() override;
    void startWebcamWarmup() override;
    QFuture<void> stopWebcamWarmup() override;
    bool webcamWarmupActive() const override;

    double backingScale(std::uint32_t displayId) const override;
    QRectF screenFrame(std::uint32_t displayId) const override;

    QFuture<Result<QString>> start(std::uint32_t displayId, std::optional<QRectF> area, std::optional<std::uint32_t> windowId,
                                   const std::vector<std::uint32_t>& excludedWindowIds) override;
    void pause() override;
    void resume() override;
    QFuture<RecordingStopResult> stop() override;
    bool isWriterFailure(const Error& reason) const override;
    // From the spools the cursor telemetry leaves in the temporary folder.
    bool recoverCursorFile(const QString& moviePath) override;

private:
    ScreenRecordingSvc& m_engine;
};

} // namespace vesk
