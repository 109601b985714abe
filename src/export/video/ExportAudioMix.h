#pragma once

#include "export/video/VideoExportTimeMap.h"
#include "foundation/Error.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <span>
#include <stop_token>
#include <vector>

namespace vesk {

// One source audio track of an export: the stream, and where it is muted, in output
// time (mapSourceRangesToComposition of its mute list).
struct ExportAudioTrack {
    int streamIndex = -1;
    std::vector<ExportTimeRange> mutedRanges;
};

// The export's sound: every chosen track cut and re-timed through the time map (each
// segment at its speed, pitch kept), its mutes applied to the sample, and all of them
// summed into one stereo track clipped to ±1, since common players play only a movie's
// first audio track. 48 kHz stereo float, interleaved.
class ExportAudioMix {
public:
    static constexpr int kRate = 48000;
    // Frames handed on at a time.
    static constexpr int kChunkFrames = 9600;

    ExportAudioMix(QString sourcePath, std::vector<ExportAudioTrack> tracks, VideoExportTimeMap map,
                   double outputDuration);

    // The whole output length, in frames.
    std::int64_t frameCount() const { return m_totalFrames; }

    // Produces the mix in order: `sink` gets each chunk and the output frame it starts
    // at, and answers false to stop (the writer is gone). Stops early, successfully, on
    // a stop request. Fails when a track cannot be read.
    using Sink = std::function<bool(std::span<const float> samples, std::int64_t firstFrame)>;
    Result<void> run(const Sink& sink, std::stop_token stop) const;

    // Damaged packets passed over in the last run.
    int skippedPackets() const { return m_skipped; }

private:
    QString m_sourcePath;
    std::vector<ExportAudioTrack> m_tracks;
    VideoExportTimeMap m_map;
    std::int64_t m_totalFrames = 0;
    mutable int m_skipped = 0;
};

} // namespace vesk
