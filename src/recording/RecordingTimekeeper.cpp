/*
 * Turns clock readings into recorded seconds by subtracting pauses, and cuts that time into
 * segments. A pause closes the open stretch and sets m_lastPauseAt; resuming adds the pause's
 * length to m_pausedDuration and opens the next stretch; stopping closes what is open, hands the
 * segments out and resets the state.
 */
#include "recording/RecordingTimekeeper.h"

#include <algorithm>

namespace vesk {
namespace {
double seconds(std::chrono::nanoseconds span) { return std::chrono::duration<double>(span).count(); }
} // namespace

void RecordingTimekeeper::start() {
    m_startAt = m_clock.now();
    m_segments.clear();
    m_activeSegmentStartSec = 0.0;
    m_lastSegmentEndSec = 0;
    m_pausedDuration = std::chrono::nanoseconds(0);
    m_lastPauseAt.reset();
}

bool RecordingTimekeeper::pause() {
    if (!m_startAt || m_lastPauseAt)
        return false;
    // One reading serves as both the segment's end and the pause's start, so no time falls between
    // them.
    const auto now = m_clock.now();
    closeActiveRecordingSegment(recordingSeconds(now));
    m_lastPauseAt = now;
    return true;
}

bool RecordingTimekeeper::resume() {
    if (!m_lastPauseAt)
        return false;
    m_pausedDuration += m_clock.now() - *m_lastPauseAt;
    m_lastPauseAt.reset();
    const double start = std::max(0.0, m_lastSegmentEndSec);
    m_activeSegmentStartSec = start;
    m_lastSegmentEndSec = start;
    return true;
}

std::vector<RecordingSegment> RecordingTimekeeper::stop() {
    // Has to come before m_startAt is reset, because recordingSeconds measures from it.
    closeActiveRecordingSegment(recordingSeconds(m_clock.now()));
    std::vector<RecordingSegment> segments = std::move(m_segments);
    m_segments.clear();
    m_startAt.reset();
    m_pausedDuration = std::chrono::nanoseconds(0);
    m_lastPauseAt.reset();
    m_activeSegmentStartSec.reset();
    m_lastSegmentEndSec = 0;
    return segments;
}

double RecordingTimekeeper::recordingSeconds(std::chrono::nanoseconds at) const {
    if (!m_startAt)
        return m_lastSegmentEndSec;
    auto recorded = (at - *m_startAt) - m_pausedDuration;
    // An open pause is not in m_pausedDuration yet, so its length so far is taken off here and the
    // result stands still: started at 10 s, paused at 14 s and asked at 20 s, it gives 10 - 6 = 4.
    if (m_lastPauseAt)
        recorded -= at - *m_lastPauseAt;
    return std::max(0.0, seconds(recorded));
}

void RecordingTimekeeper::closeActiveRecordingSegment(double at) {
    if (!m_activeSegmentStartSec)
        return;
    const double start = *m_activeSegmentStartSec;
    // A time before the stretch's start is raised to it, so a length is never negative.
    const double end = std::max(start, at);
    if (end - start > kShortestSegmentSeconds) {
        RecordingSegment segment;
        segment.startSec = start;
        segment.endSec = end;
        m_segments.push_back(segment);
    }
    m_activeSegmentStartSec.reset();
    m_lastSegmentEndSec = end;
}

std::optional<int> RecordingTimekeeper::elapsedSeconds() const {
    if (!m_startAt)
        return std::nullopt;
    const double elapsed = recordingSeconds(m_clock.now());
    return elapsed < 1 ? 0 : static_cast<int>(elapsed);
}

double RecordingTimekeeper::pausedDuration() const { return seconds(m_pausedDuration); }

} // namespace vesk
