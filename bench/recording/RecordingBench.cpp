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
// also from start() to its started callback and to that first frame. Medians of five;
// load:1 with two busy threads per core beside the recorder.
//
// BM_Record4KPeakMemory*: the peak resident memory of ten seconds of the whole 4K screen
// at 30 fps (a counter client animating a quarter of it), ours with system audio beside
// ffmpeg x11grab + libx264 veryfast, in 4:4:4 as the plain command encodes and in 4:2:0
// as ours does. Argument 1 runs two busy threads per core beside the recorder.
//
// BM_Record4K60*: the whole 4K screen at 60 fps for a minute, ours beside ffmpeg x11grab,
// unpinned, quiet or with two busy threads per core (see report4K60).
//
// BM_Record60s*: a minute of a 1920x1080 counter client at 60 fps (its frame number
// drawn as blocks, a flash and a click into the sink once a second), recorded at 60 fps
// by our recorder with system audio and by ffmpeg x11grab + libx264 veryfast, each
// pinned to cores 0 and 1 while the client and the X server run on the others. Reports
// CPU seconds (and per second of recording), frames dropped and repeated as read from the
// counter in each movie, and for ours the drift of picture against sound between the
// first and the last five seconds.
//   BM_Record60sVesk / BM_Record60sFfmpegPulse (4k, load): ours beside ffmpeg with its
//     pulse input on the sink's monitor, at 1080p60 or the whole 4K screen at 30 fps,
//     quiet or with two busy threads per core beside the recorder. Also where sound
//     starts and ends against the picture, and what tools say of the picture's times:
//     the lines of `ffmpeg -v error -i movie -f null -`, DTS not increasing, the shortest
//     frame interval and the intervals shorter than a frame, and r_frame_rate.
//   BM_Record60sVeskOverlays: ours with the live parts on (halo, trail and click ripples
//     drawn in, a window of the recorder's own inside the area kept out) while the
//     pointer moves and clicks through XTEST, beside BM_Record60sFfmpeg/pointer:1 under
//     the same pointer.
#include "RecordingBenchSupport.h"

#include "platform/x11/X11Displays.h"
#include "platform/x11/X11FrameSource.h"
#include "platform/x11/X11Grabber.h"
#include "platform/x11/XcbConnection.h"
#include "support/XTestInput.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

void report(benchmark::State& state, const ProcessRun& run, const CounterMovie& figures) {
    state.counters["cpu_s_per_s"] = run.cpuSeconds / kSeconds;
    state.counters["cpu_s"] = run.cpuSeconds;
    state.counters["frames"] = figures.frames;
    state.counters["dropped"] = figures.dropped;
    state.counters["repeated"] = figures.repeated;
    state.counters["undecodable"] = figures.undecodable;
}

// Picture against sound: the flashes against the clicks in the first and the last five
// seconds (av_*), and the first sample against the first frame and the end of the sound
// against the end of the picture (*_offset_ms, positive when the sound is later).
void reportSound(benchmark::State& state, const CounterMovie& figures, const QString& movie, const QString& folder,
                 const PictureTimes* picture = nullptr) {
    const SoundTrack sound = soundTrack(movie, folder);
    const double length = figures.flashes.empty() ? 0 : figures.flashes.back();
    const std::vector<double> firstOffsets = offsetsBetween(figures.flashes, sound.clicks, 0, 5);
    const std::vector<double> lastOffsets = offsetsBetween(figures.flashes, sound.clicks, length - 5, length + 1);
    const double first = mean(firstOffsets);
    const double last = mean(lastOffsets);
    state.counters["av_first_ms"] = first;
    state.counters["av_last_ms"] = last;
    state.counters["av_drift_ms"] = last - first;
    // The same by medians, which a click the loaded client itself played late cannot move.
    state.counters["av_drift_median_ms"] = median(lastOffsets) - median(firstOffsets);
    if (picture) {
        state.counters["start_offset_ms"] = (sound.start - picture->start) * 1000;
        state.counters["end_offset_ms"] = (sound.end - picture->end) * 1000;
    }
}

