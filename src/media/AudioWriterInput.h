#pragma once

// Internal to the media layer (includes FFmpeg).

#include "media/WriterCore.h"

#include <vector>

namespace vesk::media {

// Resamples interleaved source samples to the encoder's planar float format and encodes
// them as AAC in the encoder's 1024-sample frames, kept continuous across buffers: a
// buffer that arrives after a gap is preceded by silence, one that overlaps the previous
// loses its overlapping start, and small jitter is ignored. Once the session has an
// end, nothing is encoded past it and the track is filled with silence up to it.
class AudioWriterInput final : public WriterInput {
public:
    static Result<std::unique_ptr<AudioWriterInput>> make(WriterCore& core, const AudioInputSettings& settings,
                                                          bool globalHeader);
    Result<void> open(AVFormatContext* format) override;

    // Bytes of one interleaved source frame (all channels of one instant).
    int sourceFrameBytes() const;

private:
    AudioWriterInput(WriterCore& core, const AudioInputSettings& settings) : WriterInput(core, -1), m_settings(settings) {}
    Result<void> encode(QueuedSample& sample) override;
    Result<void> flush() override;
    Result<void> writeToFifo(const std::uint8_t* interleaved, int frames);
    Result<void> writeSilence(std::int64_t samples);
    Result<void> encodeFifo(bool includePartial);
    // Output samples that still fit before the session's end (the end of what is
    // already queued counted); INT64_MAX while the session has no end.
    std::int64_t roomBeforeEnd() const;

    AudioInputSettings m_settings;
    SwrContextPtr m_resampler;
    AudioFifoPtr m_fifo;
    FramePtr m_frame;
    std::vector<std::uint8_t*> m_planes;
    std::vector<std::uint8_t> m_planeBuffer;
    bool m_started = false;
    // Presentation time of the first sample in the FIFO, in output samples.
    std::int64_t m_nextPts = 0;

};

} // namespace vesk::media
