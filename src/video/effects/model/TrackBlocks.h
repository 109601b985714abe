#pragma once

#include "video/TimeRangeRecords.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace vesk {

class VideoEditorVM;

// The blocks of the Tracks section: the webcam overlay, the system audio and the
// microphone (or the recording's only audio track), each with its switch, its
// five-second button and its list of ranges.
enum class TrackBlock { cam, system, mic };

namespace TrackBlocks {

struct Info {
    TrackBlock block;
    const char* title;     // a localisation key
    const char* symbol;    // a SymbolCatalog name
    const char* help;      // a localisation key
    const char* emptyText; // a localisation key
};
const Info& info(TrackBlock block);

// The blocks shown, top to bottom: Cam with a webcam movie, System with separate tracks,
// Mic with any audio.
std::vector<TrackBlock> shown(bool hasWebcam, bool hasSeparateAudioTracks, bool hasAudioTrack);
std::vector<TrackBlock> shown(const VideoEditorVM& vm);

// The switch's state. The webcam shows when no layout is held (the model, the Webcam
// section and the preview all read it so), so the Cam switch reads on then too.
bool isEnabled(const VideoEditorVM& vm, TrackBlock block);
// Through the model's operation, with an undo step.
void setEnabled(VideoEditorVM& vm, TrackBlock block, bool enabled);

const std::vector<TrackDisabledRegion>& regions(const VideoEditorVM& vm, TrackBlock block);
// A five-second range centred on the playhead, kept inside the movie, added with the
// block's operation (one undo step, the new range selected). Nothing in a movie of 0.1 s
// or less, and nothing for System without separate tracks.
std::optional<QUuid> addRangeAtPlayhead(VideoEditorVM& vm, TrackBlock block);
void deleteRegion(VideoEditorVM& vm, TrackBlock block, const QUuid& id);

// "0:27 – 0:32".
QString rangeText(const TrackDisabledRegion& region);

} // namespace TrackBlocks
} // namespace vesk
