/*
 * Decodes the audio tracks of a file and mixes them into blocks of stereo sound, with a changeable
 * rate and small timing corrections. next drives it: fill reads packets until the tracks hold a
 * block, place puts the decoded pieces on the movie's timeline, and the mix then goes through
 * applyTempo and applyCompensation. seek puts all of this back to one position. The spans next
 * returns point into buffers the feed reuses, so they must be used before the next call.
 */
#include "media/player/AudioFeed.h"

#include "media/AudioDecoding.h"
#include "media/MediaError.h"
#include "media/MediaInput.h"
#include "media/TempoStretcher.h"

extern "C" {
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <cmath>

namespace vesk::media {
namespace {

// A track that lags the others by more than this in the file is played as silence
// until it catches up, rather than holding back the others' sound.
constexpr double kMaxLead = 2.0;
// Time stamps that jitter by less than this are taken as continuous.
constexpr double kJoinTolerance = 0.002;
// Decoded from this far before a seek target, so the first samples kept are clean.
constexpr double kPreRoll = 0.2;

} // namespace

struct AudioFeed::Track {
    int streamIndex = -1;
    std::unique_ptr<AudioStreamDecoder> decoder;
    // Interleaved stereo, from the mix position on (after `readAt` frames).
    std::vector<float> pending;
    // Counted in frames, while pending.size() counts single floats; hence the factors of
    // kChannels.
    std::size_t readAt = 0;
    // Movie time just past the last frame held.
    double nextTime = 0;
    // Whether sound has arrived since the last seek; place joins the first piece without
    // tolerance.
    bool placed = false;
    bool ended = false;

    int frames() const { return static_cast<int>(pending.size() / kChannels - readAt); }
    // The front is erased only once more than half of the buffer has been read, which keeps the
    // moving of samples rare. count must not exceed frames().
    void consume(int count) {
        readAt += static_cast<std::size_t>(count);
        if (readAt * kChannels * 2 > pending.size()) {
            pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(readAt * kChannels));
            readAt = 0;
        }
    }
};

AudioFeed::AudioFeed() = default;
AudioFeed::~AudioFeed() = default;

// A file without a track that can be decoded gives a successful result holding a null pointer, so
// callers must test both.
Result<std::unique_ptr<AudioFeed>> AudioFeed::open(const QString& path) {
    auto input = MediaInput::open(path, MediaInterrupt::within(std::chrono::seconds(10)), MediaInput::Probe::audioOnly);
    if (!input)
        return fail(input.error());
    (*input)->setInterrupt({});
    std::unique_ptr<AudioFeed> feed(new AudioFeed);
    AVFormatContext* format = (*input)->format();
    for (unsigned i = 0; i < format->nb_streams; ++i) {
        AVStream* stream = format->streams[i];
        // The demuxer skips every stream by default; only those whose decoder opened are switched
        // back on.
        stream->discard = AVDISCARD_ALL;
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_AUDIO)
            continue;
        auto decoder = AudioStreamDecoder::open(stream, AudioStreamDecoder::Conversion::stereo48k);
        if (!decoder)
            continue; // a track we cannot decode stays silent; the others play
        stream->discard = AVDISCARD_DEFAULT;
        auto track = std::make_unique<Track>();
        track->streamIndex = static_cast<int>(i);
        track->decoder = std::move(*decoder);
        feed->m_tracks.push_back(std::move(track));
    }
    if (feed->m_tracks.empty())
        return std::unique_ptr<AudioFeed>();
    auto packet = allocPacket();
    if (!packet)
        return fail(packet.error());
    feed->m_packet = std::move(*packet);
    feed->m_input = std::move(*input);
    feed->seek(0);
    return feed;
}

