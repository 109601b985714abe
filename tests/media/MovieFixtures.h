#pragma once

#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::test {

// Runs the ffmpeg tool quietly with `arguments` (after "-y -hide_banner -loglevel error");
// true when it exited with 0. Failures are printed.
bool runFfmpeg(const QStringList& arguments);

// Runs ffprobe on `path` with `arguments` and returns its standard output.
std::optional<QString> runFfprobe(const QStringList& arguments, const QString& path);

// A movie of FFmpeg's test pattern: `seconds` long at `fps`, `width` x `height`, H.264.
bool makePatternMovie(const QString& path, double seconds, int fps, int width, int height);

// The picture ffmpeg itself shows for the first frame (display matrix applied).
QImage ffmpegFirstFrame(const QString& moviePath);

// Overwrites the payload of the video packets `indices` (in decoding order) with
// garbage, leaving their sizes and the container intact, so that exactly those
// pictures fail to decode.
bool damageVideoPackets(const QString& path, const QList<int>& indices);

// Mean absolute difference of two images of the same size, per channel, 0..255.
double meanAbsoluteDifference(const QImage& a, const QImage& b);

} // namespace vesk::test
