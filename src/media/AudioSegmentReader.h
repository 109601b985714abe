#pragma once

#include "foundation/Error.h"
#include "media/MediaInterrupt.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace vesk::media {

class AudioSegmentReaderState;

// Reads one audio track of a movie as 48 kHz stereo float, one stretch of source time
// (a segment) after another, each played at its own speed with its pitch kept (atempo,
// chained below half speed). A segment gives exactly the number of frames it is asked
// for, so segments laid end to end stay on their sample positions whatever the filter's
// rounding: what the track lacks is silence. A stretched segment is fed the source just
// before and after it too, since the filter fades its first window in and falls short of
// its input at the end; the frames standing for that context are dropped, so the segment
// sounds from its first source frame to its last. Segments in increasing source order
// read forward; a segment elsewhere seeks. Used by one thread at a time.
class AudioSegmentReader {
public:
    static constexpr int kRate = 48000;
    static constexpr int kChannels = 2;

    // The audio stream `streamIndex` of the movie at `path`.
    static Result<std::unique_ptr<AudioSegmentReader>> open(const QString& path, int streamIndex,
                                                            const MediaInterrupt& interrupt = {});
    ~AudioSegmentReader();
    AudioSegmentReader(const AudioSegmentReader&) = delete;
    AudioSegmentReader& operator=(const AudioSegmentReader&) = delete;

    // Starts the segment of source time [sourceStart, sourceEnd) played at `speed`
    // (source seconds per output second), to give `outputFrames` frames.
    Result<void> beginSegment(double sourceStart, double sourceEnd, double speed, std::int64_t outputFrames);
    // Up to `maxFrames` next frames of the segment, interleaved; empty once the segment
    // has given all its frames.
    Result<std::vector<float>> read(int maxFrames);
    // Damaged packets passed over so far.
    int skippedPackets() const;

private:
    explicit AudioSegmentReader(std::unique_ptr<AudioSegmentReaderState> state);
    std::unique_ptr<AudioSegmentReaderState> m_state;
};

} // namespace vesk::media
