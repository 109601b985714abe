#pragma once

#include <QFuture>
#include <QImage>

#include <optional>

namespace vesk {

// The newest frame of a stream with its number: the first frame of a stream is 1 and each
// later one the number of the frame it replaced plus 1.
struct ScrollStreamFrame {
    QImage image;
    int sequence = 0;
};

// What frame acquisition uses of the frame source of one scroll run: the newest changed
// frame of the area, and single stills of the same geometry.
class ScrollFrameStream {
public:
    virtual ~ScrollFrameStream() = default;

    // A copy of the newest frame; nothing before the first. Any thread.
    virtual std::optional<ScrollStreamFrame> latestFrame() const = 0;
    // The newest frame when its sequence is greater than `consumed`. Any thread.
    std::optional<ScrollStreamFrame> latestFrameIfNewer(int consumed) const {
        std::optional<ScrollStreamFrame> frame = latestFrame();
        if (frame && frame->sequence > consumed)
            return frame;
        return std::nullopt;
    }
    // One still of the stream's area, taken now; nothing on failure (logged). Keeps
    // working after the stop. The future finishes off the GUI thread.
    virtual QFuture<std::optional<QImage>> snapshot() = 0;
    // Ends the delivery of frames; a second stop does nothing.
    virtual QFuture<void> stop() = 0;
};

} // namespace vesk
