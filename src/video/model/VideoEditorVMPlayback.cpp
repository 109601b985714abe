// Playback: the playhead follows the main player, removed ranges are jumped over and speed
// regions play at their speed, so the preview plays what the export will contain, and the
// player's mute follows the tracks.

#include "video/model/VideoEditorVM.h"

#include <cmath>

namespace vesk {

void VideoEditorVM::installPlaybackTimeObserver() {
    // The player calls back from the event loop with the model as context, so a call that
    // falls due after the model is gone is dropped.
    m_timeObserver =
        m_player->addPeriodicTimeObserver(kPlayheadInterval, this, [this](double seconds) { playbackTick(seconds); });
}

void VideoEditorVM::observePlaybackRate() {
    connect(m_player.get(), &media::IPlayer::rateChanged, this, &VideoEditorVM::playbackRateDidChange,
            Qt::QueuedConnection);
    // The observation starts with the current rate, delivered like every later one.
    QMetaObject::invokeMethod(
        this, [this, rate = m_player->rate()] { playbackRateDidChange(rate); }, Qt::QueuedConnection);
}

void VideoEditorVM::observePlaybackEnd() {
    connect(m_player.get(), &media::IPlayer::playedToEnd, this, &VideoEditorVM::playbackDidReachEnd,
            Qt::QueuedConnection);
}

bool VideoEditorVM::isInEndZone(double time) const {
    if (!(m_duration > 0) || !std::isfinite(time))
        return false;
    return time >= std::max(m_duration - kPlaybackEndTolerance, 0.0);
}

void VideoEditorVM::pausePlayback() { stopPlayback(); }

void VideoEditorVM::stopPlayback() {
    setIsPlaybackPlaying(false);
    m_player->pause();
    if (m_webcamPlayer)
        m_webcamPlayer->pause();
}

void VideoEditorVM::playbackTick(double time) {
    setPlayheadPosition(time);
    applyTrackMutes(time);
    if (m_isPlaybackPlaying) {
        if (auto range = removedRangeContaining(time); range && range->end > time + kSkipThreshold) {
            if (isInEndZone(range->end)) {
                seek(m_duration);
                stopPlayback();
                setIsPlaybackAtEnd(true);
            } else {
                seek(range->end);
                followPlaybackSpeed(range->end);
            }
            return;
        }
        followPlaybackSpeed(time);
    }
    if (m_isPlaybackAtEnd && time > kPlaybackEndTolerance && !isInEndZone(time))
        setIsPlaybackAtEnd(false);
}

void VideoEditorVM::playbackRateDidChange(float rate) {
    // A NaN rate is not 0, so it counts as playing.
    const bool playing = !(rate == 0.0f);
    setIsPlaybackPlaying(playing);
    if (playing)
        setIsPlaybackAtEnd(false);
}

void VideoEditorVM::playbackDidReachEnd() {
    stopPlayback();
    setPlayheadPosition(m_duration);
    setIsPlaybackAtEnd(true);
}

std::optional<TimeSpan> VideoEditorVM::removedRangeContaining(double time) const {
    if (!(m_duration > 0))
        return std::nullopt;
    return vesk::removedRangeContaining(removedRanges(m_duration), time);
}

void VideoEditorVM::seek(double time) {
    double clamped = time >= 0 ? time : 0; // NaN fails the test and gives 0
    if (m_duration > 0)
        clamped = std::min(clamped, m_duration);
    setPlayheadPosition(clamped);
    setIsPlaybackAtEnd(isInEndZone(clamped));
    applyTrackMutes(clamped);
    m_player->seekExact(clamped);
    if (m_webcamPlayer)
        m_webcamPlayer->seekExact(clamped);
}

void VideoEditorVM::togglePlayback() {
    if (m_isPlaybackAtEnd || isPlayerAtEnd())
        seek(0);
    if (auto range = removedRangeContaining(m_playheadPosition)) {
        if (isInEndZone(range->end)) {
            seek(m_duration);
            stopPlayback();
            setIsPlaybackAtEnd(true);
            return;
        }
        seek(range->end);
    }
    setIsPlaybackAtEnd(false);
    setIsPlaybackPlaying(true);
    const auto rate = static_cast<float>(playbackSpeed(m_playheadPosition));
    m_player->setRate(rate);
    if (m_webcamPlayer)
        m_webcamPlayer->setRate(rate);
}

double VideoEditorVM::playbackSpeed(double time) const {
    if (!(m_duration > 0) || !std::isfinite(time))
        return 1;
    // The export's own map: a speed region's rate and bounds in the preview are those the
    // export writes.
    const Result<VideoExportComposition> composition = buildComposition(exportCompositionInputs(m_duration));
    if (!composition)
        return 1;
    for (const VideoExportTimeMapSegment& segment : composition->timeMap) {
        const double end = segment.sourceStart + segment.compDuration * segment.speed;
        if (segment.sourceStart <= time && time < end)
            return segment.speed > 0 ? segment.speed : 1;
    }
    return 1;
}

void VideoEditorVM::followPlaybackSpeed(double time) {
    // Only a player that plays: a paused one stays paused.
    if (!m_isPlaybackPlaying || !(m_player->rate() > 0))
        return;
    const auto rate = static_cast<float>(playbackSpeed(time));
    if (m_player->rate() != rate)
        m_player->setRate(rate);
    if (m_webcamPlayer && m_webcamPlayer->rate() > 0 && m_webcamPlayer->rate() != rate)
        m_webcamPlayer->setRate(rate);
}

bool VideoEditorVM::isPlayerAtEnd() const {
    if (!(m_duration > 0))
        return false;
    return isInEndZone(m_player->currentTime());
}

void VideoEditorVM::applyTrackMutes(double time) {
    const bool muted =
        m_hasSeparateAudioTracks ? isSystemAudioMuted(time) && isMicMuted(time) : isMicMuted(time);
    m_player->setMuted(muted);
}

} // namespace vesk
