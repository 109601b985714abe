#include "media/AudioSegmentReader.h"

#include "media/AudioDecoding.h"
#include "media/MediaError.h"
#include "media/MediaInput.h"
#include "media/TempoStretcher.h"

#include <algorithm>
#include <cmath>

namespace vesk::media {

namespace {

constexpr int kRate = AudioSegmentReader::kRate;
constexpr int kChannels = AudioSegmentReader::kChannels;
// A segment further ahead than this seeks rather than decoding its way there.
constexpr std::int64_t kForwardReach = 4 * kRate;
// How far before a segment a seek lands, so the decoder is settled when it begins.
constexpr double kPreRoll = 0.5;
constexpr int kFeedFrames = 4096;
// The tempo filter lays its output out in overlapping windows of 2048 frames: it starts
// with half a window faded in and ends short of its input by about as much, in every
// step of a chain. A stretched segment is therefore fed the source around it as well, so
// that what it gives from its own start to its own end is the whole segment, and the
// frames that stand for this context are dropped. Two windows of each step's input, at
// the largest speed the model allows.
constexpr std::int64_t kContextPerSpeed = 4096;
constexpr double kMaxSpeed = 8;
constexpr std::int64_t kMaxContext = static_cast<std::int64_t>(kContextPerSpeed * kMaxSpeed);
// Source frames fed past a stretched segment's end before the filter is told the input
// ended: ample for every step's shortfall.
constexpr std::int64_t kMaxTrail = 4 * kMaxContext;

std::int64_t contextFrames(double speed) {
    return static_cast<std::int64_t>(std::ceil(kContextPerSpeed * std::clamp(speed, 1.0, kMaxSpeed)));
}

} // namespace

class AudioSegmentReaderState {
public:
    std::unique_ptr<MediaInput> input;
    AVStream* stream = nullptr;
    std::unique_ptr<AudioStreamDecoder> decoder;
    PacketPtr packet;
    bool endOfStream = false;
    int skipped = 0;

    // Decoded source samples; pending[0] is source frame pendingStart.
    std::vector<float> pending;
    std::int64_t pendingStart = 0;
    bool positioned = false;

    // The segment.
    std::int64_t feedAt = 0;
    std::int64_t sourceEnd = 0;
    std::int64_t remaining = 0;
    double speed = 1;
    std::optional<TempoStretcher> tempo;
    bool flushed = false;
    std::vector<float> stretched;
    // Stretched frames still to drop: the image of the context fed before the segment.
    std::int64_t leadIn = 0;

    // Decoded frames before this one are no longer needed: the reads go forward, and a
    // stretched segment that follows wants context from before its start.
    void dropConsumed() { dropBefore(std::min(feedAt, sourceEnd) - kMaxContext); }

    std::int64_t decodedUpTo() const { return pendingStart + static_cast<std::int64_t>(pending.size() / kChannels); }

    void dropBefore(std::int64_t index) {
        if (!positioned || index <= pendingStart)
            return;
        const std::int64_t drop = std::min<std::int64_t>(index - pendingStart, static_cast<std::int64_t>(pending.size() / kChannels));
        pending.erase(pending.begin(), pending.begin() + drop * kChannels);
        pendingStart += drop;
    }

    void append(const AudioStreamDecoder::Chunk& chunk) {
        std::int64_t start = std::isfinite(chunk.time) ? std::llround(chunk.time * kRate) : decodedUpTo();
        const float* samples = chunk.samples;
        std::int64_t frames = chunk.frames;
        if (!positioned) {
            pendingStart = start;
            positioned = true;
        }
        const std::int64_t end = decodedUpTo();
        if (start < end) { // overlaps what is there: the later copy loses the overlap
            const std::int64_t cut = std::min(end - start, frames);
            samples += cut * kChannels;
            frames -= cut;
        } else if (start > end) { // a gap in the track is silence
            pending.resize(pending.size() + static_cast<std::size_t>(start - end) * kChannels, 0.0f);
        }
        pending.insert(pending.end(), samples, samples + frames * kChannels);
    }

