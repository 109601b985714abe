// Cutting 30 s out of the middle (15 s to 45 s) of the 60 s 1080p60 recording by copying
// packets, beside "ffmpeg -ss 15 -i in.mp4 -t 30 -map 0 -c copy out.mp4" run as a whole
// process, in the same run. Ours is measured twice: the remux alone (what ffmpeg does),
// and the whole trim, which also syncs the file to disk and renames it into place.
// Outputs go beside the recording, on the same disk; the recording is in the page cache
// for both after the first run.

#include "BenchRecordings.h"
#include "ChildProcess.h"

#include "export/video/VideoTrimmer.h"
#include "media/MediaRemuxer.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

using namespace vesk;
using namespace vesk::bench;

namespace {

constexpr media::RemuxRange kMiddle{15 * media::kRemuxTimescale, 45 * media::kRemuxTimescale};

std::optional<QString> recordingOrSkip(benchmark::State& state) {
    auto path = benchRecording(BenchRecording::minuteAt60fps);
    if (!path)
        state.SkipWithError("the recording could not be written");
    return path;
}

// A scratch folder on the recording's disk.
QTemporaryDir scratchBeside(const QString& recording) {
    return QTemporaryDir(QFileInfo(recording).absolutePath() + QStringLiteral("/remux-XXXXXX"));
}

double megabytes(const QString& path) { return double(QFileInfo(path).size()) / (1024.0 * 1024.0); }

void BM_Remux_Ours(benchmark::State& state) {
    const auto path = recordingOrSkip(state);
    if (!path)
        return;
    QTemporaryDir dir = scratchBeside(*path);
    const QString out = dir.filePath(QStringLiteral("cut.mp4"));
    double size = 0;
    for (auto _ : state) {
        QFile::remove(out);
        QElapsedTimer timer;
        timer.start();
        const int fd = ::open(QFile::encodeName(out).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        const auto cut = media::remuxTimeRange(*path, kMiddle, fd, QStringLiteral("cut.mp4"), {});
        ::close(fd);
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!cut) {
            state.SkipWithError(qPrintable(cut.error().description));
            return;
        }
        size = megabytes(out);
    }
    state.counters["output_MB"] = size;
}
BENCHMARK(BM_Remux_Ours)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_Remux_OursWholeTrim(benchmark::State& state) {
    const auto path = recordingOrSkip(state);
    if (!path)
        return;
    QTemporaryDir dir = scratchBeside(*path);
    const QString out = dir.filePath(QStringLiteral("trimmed.mp4"));
    for (auto _ : state) {
        QFile::remove(out);
        QElapsedTimer timer;
        timer.start();
        const bool ok = VideoTrimmer::trim(*path, media::MediaTime{kMiddle.startTicks}, media::MediaTime{kMiddle.endTicks}, out)
                            .result();
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
        if (!ok) {
            state.SkipWithError("the trim failed");
            return;
        }
    }
}
BENCHMARK(BM_Remux_OursWholeTrim)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

void BM_Remux_Ffmpeg(benchmark::State& state) {
    const auto path = recordingOrSkip(state);
    if (!path)
        return;
    QTemporaryDir dir = scratchBeside(*path);
    const QString out = dir.filePath(QStringLiteral("out.mp4"));
    double cpu = 0;
    double size = 0;
    for (auto _ : state) {
        const auto cost = runProcess(QStringLiteral("ffmpeg"),
                                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-ss"),
                                      QStringLiteral("15"), QStringLiteral("-i"), *path, QStringLiteral("-t"), QStringLiteral("30"),
                                      QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-c"), QStringLiteral("copy"), out});
        if (!cost) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(cost->wallSeconds);
        cpu = cost->cpuSeconds;
        size = megabytes(out);
    }
    state.counters["cpu_s"] = cpu;
    state.counters["output_MB"] = size;
}
BENCHMARK(BM_Remux_Ffmpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(5);

} // namespace
