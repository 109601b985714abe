// Audio track switches and mute regions, the webcam overlay's visibility and its hidden
// regions. The three region lists share one set of operations; a track list also
// re-applies the player's mute at the playhead after each change.

#include "video/model/VideoEditorVM.h"

#include "video/RegionLists.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// Ranges made around a time are at least this long.
constexpr double kShortestCenteredRange = 0.1;

// An empty track means the webcam's hidden list. The shared operations below use the same
// convention, so this mapping must agree with disabledRegionsOf and storeDisabledRegions.
RegionKind kindOf(std::optional<AudioTrack> track) {
    if (!track)
        return RegionKind::webcamHidden;
    return *track == AudioTrack::systemAudio ? RegionKind::systemAudioMute : RegionKind::micMute;
}

} // namespace

// ----- Track switches --------------------------------------------------------------------------

void VideoEditorVM::setSystemAudioTrackEnabled(bool enabled, bool recordUndo) {
    // Without separate audio tracks the switch does nothing. An unchanged value returns early as
    // well, so it adds no undo step.
    if (!m_hasSeparateAudioTracks || m_systemAudioTrackEnabled == enabled)
        return;
    if (recordUndo)
        recordUndoStep();
    setSystemAudioTrackEnabled(enabled); // arms the autosave and re-applies the mutes
}

void VideoEditorVM::setMicTrackEnabled(bool enabled, bool recordUndo) {
    // Unlike the system audio switch, this one does not depend on separate tracks.
    if (m_micTrackEnabled == enabled)
        return;
    if (recordUndo)
        recordUndoStep();
    setMicTrackEnabled(enabled);
}

bool VideoEditorVM::isSystemAudioMuted(double time) const {
    // Without separate tracks, system audio counts as muted at every time, whatever the regions
    // say.
    if (!m_hasSeparateAudioTracks || !m_systemAudioTrackEnabled)
        return true;
    return disabledRegionsContain(m_systemAudioMuteRegions, time, m_duration);
}

bool VideoEditorVM::isMicMuted(double time) const {
    if (!m_micTrackEnabled)
        return true;
    return disabledRegionsContain(m_micMuteRegions, time, m_duration);
}

// ----- The three region lists ---------------------------------------------------------------------

const std::vector<TrackDisabledRegion>& VideoEditorVM::disabledRegionsOf(std::optional<AudioTrack> track) const {
    if (!track)
        return m_webcamHiddenRegions;
    return *track == AudioTrack::systemAudio ? m_systemAudioMuteRegions : m_micMuteRegions;
}

void VideoEditorVM::storeDisabledRegions(std::optional<AudioTrack> track, std::vector<TrackDisabledRegion> regions) {
    if (!track) {
        // Hidden regions affect no sound, so this path skips the mute update.
        setWebcamHiddenRegions(std::move(regions));
        return;
    }
    if (*track == AudioTrack::systemAudio)
        setSystemAudioMuteRegions(std::move(regions));
    else
        setMicMuteRegions(std::move(regions));
    // Comes after the setter so that the player's mutes are worked out from the new list.
    applyTrackMutes(m_playheadPosition);
}

std::optional<QUuid> VideoEditorVM::addDisabledRegion(std::optional<AudioTrack> track, double start, double end) {
    // Rejected before an id is made or an undo step recorded, so bad input changes nothing.
    if (!std::isfinite(start) || !std::isfinite(end))
        return std::nullopt;
    const QUuid id = QUuid::createUuid();
    recordUndoStep();
    std::vector<TrackDisabledRegion> regions = disabledRegionsOf(track);
    regions.push_back(TrackDisabledRegion{id, start, end});
    // The whole list is normalised together with the new region, so the stored range can differ
    // from the one passed in. The returned id may even name a region that is no longer in the
    // list.
    storeDisabledRegions(track, normalizedDisabledRegions(regions, m_duration));
    // Selected even when normalising dropped the region.
    select(kindOf(track), id);
    return id;
}

// Records no undo step, unlike adding, deleting and clearing. An unknown id or a non-finite time
// leaves the list untouched.
void VideoEditorVM::updateDisabledRegion(std::optional<AudioTrack> track, const QUuid& id, double start, double end) {
    if (!std::isfinite(start) || !std::isfinite(end))
        return;
    std::vector<TrackDisabledRegion> regions = disabledRegionsOf(track);
    const auto found = std::find_if(regions.begin(), regions.end(),
                                    [&](const TrackDisabledRegion& region) { return region.id == id; });
    if (found == regions.end())
        return;
    found->startSec = start;
    found->endSec = end;
    storeDisabledRegions(track, normalizedDisabledRegions(regions, m_duration));
}

void VideoEditorVM::deleteDisabledRegion(std::optional<AudioTrack> track, const QUuid& id) {
    std::vector<TrackDisabledRegion> regions = disabledRegionsOf(track);
    // Erased from the local copy first, so an unknown id returns before an undo step is recorded.
    const auto removed = std::erase_if(regions, [&](const TrackDisabledRegion& region) { return region.id == id; });
    if (removed == 0)
        return;
    recordUndoStep();
    storeDisabledRegions(track, std::move(regions));
}

