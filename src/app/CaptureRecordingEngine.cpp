/*
 * Sits between the capture coordinator and the recording service, translating the panel's
 * configuration to the service's options and back and passing the calls of a take straight
 * through. It keeps no copy of state or options, so what it reports is what the service holds at
 * that moment. A configuration has to be applied before the steps that read the options, such as
 * the camera access request.
 */
#include "app/CaptureRecordingEngine.h"

#include "media/CodecLibraries.h"
#include "recording/ScreenRecordingSvc.h"
#include "recording/live/CursorSpoolRecovery.h"

namespace vesk {

// The engine is held by reference and must outlive this object. Both connections join signal to
// signal, so a state that was reached earlier is not announced again and has to be read through
// state().
CaptureRecordingEngine::CaptureRecordingEngine(ScreenRecordingSvc& engine, QObject* parent)
    : RecordingEngine(parent), m_engine(engine) {
    connect(&m_engine, &ScreenRecordingSvc::stateChanged, this, &RecordingEngine::stateChanged);
    connect(&m_engine, &ScreenRecordingSvc::stopRequested, this, &RecordingEngine::stopRequested);
}

RecordingState CaptureRecordingEngine::state() const { return m_engine.state(); }

void CaptureRecordingEngine::applyConfiguration(const RecordingPanelConfiguration& c) {
    // Starts from a copy of the current options, so that options the panel has no field for keep
    // their values when the whole set is written back.
    RecordingOptions o = m_engine.options();
    o.systemAudioEnabled = c.systemAudioOn;
    o.microphoneEnabled = c.microphoneOn;
    o.selectedMicDeviceId = c.selectedMicDeviceId;
    o.webcamEnabled = c.webcamOn;
    o.selectedCameraDeviceId = c.selectedCameraDeviceId;
    o.webcamSeparateFile = c.webcamSeparateFileOn;
    o.recordCursorHaloEnabled = c.cursorHaloOn;
    o.recordCursorTrailEnabled = c.cursorTrailOn;
    o.recordClickRippleEnabled = c.clickRippleOn;
    o.webcamPosition = c.webcamPosition;
    o.webcamScale = c.webcamScale;
    // The comparison is case-sensitive: "hevc" selects HEVC, while "HEVC" or an empty text selects
    // H.264.
    o.videoCodec = c.videoCodec == QLatin1StringView("hevc") ? media::VideoCodec::hevc : media::VideoCodec::h264;
    o.qualityPreset = qualityPresetFromRaw(c.quality).value_or(QualityPreset::standard);
    o.fps = c.fps;
    // Written back in one call after all fields are filled, so the engine is never handed a
    // half-changed set.
    m_engine.setOptions(o);
}

// The reverse of applyConfiguration; a field added to one has to be added to the other. Texts do
// not always survive the round trip: an unknown quality is applied as standard, and so comes back
// as the text of standard.
RecordingPanelConfiguration CaptureRecordingEngine::currentConfiguration() const {
    const RecordingOptions& o = m_engine.options();
    RecordingPanelConfiguration c;
    c.systemAudioOn = o.systemAudioEnabled;
    c.microphoneOn = o.microphoneEnabled;
    c.selectedMicDeviceId = o.selectedMicDeviceId;
    c.webcamOn = o.webcamEnabled;
    c.selectedCameraDeviceId = o.selectedCameraDeviceId;
    c.webcamSeparateFileOn = o.webcamSeparateFile;
    c.cursorHaloOn = o.recordCursorHaloEnabled;
    c.cursorTrailOn = o.recordCursorTrailEnabled;
    c.clickRippleOn = o.recordClickRippleEnabled;
    c.webcamPosition = o.webcamPosition;
    c.webcamScale = o.webcamScale;
    c.videoCodec = codecName(o.videoCodec);
    c.quality = toRaw(o.qualityPreset);
    c.fps = o.fps;
    return c;
}

QFuture<bool> CaptureRecordingEngine::requestMicrophoneAccess() { return ScreenRecordingSvc::requestMicrophoneAccess(); }
// Asks for the camera selected in the engine's options, so a newly chosen camera must be applied
// first or the request goes to the previous one. The microphone request takes no device.
QFuture<bool> CaptureRecordingEngine::requestCameraAccess() {
    return ScreenRecordingSvc::requestCameraAccess(m_engine.options().selectedCameraDeviceId);
}

// Loads the codec libraries ahead of the take, so that their loading does not fall into its start.
void CaptureRecordingEngine::prepareForTake() { media::preloadCodecLibraries(); }
void CaptureRecordingEngine::startWebcamWarmup() { m_engine.startWebcamWarmup(); }
QFuture<void> CaptureRecordingEngine::stopWebcamWarmup() { return m_engine.stopWebcamWarmup(); }
bool CaptureRecordingEngine::webcamWarmupActive() const { return m_engine.webcamWarmupActive(); }

double CaptureRecordingEngine::backingScale(std::uint32_t displayId) const { return m_engine.backingScale(displayId); }
QRectF CaptureRecordingEngine::screenFrame(std::uint32_t displayId) const { return m_engine.screenFrame(displayId); }

QFuture<Result<QString>> CaptureRecordingEngine::start(std::uint32_t displayId, std::optional<QRectF> area,
                                                      std::optional<std::uint32_t> windowId,
                                                      const std::vector<std::uint32_t>& excludedWindowIds) {
    return m_engine.start(displayId, area, windowId, excludedWindowIds);
}

void CaptureRecordingEngine::pause() { m_engine.pause(); }
void CaptureRecordingEngine::resume() { m_engine.resume(); }

QFuture<RecordingStopResult> CaptureRecordingEngine::stop() {
    // Converts the service's result once the stop has finished. The continuation captures nothing,
    // so it does not need this object to be alive by then. The values are matched by position, so
    // their order must follow the fields of RecordingStopResult.
    return m_engine.stop().then([](const ScreenRecordingSvc::StopResult& r) {
        return RecordingStopResult{r.mainURL, r.webcamURL, r.recordingSegments, r.recoveryURLs};
    });
}

bool CaptureRecordingEngine::isWriterFailure(const Error& reason) const { return RecordingWriterFailure::is(reason); }

// The namespace qualifier is needed: without it the name would find this method itself and the
// call would recurse without end.
bool CaptureRecordingEngine::recoverCursorFile(const QString& moviePath) { return vesk::recoverCursorFile(moviePath); }

} // namespace vesk

#include "moc_CaptureRecordingEngine.cpp"
