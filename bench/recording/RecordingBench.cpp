// Recording benchmarks. Needs an X display of 3840x2160 (QT_QPA_PLATFORM=xcb, DISPLAY)
// and a sound server playing into a null sink (PULSE_SERVER); scripts/bench starts both.
//
// BM_Grab4K*: one whole-screen grab into the encoder path: through the ring of
// shared-memory segments (the segment itself goes on), beside the landed grabber, which
// copies every grab out of its one segment; BM_Copy4KMemory is the floor of both, a
// plain copy of as many bytes.
//
// BM_StartToFirstFrame4K*: from starting the recorder of a whole 3840x2160 screen to
// its first frame handed to the encoder, ours beside ffmpeg x11grab + libx264 veryfast
// (whose "frame=" progress says the same), each from the spawn of its process; for ours
// also from start() to its started callback and to that first frame. Medians of five.
//
// BM_Record4KPeakMemory*: the peak resident memory of ten seconds of the whole 4K screen
// at 30 fps (a counter client animating a quarter of it), ours with system audio beside
// ffmpeg x11grab + libx264 veryfast, in 4:4:4 as the plain command encodes and in 4:2:0
// as ours does. Argument 1 runs two busy threads per core beside the recorder.
//
// BM_Record60s*: a minute of a 1920x1080 counter client at 60 fps (its frame number
// drawn as blocks, a flash and a click into the sink once a second), recorded at 60 fps
// by our recorder with system audio and by ffmpeg x11grab + libx264 veryfast, each
// pinned to cores 0 and 1 while the client and the X server run on the others. Reports
// CPU seconds per second of recording, frames dropped and repeated as read from the
// counter in each movie, and for ours the drift of picture against sound between the
// first and the last five seconds.
#include "RecordingBenchSupport.h"

#include "platform/x11/X11Displays.h"
#include "platform/x11/X11FrameSource.h"
#include "platform/x11/X11Grabber.h"
#include "platform/x11/XcbConnection.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <optional>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace vesk;
using namespace vesk::bench;

constexpr int kSeconds = 60;
constexpr int kFps = 60;
const QRect kArea(0, 0, 1920, 1080);

std::uint32_t firstDisplay(x11::XcbConnection& conn) {
    auto displays = x11::queryDisplays(conn);
    return displays && !displays->empty() ? displays->front().id : 0;
}

void BM_Grab4KThroughRing(benchmark::State& state) {
    auto conn = x11::XcbConnection::open();
    if (!conn) {
        state.SkipWithError("no X display");
        return;
    }
    const QRect root(0, 0, (*conn)->screen()->width_in_pixels, (*conn)->screen()->height_in_pixels);
    auto source = x11::X11FrameSource::open({}, firstDisplay(**conn), root, x11::X11FrameSource::Options{});
    if (!source) {
        state.SkipWithError(source.error().description.toUtf8().constData());
        return;
    }
    std::vector<double> times;
    for (auto _ : state) {
        const double start = nowMs();
        auto frame = (*source)->grab();
        times.push_back(nowMs() - start);
        if (!frame) {
            state.SkipWithError(frame.error().description.toUtf8().constData());
            return;
        }
        // The converter reads the pixels where the server put them.
        benchmark::DoNotOptimize(frame->image.constScanLine(frame->image.height() - 1)[0]);
    }
    state.counters["median_ms"] = median(times);
    state.SetLabel(QStringLiteral("%1x%2").arg(root.width()).arg(root.height()).toStdString());
}

void BM_Grab4KLandedCopy(benchmark::State& state) {
    auto conn = x11::XcbConnection::open();
    if (!conn) {
        state.SkipWithError("no X display");
        return;
    }
    const QRect root(0, 0, (*conn)->screen()->width_in_pixels, (*conn)->screen()->height_in_pixels);
    x11::X11Grabber grabber(*conn);
    std::vector<double> times;
    for (auto _ : state) {
        const double start = nowMs();
        auto image = grabber.grab(root);
        times.push_back(nowMs() - start);
        if (!image) {
            state.SkipWithError(image.error().description.toUtf8().constData());
            return;
        }
        benchmark::DoNotOptimize(image->constScanLine(image->height() - 1)[0]);
    }
    state.counters["median_ms"] = median(times);
    state.SetLabel(QStringLiteral("%1x%2").arg(root.width()).arg(root.height()).toStdString());
}

// The floor under any whole-screen grab: the X server copies the screen's 33 MB into
// the segment, which costs what a plain copy of that much memory costs on this machine.
void BM_Copy4KMemory(benchmark::State& state) {
    const std::size_t bytes = std::size_t(3840) * 2160 * 4;
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    std::vector<double> times;
    for (auto _ : state) {
        const double start = nowMs();
        std::memcpy(to.data(), from.data(), bytes);
        times.push_back(nowMs() - start);
        benchmark::DoNotOptimize(to[bytes - 1]);
        benchmark::ClobberMemory();
    }
    state.counters["median_ms"] = median(times);
}

