#pragma once

#include "foundation/Error.h"
#include "media/MediaHandles.h"
#include "media/TempoStretcher.h"

#include <QString>

#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace vesk::media {

class AudioStreamDecoder;
class MediaInput;

// The sound of a movie as the player plays it: every audio track decoded, converted to
// 48 kHz stereo float and mixed (summed and clamped), because a recording's system
// audio and microphone are separate tracks that are heard together. Reads the file
// through a demuxer of its own that skips the video, so sound never waits for pictures.
// Rates other than 1 go through libavfilter's atempo (pitch kept); drift against the
// player clock is corrected with libswresample's compensation (no clicks).
// Used by the decoding thread only.
class AudioFeed {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;
    // Frames mixed at a time (about 21 ms): the size of the pieces next() gives at rate 1.
    static constexpr int kBlock = 1024;

    // None when the movie has no audio track that decodes.
    static Result<std::unique_ptr<AudioFeed>> open(const QString& path);
    ~AudioFeed();
    AudioFeed(const AudioFeed&) = delete;
    AudioFeed& operator=(const AudioFeed&) = delete;

    // The next sound starts exactly at `seconds`: samples before it are cut, tracks that
    // start later are led in by silence.
    void seek(double seconds);
    // Playback rate above 0; takes effect from the next piece on.
    void setRate(double rate);
    double rate() const { return m_rate; }

    // The next piece of the mix, interleaved stereo frames; empty past the end of every
    // track. Valid until the next call.
    std::span<const float> next();
    // Movie time just past the sound next() has given.
    double position() const { return m_position; }

    // Stretches (positive) or shortens (negative) the coming sound by `frames` frames,
    // spread over `distance` frames.
    void compensate(int frames, int distance);

private:
    struct Track;
    AudioFeed();
    // Decodes until every track that has not ended holds `frames` frames, or all ended.
    void fill(int frames);
    void readPacket();
    void place(Track& track, const float* samples, int frames, double time);
    std::span<const float> applyTempo(std::span<const float> mixed, bool flush);
    std::span<const float> applyCompensation(std::span<const float> input);

    std::unique_ptr<MediaInput> m_input;
    std::vector<std::unique_ptr<Track>> m_tracks;
    PacketPtr m_packet;
    bool m_demuxEnded = false;
    double m_seekTime = 0;
    double m_position = 0;
    std::int64_t m_mixedFrames = 0;
    double m_rate = 1.0;
    bool m_tempoFlushed = false;
    std::optional<TempoStretcher> m_tempo;
    SwrContextPtr m_compensator;
    std::vector<float> m_mix;
    std::vector<float> m_tempoOut;
    std::vector<float> m_compensated;
};

} // namespace vesk::media
