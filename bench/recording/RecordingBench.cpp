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
#include "CounterPattern.h"

#include "media/MediaReader.h"
#include "platform/AudioCaptureSource.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseMonitorCapture.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11FrameSource.h"
#include "platform/x11/X11Grabber.h"
#include "platform/x11/XcbConnection.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <thread>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace vesk;

constexpr int kSeconds = 60;
constexpr int kFps = 60;
const QRect kArea(0, 0, 1920, 1080);

double nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

double median(std::vector<double> values) {
    if (values.empty())
        return 0;
    std::ranges::sort(values);
    return values[values.size() / 2];
}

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

// Cores for the process measured, and the others for everything else.
QStringList pinnedTo(const char* cores, const QStringList& command) {
    if (sysconf(_SC_NPROCESSORS_ONLN) < 4)
        return command;
    return QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), QString::fromLatin1(cores)} + command;
}

struct Run {
    int status = -1;
    double cpuSeconds = 0;
    long maxRssKb = 0;
    QByteArray output;
    // Each line of the standard output with the milliseconds since the spawn it came at
    // (runTimed only).
    std::vector<std::pair<double, QByteArray>> lines;
};

// Runs `command` to its end and reads its CPU time (every thread, user and system).
Run runMeasured(const QStringList& command, const QString& outputFile) {
    Run run;
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& a : command)
        storage.push_back(a.toLocal8Bit());
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, QFile::encodeName(outputFile).constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    // The event loop is not needed meanwhile: the processes measured are on their own.
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    run.maxRssKb = usage.ru_maxrss;
    QFile out(outputFile);
    if (out.open(QIODevice::ReadOnly))
        run.output = out.readAll();
    return run;
}

// Runs `command` to its end, reading its standard output as it comes, each line stamped
// with the time since the spawn.
Run runTimed(const QStringList& command) {
    Run run;
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& a : command)
        storage.push_back(a.toLocal8Bit());
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    pid_t pid = 0;
    const double spawnedAt = nowMs();
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return run;
    }
    QByteArray pending;
    char chunk[4096];
    for (;;) {
        const ssize_t n = read(pipeFds[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        const double at = nowMs() - spawnedAt;
        pending.append(chunk, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0; pending.remove(0, end + 1))
            run.lines.emplace_back(at, pending.left(end));
    }
    close(pipeFds[0]);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec + usage.ru_stime.tv_usec / 1e6;
    run.maxRssKb = usage.ru_maxrss;
    for (const auto& [at, line] : run.lines)
        run.output += line + '\n';
    return run;
}

// The first line starting with `prefix`: when it came, and the number after the prefix.
std::optional<std::pair<double, double>> lineStarting(const Run& run, const QByteArray& prefix) {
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

// The counter client on the cores not measured, with a click and a flash each second.
class Client {
public:
    Client() {
        const QStringList command = pinnedTo("2-7", {QStringLiteral(VESK_COUNTER_CLIENT), QStringLiteral("--rect"),
                                                     QStringLiteral("%1,%2,%3,%4").arg(kArea.x()).arg(kArea.y()).arg(kArea.width()).arg(kArea.height()),
                                                     QStringLiteral("--fps"), QString::number(kFps), QStringLiteral("--flash-every"),
                                                     QString::number(kFps), QStringLiteral("--flash-frames"), QStringLiteral("3"),
                                                     QStringLiteral("--audio"), QStringLiteral("clicks")});
        m_process.start(command.front(), command.mid(1));
        m_process.waitForStarted();
        m_process.waitForReadyRead(20000);
        m_ready = m_process.readLine().startsWith("ready");
    }
    ~Client() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
        m_process.waitForFinished();
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// Waits until the sound server delivers what its sink plays (it starts late on a fresh
// null sink), then lets it go on while the recording runs.
class SoundFlow {
public:
    SoundFlow() {
        auto context = pulse::PulseContext::connect(QStringLiteral("vesk-bench"));
        if (!context)
            return;
        m_capture = std::make_unique<pulse::PulseMonitorCapture>(*context);
        if (!m_capture->start([this](CapturedAudio buffer) { m_frames += buffer.frames; }))
            m_capture.reset();
    }
    ~SoundFlow() {
        if (m_capture)
            m_capture->stop();
    }
    bool waitFlowing() {
        if (!m_capture)
            return false;
        for (int i = 0; i < 100; ++i) {
            const std::int64_t before = m_frames;
            QThread::msleep(100);
            if (m_frames - before >= 4000)
                return true;
        }
        return false;
    }

private:
    std::unique_ptr<pulse::PulseMonitorCapture> m_capture;
    std::atomic<std::int64_t> m_frames{0};
};

struct Figures {
    int frames = 0;
    int undecodable = 0;
    int dropped = 0;
    int repeated = 0;
    std::vector<double> flashes; // movie times of the first frame of each flash
};

Figures readMovie(const QString& path) {
    Figures figures;
    auto reader = media::MediaReader::open(path);
    if (!reader)
        return figures;
    std::optional<int> previous;
    bool previousFlash = false;
    // Frame by frame: two grabs can stand closer together than any time step.
    int errorsInARow = 0;
    while (true) {
        auto next = (*reader)->nextFrame();
        if (!next) {
            ++figures.undecodable;
            if (++errorsInARow > 100)
                break; // the file is unreadable from here on
            continue;
        }
        errorsInARow = 0;
        if (!*next)
            break;
        const media::VideoFrame* frame = &**next;
        ++figures.frames;
        const std::optional<int> counter = test::counter::decode(frame->image, QPoint(0, 0));
        const bool flash = test::counter::isFlash(frame->image, QPoint(0, 0), kArea.size());
        if (flash && !previousFlash)
            figures.flashes.push_back(frame->time);
        previousFlash = flash;
        if (!counter) {
            ++figures.undecodable;
            continue;
        }
        if (previous) {
            const int step = *counter - *previous;
            figures.repeated += step == 0;
            figures.dropped += std::max(0, step - 1);
        }
        previous = counter;
    }
    return figures;
}

// Click onsets on the movie's timeline, from the first audio track.
std::vector<double> clickOnsets(const QString& path, const QString& folder) {
    std::vector<double> onsets;
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), QStringLiteral("a:0"),
                                           QStringLiteral("-show_entries"), QStringLiteral("stream=start_time"), QStringLiteral("-of"),
                                           QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(60000);
    const double start = probe.readAll().trimmed().toDouble();
    const QString raw = folder + QStringLiteral("/audio.raw");
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-map"), QStringLiteral("0:a:0"), QStringLiteral("-ac"), QStringLiteral("1"),
                                            QStringLiteral("-ar"), QStringLiteral("48000"), QStringLiteral("-f"), QStringLiteral("f32le"), raw});
    decode.waitForFinished(120000);
    QFile file(raw);
    if (!file.open(QIODevice::ReadOnly))
        return onsets;
    const QByteArray bytes = file.readAll();
    std::vector<float> samples(std::size_t(bytes.size()) / sizeof(float));
    if (!samples.empty())
        std::memcpy(samples.data(), bytes.constData(), samples.size() * sizeof(float));
    std::size_t quiet = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::abs(samples[i]) > 0.3f) {
            if (quiet >= 2400)
                onsets.push_back(start + double(i) / 48000);
            quiet = 0;
        } else {
            ++quiet;
        }
    }
    return onsets;
}