    Result<void> drain() {
        // A frame that cannot be converted is lost and the next one tried; a decoder
        // that keeps failing has nothing more to give for this packet.
        for (int failures = 0; failures < 64;) {
            auto chunk = decoder->receive();
            if (!chunk) {
                ++skipped;
                ++failures;
                continue;
            }
            if (!*chunk)
                return {};
            append(**chunk);
        }
        return {};
    }

    // Decodes until source frame `index` is decoded or the track ends.
    Result<void> decodeUpTo(std::int64_t index) {
        while (!endOfStream && (!positioned || decodedUpTo() < index)) {
            const int read = av_read_frame(input->format(), packet.get());
            if (read == AVERROR_EOF) {
                endOfStream = true;
                (void)decoder->send(nullptr);
                return drain();
            }
            if (read < 0)
                return fail(avError(read, QStringLiteral("reading audio")));
            if (packet->stream_index == stream->index) {
                if (!decoder->send(packet.get()))
                    ++skipped;
                if (auto drained = drain(); !drained)
                    return drained;
            }
            av_packet_unref(packet.get());
        }
        return {};
    }

    // Source frames [from, from + count), silence where the track has none.
    void take(std::int64_t from, std::int64_t count, std::vector<float>& out) {
        const std::size_t base = out.size();
        out.resize(base + static_cast<std::size_t>(count) * kChannels, 0.0f);
        if (!positioned)
            return;
        const std::int64_t lo = std::max(from, pendingStart);
        const std::int64_t hi = std::min(from + count, decodedUpTo());
        if (hi > lo)
            std::copy(pending.begin() + (lo - pendingStart) * kChannels, pending.begin() + (hi - pendingStart) * kChannels,
                      out.begin() + static_cast<std::ptrdiff_t>(base + (lo - from) * kChannels));
    }

    Result<void> seekTo(double seconds) {
        const double target = std::max(0.0, seconds - kPreRoll - double(kMaxContext) / kRate);
        const std::int64_t ts = static_cast<std::int64_t>(target / av_q2d(stream->time_base));
        if (const int ret = av_seek_frame(input->format(), stream->index, ts, AVSEEK_FLAG_BACKWARD); ret < 0)
            return fail(avError(ret, QStringLiteral("seeking audio")));
        decoder->reset();
        pending.clear();
        positioned = false;
        endOfStream = false;
        return {};
    }

    Result<void> buildTempo() {
        auto made = TempoStretcher::make(speed);
        if (!made)
            return fail(made.error());
        tempo = std::move(*made);
        return {};
    }

    Result<void> feedTempo(const std::vector<float>* samples) {
        auto fed = samples ? tempo->push(*samples, feedAt, stretched) : tempo->finish(stretched);
        const std::int64_t have = static_cast<std::int64_t>(stretched.size() / kChannels);
        const std::int64_t drop = std::min(leadIn, have);
        if (drop > 0) {
            stretched.erase(stretched.begin(), stretched.begin() + drop * kChannels);
            leadIn -= drop;
        }
        return fed;
    }