// What tools say of the picture track's times.
void reportTimes(benchmark::State& state, const PictureTimes& times) {
    state.counters["error_lines"] = times.decodeErrorLines;
    state.counters["dts_not_increasing"] = times.dtsNotIncreasing;
    state.counters["shortest_interval_ms"] = times.shortestIntervalMs;
    state.counters["short_intervals"] = times.shortIntervals;
    state.counters["r_frame_rate"] = times.frameRate;
}

QString rectText(const QRect& r) { return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height()); }

// The recorder tool's movie, from its last line.
std::optional<QString> recordedMovie(benchmark::State& state, const ProcessRun& run) {
    const QByteArray line = run.output.mid(run.output.indexOf("movie ")).trimmed();
    if (run.status != 0 || !line.startsWith("movie /")) {
        state.SkipWithError(("recorder failed: " + line).constData());
        return std::nullopt;
    }
    state.SetLabel(line.mid(line.indexOf("frames=")).toStdString());
    return QString::fromLocal8Bit(line.split(' ').at(1));
}

// The minute as recorded: 1920x1080 at 60 fps, or (4k) the whole 3840x2160 screen at 30
// fps with the client drawing the top-left quarter at 30; (load) with two busy threads
// per core beside the recorder, the load of a busy desktop.
struct MinuteRun {
    QRect area;
    int fps = kFps;
    bool loaded = false;
};

MinuteRun minuteRun(const benchmark::State& state) {
    const bool whole4K = state.range(0) != 0;
    return {whole4K ? QRect(0, 0, 3840, 2160) : kArea, whole4K ? 30 : kFps, state.range(1) != 0};
}

void BM_Record60sVesk(benchmark::State& state) {
    const MinuteRun minute = minuteRun(state);
    QTemporaryDir folder;
    CounterClient client(kArea, minute.fps);
    SoundFlow sound;
    if (!sourcesReady(state, client, sound))
        return;
    for (auto _ : state) {
        const ProcessRun run = [&] {
            const Burner burner(minute.loaded);
            return runMeasured(pinnedTo("0,1", {QStringLiteral(VESK_RECORDER_TOOL), folder.path(), rectText(minute.area),
                                                QString::number(kSeconds), QString::number(minute.fps), QStringLiteral("1")}),
                               folder.filePath(QStringLiteral("out.txt")));
        }();
        const std::optional<QString> movie = recordedMovie(state, run);
        if (!movie)
            return;
        const CounterMovie figures = readCounterMovie(*movie, kArea.size());
        report(state, run, figures);
        const PictureTimes times = pictureTimes(*movie, minute.fps);
        reportTimes(state, times);
        reportSound(state, figures, *movie, folder.path(), &times);
    }
}

