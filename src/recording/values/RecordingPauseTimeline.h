#pragma once

#include <chrono>
#include <optional>

namespace vesk {

// Which samples a paused recording drops and by how much the others move, on the clock
// that stamps the samples (CLOCK_MONOTONIC, as nanoseconds). The movie keeps one writer
// session across pauses; every sample after a resume is moved back by the total length
// of the pauses, so the movie runs on without a gap. A plain value: the engine keeps one
// under its state lock, since the sample threads read it for every sample.
class RecordingPauseTimeline {
public:
    using Time = std::chrono::nanoseconds;

    // Opens a pause at `hostTime`. A pause already open keeps its first start.
    void beginPause(Time hostTime);
    // Closes the open pause at `hostTime`: its length joins the offset and `hostTime`
    // becomes the resume boundary. Ignored without an open pause or when `hostTime` is
    // earlier than the pause's start.
    void endPause(Time hostTime);

    // A sample's presentation time moved past the pauses; none for a sample that falls
    // into an open pause or was stamped before the last resume (a buffer captured
    // during the pause that arrives late is dropped, not written at a shifted time).
    std::optional<Time> adjustedTime(Time presentationTime) const;

    Time offset() const { return m_offset; }
    std::optional<Time> pauseStart() const { return m_pauseStart; }
    std::optional<Time> resumeBoundary() const { return m_resumeBoundary; }
    bool isPauseOpen() const { return m_pauseStart.has_value(); }

    // Back to the empty state: no offset, no pause, no boundary.
    void reset() { *this = RecordingPauseTimeline(); }

    bool operator==(const RecordingPauseTimeline&) const = default;

private:
    Time m_offset{0};
    std::optional<Time> m_pauseStart;
    std::optional<Time> m_resumeBoundary;
};

} // namespace vesk
