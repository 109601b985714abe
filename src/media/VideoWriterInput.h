#pragma once

// Internal to the media layer (includes FFmpeg).

#include "media/WriterCore.h"

#include <QSize>

#include <optional>

namespace vesk::media {

// Turns BGRA frames into YUV 4:2:0 (BT.709, limited range) and encodes them with
// libx264 or libx265; pictures already in that form go to the encoder as they are.
class VideoWriterInput final : public WriterInput {
public:
    static constexpr AVRational kTimeBase{1, 90000};

    // Opens the encoder; the stream is added by the caller once this succeeded.
    static Result<std::unique_ptr<VideoWriterInput>> make(WriterCore& core, const VideoInputSettings& settings,
                                                          bool globalHeader);
    Result<void> open(AVFormatContext* format) override;

    // The encoder's tick for a source time, relative to the session start.
    static std::int64_t ticks(std::int64_t sinceSessionNs);
    // The look-ahead, in frames, that keeps the encoder within settings.maxEncoderDelay;
    // -1 when the delay is left to the encoder.
    static int encoderDelayFrames(const VideoInputSettings& settings);
    // With frame threads: how many, and the look-ahead left beside them within the delay;
    // none when the delay leaves no room for two threads.
    struct FrameThreading {
        int threads = 0;
        int lookAhead = 0;
    };
    static std::optional<FrameThreading> frameThreading(const VideoInputSettings& settings, int cores);

private:
    VideoWriterInput(WriterCore& core, const VideoInputSettings& settings) : WriterInput(core, -1), m_settings(settings) {}
    Result<void> encode(QueuedSample& sample) override;
    Result<void> encodePicture(const YuvPicture& picture, std::int64_t sinceSessionNs);
    Result<void> flush() override { return sendAndDrain(nullptr); }
    // Sets the frame's time and, when the keyframe interval is used up, asks for a
    // keyframe.
    void stampFrame(AVFrame* frame, std::int64_t sinceSessionNs);

    VideoInputSettings m_settings;
    SwsContextPtr m_scaler;
    QSize m_scalerSource;
    AVPixelFormat m_scalerFormat = AV_PIX_FMT_NONE;
    FramePtr m_frame;
    // Frames and movie time since the last keyframe asked for; the first frame is one.
    int m_framesSinceKey = 0;
    std::optional<std::int64_t> m_lastKeyNs;
};

} // namespace vesk::media
