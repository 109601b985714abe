#pragma once

#include "media/MediaWriter.h"

#include <QSize>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

namespace vesk::test {

// A stereo signal: the left and right sample at a time in seconds.
using ToneSignal = std::function<std::pair<float, float>(double seconds)>;

// One audio track of a test movie: its title (empty for none) and its signal.
struct ToneTrack {
    QString title;
    ToneSignal signal;
};

// A sine of `frequency` Hz at `amplitude`, the same on both channels.
ToneSignal sineSignal(double frequency, double amplitude);
// A sine on the left and its cosine on the right, so that every stretch of frames, however
// short, has the same RMS across both channels: `rms`.
ToneSignal evenSignal(double frequency, double rms);
// 1 kHz at amplitude 0.5 for 0-2 s, silence for 2-4 s, amplitude 0.1 from 4 s on, as
// sine and cosine: every bucket has a known RMS (0.3536, 0, 0.0707).
ToneSignal steppedSignal();

struct ToneMovieSpec {
    double seconds = 6.0;
    int fps = 30;
    QSize size{320, 240};
    int keyFrameInterval = 60;
    // B-frames, so that decoding order differs from presentation order.
    bool frameReordering = true;
    std::vector<ToneTrack> tracks;
    media::MediaWriterOptions options;
    // The picture of frame i; patternFrame when none.
    std::function<QImage(int index, QSize size)> picture;
};

// Writes the movie: the numbered pattern frames of patternFrame at index / fps, and
// each track's signal as 48 kHz stereo AAC. Returns the writer's error text on failure.
std::optional<QString> writeToneMovie(const QString& path, const ToneMovieSpec& spec);

} // namespace vesk::test