// The reference for the minute with sound: ffmpeg x11grab with the sink's monitor
// through its pulse input, libx264 veryfast in 4:2:0 (as ours) and AAC, on the same
// source under the same load.
void BM_Record60sFfmpegPulse(benchmark::State& state) {
    const MinuteRun minute = minuteRun(state);
    QTemporaryDir folder;
    CounterClient client(kArea, minute.fps);
    SoundFlow sound;
    if (!sourcesReady(state, client, sound))
        return;
    const QString movie = folder.filePath(QStringLiteral("ffmpeg.mp4"));
    for (auto _ : state) {
        const QStringList command = ffmpegScreenGrab(minute.area.size(), minute.fps) + QStringList{
                QStringLiteral("-f"), QStringLiteral("pulse"),
                QStringLiteral("-i"), QStringLiteral("vesk_null_a.monitor"), QStringLiteral("-t"), QString::number(kSeconds),
                QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"), movie};
        const ProcessRun run = [&] {
            const Burner burner(minute.loaded);
            return runMeasured(pinnedTo("0,1", command), folder.filePath(QStringLiteral("out.txt")));
        }();
        if (run.status != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        const CounterMovie figures = readCounterMovie(movie, kArea.size());
        report(state, run, figures);
        const PictureTimes times = pictureTimes(movie, minute.fps);
        reportTimes(state, times);
        reportSound(state, figures, movie, folder.path(), &times);
    }
}

// ---- the minute with the live overlays ----

// Where our own window stands inside the recorded area, and its colour: away from the
// counter's blocks, its bar and its flash patch.
const QRect kOwnWindow(1300, 400, 400, 300);
constexpr QRgb kOwnWindowColour = 0xffff00ff;

// The pointer as a user moves it while recording, through XTEST on a connection of its
// own: a path that never repeats over the middle of the client (clear of the counter and
// of our window) at 60 steps a second, and a click every 700 ms.
class PointerDriver {
public:
    explicit PointerDriver(bool on) {
        if (on)
            m_thread = std::thread([this] { run(); });
    }
    ~PointerDriver() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
    }

private:
    void run() {
        test::XTestInput input;
        const auto start = std::chrono::steady_clock::now();
        bool pressed = false;
        for (int step = 0; !m_stop.load(); ++step) {
            const double t = step / 60.0;
            input.moveToNative(QPoint(700 + int(400 * std::sin(t * 1.3)), 550 + int(330 * std::sin(t * 0.77 + 1))));
            const int inCycle = step % 42; // 700 ms at 60 steps a second
            if (inCycle == 0 && !pressed) {
                input.press();
                pressed = true;
            } else if (inCycle == 3 && pressed) {
                input.release();
                pressed = false;
            }
            std::this_thread::sleep_until(start + std::chrono::microseconds(std::int64_t(step + 1) * 1000000 / 60));
        }
        if (pressed)
            input.release();
    }

    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

// The minute of 1080p60 with the application's live parts on: halo, trail and click
// ripples drawn into the frames and a window of the recorder's own inside the area kept
// out, while the pointer moves and clicks; own_window_frames counts the frames in which
// that window can be seen.
void BM_Record60sVeskOverlays(benchmark::State& state) {
    QTemporaryDir folder;
    CounterClient client(kArea, kFps);
    SoundFlow sound;
    if (!sourcesReady(state, client, sound))
        return;
    for (auto _ : state) {
        const ProcessRun run = [&] {
            const PointerDriver pointer(true);
            return runMeasured(pinnedTo("0,1", {QStringLiteral(VESK_RECORDER_TOOL), QStringLiteral("--live"), QStringLiteral("--window"),
                                                rectText(kOwnWindow), folder.path(), rectText(kArea), QString::number(kSeconds),
                                                QString::number(kFps), QStringLiteral("1")}),
                               folder.filePath(QStringLiteral("out.txt")));
        }();
        const std::optional<QString> movie = recordedMovie(state, run);
        if (!movie)
            return;
        const CounterMovie figures = readCounterMovie(*movie, kArea.size(), WatchedPixel{kOwnWindow.center(), kOwnWindowColour});
        report(state, run, figures);
        state.counters["own_window_frames"] = figures.watchedShown;
        const qsizetype cursor = run.output.indexOf("cursor ");
        const qsizetype cursorEnd = run.output.indexOf('\n', cursor);
        if (cursor >= 0)
            state.SetLabel(run.output.mid(cursor, cursorEnd - cursor).toStdString());
        reportSound(state, figures, *movie, folder.path());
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
        QStringList command = ffmpegScreenGrab(kArea.size(), kFps) + QStringList{QStringLiteral("-t"), QString::number(kSeconds),
                            QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                            QStringLiteral("-crf"), QStringLiteral("23")};
        command += extra;
        command << movie;
        const ProcessRun run = [&] {
            // The pointer moving as it does for the overlays run (argument 1).
            const PointerDriver pointer(state.range(0) != 0);
            return runMeasured(pinnedTo("0,1", command), folder.filePath(QStringLiteral("out.txt")));
        }();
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


// ---- 4K at 60 fps ----

// The whole 3840x2160 screen at 60 fps for a minute, the counter client drawing its top
// left quarter at 60, unpinned: every core the machine has free. load:1 runs two busy
// threads per core beside the recorder, where it cannot keep up: the frames it drops
// then have to be spread evenly (longest_gap_ms) and said in its log. Reports the
// pictures that show a new counter per second of movie (real_fps), the counters missed,
// the longest time between two new counters, the cores used and the peak memory.
void report4K60(benchmark::State& state, const ProcessRun& run, const QString& movie, double seconds) {
    const CounterMovie figures = readCounterMovie(movie, kArea.size());
    const int shown = figures.frames - figures.repeated - figures.undecodable;
    state.counters["real_fps"] = figures.countedSeconds > 0 ? shown / figures.countedSeconds : 0;
    state.counters["frames"] = figures.frames;
    state.counters["dropped"] = figures.dropped;
    state.counters["longest_gap_ms"] = figures.longestGapMs;
    state.counters["cores"] = run.cpuSeconds / seconds;
    state.counters["peak_rss_mb"] = double(run.maxRssKb) / 1024;
    state.counters["load1"] = loadAverage();
}

constexpr int k4K60Seconds = 60;

void BM_Record4K60Vesk(benchmark::State& state) {
    QTemporaryDir folder;
    CounterClient client(kArea, 60);
    SoundFlow sound;
    if (!sourcesReady(state, client, sound))
        return;
    for (auto _ : state) {
        const ProcessRun run = [&] {
            const Burner burner(state.range(0) != 0);
            return runMeasured({QStringLiteral(VESK_RECORDER_TOOL), folder.path(), rectText(QRect(0, 0, 3840, 2160)),
                                QString::number(k4K60Seconds), QStringLiteral("60"), QStringLiteral("1")},
                               folder.filePath(QStringLiteral("out.txt")));
        }();
        const std::optional<QString> movie = recordedMovie(state, run);
        if (!movie)
            return;
        report4K60(state, run, *movie, k4K60Seconds);
    }
}

void BM_Record4K60Ffmpeg(benchmark::State& state) {
    QTemporaryDir folder;
    CounterClient client(kArea, 60);
    if (!client.ready()) {
        state.SkipWithError("no counter client");
        return;
    }
    const QString movie = folder.filePath(QStringLiteral("ffmpeg.mp4"));
    for (auto _ : state) {
        const QStringList command = ffmpegScreenGrab(QSize(3840, 2160), 60) + QStringList{
                QStringLiteral("-t"), QString::number(k4K60Seconds), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"), movie};
        const ProcessRun run = [&] {
            const Burner burner(state.range(0) != 0);
            return runMeasured(command, folder.filePath(QStringLiteral("out.txt")));
        }();
        if (run.status != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        report4K60(state, run, movie, k4K60Seconds);
    }
}

// ---- 4K: the start and the memory ----

const QRect kScreen4K(0, 0, 3840, 2160);

QStringList veskRecorder(const QString& folder, int seconds, int fps) {
    return {QStringLiteral(VESK_RECORDER_TOOL), folder,
            QStringLiteral("%1,%2,%3,%4").arg(kScreen4K.x()).arg(kScreen4K.y()).arg(kScreen4K.width()).arg(kScreen4K.height()),
            QString::number(seconds), QString::number(fps), QStringLiteral("1")};
}

QStringList ffmpegRecorder(const QString& movie, int seconds, int fps, const QStringList& extra) {
    QStringList command = ffmpegScreenGrab(kScreen4K.size(), fps) + QStringList{QStringLiteral("-t"), QString::number(seconds),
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
        const Burner burner(state.range(0) != 0);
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
        const Burner burner(state.range(0) != 0);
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
    if (!sourcesReady(state, client, sound))
        return;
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
BENCHMARK(BM_StartToFirstFrame4KVesk)->ArgName("load")->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstFrame4KFfmpeg)->ArgName("load")->Arg(0)->Arg(1)->Iterations(5)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Record4KPeakMemoryVesk)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record4KPeakMemoryFfmpeg)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record4KPeakMemoryFfmpegYuv420)->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record60sVesk)->ArgNames({"4k", "load"})->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record60sFfmpegPulse)->ArgNames({"4k", "load"})->ArgsProduct({{0, 1}, {0, 1}})->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record4K60Vesk)->ArgName("load")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record4K60Ffmpeg)->ArgName("load")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record60sVeskOverlays)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record60sFfmpeg)->ArgName("pointer")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record60sFfmpegYuv420)->ArgName("pointer")->Arg(0)->Arg(1)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
