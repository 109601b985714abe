#pragma once

#include "foundation/Error.h"
#include "media/DisplayOrientation.h"
#include "media/MediaInterrupt.h"
#include "media/MediaReader.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

namespace vesk::media {

// Quick questions about a movie file, asked by the library. Both block the calling
// thread (run them on a worker) and give up when `interrupt` is due; the error then
// says "Immediate exit requested".

// The movie's length in seconds: the container's duration, else its longest stream's.
// Fails when the file cannot be opened or no positive, finite length is recorded.
Result<double> probeMovieDuration(const QString& path, const MediaInterrupt& interrupt = {});

// The first frame of the movie's main video stream, turned upright as the stream's
// display matrix asks and scaled down (never up) to at most `maxSide` pixels on its
// longer side, aspect ratio kept. Format_RGB32.
Result<QImage> probeFirstFrame(const QString& path, int maxSide, const MediaInterrupt& interrupt = {});

// What the video editor learns of a movie's tracks before it shows it, from the
// container alone (nothing is decoded).
struct TrackFacts {
    struct Video {
        // The stream's average frame rate, else its base rate; 0 when neither is known.
        double nominalFrameRate = 0;
        // The picture size as coded, before the display matrix turns it.
        QSize codedSize;
        DisplayOrientation orientation;
    };
    // The main video stream; none for a movie without one.
    std::optional<Video> video;
    // Every audio stream, in stream order.
    std::vector<AudioTrackInfo> audioTracks;
};

// Fails only when the file cannot be opened as a movie.
Result<TrackFacts> probeTrackFacts(const QString& path, const MediaInterrupt& interrupt = {});

} // namespace vesk::media
