#pragma once

#include "foundation/Error.h"
#include "media/AudioTrackRole.h"
#include "media/MediaReader.h"

#include <QString>

#include <cstdint>
#include <optional>
#include <span>
#include <stop_token>
#include <utility>
#include <vector>

namespace vesk::media {

// The loudness of one audio track as the timeline draws it: one level per bucket of
// 1/40 s of source time, each 0 ... 1.
struct AudioWaveform {
    // The duration the levels cover (the editor's source duration, not the track's).
    double duration = 0;
    double samplesPerSecond = 40;
    // Bucket k covers [k / 40, (k + 1) / 40) seconds; ceil(40 * duration) entries.
    std::vector<float> levels;

    bool operator==(const AudioWaveform&) const = default;
};

// Turns the audio tracks of a movie into waveforms. No state: every call opens, reads
// and releases what it needs. Runs on the caller's thread (a background one: reading a
// long recording takes a while) and stops early when asked to.
namespace AudioWaveformSampler {

inline constexpr double kLevelsPerSecond = 40;
// Shorter movies get no waveform.
inline constexpr double kMinimumDuration = 0.05;
// Longer claims are taken for damage: the levels would be allocated before reading.
inline constexpr double kMaximumDuration = 24 * 3600;

// (system, microphone): for a recording with both titled tracks, those two; for two
// other tracks, the first and the second; for one track, (none, that track).
using Waveforms = std::pair<std::optional<AudioWaveform>, std::optional<AudioWaveform>>;

// The role the track's title names ("vesk.audio." followed by "system" or
// "microphone"); none for any other title or none at all.
std::optional<AudioTrackRole> trackRole(const AudioTrackInfo& track);

// The tracks with the system-audio track first and the microphone track second, the
// rest after them in their order, when both roles are found; otherwise the list as
// given. Lists of fewer than two come back unchanged.
std::vector<AudioTrackInfo> orderedAudioTracks(const std::vector<AudioTrackInfo>& tracks);

// The waveforms of the first two ordered audio tracks of the movie at `path`, over
// `duration` seconds. A stop gives none for every track and no error; a file that
// cannot be read gives the error.
Result<Waveforms> loadWaveforms(const QString& path, double duration, std::stop_token stop = {});

// The waveform of each of `tracks` (streams of the movie at `path`), in their order:
// none for a track that cannot be decoded, for a duration that is not at least
// kMinimumDuration and not above kMaximumDuration, and for all after a stop.
Result<std::vector<std::optional<AudioWaveform>>> readWaveforms(const QString& path, const std::vector<AudioTrackInfo>& tracks,
                                                                double duration, std::stop_token stop = {});

// The levels of one track while it is read.
struct TrackLevels {
    // Frames of this track consumed so far: where a buffer without a usable time starts.
    std::int64_t fallbackFrameCursor = 0;
    std::vector<float> levels;
};

// One decoded buffer of interleaved samples.
struct PcmBuffer {
    std::span<const float> samples;
    int frames = 0;
    int channels = 0;
    double sampleRate = 0;
    // Seconds; not finite when the buffer has no usable time.
    double presentationTime = 0;
};

// Folds a buffer into the levels: each bucket keeps the largest RMS (across all
// channels) of the stretches of buffers that fall into it. Buffers without a usable
// rate or frames, or with fewer samples than they claim, are passed over.
void accumulatePeaks(const PcmBuffer& buffer, TrackLevels& track, double duration);

// Raises a quiet track so that its loudest level reads 0.88, at most sixfold; loud
// and silent (loudest below 0.01) tracks stay as they are.
std::vector<float> normalizedLevels(std::vector<float> levels);

} // namespace AudioWaveformSampler
} // namespace vesk::media