// ---- the minute of 1080p60 ----

// The first line starting with `prefix`: when it came, and the number after the prefix.
std::optional<std::pair<double, double>> lineStarting(const ProcessRun& run, const QByteArray& prefix) {
    for (const auto& [at, line] : run.lines)
        if (line.startsWith(prefix))
            return std::pair(at, line.mid(prefix.size()).trimmed().toDouble());
    return std::nullopt;
}

// Busy threads on every core while it lives, the load of a busy desktop.
class Burner {
public:
    explicit Burner(bool on) {
        if (!on)
            return;
        const long cores = sysconf(_SC_NPROCESSORS_ONLN);
        for (long i = 0; i < 2 * cores; ++i)
            m_threads.emplace_back([this] {
                std::uint64_t x = 1;
                while (!m_stop.load(std::memory_order_relaxed))
                    x = x * 6364136223846793005ULL + 1442695040888963407ULL;
                benchmark::DoNotOptimize(x);
            });
    }
    ~Burner() {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

void report(benchmark::State& state, const ProcessRun& run, const CounterMovie& figures) {
    state.counters["cpu_s_per_s"] = run.cpuSeconds / kSeconds;
    state.counters["frames"] = figures.frames;
    state.counters["dropped"] = figures.dropped;
    state.counters["repeated"] = figures.repeated;
    state.counters["undecodable"] = figures.undecodable;
}

void BM_Record60sVesk(benchmark::State& state) {
    QTemporaryDir folder;
    CounterClient client(kArea, kFps);
    SoundFlow sound;
    if (!client.ready() || !sound.waitFlowing()) {
        state.SkipWithError("no counter client or no sound");
        return;
    }
    for (auto _ : state) {
        const ProcessRun run = runMeasured(pinnedTo("0,1", {QStringLiteral(VESK_RECORDER_TOOL), folder.path(),
                                                     QStringLiteral("%1,%2,%3,%4").arg(kArea.x()).arg(kArea.y()).arg(kArea.width()).arg(kArea.height()),
                                                     QString::number(kSeconds), QString::number(kFps), QStringLiteral("1")}),
                                    folder.filePath(QStringLiteral("out.txt")));
        const QByteArray line = run.output.mid(run.output.indexOf("movie ")).trimmed();
        if (run.status != 0 || !line.startsWith("movie /")) {
            state.SkipWithError(("recorder failed: " + line).constData());
            return;
        }
        const QString movie = QString::fromLocal8Bit(line.split(' ').at(1));
        const CounterMovie figures = readCounterMovie(movie, kArea.size());
        report(state, run, figures);
        const std::vector<double> clicks = clickOnsets(movie, folder.path());
        const double length = figures.flashes.empty() ? 0 : figures.flashes.back();
        const double first = mean(offsetsBetween(figures.flashes, clicks, 0, 5));
        const double last = mean(offsetsBetween(figures.flashes, clicks, length - 5, length + 1));
        state.counters["av_first_ms"] = first;
        state.counters["av_last_ms"] = last;
        state.counters["av_drift_ms"] = last - first;
        state.SetLabel(line.mid(line.indexOf("frames=")).toStdString());
    }
}

void recordWithFfmpeg(benchmark::State& state, const QStringList& extra) {
    QTemporaryDir folder;
    CounterClient client(kArea, kFps);
    if (!client.ready()) {
        state.SkipWithError("no counter client");
        return;
    }
    const QString movie = folder.filePath(QStringLiteral("ffmpeg.mp4"));
    for (auto _ : state) {
        QStringList command{QStringLiteral("ffmpeg"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                            QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-framerate"), QString::number(kFps),
                            QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(kArea.width()).arg(kArea.height()),
                            QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-t"), QString::number(kSeconds),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                            QStringLiteral("-crf"), QStringLiteral("23")};
        command += extra;
        command << movie;
        const ProcessRun run = runMeasured(pinnedTo("0,1", command), folder.filePath(QStringLiteral("out.txt")));
        if (run.status != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        report(state, run, readCounterMovie(movie, kArea.size()));
    }
}

// As the reference command is written: ffmpeg then encodes 4:4:4 from the screen's pixels.
void BM_Record60sFfmpeg(benchmark::State& state) { recordWithFfmpeg(state, {}); }
// The same in 4:2:0, the chroma our recordings are encoded in and common players expect.
void BM_Record60sFfmpegYuv420(benchmark::State& state) {
    recordWithFfmpeg(state, {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}


// ---- 4K: the start and the memory ----

const QRect kScreen4K(0, 0, 3840, 2160);

QStringList veskRecorder(const QString& folder, int seconds, int fps) {
    return {QStringLiteral(VESK_RECORDER_TOOL), folder,
            QStringLiteral("%1,%2,%3,%4").arg(kScreen4K.x()).arg(kScreen4K.y()).arg(kScreen4K.width()).arg(kScreen4K.height()),
            QString::number(seconds), QString::number(fps), QStringLiteral("1")};
}

QStringList ffmpegRecorder(const QString& movie, int seconds, int fps, const QStringList& extra) {
    QStringList command{QStringLiteral("ffmpeg"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                        QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-framerate"), QString::number(fps),
                        QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(kScreen4K.width()).arg(kScreen4K.height()),
                        QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-t"), QString::number(seconds),
                        QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast")};
    return command + extra + QStringList{movie};
}

void BM_StartToFirstFrame4KVesk(benchmark::State& state) {
    QTemporaryDir folder;
    SoundFlow sound;
    if (!sound.waitFlowing()) {
        state.SkipWithError("no sound");
        return;
    }
    std::vector<double> spawnToFirst, startToStarted, startToFirst;
    for (auto _ : state) {
        const ProcessRun run = runTimed(veskRecorder(folder.path(), 2, 30));
        const auto started = lineStarting(run, "started ");
        const auto first = lineStarting(run, "first-frame ");
        if (run.status != 0 || !started || !first) {
            state.SkipWithError(("recorder failed: " + run.output).constData());
            return;
        }
        spawnToFirst.push_back(first->first);
        startToStarted.push_back(started->second);
        startToFirst.push_back(first->second);
    }
    state.counters["spawn_to_first_frame_ms"] = median(spawnToFirst);
    state.counters["start_to_started_ms"] = median(startToStarted);
    state.counters["start_to_first_frame_ms"] = median(startToFirst);
}

void BM_StartToFirstFrame4KFfmpeg(benchmark::State& state) {
    QTemporaryDir folder;
    std::vector<double> spawnToFirst;
    for (auto _ : state) {
        const ProcessRun run = runTimed(ffmpegRecorder(folder.filePath(QStringLiteral("ffmpeg.mp4")), 2, 30,
                                                {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-progress"),
                                                 QStringLiteral("pipe:1"), QStringLiteral("-stats_period"), QStringLiteral("0.001")}));
        std::optional<double> first;
        for (const auto& [at, line] : run.lines)
            if (line.startsWith("frame=") && line.mid(6).toInt() >= 1) {
                first = at;
                break;
            }
        if (run.status != 0 || !first) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        spawnToFirst.push_back(*first);
    }
    state.counters["spawn_to_first_frame_ms"] = median(spawnToFirst);
}

constexpr int kMemorySeconds = 10;
constexpr int kMemoryFps = 30;

void BM_Record4KPeakMemoryVesk(benchmark::State& state) {
    QTemporaryDir folder;
    CounterClient client(kArea, kFps);
    SoundFlow sound;
    if (!client.ready() || !sound.waitFlowing()) {
        state.SkipWithError("no counter client or no sound");
        return;
    }
    for (auto _ : state) {
        const Burner burner(state.range(0) != 0);
        const ProcessRun run = runTimed(veskRecorder(folder.path(), kMemorySeconds, kMemoryFps));
        const QByteArray line = run.output.mid(run.output.indexOf("movie ")).trimmed();
        if (run.status != 0 || !line.startsWith("movie /")) {
            state.SkipWithError(("recorder failed: " + run.output).constData());
            return;
        }
        state.counters["peak_rss_mb"] = double(run.maxRssKb) / 1024;
        state.counters["cpu_s_per_s"] = run.cpuSeconds / kMemorySeconds;
        state.SetLabel(line.mid(line.indexOf("frames=")).toStdString());
    }
}

void recordMemoryWithFfmpeg(benchmark::State& state, const QStringList& extra) {
    QTemporaryDir folder;
    CounterClient client(kArea, kFps);
    if (!client.ready()) {
        state.SkipWithError("no counter client");
        return;
    }
    for (auto _ : state) {
        const Burner burner(state.range(0) != 0);
        const ProcessRun run = runTimed(ffmpegRecorder(folder.filePath(QStringLiteral("ffmpeg.mp4")), kMemorySeconds, kMemoryFps, extra));
        if (run.status != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.counters["peak_rss_mb"] = double(run.maxRssKb) / 1024;
        state.counters["cpu_s_per_s"] = run.cpuSeconds / kMemorySeconds;
    }
}

void BM_Record4KPeakMemoryFfmpeg(benchmark::State& state) { recordMemoryWithFfmpeg(state, {}); }
void BM_Record4KPeakMemoryFfmpegYuv420(benchmark::State& state) {
    recordMemoryWithFfmpeg(state, {QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p")});
}

} // namespace

BENCHMARK(BM_Grab4KThroughRing)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Grab4KLandedCopy)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_Copy4KMemory)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_StartToFirstFrame4KVesk)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstFrame4KFfmpeg)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Record4KPeakMemoryVesk)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record4KPeakMemoryFfmpeg)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record4KPeakMemoryFfmpegYuv420)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record60sVesk)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record60sFfmpeg)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record60sFfmpegYuv420)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
