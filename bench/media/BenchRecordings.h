#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace vesk::bench {

// The recordings the player benchmarks run on, written once with our MediaWriter as the
// recorder writes them (1920 x 1080 H.264 without B-frames, fragmented MP4, two AAC
// 48 kHz stereo tracks titled system and microphone) and kept beside the benchmark
// program for later runs.
enum class BenchRecording {
    // 10 minutes at 30 fps, a key frame every 2 s.
    tenMinutesKeyEvery2s,
    // The same with a key frame every 10 s.
    tenMinutesKeyEvery10s,
    // 60 s at 60 fps, a key frame every 2 s.
    minuteAt60fps,
    // 60 s at 30 fps, a key frame every 2 s.
    minuteAt30fps,
};

// The file's path, after writing it when it is not there yet; none when writing failed.
std::optional<QString> benchRecording(BenchRecording recording);

int benchRecordingFps(BenchRecording recording);

// The frame number drawn into every frame of the recordings; absent when unreadable.
std::optional<int> recordingFrameIndex(const QImage& frame);

} // namespace vesk::bench