void VideoEditorVM::clearDisabledRegions(std::optional<AudioTrack> track) {
    // Clearing an empty list adds no undo step.
    if (disabledRegionsOf(track).empty())
        return;
    recordUndoStep();
    storeDisabledRegions(track, {});
}

std::optional<QUuid> VideoEditorVM::addMuteRegion(AudioTrack track, double start, double end) {
    // The track converts to a filled optional, so the mute methods never reach the webcam list.
    return addDisabledRegion(track, start, end);
}
void VideoEditorVM::updateMuteRegion(AudioTrack track, const QUuid& id, double start, double end) {
    updateDisabledRegion(track, id, start, end);
}
void VideoEditorVM::deleteMuteRegion(AudioTrack track, const QUuid& id) { deleteDisabledRegion(track, id); }
void VideoEditorVM::clearMuteRegions(AudioTrack track) { clearDisabledRegions(track); }

std::optional<QUuid> VideoEditorVM::addSystemAudioMuteRegion(double start, double end) {
    return addMuteRegion(AudioTrack::systemAudio, start, end);
}
std::optional<QUuid> VideoEditorVM::addMicMuteRegion(double start, double end) {
    return addMuteRegion(AudioTrack::microphone, start, end);
}
void VideoEditorVM::updateSystemAudioMuteRegion(const QUuid& id, double start, double end) {
    updateMuteRegion(AudioTrack::systemAudio, id, start, end);
}
void VideoEditorVM::updateMicMuteRegion(const QUuid& id, double start, double end) {
    updateMuteRegion(AudioTrack::microphone, id, start, end);
}
void VideoEditorVM::deleteSystemAudioMuteRegion(const QUuid& id) { deleteMuteRegion(AudioTrack::systemAudio, id); }
void VideoEditorVM::deleteMicMuteRegion(const QUuid& id) { deleteMuteRegion(AudioTrack::microphone, id); }
void VideoEditorVM::clearSystemAudioMuteRegions() { clearMuteRegions(AudioTrack::systemAudio); }
void VideoEditorVM::clearMicMuteRegions() { clearMuteRegions(AudioTrack::microphone); }

std::optional<QUuid> VideoEditorVM::addWebcamHiddenRegion(double start, double end) {
    // The empty track selects the webcam's hidden list.
    return addDisabledRegion(std::nullopt, start, end);
}
void VideoEditorVM::updateWebcamHiddenRegion(const QUuid& id, double start, double end) {
    updateDisabledRegion(std::nullopt, id, start, end);
}
void VideoEditorVM::deleteWebcamHiddenRegion(const QUuid& id) { deleteDisabledRegion(std::nullopt, id); }
void VideoEditorVM::clearWebcamHiddenRegions() { clearDisabledRegions(std::nullopt); }

// ----- Webcam overlay -----------------------------------------------------------------------------

void VideoEditorVM::setWebcamVisible(bool visible, bool recordUndo) {
    if (!m_webcamPath)
        return;
    WebcamLayout layout;
    // A missing layout counts as visible, so only hiding has to create one. It starts from the
    // default layout and then has its visible flag cleared.
    if (!m_webcamLayout) {
        if (visible)
            return; // no layout shows the overlay already
        layout = WebcamLayout::defaultLayout();
    } else {
        if (m_webcamLayout->visible == visible)
            return;
        // Copied whole so that only the visible flag changes.
        layout = *m_webcamLayout;
    }
    if (recordUndo)
        recordUndoStep();
    layout.visible = visible;
    setWebcamLayout(layout);
}

// Builds a range of the wanted length around a time and, near either end of the movie, shifts it
// instead of shortening it. With a 10 s movie, time 9.8 and length 2, the centred start of 8.8 is
// pulled back to 8, giving 8–10.
std::optional<TimeSpan> VideoEditorVM::rangeCentered(double time, double length) const {
    const double d = m_duration;
    // The negated test also refuses a NaN duration.
    if (!(d > kShortestCenteredRange))
        return std::nullopt;
    double l = length > kShortestCenteredRange ? length : kShortestCenteredRange; // NaN gives the minimum
    // A length beyond the movie is cut to the whole movie, which also keeps d - l below from going
    // negative.
    l = std::min(l, d);
    // A NaN or infinite time falls back to the playhead, and the result is held between 0 and the
    // duration.
    const double t = std::max(std::min(std::isfinite(time) ? time : m_playheadPosition, d), 0.0);
    // The inner limit keeps the end inside the movie, the outer one keeps the start from falling
    // below 0.
    const double start = std::max(std::min(t - l / 2, d - l), 0.0);
    const double end = std::min(start + l, d);
    if (end - start >= kShortestCenteredRange)
        return TimeSpan{start, end};
    return std::nullopt;
}

} // namespace vesk
