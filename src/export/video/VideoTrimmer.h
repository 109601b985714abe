#pragma once

#include "media/MediaTime.h"

#include <QFuture>
#include <QString>

namespace vesk::VideoTrimmer {

// Cuts [start, end) out of the movie at `sourcePath` into a new MP4 at `outputPath`
// without re-encoding: every track the MP4 can hold is copied as it is (see
// media::MediaRemuxer). Runs on QThreadPool::globalInstance() and holds nothing shared,
// so several trims of different files run at once; callable from any thread.
//
// The answer is true only when the whole movie is in place at `outputPath`. It never
// fails otherwise than with false and one log line:
// - the source cannot be opened as a movie, or the range does not lie in it (an end
//   past the movie's end is cut at the end): "[VideoTrimmer] composition
//   insertTimeRange failed: " + error chain, a warning;
// - MP4 cannot take the source's streams: "[VideoTrimmer] Failed to create
//   AVAssetExportSession", an error;
// - writing or placing the output failed, or something is at `outputPath` already:
//   "[VideoTrimmer] Export failed: " + error chain, an error.
// The cut is written into a hidden temporary file beside the output and renamed onto it
// only when complete, so a failure leaves nothing behind; an existing output is never
// replaced, and the source is only read.
QFuture<bool> trim(const QString& sourcePath, media::MediaTime start, media::MediaTime end, const QString& outputPath);

} // namespace vesk::VideoTrimmer
