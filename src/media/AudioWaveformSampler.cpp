/*
 * Turns a movie's audio tracks into level curves with a fixed number of RMS levels per second. The
 * opened input is read packet by packet; each packet goes to its track's decoder, and the decoded
 * frames are folded into that track's buckets, which are scaled once reading ends. One entry point
 * orders the tracks and takes at most two, the other reads the tracks it is given in their own
 * order. A stop request reaches the reading through a shared atomic flag and gives absent
 * waveforms, not an error.
 */
#include "media/AudioWaveformSampler.h"

#include "foundation/AppLogger.h"
#include "media/AudioDecoding.h"
#include "media/MediaError.h"
#include "media/MediaInput.h"

#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <cmath>

namespace vesk::media::AudioWaveformSampler {
namespace {

// Rounding allowances, in buckets and in frames: far below a frame, far above the
// error of double arithmetic on times up to a day.
constexpr double kBucketSlack = 1e-7;
constexpr double kFrameSlack = 1e-4;

// One track being read.
struct TrackState {
    std::unique_ptr<AudioStreamDecoder> decoder; // none: the track cannot be decoded
    TrackLevels levels;
    // Time just past the newest sample read, to stop once every track is past the end.
    double readUpTo = 0;
};

// One absent waveform per track, so an early return keeps the length and order of the tracks asked
// for.
std::vector<std::optional<AudioWaveform>> noneFor(std::size_t count) {
    return std::vector<std::optional<AudioWaveform>>(count);
}

// Every frame the decoder has ready, folded into the track. A frame that does not
// decode or convert is lost alone, like a packet that does not.
void drain(TrackState& track, double duration) {
    for (;;) {
        auto chunk = track.decoder->receive();
        if (!chunk || !*chunk)
            return;
        const AudioStreamDecoder::Chunk& c = **chunk;
        const PcmBuffer buffer{std::span<const float>(c.samples, static_cast<std::size_t>(c.frames) * c.channels), c.frames,
                               c.channels, static_cast<double>(c.sampleRate), c.time};
        // Taken before accumulatePeaks moves the cursor past this buffer; read afterwards, an
        // untimed chunk would seem to start one chunk late and reading could stop early.
        const std::int64_t cursorBefore = track.levels.fallbackFrameCursor;
        accumulatePeaks(buffer, track.levels, duration);
        const double start = std::isfinite(c.time) ? c.time : static_cast<double>(cursorBefore) / c.sampleRate;
        track.readUpTo = std::max(track.readUpTo, start + static_cast<double>(c.frames) / c.sampleRate);
    }
}

Result<std::vector<std::optional<AudioWaveform>>> readOpened(MediaInput& input, const std::vector<AudioTrackInfo>& tracks,
                                                             double duration, const std::atomic<bool>& stopped) {
    const double d = std::isfinite(duration) && duration > 0 ? duration : 0.0;
    if (d < kMinimumDuration)
        return noneFor(tracks.size());
    // Checked before the buckets are allocated, since their number grows with the duration.
    if (d > kMaximumDuration) {
        AppLogger::log(QStringLiteral("[VideoEditor] Audio waveforms skipped: '%1' claims a duration of %2 s, more than 24 hours")
                           .arg(input.fileName())
                           .arg(d, 0, 'f', 0),
                       LogLevel::warning);
        return noneFor(tracks.size());
    }
    const auto bucketCount = static_cast<std::size_t>(std::max(1.0, std::ceil(kLevelsPerSecond * d)));

    AVFormatContext* format = input.format();
    std::vector<TrackState> states(tracks.size());
    std::vector<int> stateOfStream(format->nb_streams, -1);
    bool anyOutput = false;
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const int index = tracks[i].streamIndex;
        // An index out of range, a stream that is not audio or one already claimed by an earlier
        // entry leaves its place absent; the other tracks are still read.
        if (index < 0 || index >= static_cast<int>(format->nb_streams) ||
            format->streams[index]->codecpar->codec_type != AVMEDIA_TYPE_AUDIO || stateOfStream[index] >= 0)
            continue;
        auto decoder = AudioStreamDecoder::open(format->streams[index], AudioStreamDecoder::Conversion::own);
        if (!decoder)
            continue;
        states[i].decoder = std::move(*decoder);
        states[i].levels.levels.assign(bucketCount, 0.0f);
        stateOfStream[index] = static_cast<int>(i);
        anyOutput = true;
    }
    if (!anyOutput)
        return noneFor(tracks.size());
    // Video and the other tracks are skipped by the demuxer, never decoded.
    for (unsigned i = 0; i < format->nb_streams; ++i)
        format->streams[i]->discard = stateOfStream[i] >= 0 ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const QString doing = QStringLiteral("reading audio of '%1'").arg(input.fileName());
    auto packet = allocPacket();
    if (!packet)
        return fail(packet.error());
    for (;;) {
        if (stopped.load(std::memory_order_relaxed))
            return noneFor(tracks.size());
        // A track without a decoder counts as done. One that is shorter than the duration never
        // gets past it, so the loop then runs to the end of the file.
        const bool everyTrackPastEnd = std::all_of(states.begin(), states.end(), [d](const TrackState& s) {
            return !s.decoder || s.readUpTo > d;
        });
        if (everyTrackPastEnd)
            break;
        const int read = av_read_frame(format, packet->get());
        if (read == AVERROR_EOF)
            break;
        if (read < 0) {
            // A requested stop can itself make the read fail, so the flag is looked at before the
            // failure is reported.
            if (stopped.load(std::memory_order_relaxed))
                return noneFor(tracks.size());
            return fail(avError(read, doing));
        }
        // The demuxer may add streams while reading; an index beyond the table built at the start
        // belongs to no wanted track.
        const int owner = (*packet)->stream_index < static_cast<int>(stateOfStream.size()) ? stateOfStream[(*packet)->stream_index] : -1;
        if (owner >= 0) {
            TrackState& track = states[owner];
            // A packet that does not decode is skipped; the rest of the track is read.
            if (track.decoder->send(packet->get()))
                drain(track, d);
        }
        av_packet_unref(packet->get());
    }
    // The null packet makes a decoder give out the frames it still holds, without which the tail
    // of the track would be missing.
    for (TrackState& track : states) {
        if (!track.decoder)
            continue;
        if (track.decoder->send(nullptr))
            drain(track, d);
    }

