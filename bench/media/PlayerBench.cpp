// The movie player and the waveform sampler on a 10-minute 1080p recording, each beside
// the same work done by the ffmpeg tool as a whole process, in the same run:
// - the waveforms of both audio tracks, beside ffmpeg's astats filter (time, peak memory);
// - exact seeks to 200 random times, request to frame shown, beside
//   "ffmpeg -ss T -i rec.mp4 -frames:v 1" per time, and "-ss 0" as its start-up floor;
// - 60 s of 1080p60 playback on the real clock, beside "ffmpeg -re".
// Both decode video with libavcodec's automatic thread count.

#include "BenchRecordings.h"
#include "ChildProcess.h"

#include "media/AudioWaveformSampler.h"
#include "media/MediaReader.h"
#include "media/player/MediaPlayer.h"
#include "support/PeakMemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <sys/resource.h>

using namespace vesk;
using namespace vesk::bench;
using namespace vesk::media;

namespace {

// Number of seeks in one benchmark iteration. Both the player and ffmpeg loops take their times
// from a list of this length, so the totals compare like with like.
constexpr int kSeeks = 200;

// Gives 0 both when the file cannot be opened and when the reader reports no duration, so a caller
// cannot tell the two apart.
double durationOf(const QString& path) {
    auto reader = MediaReader::open(path);
    return reader ? (*reader)->durationSeconds().value_or(0.0) : 0.0;
}

// Linear interpolation between the two nearest ranks. For 10, 20, 30, 40 and fraction 0.5 the
// position is 1.5, so the result is 20 + 10 * 0.5 = 25. The vector is taken by value, so sorting
// leaves the caller's order alone. An empty list gives 0.
double percentile(std::vector<double> values, double fraction) {
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const double at = fraction * double(values.size() - 1);
    const auto below = static_cast<std::size_t>(std::floor(at));
    // At fraction 1 the position is the last index, and below + 1 would read past the end without
    // this clamp.
    const auto above = std::min(values.size() - 1, below + 1);
    return values[below] + (values[above] - values[below]) * (at - double(below));
}

// User plus system time summed over all threads of this process, so decoder threads are counted
// too. The value grows from process start, so callers subtract an earlier reading.
double processCpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& tv) { return double(tv.tv_sec) + double(tv.tv_usec) / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// Runs the event loop until `signal` of `sender` fires, at most `limitMs`.
template <typename Signal>
bool waitFor(const IPlayer* sender, Signal signal, int limitMs) {
    QEventLoop loop;
    // The loop is the context object of both the timer and the connection. When this function
    // returns and the loop is destroyed, a timeout still pending cannot reach it.
    QTimer::singleShot(limitMs, &loop, [&] { loop.exit(1); });
    // Only a signal emitted after this line counts. Callers therefore start the wait directly
    // after the request, without running the event loop in between.
    QObject::connect(sender, signal, &loop, [&] { loop.exit(0); });
    return loop.exec() == 0;
}

// SkipWithError only marks the benchmark as failed and does not leave the function, so each caller
// must return itself when the result is empty.
std::optional<QString> recordingOrSkip(benchmark::State& state, BenchRecording which) {
    auto path = benchRecording(which);
    if (!path)
        state.SkipWithError("the recording could not be written");
    return path;
}

// The same 200 times for us and for ffmpeg.
std::vector<double> seekTimes(double duration) {
    // The fixed seed restarts the same sequence on every call. The lists are equal only for equal
    // durations, because the duration scales each value.
    std::mt19937 random(29);
    // The last half second is left out, so a time is not drawn right at the end of the movie.
    std::uniform_real_distribution<double> anywhere(0.0, duration - 0.5);
    std::vector<double> times(kSeeks);
    // Snaps each time to a grid of 1/600 s: 12.3456 * 600 = 7407.36 becomes 7407, which is 12.345
    // s. At 30 or 60 fps each frame start lies on this grid, so some seeks land exactly on a frame
    // boundary.
    for (double& t : times)
        t = std::round(anywhere(random) * 600) / 600;
    return times;
}

void BM_Waveforms_Ours(benchmark::State& state) {
    const auto path = recordingOrSkip(state, BenchRecording::tenMinutesKeyEvery2s);
    if (!path)
        return;
    // Read before the loop, so opening the file for its duration is not part of the measured time.
    const double duration = durationOf(*path);
    double growth = 0;
    double processPeak = 0;
    std::size_t levels = 0;
    for (auto _ : state) {
        growth = std::max(growth, peakGrowthMB([&] {
            auto waveforms = AudioWaveformSampler::loadWaveforms(*path, duration);
            // Counts levels only if both tracks gave a waveform. A failed load or one absent track
            // leaves 0, which is reported as an error after the loop. Each iteration overwrites
            // the value, so the last one decides.
            levels = waveforms && waveforms->first && waveforms->second ? waveforms->first->levels.size() : 0;
        }));
        // VmHWM is the kernel's peak resident size for the whole process, in kilobytes. It
        // includes the benchmark's own memory, unlike the growth figure beside it.
        processPeak = std::max(processPeak, statusKilobytes("VmHWM") / 1024.0);
    }
    if (levels == 0)
        state.SkipWithError("no waveforms");
    state.counters["levels"] = double(levels);
    state.counters["growth_MB"] = growth;
    state.counters["process_peak_MB"] = processPeak;
}
BENCHMARK(BM_Waveforms_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

// The same call as a process of its own, as ffmpeg runs.
void BM_Waveforms_OursAsProcess(benchmark::State& state) {
    const auto path = recordingOrSkip(state, BenchRecording::tenMinutesKeyEvery2s);
    if (!path)
        return;
    // The helper program must lie in the same folder as this benchmark's executable, otherwise it
    // cannot be started.
    const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/media_waveform_process");
    const QStringList arguments{*path, QString::number(durationOf(*path), 'f', 6)};
    double peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto cost = runProcess(program, arguments);
        if (!cost) {
            state.SkipWithError("the waveform process failed");
            return;
        }
        // The iteration is charged with the child's own wall time, which is why the registration
        // asks for manual time. Peak memory keeps the highest of the runs, while CPU time keeps
        // the last one.
        state.SetIterationTime(cost->wallSeconds);
        peak = std::max(peak, cost->peakMB);
        cpu = cost->cpuSeconds;
    }
    state.counters["process_peak_MB"] = peak;
    state.counters["cpu_s"] = cpu;
}
BENCHMARK(BM_Waveforms_OursAsProcess)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void BM_Waveforms_FfmpegAstats(benchmark::State& state) {
    const auto path = recordingOrSkip(state, BenchRecording::tenMinutesKeyEvery2s);
    if (!path)
        return;
    QTemporaryDir dir;
    // Builds one filter chain per audio track. For index 1 it reads [0:a:1], writes its levels to
    // a1.txt and ends in the label [o1], since %1 is replaced in both places. The statistics
    // restart for each block of 1200 samples, which gives a series of levels rather than one
    // total.
    const auto track = [&](int index) {
        return QStringLiteral("[0:a:%1]asetnsamples=n=1200:p=0,astats=metadata=1:reset=1,ametadata=mode=print:"
                              "key=lavfi.astats.Overall.RMS_level:file=%2[o%1]")
            .arg(index)
            .arg(dir.filePath(QStringLiteral("a%1.txt").arg(index)));
    };
    // Both chains sit in one filter graph, so a single ffmpeg process handles both tracks from one
    // input. Each labelled result is mapped to a null output, because the levels already go to the
    // text files.
    const QStringList arguments{QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-y"), QStringLiteral("-i"), *path,
                                QStringLiteral("-filter_complex"), track(0) + QLatin1Char(';') + track(1),
                                QStringLiteral("-map"), QStringLiteral("[o0]"), QStringLiteral("-f"), QStringLiteral("null"),
                                QStringLiteral("-"), QStringLiteral("-map"), QStringLiteral("[o1]"), QStringLiteral("-f"),
                                QStringLiteral("null"), QStringLiteral("-")};
    double peak = 0;
    double cpu = 0;
    for (auto _ : state) {
        const auto cost = runProcess(QStringLiteral("ffmpeg"), arguments);
        if (!cost) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(cost->wallSeconds);
        peak = std::max(peak, cost->peakMB);
        cpu = cost->cpuSeconds;
    }
    state.counters["process_peak_MB"] = peak;
    state.counters["cpu_s"] = cpu;
}
BENCHMARK(BM_Waveforms_FfmpegAstats)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

void exactSeeksOurs(benchmark::State& state, BenchRecording which) {
    const auto path = recordingOrSkip(state, which);
    if (!path)
        return;
    MediaPlayer::Options options;
    options.sound = MediaPlayer::SoundOutput::none;
    MediaPlayer player(*path, options);
    // Waiting for the first frame keeps the cost of opening out of the first seek. It also uses up
    // that frameChanged signal, which would otherwise end the first seek's wait too early.
    if (player.error() || !waitFor(&player, &IPlayer::frameChanged, 10000)) {
        state.SkipWithError("the player did not open the recording");
        return;
    }
    const int fps = benchRecordingFps(which);
    const std::vector<double> times = seekTimes(player.duration());
    std::vector<double> latencies;
    int wrong = 0;
    for (auto _ : state) {
        // The percentiles after the loop describe the last iteration only, whereas the count of
        // wrong frames adds up over all iterations.
        latencies.clear();
        for (double t : times) {
            QElapsedTimer clock;
            clock.start();
            // The clock is already running, so the request itself is included. The next seek
            // starts only after this one has shown a frame, so requests never overlap.
            player.seekExact(t);
            if (!waitFor(&player, &IPlayer::frameChanged, 10000)) {
                state.SkipWithError("a seek never showed its frame");
                return;
            }
            latencies.push_back(double(clock.nsecsElapsed()) / 1e6);
            // The frame at t: the last one whose time is not after it.
            const int expected = static_cast<int>(std::floor(t * fps + 1e-6));
            // At 30 fps, t = 12.345 gives 370.35, so frame 370 is expected. The small 1e-6 matters
            // when t is a frame's own start and the product lands just under the whole number. The
            // check comes after the latency is stored, so reading the index from the picture is
            // not timed.
            if (recordingFrameIndex(player.currentFrame()) != expected)
                ++wrong;
        }
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
    state.counters["wrong_frames"] = wrong;
}

void exactSeeksFfmpeg(benchmark::State& state, BenchRecording which) {
    const auto path = recordingOrSkip(state, which);
    if (!path)
        return;
    const std::vector<double> times = seekTimes(durationOf(*path));
    std::vector<double> latencies;
    for (auto _ : state) {
        latencies.clear();
        for (double t : times) {
            // With -ss before -i, ffmpeg jumps to an earlier key frame and decodes forward to the
            // time. Each seek is a new process, so its latency includes start-up and opening the
            // file.
            const auto cost = runProcess(QStringLiteral("ffmpeg"),
                                         {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"), QString::number(t, 'f', 6),
                                          QStringLiteral("-i"), *path, QStringLiteral("-frames:v"), QStringLiteral("1"),
                                          QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
            if (!cost) {
                state.SkipWithError("ffmpeg failed");
                return;
            }
            latencies.push_back(cost->wallSeconds * 1000);
        }
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
}

// The two pairs differ only in the recording. An exact seek decodes from the preceding key frame,
// so wider key frame spacing means more frames to decode on average.
void BM_ExactSeek_Ours_Key2s(benchmark::State& state) { exactSeeksOurs(state, BenchRecording::tenMinutesKeyEvery2s); }
void BM_ExactSeek_Ffmpeg_Key2s(benchmark::State& state) { exactSeeksFfmpeg(state, BenchRecording::tenMinutesKeyEvery2s); }
void BM_ExactSeek_Ours_Key10s(benchmark::State& state) { exactSeeksOurs(state, BenchRecording::tenMinutesKeyEvery10s); }
void BM_ExactSeek_Ffmpeg_Key10s(benchmark::State& state) { exactSeeksFfmpeg(state, BenchRecording::tenMinutesKeyEvery10s); }
// One iteration covers all 200 seeks, so the reported time is their total. The cost of a single
// seek is in the median and p95 counters.
BENCHMARK(BM_ExactSeek_Ours_Key2s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExactSeek_Ffmpeg_Key2s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExactSeek_Ours_Key10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ExactSeek_Ffmpeg_Key10s)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The cost of starting ffmpeg at all: the first frame of the movie.
void BM_ExactSeek_FfmpegFloor(benchmark::State& state) {
    const auto path = recordingOrSkip(state, BenchRecording::tenMinutesKeyEvery2s);
    if (!path)
        return;
    std::vector<double> latencies;
    for (auto _ : state) {
        // With 20 runs the p95 position is 0.95 * 19 = 18.05, practically the second slowest. The
        // benchmark's own time is the sum of the 20 starts.
        for (int run = 0; run < 20; ++run) {
            const auto cost = runProcess(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-ss"),
                                                                    QStringLiteral("0"), QStringLiteral("-i"), *path,
                                                                    QStringLiteral("-frames:v"), QStringLiteral("1"),
                                                                    QStringLiteral("-f"), QStringLiteral("null"), QStringLiteral("-")});
            if (!cost) {
                state.SkipWithError("ffmpeg failed");
                return;
            }
            latencies.push_back(cost->wallSeconds * 1000);
        }
    }
    state.counters["median_ms"] = percentile(latencies, 0.5);
    state.counters["p95_ms"] = percentile(latencies, 0.95);
}
BENCHMARK(BM_ExactSeek_FfmpegFloor)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Playback60fps_Ours(benchmark::State& state) {
    const auto path = recordingOrSkip(state, BenchRecording::minuteAt60fps);
    if (!path)
        return;
    MediaPlayer player(*path);
    if (player.error() || !waitFor(&player, &IPlayer::frameChanged, 10000)) {
        state.SkipWithError("the player did not open the recording");
        return;
    }
    double cpu = 0;
    for (auto _ : state) {
        // Taken after the first frame has been shown, so the CPU figure covers playback and not
        // the opening of the file.
        const double before = processCpuSeconds();
        player.play();
        // The limit is twice the length of the one-minute recording, since playback runs on the
        // real clock and cannot finish sooner.
        if (!waitFor(&player, &IPlayer::playedToEnd, 120000)) {
            state.SkipWithError("playback did not reach the end");
            return;
        }
        cpu = processCpuSeconds() - before;
    }
    state.counters["shown"] = double(player.statistics().framesShown);
    state.counters["dropped"] = double(player.statistics().framesDropped);
    state.counters["cpu_s"] = cpu;
    // Tells whether this run had a sound output, since results with and without one are not the
    // same work.
    state.counters["sound"] = player.hasSoundOutput() ? 1 : 0;
}
BENCHMARK(BM_Playback60fps_Ours)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Playback60fps_FfmpegRe(benchmark::State& state) {
    const auto path = recordingOrSkip(state, BenchRecording::minuteAt60fps);
    if (!path)
        return;
    double cpu = 0;
    for (auto _ : state) {
        // -re reads the input at its native rate, so the wall time follows the clip's length and
        // the CPU counter is the figure to compare.
        const auto cost = runProcess(QStringLiteral("ffmpeg"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-re"),
                                                                QStringLiteral("-i"), *path, QStringLiteral("-f"),
                                                                QStringLiteral("null"), QStringLiteral("-")});
        if (!cost) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.SetIterationTime(cost->wallSeconds);
        cpu = cost->cpuSeconds;
    }
    state.counters["cpu_s"] = cpu;
}
BENCHMARK(BM_Playback60fps_FfmpegRe)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

} // namespace
