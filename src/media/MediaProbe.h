#pragma once

#include "foundation/Error.h"
#include "media/MediaInterrupt.h"

#include <QImage>
#include <QString>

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

} // namespace vesk::media
