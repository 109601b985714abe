/*
 * Builds the recording panel's starting configuration from the stored settings and an optional
 * link, then turns the panel's values into what the engine gets and what the settings keep. Stored
 * values pass through the small normalising functions before a link's value may replace them. A
 * link's own scale and frame rate stay as given, apart from a scale that is not finite, until
 * forEngine or persist runs them through the same functions. Nothing is remembered between calls.
 */
#include "capture/RecordingSetupOptions.h"

#include "foundation/Cfg.h"
#include "recording/values/QualityPreset.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk::RecordingSetupOptions {
namespace {

constexpr std::array kAllowedFps{5, 10, 15, 24, 30, 60};

} // namespace

double webcamScale(double scale) {
    // A NaN would come out of the clamp below still a NaN, since its comparisons are all false.
    // The infinities also become 0.2 here, not an end of the range.
    if (!std::isfinite(scale))
        return kDefaultWebcamScale;
    return std::min(std::max(scale, kMinWebcamScale), kMaxWebcamScale);
}

// There is no rounding to a neighbour: 24 stays 24, but 25 gives 15.
int fps(int value) { return std::ranges::find(kAllowedFps, value) != kAllowedFps.end() ? value : kDefaultFps; }

QString videoCodec(const QString& stored) { return stored == QLatin1StringView("hevc") ? stored : QStringLiteral("h264"); }

// Going through the enum and back means the result is a text that toRaw produces, whatever was
// stored.
QString quality(const QString& stored) {
    const auto preset = qualityPresetFromRaw(stored);
    return toRaw(preset.value_or(QualityPreset::standard));
}

RecordingPanelConfiguration make(const Cfg& cfg, const std::optional<RecordingDeepLinkConfig>& link) {
    const WebcamPosition storedPosition = webcamPositionFromRaw(cfg.webcamPosition()).value_or(WebcamPosition::bottomRight);
    const QString storedQuality = quality(cfg.recordQuality());
    const int storedFps = fps(cfg.recordFps());
    const double storedScale = webcamScale(cfg.webcamScale());

    // Tests whether the link's optional is filled, not its value, so a link that says false still
    // overrides a stored true. Both returns must deduce one type, so each fallback has to match
    // the type inside the optional exactly.
    const auto pick = [&](const auto& member, auto fallback) {
        if (link && ((*link).*member))
            return *((*link).*member);
        return fallback;
    };
    RecordingPanelConfiguration c;
    c.systemAudioOn = pick(&RecordingDeepLinkConfig::systemAudio, cfg.recordSystemAudio());
    c.microphoneOn = pick(&RecordingDeepLinkConfig::microphone, cfg.recordMicrophone());
    // A device named as specified without an identifier means the system's default.
    c.selectedMicDeviceId = link && link->selectedMicDeviceSpecified ? link->selectedMicDeviceId : cfg.selectedMicDeviceId();
    c.webcamOn = pick(&RecordingDeepLinkConfig::webcam, cfg.recordWebcam());
    // The flag decides, not the identifier, as for the microphone above.
    c.selectedCameraDeviceId =
            link && link->selectedCameraDeviceSpecified ? link->selectedCameraDeviceId : cfg.selectedCameraDeviceId();
    c.webcamSeparateFileOn = pick(&RecordingDeepLinkConfig::webcamSeparateFile, cfg.recordWebcamSeparateFile());
    // No setting is read for the halo, so without a link's word it starts on.
    c.cursorHaloOn = pick(&RecordingDeepLinkConfig::cursorHalo, true);
    c.cursorTrailOn = pick(&RecordingDeepLinkConfig::cursorTrail, cfg.recordCursorTrail());
    c.clickRippleOn = pick(&RecordingDeepLinkConfig::clickRipple, cfg.recordClickRipple());
    c.webcamPosition = pick(&RecordingDeepLinkConfig::webcamPosition, storedPosition);
    const double scale = pick(&RecordingDeepLinkConfig::webcamScale, storedScale);
    // Finite values are not clamped here: a link's 0.9 stays 0.9 in the panel and becomes 0.4 in
    // forEngine.
    c.webcamScale = std::isfinite(scale) ? scale : kDefaultWebcamScale;
    c.videoCodec = pick(&RecordingDeepLinkConfig::videoCodec, videoCodec(cfg.videoCodec()));
    c.quality = pick(&RecordingDeepLinkConfig::quality, storedQuality);
    c.fps = pick(&RecordingDeepLinkConfig::fps, storedFps);
    return c;
}

// Works on its own copy, so the caller's configuration keeps, say, a rate of 25 while the engine
// gets 15.
RecordingPanelConfiguration forEngine(RecordingPanelConfiguration configuration) {
    configuration.webcamScale = webcamScale(configuration.webcamScale);
    configuration.fps = fps(configuration.fps);
    return configuration;
}

void persist(const RecordingPanelConfiguration& c, Cfg& cfg) {
    cfg.setRecordSystemAudio(c.systemAudioOn);
    cfg.setRecordMicrophone(c.microphoneOn);
    cfg.setSelectedMicDeviceId(c.selectedMicDeviceId);
    cfg.setRecordWebcam(c.webcamOn);
    cfg.setSelectedCameraDeviceId(c.selectedCameraDeviceId);
    cfg.setRecordWebcamSeparateFile(c.webcamSeparateFileOn);
    cfg.setRecordCursorTrail(c.cursorTrailOn);
    cfg.setRecordClickRipple(c.clickRippleOn);
    cfg.setWebcamPosition(toRaw(c.webcamPosition));
    cfg.setWebcamScale(webcamScale(c.webcamScale));
    // An unknown codec or quality text does no harm in the settings, because make normalises both
    // when it reads them again.
    cfg.setVideoCodec(c.videoCodec);
    cfg.setRecordQuality(c.quality);
    cfg.setRecordFps(fps(c.fps));
}

} // namespace vesk::RecordingSetupOptions
