#pragma once

// Internal to the media layer and its player: includes FFmpeg's headers.

#include "foundation/Error.h"
#include "media/MediaHandles.h"
#include "media/MediaReader.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <memory>
#include <optional>
#include <vector>

namespace vesk::media {

// The audio tracks of an opened container, in stream order. The title is the stream's
// "title" tag, else its handler name, which our writer sets to the same text.
std::vector<AudioTrackInfo> audioTracksOf(const AVFormatContext* format);

// Whether a sample rate and a channel count describe audio that can be taken: a damaged
// or crafted header can claim zero or millions of either.
bool isUsableAudioFormat(int sampleRate, int channels);

// Decodes one audio stream and hands out its frames as interleaved 32-bit float, either
// as they are (their own rate and channels) or converted to a fixed rate and stereo.
// Frames without a usable format are passed over. Used by one thread at a time.
class AudioStreamDecoder {
public:
    enum class Conversion {
        // Each frame at its own rate and channel count.
        own,
        // 48 kHz stereo, what the player mixes and plays.
        stereo48k,
    };
    static constexpr int kPlayerRate = 48000;

    struct Chunk {
        const float* samples = nullptr;
        int frames = 0;
        int channels = 0;
        int sampleRate = 0;
        // Time of the first sample in seconds; NaN when the frame carried none.
        double time = 0;
    };

    static Result<std::unique_ptr<AudioStreamDecoder>> open(const AVStream* stream, Conversion conversion);
    ~AudioStreamDecoder();
    AudioStreamDecoder(const AudioStreamDecoder&) = delete;
    AudioStreamDecoder& operator=(const AudioStreamDecoder&) = delete;

    // Hands a packet to the decoder (null: no more packets). An error means this
    // packet's audio is lost; later packets still decode.
    Result<void> send(const AVPacket* packet);
    // The next decoded frame, converted; none when the decoder wants more packets or has
    // given out everything. The samples stay valid until the next call.
    Result<std::optional<Chunk>> receive();
    // Forgets everything buffered (after a seek).
    void reset();

private:
    AudioStreamDecoder() = default;
    Result<bool> convert(const AVFrame* frame);

    Conversion m_conversion = Conversion::own;
    AVRational m_timeBase{1, 1};
    CodecContextPtr m_decoder;
    FramePtr m_frame;
    SwrContextPtr m_resampler;
    // The input shape m_resampler was made for.
    int m_inRate = 0;
    int m_inFormat = -1;
    AVChannelLayout m_inLayout{};
    std::vector<float> m_samples;
    Chunk m_chunk;
};

} // namespace vesk::media