// Click minus flash for the flashes within [from, to) of the movie, in milliseconds.
std::vector<double> offsetsBetween(const std::vector<double>& flashes, const std::vector<double>& clicks, double from, double to) {
    std::vector<double> offsets;
    for (double flash : flashes) {
        if (flash < from || flash >= to)
            continue;
        const auto nearest = std::ranges::min_element(clicks, {}, [&](double c) { return std::abs(c - flash); });
        if (nearest != clicks.end() && std::abs(*nearest - flash) < 0.5)
            offsets.push_back((*nearest - flash) * 1000);
    }
    return offsets;
}

double mean(const std::vector<double>& v) { return v.empty() ? NAN : std::accumulate(v.begin(), v.end(), 0.0) / double(v.size()); }

void report(benchmark::State& state, const Run& run, const Figures& figures) {
    state.counters["cpu_s_per_s"] = run.cpuSeconds / kSeconds;
    state.counters["frames"] = figures.frames;
    state.counters["dropped"] = figures.dropped;
    state.counters["repeated"] = figures.repeated;
    state.counters["undecodable"] = figures.undecodable;
}

void BM_Record60sVesk(benchmark::State& state) {
    QTemporaryDir folder;
    Client client;
    SoundFlow sound;
    if (!client.ready() || !sound.waitFlowing()) {
        state.SkipWithError("no counter client or no sound");
        return;
    }
    for (auto _ : state) {
        const Run run = runMeasured(pinnedTo("0,1", {QStringLiteral(VESK_RECORDER_TOOL), folder.path(),
                                                     QStringLiteral("%1,%2,%3,%4").arg(kArea.x()).arg(kArea.y()).arg(kArea.width()).arg(kArea.height()),
                                                     QString::number(kSeconds), QString::number(kFps), QStringLiteral("1")}),
                                    folder.filePath(QStringLiteral("out.txt")));
        const QByteArray line = run.output.mid(run.output.indexOf("movie ")).trimmed();
        if (run.status != 0 || !line.startsWith("movie /")) {
            state.SkipWithError(("recorder failed: " + line).constData());
            return;
        }
        const QString movie = QString::fromLocal8Bit(line.split(' ').at(1));
        const Figures figures = readMovie(movie);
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
    Client client;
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
        const Run run = runMeasured(pinnedTo("0,1", command), folder.filePath(QStringLiteral("out.txt")));
        if (run.status != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        report(state, run, readMovie(movie));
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
        const Run run = runTimed(veskRecorder(folder.path(), 2, 30));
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
        const Run run = runTimed(ffmpegRecorder(folder.filePath(QStringLiteral("ffmpeg.mp4")), 2, 30,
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
    Client client;
    SoundFlow sound;
    if (!client.ready() || !sound.waitFlowing()) {
        state.SkipWithError("no counter client or no sound");
        return;
    }
    for (auto _ : state) {
        const Burner burner(state.range(0) != 0);
        const Run run = runTimed(veskRecorder(folder.path(), kMemorySeconds, kMemoryFps));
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
    Client client;
    if (!client.ready()) {
        state.SkipWithError("no counter client");
        return;
    }
    for (auto _ : state) {
        const Burner burner(state.range(0) != 0);
        const Run run = runTimed(ffmpegRecorder(folder.filePath(QStringLiteral("ffmpeg.mp4")), kMemorySeconds, kMemoryFps, extra));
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
