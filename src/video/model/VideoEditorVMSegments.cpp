// Recording segments: splitting, switching off and on, merging into the previous one,
// and their displayed names.

#include "video/model/VideoEditorVM.h"

#include "foundation/Localization.h"

#include <algorithm>

namespace vesk {
namespace {

// A split point must lie this far inside the movie and inside the segment it cuts.
constexpr double kSplitMargin = 0.05;
// Recordings this short or shorter cannot be split.
constexpr double kShortestSplittable = 0.1;

// Both limits are strict: a segment from 2 to 5 can be cut after 2.05 and before 4.95. A segment
// of 0.1 s or less has no time that passes, and a NaN time fails both comparisons.
bool cuts(const RecordingSegment& segment, double time) {
    return time > segment.startSec + kSplitMargin && time < segment.endSec - kSplitMargin;
}

// Time order: by start, then by end, keeping list order for ties.
std::vector<RecordingSegment> inTimeOrder(std::vector<RecordingSegment> segments) {
    // Sorts the by-value copy, so the caller's list keeps its own order.
    std::stable_sort(segments.begin(), segments.end(), [](const RecordingSegment& a, const RecordingSegment& b) {
        if (a.startSec != b.startSec)
            return a.startSec < b.startSec;
        return a.endSec < b.endSec;
    });
    return segments;
}

} // namespace

bool VideoEditorVM::canSplitRecording(double time) const {
    // Phrased as a negated positive test so that a NaN time or duration is refused too. A 10 s
    // movie accepts times above 0.05 and below 9.95.
    if (!(m_duration > kShortestSplittable && time > kSplitMargin && time < m_duration - kSplitMargin))
        return false;
    // An empty list stands for one uncut recording, so the movie limits above are enough.
    if (m_recordingSegments.empty())
        return true;
    // Times close to a seam fail here: with segments 0–4 and 4–10, 4.03 is too near the start of
    // the second and outside the first.
    return std::any_of(m_recordingSegments.begin(), m_recordingSegments.end(),
                       [&](const RecordingSegment& segment) { return cuts(segment, time); });
}

bool VideoEditorVM::splitRecording(double time) {
    // Checked before recordUndoStep, so a refused split leaves no undo step behind.
    if (!canSplitRecording(time)) {
        beep();
        return false;
    }
    // The first split turns the implicit whole recording into two enabled, untitled segments that
    // meet at the split time and together cover 0 to the duration. It clears the selection,
    // whereas later splits select the new right-hand piece.
    if (m_recordingSegments.empty()) {
        recordUndoStep();
        setRecordingSegments({RecordingSegment{QUuid::createUuid(), 0, time, true, std::nullopt},
                              RecordingSegment{QUuid::createUuid(), time, m_duration, true, std::nullopt}});
        setSelectedRegionId(std::nullopt);
        return true;
    }
    std::vector<RecordingSegment> segments = m_recordingSegments;
    // Takes the first match in list order, using the same test as canSplitRecording.
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [&](const RecordingSegment& segment) { return cuts(segment, time); });
    if (found == segments.end()) {
        beep();
        return false;
    }
    recordUndoStep();
    // Built before the found segment is shortened, because it needs the old end. Splitting 4–10 at
    // 6 makes a new piece 6–10 and leaves 4–6 with the old id and title. The piece inherits the
    // on/off state but no title.
    const RecordingSegment piece{QUuid::createUuid(), time, found->endSec, found->isEnabled, std::nullopt};
    found->endSec = time;
    // Inserting can invalidate the iterator, so found must not be used after this line.
    segments.insert(found + 1, piece);
    setRecordingSegments(std::move(segments));
    select(RegionKind::recordingSegment, piece.id);
    return true;
}

void VideoEditorVM::toggleRecordingSegment(QUuid id) {
    std::vector<RecordingSegment> segments = m_recordingSegments;
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [&](const RecordingSegment& segment) { return segment.id == id; });
    if (found == segments.end())
        return;
    // Counted before the switch, so the count includes the segment itself when it is on.
    const auto enabled = std::count_if(segments.begin(), segments.end(),
                                       [](const RecordingSegment& segment) { return segment.isEnabled; });
    // Fewer than two enabled, this one among them, means it is the last. Switching a segment on is
    // never refused.
    if (found->isEnabled && enabled < 2) {
        // The output needs at least one segment.
        beep();
        setSelectedRegionId(std::nullopt);
        return;
    }
    recordUndoStep();
    found->isEnabled = !found->isEnabled;
    setRecordingSegments(std::move(segments));
    select(RegionKind::recordingSegment, id);
}

bool VideoEditorVM::deleteRecordingSegment(const QUuid& id) {
    const std::vector<RecordingSegment> ordered = inTimeOrder(m_recordingSegments);
    const auto position = std::find_if(ordered.begin(), ordered.end(),
                                       [&](const RecordingSegment& segment) { return segment.id == id; });
    // The first segment in time order has no previous one to merge into, so it is refused just
    // like an unknown id.
    if (position == ordered.end() || position == ordered.begin()) {
        beep();
        return false;
    }
    const RecordingSegment& deleted = *position;
    const RecordingSegment& previous = *(position - 1);
    // The merged segment can carry only one on/off state, so both must agree beforehand.
    if (previous.isEnabled != deleted.isEnabled) {
        beep();
        return false;
    }
    recordUndoStep();
    // The sorted copy only serves to find the neighbour. The change is made on a copy of the
    // stored list, which keeps its order.
    std::vector<RecordingSegment> segments = m_recordingSegments;
    // The lookup succeeds because previous came from this same list. It then takes over the
    // deleted end: deleting 4–10 after 0–4 leaves one segment 0–10 with the earlier id and title.
    const auto grown = std::find_if(segments.begin(), segments.end(),
                                    [&](const RecordingSegment& segment) { return segment.id == previous.id; });
    *grown = RecordingSegment{previous.id, previous.startSec, deleted.endSec, previous.isEnabled, previous.title};
    const QUuid deletedId = deleted.id;
    const QUuid previousId = previous.id;
    std::erase_if(segments, [&](const RecordingSegment& segment) { return segment.id == deletedId; });
    setRecordingSegments(std::move(segments));
    // The selection moves only if it named the deleted segment; any other selection stays.
    if (m_selectedRegionId == RegionRef{RegionKind::recordingSegment, deletedId})
        select(RegionKind::recordingSegment, previousId);
    return true;
}

QString VideoEditorVM::recordingSegmentTitle(const RecordingSegment& segment) const {
    if (segment.title) {
        // A title made only of whitespace counts as no title and falls through to the numbered
        // name.
        const QString trimmed = segment.title->trimmed();
        if (!trimmed.isEmpty())
            return trimmed;
    }
    const std::vector<RecordingSegment> ordered = inTimeOrder(m_recordingSegments);
    const auto position = std::find_if(ordered.begin(), ordered.end(),
                                       [&](const RecordingSegment& other) { return other.id == segment.id; });
    // Numbers follow time order from 1 and count titled and disabled segments too, so the second
    // segment is number 2 even if the first has its own title. A segment that is not in the list
    // gets 1.
    const auto number = position == ordered.end() ? 1 : (position - ordered.begin()) + 1;
    return localized("Recording") + u' ' + QString::number(number);
}

} // namespace vesk
