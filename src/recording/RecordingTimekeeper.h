#pragma once

#include "foundation/SteadyClock.h"
#include "video/TimeRangeRecords.h"

#include <chrono>
#include <optional>
#include <vector>

namespace vesk {

// The recorded time of one recording: seconds since the start with the pauses left
// out, the elapsed whole seconds the controls show, and one RecordingSegment per stretch
// recorded between the start, the pauses and the stop. All of it is measured on the
// injected monotonic clock, the clock that stamps the frames, so a wall-clock step
// during a recording cannot shift segments against the movie. GUI thread only.
class RecordingTimekeeper {
public:
    // Stretches this short or shorter are not kept as segments.
    static constexpr double kShortestSegmentSeconds = 0.05;

    explicit RecordingTimekeeper(const SteadyClock& clock) : m_clock(clock) {}

    // A new recording starts now: no segments, one stretch open from 0, no pauses.
    void start();
    // Closes the open stretch and opens a pause; false (nothing changes) while a pause
    // is already open or before the start.
    bool pause();
    // Ends the open pause and opens the next stretch where the last one ended; false
    // (nothing changes) without an open pause.
    bool resume();
    // Closes the open stretch (none while paused: the pause closed it) and returns the
    // segments. The keeper is then empty again.
    std::vector<RecordingSegment> stop();

    // Seconds recorded up to `at` (a time of the clock), pauses left out; 0 when that
    // would be negative, and the end of the last stretch before the start.
    double recordingSeconds(std::chrono::nanoseconds at) const;
    // Closes the open stretch at `seconds`; it becomes a segment when longer than
    // kShortestSegmentSeconds. The next stretch starts at its end either way.
    void closeActiveRecordingSegment(double seconds);
    // Whole recorded seconds now, truncated; absent before the start.
    std::optional<int> elapsedSeconds() const;

    const std::vector<RecordingSegment>& segments() const { return m_segments; }
    // Length of the finished pauses, seconds.
    double pausedDuration() const;
    bool isPaused() const { return m_lastPauseAt.has_value(); }
    std::optional<double> activeSegmentStart() const { return m_activeSegmentStartSec; }

private:
    const SteadyClock& m_clock;
    std::optional<std::chrono::nanoseconds> m_startAt;
    std::chrono::nanoseconds m_pausedDuration{0};
    std::optional<std::chrono::nanoseconds> m_lastPauseAt;
    std::vector<RecordingSegment> m_segments;
    std::optional<double> m_activeSegmentStartSec;
    double m_lastSegmentEndSec = 0;
};

} // namespace vesk