    std::vector<std::optional<AudioWaveform>> result;
    result.reserve(states.size());
    for (TrackState& track : states) {
        if (!track.decoder) {
            result.emplace_back();
            continue;
        }
        // A track that opened but gave no audio still gets a waveform, with levels of zero.
        result.push_back(AudioWaveform{d, kLevelsPerSecond, normalizedLevels(std::move(track.levels.levels))});
    }
    return result;
}

// Opens the movie, stopping when `stop` is requested; a failure names what was read.
Result<std::unique_ptr<MediaInput>> openForAudio(const QString& path, const std::atomic<bool>& stopped) {
    auto input = MediaInput::open(path, MediaInterrupt{MediaInterrupt::Clock::time_point::max(), &stopped},
                                  MediaInput::Probe::audioOnly);
    if (!input) {
        const Error& cause = input.error();
        if (cause.domain == QLatin1String(kMediaErrorDomain))
            return fail(avError(cause.code, QStringLiteral("reading audio of '%1'").arg(QFileInfo(path).fileName())));
        return fail(cause);
    }
    return input;
}

} // namespace

std::optional<AudioTrackRole> trackRole(const AudioTrackInfo& track) { return audioTrackRole(track); }

// Puts the first system and the first microphone track in front, the rest following in their old
// order: microphone, other, system becomes system, microphone, other. A second track of either
// role counts as one of the rest, and unless both roles are present nothing moves.
std::vector<AudioTrackInfo> orderedAudioTracks(const std::vector<AudioTrackInfo>& tracks) {
    if (tracks.size() < 2)
        return tracks;
    std::optional<AudioTrackInfo> system;
    std::optional<AudioTrackInfo> microphone;
    std::vector<AudioTrackInfo> rest;
    for (const AudioTrackInfo& track : tracks) {
        const auto role = trackRole(track);
        if (role == AudioTrackRole::microphone && !microphone)
            microphone = track;
        else if (role == AudioTrackRole::system && !system)
            system = track;
        else
            rest.push_back(track);
    }
    if (!system || !microphone)
        return tracks;
    std::vector<AudioTrackInfo> ordered{*system, *microphone};
    ordered.insert(ordered.end(), rest.begin(), rest.end());
    return ordered;
}

Result<Waveforms> loadWaveforms(const QString& path, double duration, std::stop_token stop) {
    // Declared before the input, hence destroyed after it, because the input's interrupt points
    // here. It is atomic since the stop callback may run on another thread.
    std::atomic<bool> stopped{stop.stop_requested()};
    std::stop_callback onStop(stop, [&stopped] { stopped = true; });
    auto input = openForAudio(path, stopped);
    if (!input) {
        if (stopped)
            return Waveforms{};
        return fail(input.error());
    }
    std::vector<AudioTrackInfo> ordered = orderedAudioTracks(audioTracksOf((*input)->format()));
    if (ordered.empty())
        return Waveforms{};
    ordered.resize(std::min<std::size_t>(ordered.size(), 2));
    auto read = readOpened(**input, ordered, duration, stopped);
    if (!read)
        return fail(read.error());
    Waveforms waveforms;
    // A single track, whatever its title, is the editor's one audio row: the second place.
    if (read->size() == 1) {
        waveforms.second = std::move(read->front());
    } else {
        waveforms.first = std::move((*read)[0]);
        waveforms.second = std::move((*read)[1]);
    }
    return waveforms;
}

