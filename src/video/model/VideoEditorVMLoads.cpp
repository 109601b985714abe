// The loads an opened recording starts: the movie's track facts, its waveforms and the
// cursor telemetry beside it, each read off the GUI thread and published when done; and
// the webcam player that follows the main one.

#include "video/model/VideoEditorVM.h"

#include "foundation/AppLogger.h"
#include "media/MediaProbe.h"
#include "video/model/EditorBackgroundWork.h"

#include <QFileInfo>
#include <QPromise>

#include <cmath>

namespace vesk {
namespace {

// Whether a track's frame rate is worth showing: a still picture has none.
constexpr double kLowestFrameRate = 1;
// The webcam player is left alone while it is at most this far from the main player.
constexpr double kWebcamDriftTolerance = 0.05;
// How often the webcam player's drift is checked, in seconds of player time.
constexpr double kWebcamDriftInterval = 0.1;

// The display size as the editor publishes it: the coded size turned upright, each side
// at least 1; zero when either side is not above 1.
QSizeF displaySize(const media::TrackFacts::Video& video) {
    const QSize natural(std::max(std::abs(video.codedSize.width()), 1), std::max(std::abs(video.codedSize.height()), 1));
    const QSize turned = video.orientation.uprightSize(natural);
    const int width = std::max(std::abs(turned.width()), 1);
    const int height = std::max(std::abs(turned.height()), 1);
    if (width > 1 && height > 1)
        return QSizeF(width, height);
    return QSizeF(0, 0);
}

int levelCount(const std::optional<media::AudioWaveform>& waveform) {
    return waveform ? static_cast<int>(waveform->levels.size()) : 0;
}

} // namespace

// ----- Track facts ---------------------------------------------------------------------------

void VideoEditorVM::loadSourceTrackMetadata() {
    videowork::runAtLowPriority([model = QPointer<VideoEditorVM>(this), path = m_sourcePath] {
        Result<media::TrackFacts> facts = media::probeTrackFacts(path);
        videowork::deliverToModel(model, [facts = std::move(facts)](VideoEditorVM& editor) {
            const bool hasVideo = facts && facts->video;
            const double rate = hasVideo ? facts->video->nominalFrameRate : 0;
            editor.setSourceFrameRate(rate > kLowestFrameRate ? rate : 0);
            editor.setSourceVideoSize(hasVideo ? displaySize(*facts->video) : QSizeF(0, 0));
            const std::vector<media::AudioTrackInfo> tracks =
                facts ? media::AudioWaveformSampler::orderedAudioTracks(facts->audioTracks)
                      : std::vector<media::AudioTrackInfo>();
            editor.setHasAudioTrack(!tracks.empty());
            editor.setHasSeparateAudioTracks(tracks.size() >= 2);
        });
    });
}

// ----- Cursor telemetry ------------------------------------------------------------------------

QFuture<void> VideoEditorVM::loadCursorTelemetry() {
    const QString path = CursorTelemetry::pathForMovie(m_sourcePath);
    m_telemetryLoad.request_stop();
    m_telemetryLoad = std::stop_source();
    // Finished once the lists are stored, or when there is nothing to store; a load that
    // is stopped or outlives the editor cancels it when its promise goes.
    auto promise = std::make_shared<QPromise<void>>();
    promise->start();
    m_telemetryFuture = promise->future();
    videowork::runAtLowPriority([model = QPointer<VideoEditorVM>(this), path, stop = m_telemetryLoad.get_token(), promise] {
        if (stop.stop_requested() || !QFileInfo::exists(path)) {
            promise->finish(); // a recording without telemetry keeps its lists
            return;
        }
        CursorTelemetry telemetry = CursorTelemetry::read(path);
        if (stop.stop_requested()) {
            promise->finish();
            return;
        }
        videowork::deliverToModel(model, [telemetry = std::move(telemetry), promise](VideoEditorVM& editor) mutable {
            editor.applyCursorTelemetry(std::move(telemetry.points), std::move(telemetry.clicks));
            promise->finish();
        });
    });
    return m_telemetryFuture;
}

void VideoEditorVM::applyCursorTelemetry(std::vector<CursorPoint> points, std::vector<CursorPoint> clicks) {
    m_cursorPoints = std::move(points);
    m_cursorClicks = std::move(clicks);
    emit cursorTelemetryChanged();
    emit changed();
    if (!m_cursorPoints.empty() || !m_cursorClicks.empty())
        AppLogger::log(QStringLiteral("[VideoEditor] Cursor telemetry loaded: points=%1 clicks=%2")
                           .arg(m_cursorPoints.size())
                           .arg(m_cursorClicks.size()));
}

// ----- Waveforms -------------------------------------------------------------------------------

void VideoEditorVM::loadAudioWaveforms() {
    m_waveformLoad.request_stop();
    m_waveformLoad = std::stop_source();
    videowork::runAtLowPriority([model = QPointer<VideoEditorVM>(this), path = m_sourcePath, duration = m_duration,
                                 stop = m_waveformLoad.get_token()] {
        if (stop.stop_requested())
            return;
        Result<media::AudioWaveformSampler::Waveforms> waveforms =
            media::AudioWaveformSampler::loadWaveforms(path, duration, stop);
        if (stop.stop_requested())
            return;
        if (waveforms) {
            videowork::deliverToModel(model, [waveforms = std::move(*waveforms)](VideoEditorVM& editor) mutable {
                editor.applyAudioWaveforms(std::move(waveforms));
            });
        } else {
            videowork::deliverToModel(model, [error = waveforms.error()](VideoEditorVM&) {
                AppLogger::log(QStringLiteral("[VideoEditor] Failed to load audio waveforms: ") + describeErrorChain(error),
                               LogLevel::warning);
            });
        }
    });
}

void VideoEditorVM::applyAudioWaveforms(media::AudioWaveformSampler::Waveforms waveforms) {
    setSystemAudioWaveform(std::move(waveforms.first));
    setMicAudioWaveform(std::move(waveforms.second));
    const int system = levelCount(m_systemAudioWaveform);
    const int mic = levelCount(m_micAudioWaveform);
    if (system > 0 || mic > 0)
        AppLogger::log(QStringLiteral("[VideoEditor] Audio waveforms loaded: system=%1 mic=%2").arg(system).arg(mic));
}

// ----- Webcam player ---------------------------------------------------------------------------

void VideoEditorVM::setUpWebcamPlayer() {
    if (!m_webcamPath || !m_services.players)
        return;
    std::unique_ptr<media::IPlayer> webcam = m_services.players(*m_webcamPath);
    // A webcam movie that cannot be played leaves the editor without a webcam player.
    if (!webcam || webcam->error())
        return;
    m_webcamPlayer = std::move(webcam);
    m_webcamPlayer->setMuted(true);
    m_webcamPlayer->setAutomaticallyWaitsToMinimizeStalling(false);
    // New rates only: the webcam player starts paused like the main one.
    connect(m_player.get(), &media::IPlayer::rateChanged, this, &VideoEditorVM::mirrorWebcamRate,
            Qt::QueuedConnection);
    m_webcamDriftObserver = m_player->addPeriodicTimeObserver(kWebcamDriftInterval, this,
                                                              [this](double time) { correctWebcamDrift(time); });
}

void VideoEditorVM::mirrorWebcamRate(float rate) {
    if (m_webcamPlayer && m_webcamPlayer->rate() != rate)
        m_webcamPlayer->setRate(rate);
}

void VideoEditorVM::correctWebcamDrift(double time) {
    if (m_webcamPlayer && std::abs(time - m_webcamPlayer->currentTime()) > kWebcamDriftTolerance)
        m_webcamPlayer->seekExact(time);
}

} // namespace vesk
