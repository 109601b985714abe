#pragma once

#include <QSize>

#include <algorithm>
#include <cstdint>

namespace vesk {

// How many screen frames a recording keeps in flight at once: the one being grabbed,
// the one being converted for the encoder, and those queued between them. Each is a
// whole 32-bit picture (33 MB at 3840x2160), so the count follows the size: six at
// 1080p, where a queue rides out the encoder's hiccups cheaply, five at 4K, where three
// queued frames carry a 60 fps recording over the moments a busy machine holds its
// encoder up, down to three above, where a deep queue costs hundreds of megabytes and a
// late frame is better dropped than kept.
inline int recordingFramesInFlight(QSize frameSize) {
    constexpr std::int64_t kBudgetBytes = 170LL * 1024 * 1024;
    const std::int64_t frameBytes = std::max<std::int64_t>(1, std::int64_t(frameSize.width()) * frameSize.height() * 4);
    return int(std::clamp<std::int64_t>(kBudgetBytes / frameBytes, 3, 6));
}

// The frames that may wait for the encoder: all in flight but the one being grabbed and
// the one being converted.
inline int recordingEncoderQueueCapacity(QSize frameSize) { return recordingFramesInFlight(frameSize) - 2; }

} // namespace vesk
