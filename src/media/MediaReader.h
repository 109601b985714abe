#pragma once

#include "foundation/Error.h"
#include "media/AudioTrackRole.h"
#include "media/DisplayOrientation.h"
#include "media/MediaInterrupt.h"
#include "media/YuvPicture.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace vesk::media {

// One decoded picture of a movie and its presentation time in seconds.
struct VideoFrame {
    QImage image; // Format_RGB32, upright
    double time = 0;
};

// An audio track of a movie, as its container describes it.
struct AudioTrackInfo {
    int streamIndex = -1;
    // The track's title; where the demuxer cannot read a title, the track's handler
    // name, which our writer sets to the same text.
    QString title;
    int sampleRate = 0;
    int channelCount = 0;
};

// The role a recording's audio track plays, from its title.
std::optional<AudioTrackRole> audioTrackRole(const AudioTrackInfo& track);

class MediaReaderState;

// Reads the pictures of a movie's main video stream at exact times. "The frame at t" is
// the last frame whose presentation time is not after t (the first frame for earlier
// times). A run of increasing times decodes forward without seeking; a time behind the
// last one, or past the next key frame, seeks to the key frame before it and decodes
// forward. Frames come upright (display matrix applied, sample aspect honoured) and,
// with a maximum width, scaled down to it with the area filter, never enlarged.
// A frame that cannot be decoded (a damaged packet, a picture the decoder had to
// patch up) is reported as an error at its time; later frames still come.
// Used by one thread at a time.
class MediaReader {
public:
    struct Options {
        // Widest frame to return, in pixels; 0 keeps the movie's own width.
        int maxWidth = 0;
        // Converts frames the fast way (FrameConverter::setFast), for playback.
        bool fastConversion = false;
        // Governs opening and every later read.
        MediaInterrupt interrupt;
    };

    static Result<std::unique_ptr<MediaReader>> open(const QString& path, const Options& options);
    static Result<std::unique_ptr<MediaReader>> open(const QString& path) { return open(path, Options{}); }
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // The container's duration, else the longest stream's.
    std::optional<double> durationSeconds() const;
    // The upright size of the movie's pictures before any scaling.
    QSize naturalSize() const;
    // The size frameAt returns.
    QSize frameSize() const;
    // Frames from the next read on fit within `bound` (aspect kept, never enlarged); an
    // empty bound gives the movie's own size again. The maximum width given at opening
    // no longer applies.
    void setFrameBound(QSize bound);
    // Frames per second the stream declares (its average), 0 when unknown.
    double nominalFrameRate() const;
    DisplayOrientation orientation() const;
    const std::vector<AudioTrackInfo>& audioTracks() const;

    // The frame shown at `seconds`.
    Result<VideoFrame> frameAt(double seconds);
    // The same frame as the encoder takes it (frameSize, upright, BT.709 limited 4:2:0),
    // with its time. A frame that is that already (as recorded) is the decoder's own, not
    // copied; any other is converted as frameAt converts it and then to 4:2:0.
    struct Picture {
        YuvPicture picture;
        double time = 0;
    };
    Result<Picture> pictureAt(double seconds);
    // The frame after the one the last read returned, in presentation order (the first
    // frame when nothing was read yet): what a player shows next. Absent past the last
    // frame; a frame that cannot be decoded is an error, and the next call goes on
    // after it.
    Result<std::optional<VideoFrame>> nextFrame();

    // The tick of the video stream's clock, in seconds (numerator over denominator).
    // Frame times are whole ticks, computed as ticks * (num / den).
    struct TimeBase {
        int num = 1;
        int den = 1;
    };
    TimeBase videoTimeBase() const;

    void setInterrupt(const MediaInterrupt& interrupt);
    // While `*flag` reads true a read gives up before its next packet, with an error
    // of code AVERROR_EXIT; the reader stays usable and a later read starts from where
    // this one stopped. For a newer request that replaces the one being read. Null
    // (the default) never gives up.
    void setAbandonFlag(const std::atomic<bool>* flag);

private:
    explicit MediaReader(std::unique_ptr<MediaReaderState> state);
    std::unique_ptr<MediaReaderState> m_state;
};

} // namespace vesk::media
