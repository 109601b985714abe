/*
 * Maps each track block to its texts and to the matching operations of the editor model. No state
 * is kept here beyond constants: switches and ranges live in the VideoEditorVM passed in. A caller
 * gets the visible blocks from shown() and then hands each one back to read its texts, state and
 * ranges or to edit them. The functions taking both a model and a block choose the model call with
 * a switch, so a new block needs a case in each and a row in the text table.
 */
#include "video/effects/model/TrackBlocks.h"

#include "video/effects/model/PanelFunctions.h"
#include "video/model/VideoEditorVM.h"

#include <array>

namespace vesk::TrackBlocks {
namespace {

// In seconds. The help texts below spell out "5 seconds", so both must change together.
constexpr double kRangeLength = 5.0;

} // namespace

const Info& info(TrackBlock block) {
    static const std::array<Info, 3> table{{
        {TrackBlock::cam, "Cam", "eye.slash", "Hide cam for 5 seconds at the playhead.", "No hidden cam segments"},
        {TrackBlock::system, "System", "speaker.slash", "Mute system audio for 5 seconds at the playhead.",
         "No muted system segments"},
        {TrackBlock::mic, "Mic", "mic.slash", "Mute mic/audio for 5 seconds at the playhead.",
         "No muted mic segments"},
    }};
    // The enum value is the index, so the rows must stand in the order TrackBlock declares them:
    // system is 1 and reads the second row.
    return table[std::size_t(block)];
}

std::vector<TrackBlock> shown(bool hasWebcam, bool hasSeparateAudioTracks, bool hasAudioTrack) {
    std::vector<TrackBlock> blocks;
    if (hasWebcam)
        blocks.push_back(TrackBlock::cam);
    if (hasSeparateAudioTracks)
        blocks.push_back(TrackBlock::system);
    if (hasAudioTrack)
        blocks.push_back(TrackBlock::mic);
    return blocks;
}

std::vector<TrackBlock> shown(const VideoEditorVM& vm) {
    return shown(vm.webcamPath().has_value(), vm.hasSeparateAudioTracks(), vm.hasAudioTrack());
}

bool isEnabled(const VideoEditorVM& vm, TrackBlock block) {
    switch (block) {
    // The missing layout is tested first, which keeps the dereference after it valid.
    case TrackBlock::cam: return !vm.webcamLayout() || vm.webcamLayout()->visible;
    case TrackBlock::system: return vm.systemAudioTrackEnabled();
    case TrackBlock::mic: return vm.micTrackEnabled();
    }
    return false;
}

void setEnabled(VideoEditorVM& vm, TrackBlock block, bool enabled) {
    switch (block) {
    case TrackBlock::cam: vm.setWebcamVisible(enabled, true); break;
    case TrackBlock::system: vm.setSystemAudioTrackEnabled(enabled, true); break;
    case TrackBlock::mic: vm.setMicTrackEnabled(enabled, true); break;
    }
}

// The microphone leaves the switch and returns at the end, so every path yields a reference to one
// of the model's lists.
const std::vector<TrackDisabledRegion>& regions(const VideoEditorVM& vm, TrackBlock block) {
    switch (block) {
    case TrackBlock::cam: return vm.webcamHiddenRegions();
    case TrackBlock::system: return vm.systemAudioMuteRegions();
    case TrackBlock::mic: break;
    }
    return vm.micMuteRegions();
}

std::optional<QUuid> addRangeAtPlayhead(VideoEditorVM& vm, TrackBlock block) {
    // Checked before any range is computed, so a refused request leaves the model untouched.
    if (block == TrackBlock::system && !vm.hasSeparateAudioTracks())
        return std::nullopt;
    // With the playhead at 30 s, this asks the model for five seconds centred there, 27.5 to 32.5.
    const std::optional<TimeSpan> range = vm.rangeCentered(vm.playheadPosition(), kRangeLength);
    if (!range)
        return std::nullopt;
    switch (block) {
    case TrackBlock::cam: return vm.addWebcamHiddenRegion(range->start, range->end);
    case TrackBlock::system: return vm.addSystemAudioMuteRegion(range->start, range->end);
    case TrackBlock::mic: break;
    }
    return vm.addMicMuteRegion(range->start, range->end);
}

void deleteRegion(VideoEditorVM& vm, TrackBlock block, const QUuid& id) {
    switch (block) {
    case TrackBlock::cam: vm.deleteWebcamHiddenRegion(id); break;
    case TrackBlock::system: vm.deleteMuteRegion(AudioTrack::systemAudio, id); break;
    case TrackBlock::mic: vm.deleteMuteRegion(AudioTrack::microphone, id); break;
    }
}

QString rangeText(const TrackDisabledRegion& region) {
    return formatMinutesSeconds(region.startSec) + QStringLiteral(" \u2013 ") + formatMinutesSeconds(region.endSec);
}

} // namespace vesk::TrackBlocks
