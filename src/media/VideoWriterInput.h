#pragma once

// Internal to the media layer (includes FFmpeg).

#include "media/WriterCore.h"

#include <QSize>

namespace vesk::media {

// Turns BGRA frames into YUV 4:2:0 (BT.709, limited range) and encodes them with
// libx264 or libx265.
class VideoWriterInput final : public WriterInput {
public:
    static constexpr AVRational kTimeBase{1, 90000};

    // Opens the encoder; the stream is added by the caller once this succeeded.
    static Result<std::unique_ptr<VideoWriterInput>> make(WriterCore& core, const VideoInputSettings& settings,
                                                          bool globalHeader);
    Result<void> open(AVFormatContext* format) override;

    // The encoder's tick for a source time, relative to the session start.
    static std::int64_t ticks(std::int64_t sinceSessionNs);

private:
    VideoWriterInput(WriterCore& core, const VideoInputSettings& settings) : WriterInput(core, -1), m_settings(settings) {}
    Result<void> encode(QueuedSample& sample) override;
    Result<void> flush() override { return sendAndDrain(nullptr); }

    VideoInputSettings m_settings;
    SwsContextPtr m_scaler;
    QSize m_scalerSource;
    AVPixelFormat m_scalerFormat = AV_PIX_FMT_NONE;
    FramePtr m_frame;

};

} // namespace vesk::media
