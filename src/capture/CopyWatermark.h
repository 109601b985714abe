#pragma once

#include <QImage>

namespace vesk {

// The brand watermark that every image copy carries unless the user has paused it.
// Image export implements it; the application shell registers that implementation with
// ClipboardSvc. Without one, images are copied as they are, which is also what the
// watermark does when it cannot draw.
class CopyWatermark {
public:
    virtual ~CopyWatermark() = default;

    // Seconds left of the user's pause; 0 when the watermark applies. GUI thread.
    virtual double pauseRemainingSeconds() = 0;
    // `image` with the watermark drawn, or `image` unchanged when it cannot be drawn. Any
    // thread: a copy prepared ahead of time is watermarked on a worker.
    virtual QImage apply(const QImage& image) = 0;
};

} // namespace vesk