Result<std::vector<std::optional<AudioWaveform>>> readWaveforms(const QString& path, const std::vector<AudioTrackInfo>& tracks,
                                                                double duration, std::stop_token stop) {
    std::atomic<bool> stopped{stop.stop_requested()};
    std::stop_callback onStop(stop, [&stopped] { stopped = true; });
    auto input = openForAudio(path, stopped);
    if (!input) {
        if (stopped)
            return noneFor(tracks.size());
        return fail(input.error());
    }
    return readOpened(**input, tracks, duration, stopped);
}

// Splits a buffer at bucket borders, takes the RMS of each piece over all its channels and keeps
// the largest per bucket. Pieces of one bucket from different buffers are compared, not joined:
// 0.2 and then 0.5 leave 0.5.
void accumulatePeaks(const PcmBuffer& buffer, TrackLevels& track, double duration) {
    const double rate = buffer.sampleRate;
    if (!(rate > 0) || !std::isfinite(rate) || buffer.frames <= 0)
        return;
    const int channels = std::max(1, buffer.channels);
    const double start = std::isfinite(buffer.presentationTime) ? buffer.presentationTime
                                                                : static_cast<double>(track.fallbackFrameCursor) / rate;
    // Advanced for timed buffers as well, and before the size check, so a buffer with too few
    // samples still moves the time of the next untimed one. A cursor of 96000 at 48 kHz starts
    // that one at 2 s.
    track.fallbackFrameCursor += buffer.frames;
    const auto frames = static_cast<std::size_t>(buffer.frames);
    if (buffer.samples.size() < frames * channels)
        return;

    std::vector<float>& levels = track.levels;
    const float* samples = buffer.samples.data();
    std::size_t i = 0;
    while (i < frames) {
        const double time = start + static_cast<double>(i) / rate;
        if (time > duration)
            break;
        if (time < 0) {
            ++i;
            continue;
        }
        // Frame times are sums of fractions that land a rounding error off the exact
        // time; a frame exactly on a bucket's start belongs to that bucket, and a chunk
        // that ends exactly on a bucket's end takes no frame of the next.
        const double bucketIndex = std::floor(kLevelsPerSecond * time + kBucketSlack);
        // A frame exactly at the duration passes the check above yet can fall just past the last
        // bucket.
        if (bucketIndex >= static_cast<double>(levels.size())) {
            ++i;
            continue;
        }
        const auto bucket = static_cast<std::size_t>(bucketIndex);
        // Frames left in this bucket, with the slack taken off before rounding up: 480.00000001
        // gives 480, not 481. The lower bound of 1 below keeps the loop moving.
        const double untilBucketEnd = std::ceil(((bucketIndex + 1) / kLevelsPerSecond - time) * rate - kFrameSlack);
        const std::size_t length = std::clamp<std::size_t>(untilBucketEnd > 1 ? static_cast<std::size_t>(untilBucketEnd) : 1, 1,
                                                           frames - i);
        const float* chunk = samples + i * channels;
        const std::size_t count = length * channels;
        double sumOfSquares = 0;
        for (std::size_t k = 0; k < count; ++k)
            sumOfSquares += static_cast<double>(chunk[k]) * chunk[k];
        // Float samples may exceed full scale, so the level is capped at 1. A stereo piece at 1.0
        // left and silent right gives sqrt(0.5), about 0.71.
        const float rms = static_cast<float>(std::min(1.0, std::sqrt(sumOfSquares / static_cast<double>(count ? count : 1))));
        if (rms > levels[bucket])
            levels[bucket] = rms;
        i += length;
    }
}

// Raises a quiet track so that its peak sits at 0.88, with a gain of at most 6, and never lowers a
// loud one. A peak of 0.22 gets a gain of 4; a peak of 0.05 would need 17.6, is held to 6 and ends
// at 0.3.
std::vector<float> normalizedLevels(std::vector<float> levels) {
    if (levels.empty())
        return levels;
    const double peak = *std::max_element(levels.begin(), levels.end());
    // Near silence stays as it is instead of being blown up into a visible curve, and a zero peak
    // never reaches the division below.
    if (peak < 0.01)
        return levels;
    double gain = 0.88 / peak;
    if (gain >= 6)
        gain = 6;
    if (gain <= 1)
        return levels;
    for (float& level : levels)
        level = static_cast<float>(std::min(1.0, level * gain));
    return levels;
}

} // namespace vesk::media::AudioWaveformSampler
