/*
 * Mixes the tracks of one source into a single stereo stream without holding the whole output in
 * memory. One reader per track is opened up front; then, for each time map segment, the readers
 * are all set to the same source range and output frame count and read in lockstep, chunk by
 * chunk. Mutes act on a track before it is summed, clamping on the finished sum. Segment edges,
 * mutes and total length go through the same rounding to frames, so they line up.
 */
#include "export/video/ExportAudioMix.h"

#include "media/AudioSegmentReader.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace vesk {

namespace {

std::int64_t frameAt(double seconds) { return std::llround(seconds * ExportAudioMix::kRate); }

// Zeroes the frames of [firstFrame, firstFrame + frames) that a muted range covers.
void applyMutes(std::vector<float>& samples, std::int64_t firstFrame, const std::vector<ExportTimeRange>& muted) {
    // Two interleaved floats make one frame, hence the halving here and the doubled offsets below.
    const std::int64_t frames = static_cast<std::int64_t>(samples.size() / 2);
    for (const ExportTimeRange& range : muted) {
        // Example: a mute from 0.1 to 0.3 s is frames 4800 to 14400; in a 9600-frame chunk
        // starting at 9600, its first 4800 frames are zeroed.
        const std::int64_t lo = std::max(frameAt(range.start), firstFrame);
        const std::int64_t hi = std::min(frameAt(range.end), firstFrame + frames);
        if (hi > lo)
            std::fill(samples.begin() + (lo - firstFrame) * 2, samples.begin() + (hi - firstFrame) * 2, 0.0f);
    }
}

} // namespace

ExportAudioMix::ExportAudioMix(QString sourcePath, std::vector<ExportAudioTrack> tracks, VideoExportTimeMap map,
                               double outputDuration)
    : m_sourcePath(std::move(sourcePath)), m_tracks(std::move(tracks)), m_map(std::move(map)),
      m_totalFrames(std::max<std::int64_t>(0, frameAt(outputDuration))) {}

Result<void> ExportAudioMix::run(const Sink& sink, std::stop_token stop) const {
    m_skipped = 0;
    std::vector<std::unique_ptr<media::AudioSegmentReader>> readers;
    for (const ExportAudioTrack& track : m_tracks) {
        auto reader = media::AudioSegmentReader::open(m_sourcePath, track.streamIndex);
        if (!reader)
            return fail(reader.error());
        readers.push_back(std::move(*reader));
    }
    std::vector<float> mix;
    for (std::size_t k = 0; k < m_map.size(); ++k) {
        const VideoExportTimeMapSegment& segment = m_map[k];
        // Segment edges on whole frames, each segment starting where the last one ended.
        const std::int64_t first = k == 0 ? 0 : frameAt(segment.compStart);
        // Taking the next segment's start as the end keeps rounding from leaving gaps or overlaps;
        // the last segment runs to the total length.
        const std::int64_t end = k + 1 < m_map.size() ? frameAt(m_map[k + 1].compStart) : m_totalFrames;
        if (end <= first)
            continue;
        // Output time times speed is source time: 2 s of output at speed 1.5 uses 3 s of source.
        const double sourceEnd = segment.sourceStart + segment.compDuration * segment.speed;
        for (auto& reader : readers)
            if (auto begun = reader->beginSegment(segment.sourceStart, sourceEnd, segment.speed, end - first); !begun)
                return fail(begun.error());
        for (std::int64_t at = first; at < end;) {
            if (stop.stop_requested())
                return {};
            const int frames = static_cast<int>(std::min<std::int64_t>(kChunkFrames, end - at));
            mix.assign(static_cast<std::size_t>(frames) * 2, 0.0f);
            for (std::size_t t = 0; t < readers.size(); ++t) {
                auto samples = readers[t]->read(frames);
                if (!samples)
                    return fail(samples.error());
                // A short read is padded with silence, so the sum below can index the full chunk.
                samples->resize(mix.size(), 0.0f);
                applyMutes(*samples, at, m_tracks[t].mutedRanges);
                for (std::size_t i = 0; i < mix.size(); ++i)
                    mix[i] += (*samples)[i];
            }
            // Clamped only after all tracks are in: 0.7 and 0.6 add to 1.3 and become 1.
            for (float& sample : mix)
                sample = std::clamp(sample, -1.0f, 1.0f);
            if (!sink(mix, at))
                return {};
            at += frames;
        }
    }
    for (auto& reader : readers)
        m_skipped += reader->skippedPackets();
    return {};
}

} // namespace vesk
