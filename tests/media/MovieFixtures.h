#pragma once

#include <QImage>
#include <QString>
#include <QSize>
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

// A movie as common encoders write one, made by the ffmpeg tool: H.264 with B-frames (a
// fixed pattern of `bFrames` between references, which the encoder would otherwise adapt
// away on simple pictures) and a key frame every `keyFrameInterval` frames, so that
// decoding order differs from presentation order. Every frame carries its number as the
// blocks patternFrameIndex reads (`size` at least 10 pixels wide per bit); with sound, a
// 48 kHz stereo AAC tone at the pitch steppedPitch gives for each moment.
struct BFrameMovieSpec {
    double seconds = 6;
    int fps = 30;
    QSize size{320, 240};
    int bFrames = 3;
    int keyFrameInterval = 48;
    bool sound = true;
};
bool makeBFrameMovie(const QString& path, const BFrameMovieSpec& spec);
// The tone of makeBFrameMovie: 400 Hz in the first second, 100 Hz higher every second after.
double steppedPitch(double seconds);

// The picture ffmpeg itself shows for the first frame (display matrix applied).
QImage ffmpegFirstFrame(const QString& moviePath);

// Overwrites the payload of the video packets `indices` (in decoding order) with
// garbage, leaving their sizes and the container intact, so that exactly those
// pictures fail to decode.
bool damageVideoPackets(const QString& path, const QList<int>& indices);

// Mean absolute difference of two images of the same size, per channel, 0..255.
double meanAbsoluteDifference(const QImage& a, const QImage& b);

} // namespace vesk::test
