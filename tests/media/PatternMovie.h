#pragma once

#include "media/MediaWriter.h"

#include <QByteArray>
#include <QImage>
#include <QString>

#include <functional>
#include <optional>

namespace vesk::test {

// A picture that carries its own frame number: 10 bits as black and white blocks
// across the top, big enough to survive compression and scaling down to a quarter.
QImage patternFrame(int index, QSize size);
// The number patternFrame drew into `image`; absent when the blocks are unreadable.
std::optional<int> patternFrameIndex(const QImage& image);

// Interleaved float stereo samples of a 440 Hz sine at half amplitude, starting at
// sample `first`.
QByteArray sineSamples(std::int64_t first, int frames, int sampleRate = 48000, int channels = 2);

struct PatternMovieSettings {
    double seconds = 2.0;
    int fps = 30;
    QSize size{320, 240};
    // 0, 1 or 2 audio tracks of a sine tone, titled system then microphone.
    int audioTracks = 0;
    int keyFrameInterval = 60;
    media::MediaWriterOptions options;
    // The picture of frame `index`; patternFrame when empty.
    std::function<QImage(int index, QSize size)> frame;
};

// Writes the pattern (and tone) with MediaWriter, frames at index / fps, and finishes.
// Returns the writer's error text on failure.
std::optional<QString> writePatternMovie(const QString& path, const PatternMovieSettings& clip);

} // namespace vesk::test