    // Feeds the next piece of source to the tempo filter, or ends its input.
    Result<void> feedNext() {
        const bool trackDone = endOfStream && feedAt >= decodedUpTo() + contextFrames(speed);
        if (feedAt >= sourceEnd + kMaxTrail || (trackDone && feedAt >= sourceEnd)) {
            flushed = true;
            return feedTempo(nullptr);
        }
        const std::int64_t n = kFeedFrames;
        if (auto decoded = decodeUpTo(feedAt + n); !decoded)
            return decoded;
        std::vector<float> piece;
        take(feedAt, n, piece);
        feedAt += n;
        dropConsumed();
        return feedTempo(&piece);
    }
};

AudioSegmentReader::AudioSegmentReader(std::unique_ptr<AudioSegmentReaderState> state) : m_state(std::move(state)) {}
AudioSegmentReader::~AudioSegmentReader() = default;

Result<std::unique_ptr<AudioSegmentReader>> AudioSegmentReader::open(const QString& path, int streamIndex,
                                                                     const MediaInterrupt& interrupt) {
    auto input = MediaInput::open(path, interrupt);
    if (!input)
        return fail(input.error());
    AVFormatContext* format = (*input)->format();
    if (streamIndex < 0 || streamIndex >= static_cast<int>(format->nb_streams) ||
        format->streams[streamIndex]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
        return fail(avError(AVERROR_STREAM_NOT_FOUND, QStringLiteral("opening audio track %1").arg(streamIndex)));
    auto state = std::make_unique<AudioSegmentReaderState>();
    state->stream = format->streams[streamIndex];
    auto decoder = AudioStreamDecoder::open(state->stream, AudioStreamDecoder::Conversion::stereo48k);
    if (!decoder)
        return fail(decoder.error());
    auto packet = allocPacket();
    if (!packet)
        return fail(packet.error());
    // Only this stream is read: the demuxer skips the others' packets cheaply.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        if (static_cast<int>(i) != streamIndex)
            format->streams[i]->discard = AVDISCARD_ALL;
    state->input = std::move(*input);
    state->decoder = std::move(*decoder);
    state->packet = std::move(*packet);
    return std::unique_ptr<AudioSegmentReader>(new AudioSegmentReader(std::move(state)));
}

Result<void> AudioSegmentReader::beginSegment(double sourceStart, double sourceEnd, double speed,
                                              std::int64_t outputFrames) {
    AudioSegmentReaderState& s = *m_state;
    const std::int64_t start = std::llround(sourceStart * kRate);
    s.speed = speed > 0 && std::isfinite(speed) ? speed : 1.0;
    const bool stretches = std::abs(s.speed - 1.0) > 1e-9;
    const std::int64_t context = stretches ? contextFrames(s.speed) : 0;
    // Behind what is kept, the context before the start included (a few frames of it
    // missing only soften its fade-in a little).
    const std::int64_t from = std::max<std::int64_t>(0, start - context);
    const bool behind = s.positioned && (start < s.pendingStart || from + kRate / 100 < s.pendingStart);
    const bool farAhead = s.positioned && start > s.decodedUpTo() + kForwardReach;
    if (behind || farAhead || (!s.positioned && sourceStart > kPreRoll * 2)) {
        if (auto sought = s.seekTo(sourceStart); !sought)
            return sought;
    }
    s.feedAt = start - context;
    s.sourceEnd = std::max<std::int64_t>(start, std::llround(sourceEnd * kRate));
    s.dropConsumed();
    s.remaining = std::max<std::int64_t>(0, outputFrames);
    s.flushed = false;
    s.stretched.clear();
    s.tempo.reset();
    s.leadIn = std::llround(double(context) / s.speed);
    if (stretches)
        return s.buildTempo();
    return {};
}

Result<std::vector<float>> AudioSegmentReader::read(int maxFrames) {
    AudioSegmentReaderState& s = *m_state;
    std::vector<float> out;
    const std::int64_t wanted = std::min<std::int64_t>(std::max(0, maxFrames), s.remaining);
    if (wanted <= 0)
        return out;
    if (!s.tempo) {
        if (auto decoded = s.decodeUpTo(s.feedAt + wanted); !decoded)
            return fail(decoded.error());
        s.take(s.feedAt, wanted, out);
        s.feedAt += wanted;
        s.dropConsumed();
    } else {
        // Fed on past the segment's end (the source that follows it, silence past the
        // track's end) until the filter has given all of the segment.
        while (static_cast<std::int64_t>(s.stretched.size() / kChannels) < wanted && !s.flushed)
            if (auto fed = s.feedNext(); !fed)
                return fail(fed.error());
        const std::int64_t have = std::min<std::int64_t>(wanted, static_cast<std::int64_t>(s.stretched.size() / kChannels));
        out.assign(s.stretched.begin(), s.stretched.begin() + have * kChannels);
        s.stretched.erase(s.stretched.begin(), s.stretched.begin() + have * kChannels);
        out.resize(static_cast<std::size_t>(wanted) * kChannels, 0.0f); // the filter's shortfall at the very end
    }
    s.remaining -= wanted;
    return out;
}

int AudioSegmentReader::skippedPackets() const { return m_state->skipped; }

} // namespace vesk::media
