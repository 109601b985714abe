#pragma once

#include "foundation/Error.h"
#include "media/MediaInterrupt.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace vesk::media {

// Movie times of a cut, in ticks of 1/600 s (the clock the trim dialog converts its
// seconds to). The range is [startTicks, endTicks) of the source's presentation times.
inline constexpr int kRemuxTimescale = 600;
struct RemuxRange {
    std::int64_t startTicks = 0;
    std::int64_t endTicks = 0;
};

// The part of a cut that failed, as the code of an error of kRemuxErrorDomain (the
// error of the step that failed lies beneath it):
// - source: the source cannot be opened as a movie with a video stream, or the range
//   does not lie in it;
// - streams: the MP4 muxer refuses the streams or their codec parameters;
// - writing: writing the output failed (a full disk, a write error) or was interrupted.
inline constexpr const char* kRemuxErrorDomain = "vesk.media.remux";
enum class RemuxFailure : int { source = 1, streams = 2, writing = 3 };
// The part a remux error names; absent for any other error.
std::optional<RemuxFailure> remuxFailure(const Error& error);

class RemuxState;

// Cuts a time range out of a movie into a new MP4 by copying packets: nothing is decoded
// or encoded. The source is opened read-only and must be a regular file (a FIFO or a
// device is refused before it is opened, so nothing waits on it). Every stream the MP4
// muxer can hold is kept (the video and every audio track, with its title and handler
// name, so audio roles survive); others are left out with an info line. The cut begins
// at the key frame at or before the start, with timestamps shifted so that the start is
// time 0 and the pre-roll lies before it; the muxer's edit list makes every player begin
// exactly at the start. Video is copied until every frame shown before the end has come
// (with B-frames, the reference frames they need come too), audio through the packet
// that holds the end; the edit lists end every track at the end, so a player shows
// nothing past it. An end past the movie's end is cut at the end.
//
// Two steps, so that a caller can tell a source that does not fit from an output that
// cannot be written before it creates the output. Used by one thread at a time.
class MediaRemuxer {
public:
    // Opens the source, checks the range and lays out the output streams.
    static Result<std::unique_ptr<MediaRemuxer>> open(const QString& source, RemuxRange range,
                                                      const MediaInterrupt& interrupt = {});
    ~MediaRemuxer();
    MediaRemuxer(const MediaRemuxer&) = delete;
    MediaRemuxer& operator=(const MediaRemuxer&) = delete;

    // The source streams the cut leaves out because MP4 cannot hold them, each as
    // "stream <index> (<type> '<codec or tag>')".
    const std::vector<QString>& leftOutStreams() const;

    // Writes the cut into `outputFd` (an empty regular file open for reading and writing;
    // it stays the caller's, who syncs and closes it). `outputName` names it in errors. Once only.
    Result<void> writeTo(int outputFd, const QString& outputName);

private:
    explicit MediaRemuxer(std::unique_ptr<RemuxState> state);
    std::unique_ptr<RemuxState> m_state;
};

// Both steps at once.
Result<void> remuxTimeRange(const QString& source, RemuxRange range, int outputFd, const QString& outputName,
                            const MediaInterrupt& interrupt);

} // namespace vesk::media