void AudioFeed::seek(double seconds) {
    m_seekTime = seconds;
    m_position = seconds;
    m_mixedFrames = 0;
    AVFormatContext* format = m_input->format();
    // Seeking to 5.0 s reads from 4.8 s or earlier; a target of 0.1 s is clamped to 0. The extra
    // sound is not heard, because nextTime is set to the seek time and place cuts what lies before
    // it.
    const auto target = static_cast<std::int64_t>(std::max(0.0, seconds - kPreRoll) * AV_TIME_BASE);
    if (av_seek_frame(format, -1, target, AVSEEK_FLAG_BACKWARD) < 0)
        av_seek_frame(format, -1, 0, AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
    m_demuxEnded = false;
    for (auto& track : m_tracks) {
        track->decoder->reset();
        track->pending.clear();
        track->readAt = 0;
        track->nextTime = seconds;
        track->placed = false;
        track->ended = false;
    }
    // Both stages may still hold sound from the old position. The stretcher is made again when
    // needed, the compensator only by the next call to compensate.
    m_tempo.reset();
    m_tempoFlushed = false;
    m_compensator.reset();
}

// The negated test also turns away NaN. An unchanged rate keeps the stretcher and the sound inside
// it.
void AudioFeed::setRate(double rate) {
    if (rate == m_rate || !(rate > 0))
        return;
    m_rate = rate;
    m_tempo.reset();
    m_tempoFlushed = false;
}

void AudioFeed::place(Track& track, const float* samples, int frames, double time) {
    if (std::isfinite(time)) {
        // The first piece after a seek is cut or led in exactly; later ones only when
        // they leave a real gap or overlap.
        const double gap = time - track.nextTime;
        // Jitter within the tolerance leaves nextTime on its own count, so a slow drift adds up
        // until it passes 2 ms and is then corrected at once. At 48000 frames a second, a gap of
        // 0.01 s becomes 480 frames of silence.
        const double tolerance = track.placed ? kJoinTolerance : 0.0;
        if (gap > tolerance) {
            const auto silence = static_cast<std::size_t>(std::llround(gap * kRate));
            track.pending.insert(track.pending.end(), silence * kChannels, 0.0f);
            track.nextTime += static_cast<double>(silence) / kRate;
        } else if (gap < -tolerance) {
            // After a seek to 5.0 s, a 1024-frame piece at 4.99 s loses 480 frames and keeps 544.
            // A piece wholly before the target loses everything and placed stays false, so the
            // next one is cut exactly too.
            const int cut = static_cast<int>(std::min<std::int64_t>(frames, std::llround(-gap * kRate)));
            samples += static_cast<std::size_t>(cut) * kChannels;
            frames -= cut;
        }
    }
    if (frames <= 0)
        return;
    track.placed = true;
    track.pending.insert(track.pending.end(), samples, samples + static_cast<std::size_t>(frames) * kChannels);
    track.nextTime += static_cast<double>(frames) / kRate;
}

void AudioFeed::readPacket() {
    const auto drain = [this](Track& track) {
        for (;;) {
            auto chunk = track.decoder->receive();
            if (!chunk || !*chunk)
                return;
            place(track, (*chunk)->samples, (*chunk)->frames, (*chunk)->time);
        }
    };
    AVPacket* packet = m_packet.get();
    if (av_read_frame(m_input->format(), packet) < 0) {
        // The end, or a file that cannot be read further: what was decoded still plays.
        m_demuxEnded = true;
        for (auto& track : m_tracks) {
            // A null packet tells the decoder that no more will come, so it gives up the frames it
            // still holds.
            if (track->decoder->send(nullptr))
                drain(*track);
            track->ended = true;
        }
        return;
    }
    for (auto& track : m_tracks) {
        if (track->streamIndex == packet->stream_index) {
            // A packet that does not decode is a short silence, nothing more.
            if (track->decoder->send(packet))
                drain(*track);
            break;
        }
    }
    av_packet_unref(packet);
}

void AudioFeed::fill(int frames) {
    const auto lacking = [&] {
        bool anyLacking = false;
        for (const auto& track : m_tracks) {
            // One track this far ahead stops the reading even if others lack sound; otherwise a
            // long hole in one track would pull much of the file into memory.
            if (track->frames() > kMaxLead * kRate)
                return false;
            anyLacking = anyLacking || (!track->ended && track->frames() < frames);
        }
        return anyLacking;
    };
    while (!m_demuxEnded && lacking())
        readPacket();
}

std::span<const float> AudioFeed::next() {
    for (;;) {
        fill(kBlock);
        const bool ended = std::all_of(m_tracks.begin(), m_tracks.end(),
                                       [](const auto& track) { return track->ended && track->frames() == 0; });
        if (ended) {
            // At the end only a stretcher can still hold sound, and it is finished once; after
            // that the empty span tells the caller that the sound is over.
            if (m_rate == 1.0 || m_tempoFlushed || !m_tempo)
                return {};
            m_tempoFlushed = true;
            auto rest = applyCompensation(applyTempo({}, true));
            if (rest.empty())
                return {};
            return rest;
        }
        m_mix.assign(static_cast<std::size_t>(kBlock) * kChannels, 0.0f);
        for (auto& track : m_tracks) {
            const int available = std::min(track->frames(), kBlock);
            const float* from = track->pending.data() + track->readAt * kChannels;
            for (std::size_t k = 0; k < static_cast<std::size_t>(available) * kChannels; ++k)
                m_mix[k] += from[k];
            // Comes after the mixing loop because it may erase the samples that from points to.
            track->consume(available);
            // A track that has nothing here yet was silent here: its late sound, if
            // any comes, is cut where it overlaps what was already played.
            if (available < kBlock)
                track->nextTime += static_cast<double>(kBlock - available) / kRate;
        }
        for (float& sample : m_mix)
            sample = std::clamp(sample, -1.0f, 1.0f);
        m_mixedFrames += kBlock;
        const std::span<const float> tempo = applyTempo(m_mix, false);
        // Each frame out of the stretcher covers m_rate frames of the movie: 1000 frames at rate
        // 2.0 advance it by 2000. Measured before compensation, so added or dropped frames do not
        // move the position.
        m_position += static_cast<double>(tempo.size() / kChannels) * m_rate / kRate;
        const std::span<const float> out = applyCompensation(tempo);
        if (!out.empty())
            return out;
    }
}

std::span<const float> AudioFeed::applyTempo(std::span<const float> mixed, bool flush) {
    if (m_rate == 1.0)
        return mixed;
    if (!m_tempo) {
        auto made = TempoStretcher::make(m_rate);
        if (!made)
            return mixed; // heard at its own speed rather than not at all
        m_tempo = std::move(*made);
    }
    m_tempoOut.clear();
    const auto done = flush ? m_tempo->finish(m_tempoOut) : m_tempo->push(mixed, m_mixedFrames, m_tempoOut);
    if (!done)
        return {};
    return m_tempoOut;
}

// Spreads a correction of the given number of frames over distance frames of output. The resampler
// has equal rates on both sides and is made on first use; until then applyCompensation passes the
// sound through.
void AudioFeed::compensate(int frames, int distance) {
    if (!m_compensator) {
        AVChannelLayout stereo{};
        av_channel_layout_default(&stereo, kChannels);
        SwrContext* context = nullptr;
        if (swr_alloc_set_opts2(&context, &stereo, AV_SAMPLE_FMT_FLT, kRate, &stereo, AV_SAMPLE_FMT_FLT, kRate, 0, nullptr) < 0)
            return;
        m_compensator.reset(context);
        if (swr_init(context) < 0) {
            m_compensator.reset();
            return;
        }
    }
    // A distance of 0 would be refused together with a non-zero correction.
    swr_set_compensation(m_compensator.get(), frames, std::max(distance, 1));
}

std::span<const float> AudioFeed::applyCompensation(std::span<const float> input) {
    if (!m_compensator || input.empty())
        return input;
    const int inFrames = static_cast<int>(input.size() / kChannels);
    // An upper bound that includes what the resampler still holds; the real count comes from
    // swr_convert.
    const int capacity = swr_get_out_samples(m_compensator.get(), inFrames) + 64;
    m_compensated.resize(static_cast<std::size_t>(capacity) * kChannels);
    auto* out = reinterpret_cast<std::uint8_t*>(m_compensated.data());
    const auto* in = reinterpret_cast<const std::uint8_t*>(input.data());
    const int converted = swr_convert(m_compensator.get(), &out, capacity, &in, inFrames);
    if (converted < 0)
        return input;
    return std::span<const float>(m_compensated.data(), static_cast<std::size_t>(converted) * kChannels);
}

} // namespace vesk::media
