/*
 * Sums the lengths of closed pauses into one offset and subtracts it from the times of the samples
 * it keeps.
 */
#include "recording/values/RecordingPauseTimeline.h"

namespace vesk {

void RecordingPauseTimeline::beginPause(Time hostTime) {
    if (!m_pauseStart)
        m_pauseStart = hostTime;
}

void RecordingPauseTimeline::endPause(Time hostTime) {
    if (!m_pauseStart || hostTime < *m_pauseStart)
        return;
    m_offset += hostTime - *m_pauseStart;
    m_pauseStart.reset();
    m_resumeBoundary = hostTime;
}

std::optional<RecordingPauseTimeline::Time> RecordingPauseTimeline::adjustedTime(Time presentationTime) const {
    if (m_pauseStart)
        return std::nullopt;
    if (m_resumeBoundary && presentationTime < *m_resumeBoundary)
        return std::nullopt;
    // After pauses from 10 to 14 s and 20 to 21 s, a sample at 25 s moves to 20 s.
    return presentationTime - m_offset;
}

} // namespace vesk
