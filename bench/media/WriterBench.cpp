// Encode throughput of MediaWriter for 1920x1080 BGRA frames with libx264 veryfast at the
// recording's standard bit rate for 60 fps, beside the ffmpeg tool encoding the same
// frames from a pipe with the same encoder and preset, as a whole process.
#include "UiClip.h"

#include "media/MediaWriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

using namespace vesk;
using namespace std::chrono;

// The clip is sampled at every second index of a 60 fps clip, so 60 images cover indices 0 to 118,
// two seconds of it.
constexpr int kDistinctFrames = 60;
// Both benchmarks encode this many frames, five seconds at 60 fps. It also sizes the writer's
// queue and is the numerator of median_fps, so changing it keeps the three in step.
constexpr int kFrames = 300;
// 18,000,000 base for 1920x1080, k = 1.7 at 60 fps, q = 0.6 for the standard preset.
constexpr std::int64_t kBitRate = 18'360'000;

// Two seconds' worth of distinct desktop frames, played forward and back: continuous
// motion without holding 300 full frames in memory.
const std::vector<QImage>& frames() {
    // Built once, on the first call, and shared by both benchmarks. Drawing the images takes time,
    // so each benchmark calls frames() before it starts a timer.
    static std::vector<QImage> distinct = [] {
        std::vector<QImage> images;
        for (int i = 0; i < kDistinctFrames; ++i)
            images.push_back(bench::uiClipFrame(i * 2, 60));
        return images;
    }();
    return distinct;
}
// Maps a running index to the forward-and-back order with a period of 120. Index 59 gives image
// 59, index 60 gives 120 - 1 - 60 = 59 again, index 119 gives 0 and index 120 starts over at 0.
// The image at each turn is thus shown twice in a row, and the picture never jumps.
const QImage& frameAt(int index) {
    const int period = 2 * kDistinctFrames;
    const int phase = index % period;
    return frames()[phase < kDistinctFrames ? phase : period - 1 - phase];
}

QString outputPath(const char* name) {
    const QString dir = QDir::tempPath() + QStringLiteral("/vesk-bench-media");
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + QLatin1String(name);
}

// Sorts the caller's times in place and takes the middle one, index 1 of three, so one slow run
// does not move the result. The list must not be empty; the callers return early on an error and
// do not get here.
void finish(benchmark::State& state, std::vector<double>& seconds) {
    std::sort(seconds.begin(), seconds.end());
    state.counters["median_fps"] = kFrames / seconds[seconds.size() / 2];
}

void BM_MediaWriterEncode1080pBgra(benchmark::State& state) {
    frames();
    const QString path = outputPath("writer.mp4");
    std::vector<double> seconds;
    for (auto _ : state) {
        // Removed before the timer starts, so deleting the previous iteration's movie is not
        // counted.
        QFile::remove(path);
        QElapsedTimer timer;
        timer.start();
        auto writer = media::MediaWriter::create(path);
        if (!writer) {
            state.SkipWithError(writer.error().description.toStdString().c_str());
            return;
        }
        media::VideoInputSettings video;
        video.width = 1920;
        video.height = 1080;
        video.averageBitRate = kBitRate;
        video.expectedFrameRate = 60;
        // The frames are shared, not copied: the whole run fits the queue.
        video.queueCapacity = kFrames;
        auto input = (*writer)->addVideoInput(video);
        if (!input || !(*writer)->startWriting()) {
            state.SkipWithError("writer start");
            return;
        }
        (*writer)->startSession(nanoseconds(0));
        // Each time stamp is computed from the index, not by adding a rounded step, so the
        // rounding does not add up: frame 1 is at 16,666,666 ns and frame 60 at exactly one
        // second.
        for (int i = 0; i < kFrames; ++i)
            (*writer)->appendVideoFrame(*input, frameAt(i), nanoseconds(i * 1'000'000'000LL / 60));
        (*writer)->finishWriting();
        (*writer)->waitForCompletion(minutes(10));
        // The wait above is bounded, so the status tells a finished movie from a failed or
        // timed-out one before the time is counted.
        if ((*writer)->status() != media::MediaWriterStatus::completed) {
            state.SkipWithError("writer did not complete");
            return;
        }
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        state.SetIterationTime(seconds.back());
    }
    finish(state, seconds);
}

void BM_Reference_FfmpegLibx264Veryfast(benchmark::State& state) {
    frames();
    const QString path = outputPath("ffmpeg.mp4");
    std::vector<double> seconds;
    for (auto _ : state) {
        QElapsedTimer timer;
        // Started before the process, so launching ffmpeg counts just as creating the writer does
        // in the other benchmark.
        timer.start();
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"),
                     {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                      QStringLiteral("-pix_fmt"), QStringLiteral("bgra"), QStringLiteral("-s"), QStringLiteral("1920x1080"), QStringLiteral("-r"),
                      QStringLiteral("60"), QStringLiteral("-i"), QStringLiteral("-"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                      QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-b:v"), QString::number(kBitRate),
                      QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), path});
        ffmpeg.waitForStarted();
        for (int i = 0; i < kFrames; ++i) {
            const QImage& image = frameAt(i);
            // Raw video has no framing: ffmpeg cuts the stream every 1920 x 1080 x 4 = 8,294,400
            // bytes, so each write must be exactly one full frame.
            ffmpeg.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
            // QProcess buffers writes in memory without a limit, and no event loop runs here to
            // empty the buffer. Waiting above 64 MiB keeps about eight frames pending and paces
            // the loop to the encoder's speed.
            while (ffmpeg.bytesToWrite() > 64 * 1024 * 1024)
                ffmpeg.waitForBytesWritten(1000);
        }
        while (ffmpeg.bytesToWrite() > 0)
            ffmpeg.waitForBytesWritten(1000);
        // End of input is what makes ffmpeg flush the encoder and finish the movie; without it the
        // wait below would run to its ten-minute limit.
        ffmpeg.closeWriteChannel();
        ffmpeg.waitForFinished(600000);
        if (ffmpeg.exitCode() != 0) {
            state.SkipWithError(ffmpeg.readAllStandardError().constData());
            return;
        }
        seconds.push_back(timer.nsecsElapsed() / 1e9);
        state.SetIterationTime(seconds.back());
    }
    finish(state, seconds);
}

BENCHMARK(BM_MediaWriterEncode1080pBgra)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Reference_FfmpegLibx264Veryfast)->Iterations(3)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
