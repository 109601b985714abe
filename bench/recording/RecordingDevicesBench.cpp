// Recording with the devices on. Needs an X display of at least 1920x1080
// (QT_QPA_PLATFORM=xcb, DISPLAY) and a sound server with the null sink vesk_null_a as its
// default sink (PULSE_SERVER); scripts/bench starts both. The benchmark adds a second
// null sink whose monitor it offers as the microphone "vesk_mic", and a combined sink
// that plays into both, and takes them away again.
//
// BM_Record60sDevices*: a minute (VESK_BENCH_SECONDS shortens it for a quick look) of a
// 1920x1080 counter client at 60 fps, its frame number drawn as blocks, a flash and a
// click into both sinks once a second. Recorded at 60 fps with system audio and the
// microphone, by our recorder and by ffmpeg x11grab + two pulse inputs, libx264
// veryfast and AAC, each pinned to cores 0 and 1 while the client and the servers run
// on the others. Reports CPU seconds (and per second of recording), frames dropped and
// repeated as read from the counter in each movie, and for each audio track the drift
// of sound against picture between the first and the last five seconds.
//
// BM_Camera720p30*: the camera path, 1280x720 YUYV frames at 30 fps converted to 32-bit
// and written as the webcam movie, beside ffmpeg fed the same raw frames on its
// standard input; both pinned to cores 0 and 1. Reports CPU seconds per second of video.
#include "CounterPattern.h"

#include "media/MediaReader.h"
#include "media/MediaWriter.h"
#include "platform/AudioCaptureSource.h"
#include "platform/pulse/PulseContext.h"
#include "platform/pulse/PulseMonitorCapture.h"
#include "platform/v4l2/V4l2FrameConverter.h"
#include "recording/CameraFrameRouter.h"

#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <numeric>
#include <optional>
#include <sched.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using namespace vesk;

constexpr int kFps = 60;
const QRect kArea(0, 0, 1920, 1080);
const QString kMicSource = QStringLiteral("vesk_mic");

int recordSeconds() {
    const int s = qEnvironmentVariableIntValue("VESK_BENCH_SECONDS");
    return s > 0 ? s : 60;
}

QStringList pinnedTo(const char* cores, const QStringList& command) {
    if (sysconf(_SC_NPROCESSORS_ONLN) < 4)
        return command;
    return QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), QString::fromLatin1(cores)} + command;
}

struct Run {
    int status = -1;
    double cpuSeconds = 0;
    QByteArray output;
};

double cpuOf(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Runs `command` to its end, its standard input from `inputFile`, and reads its CPU time
// (every thread, user and system).
Run runMeasured(const QStringList& command, const QString& outputFile, const QString& inputFile = QStringLiteral("/dev/null")) {
    Run run;
    std::vector<QByteArray> storage;
    std::vector<char*> argv;
    for (const QString& a : command)
        storage.push_back(a.toLocal8Bit());
    for (QByteArray& a : storage)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    const QByteArray out = QFile::encodeName(outputFile);
    const QByteArray in = QFile::encodeName(inputFile);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, in.constData(), O_RDONLY, 0);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return run;
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.cpuSeconds = cpuOf(usage);
    QFile file(outputFile);
    if (file.open(QIODevice::ReadOnly))
        run.output = file.readAll();
    return run;
}

QByteArray pactl(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("pactl"), args);
    p.waitForFinished(10000);
    return p.readAllStandardOutput().trimmed();
}

// The microphone's sink and source and the sink that plays into both, while it lives.
// The microphone is a remapped source rather than the sink's monitor, as a capture
// device is not a monitor.
class MicrophoneSinks {
public:
    MicrophoneSinks() {
        m_modules.push_back(pactl({QStringLiteral("load-module"), QStringLiteral("module-null-sink"), QStringLiteral("sink_name=vesk_mic_sink")}));
        m_modules.push_back(pactl({QStringLiteral("load-module"), QStringLiteral("module-remap-source"),
                                   QStringLiteral("master=vesk_mic_sink.monitor"), QStringLiteral("source_name=") + kMicSource}));
        m_modules.push_back(pactl({QStringLiteral("load-module"), QStringLiteral("module-combine-sink"), QStringLiteral("sink_name=vesk_both"),
                                   QStringLiteral("slaves=vesk_null_a,vesk_mic_sink")}));
        // Loading sinks may move the default; the system audio is vesk_null_a's.
        pactl({QStringLiteral("set-default-sink"), QStringLiteral("vesk_null_a")});
    }
    ~MicrophoneSinks() {
        for (auto it = m_modules.rbegin(); it != m_modules.rend(); ++it)
            if (!it->isEmpty())
                pactl({QStringLiteral("unload-module"), QString::fromLatin1(*it)});
    }
    bool ready() const {
        return std::ranges::none_of(m_modules, [](const QByteArray& m) { return m.isEmpty(); });
    }

private:
    std::vector<QByteArray> m_modules;
};

// The counter client on the cores not measured, its clicks into both sinks.
class Client {
public:
    Client() {
        const QStringList command = pinnedTo("2-7", {QStringLiteral(VESK_COUNTER_CLIENT), QStringLiteral("--rect"),
                                                     QStringLiteral("%1,%2,%3,%4").arg(kArea.x()).arg(kArea.y()).arg(kArea.width()).arg(kArea.height()),
                                                     QStringLiteral("--fps"), QString::number(kFps), QStringLiteral("--flash-every"),
                                                     QString::number(kFps), QStringLiteral("--flash-frames"), QStringLiteral("3"),
                                                     QStringLiteral("--audio"), QStringLiteral("clicks")});
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SINK"), QStringLiteral("vesk_both"));
        m_process.setProcessEnvironment(env);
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

// Waits until the sound server delivers what the default sink plays (it starts late on
// a fresh null sink), then lets it go on while the recording runs.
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
    int errorsInARow = 0;
    while (true) {
        auto next = (*reader)->nextFrame();
        if (!next) {
            ++figures.undecodable;
            if (++errorsInARow > 100)
                break;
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

// Click onsets on the movie's time line, from audio track `track`.
std::vector<double> clickOnsets(const QString& path, const QString& folder, int track) {
    std::vector<double> onsets;
    const QString stream = QStringLiteral("a:%1").arg(track);
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-select_streams"), stream,
                                           QStringLiteral("-show_entries"), QStringLiteral("stream=start_time"), QStringLiteral("-of"),
                                           QStringLiteral("csv=p=0"), path});
    probe.waitForFinished(60000);
    const double start = probe.readAll().trimmed().toDouble();
    const QString raw = folder + QStringLiteral("/audio.raw");
    QFile::remove(raw);
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {QStringLiteral("-y"), QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                            QStringLiteral("-map"), QStringLiteral("0:") + stream, QStringLiteral("-ac"), QStringLiteral("1"),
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

void report(benchmark::State& state, const Run& run, const QString& movie, const QString& folder) {
    const Figures figures = readMovie(movie);
    const int seconds = recordSeconds();
    state.counters["cpu_s"] = run.cpuSeconds;
    state.counters["cpu_s_per_s"] = run.cpuSeconds / seconds;
    state.counters["frames"] = figures.frames;
    state.counters["dropped"] = figures.dropped;
    state.counters["repeated"] = figures.repeated;
    state.counters["undecodable"] = figures.undecodable;
    const double length = figures.flashes.empty() ? 0 : figures.flashes.back();
    const char* names[2][3] = {{"sys_first_ms", "sys_last_ms", "sys_drift_ms"}, {"mic_first_ms", "mic_last_ms", "mic_drift_ms"}};
    for (int track = 0; track < 2; ++track) {
        const std::vector<double> clicks = clickOnsets(movie, folder, track);
        const double first = mean(offsetsBetween(figures.flashes, clicks, 0, 5));
        const double last = mean(offsetsBetween(figures.flashes, clicks, length - 5, length + 1));
        state.counters[names[track][0]] = first;
        state.counters[names[track][1]] = last;
        state.counters[names[track][2]] = last - first;
    }
}

// Sinks, client and sound flowing, or the reason why not.
struct Scene {
    MicrophoneSinks sinks;
    Client client;
    SoundFlow sound;
    std::optional<std::string> problem() {
        if (!sinks.ready())
            return "could not load the microphone's sinks";
        if (!client.ready())
            return "no counter client";
        if (!sound.waitFlowing())
            return "no sound";
        return std::nullopt;
    }
};

void BM_Record60sDevicesVesk(benchmark::State& state) {
    QTemporaryDir folder;
    Scene scene;
    if (auto problem = scene.problem()) {
        state.SkipWithError(problem->c_str());
        return;
    }
    for (auto _ : state) {
        const Run run = runMeasured(pinnedTo("0,1", {QStringLiteral(VESK_RECORDER_TOOL), folder.path(),
                                                     QStringLiteral("%1,%2,%3,%4").arg(kArea.x()).arg(kArea.y()).arg(kArea.width()).arg(kArea.height()),
                                                     QString::number(recordSeconds()), QString::number(kFps), QStringLiteral("1"), kMicSource}),
                                    folder.filePath(QStringLiteral("out.txt")));
        const QByteArray line = run.output.mid(run.output.indexOf("movie ")).trimmed();
        if (run.status != 0 || !line.startsWith("movie /")) {
            state.SkipWithError(("recorder failed: " + line).constData());
            return;
        }
        report(state, run, QString::fromLocal8Bit(line.split(' ').at(1)), folder.path());
        state.SetLabel(line.mid(line.indexOf("frames=")).toStdString());
    }
}

void BM_Record60sDevicesFfmpeg(benchmark::State& state) {
    QTemporaryDir folder;
    Scene scene;
    if (auto problem = scene.problem()) {
        state.SkipWithError(problem->c_str());
        return;
    }
    const QString movie = folder.filePath(QStringLiteral("ffmpeg.mp4"));
    for (auto _ : state) {
        const QStringList command{QStringLiteral("ffmpeg"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                                  QStringLiteral("-f"), QStringLiteral("x11grab"), QStringLiteral("-framerate"), QString::number(kFps),
                                  QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(kArea.width()).arg(kArea.height()),
                                  QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"),
                                  QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-i"), QStringLiteral("vesk_null_a.monitor"),
                                  QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-i"), kMicSource,
                                  QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                                  QStringLiteral("-map"), QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                  QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                  QStringLiteral("-t"), QString::number(recordSeconds()), movie};
        const Run run = runMeasured(pinnedTo("0,1", command), folder.filePath(QStringLiteral("out.txt")));
        if (run.status != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        report(state, run, movie, folder.path());
    }
}

// ---- the camera path ----

constexpr int kCameraSeconds = 20;
constexpr int kCameraFps = 30;
const QSize kCameraSize(1280, 720);

// Frames of a moving gradient with some grain, so the encoder has work a camera gives
// it; a second's worth, played in a loop. Also written out for ffmpeg's input.
std::vector<QByteArray> cameraFrames() {
    std::vector<QByteArray> frames;
    std::uint32_t seed = 12345;
    for (int f = 0; f < kCameraFps; ++f) {
        QByteArray frame(kCameraSize.width() * kCameraSize.height() * 2, Qt::Uninitialized);
        auto* p = reinterpret_cast<std::uint8_t*>(frame.data());
        for (int y = 0; y < kCameraSize.height(); ++y)
            for (int x = 0; x < kCameraSize.width(); x += 2) {
                seed = seed * 1664525u + 1013904223u;
                const int grain = int(seed >> 28) - 8;
                const std::uint8_t luma = std::uint8_t(std::clamp(16 + ((x + 8 * f) * 219 / kCameraSize.width()) % 220 + grain, 16, 235));
                std::uint8_t* px = p + (std::size_t(y) * kCameraSize.width() + x) * 2;
                px[0] = luma;
                px[1] = std::uint8_t(128 + (y * 64 / kCameraSize.height()) - 32);
                px[2] = std::uint8_t(std::clamp(luma + 2, 16, 235));
                px[3] = std::uint8_t(128 + ((x + 4 * f) * 64 / kCameraSize.width()) - 32);
            }
        frames.push_back(frame);
    }
    return frames;
}

// Runs on cores 0 and 1 while it lives: the threads made meanwhile (the writer's) inherit it.
class PinnedThread {
public:
    PinnedThread() {
        sched_getaffinity(0, sizeof m_before, &m_before);
        if (sysconf(_SC_NPROCESSORS_ONLN) < 4)
            return;
        cpu_set_t set;
        CPU_ZERO(&set);
        CPU_SET(0, &set);
        CPU_SET(1, &set);
        sched_setaffinity(0, sizeof set, &set);
    }
    ~PinnedThread() { sched_setaffinity(0, sizeof m_before, &m_before); }

private:
    cpu_set_t m_before{};
};

void BM_Camera720p30Vesk(benchmark::State& state) {
    QTemporaryDir folder;
    const std::vector<QByteArray> frames = cameraFrames();
    for (auto _ : state) {
        const PinnedThread pinned;
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        auto writer = media::MediaWriter::create(folder.filePath(QStringLiteral("webcam.mp4")));
        if (!writer) {
            state.SkipWithError("no writer");
            return;
        }
        auto input = (*writer)->addVideoInput(CameraFrameRouter::movieSettings(kCameraSize, media::VideoCodec::h264));
        if (!input || !(*writer)->startWriting()) {
            state.SkipWithError("writer did not start");
            return;
        }
        (*writer)->startSession(std::chrono::nanoseconds(0));
        v4l2::V4l2FrameConverter converter;
        const int total = kCameraSeconds * kCameraFps;
        for (int i = 0; i < total; ++i) {
            const QByteArray& raw = frames[std::size_t(i % kCameraFps)];
            const QImage image = converter.convert({reinterpret_cast<const std::uint8_t*>(raw.constData()), std::size_t(raw.size())},
                                                   v4l2::V4l2FrameConverter::Format::yuyv, kCameraSize, kCameraSize.width() * 2);
            if (!(*writer)->waitUntilReady(*input) ||
                !(*writer)->appendVideoFrame(*input, image, std::chrono::nanoseconds(std::int64_t(i) * 1'000'000'000 / kCameraFps))) {
                state.SkipWithError("frame refused");
                return;
            }
        }
        (*writer)->finishWriting();
        (*writer)->waitForCompletion(std::chrono::minutes(5));
        writer->reset();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        state.counters["cpu_s_per_s"] = (cpuOf(after) - cpuOf(before)) / kCameraSeconds;
    }
}

void BM_Camera720p30Ffmpeg(benchmark::State& state) {
    QTemporaryDir folder;
    const QString input = folder.filePath(QStringLiteral("frames.yuyv"));
    {
        QFile file(input);
        file.open(QIODevice::WriteOnly);
        const std::vector<QByteArray> frames = cameraFrames();
        for (int i = 0; i < kCameraSeconds * kCameraFps; ++i)
            file.write(frames[std::size_t(i % kCameraFps)]);
    }
    for (auto _ : state) {
        const Run run = runMeasured(
            pinnedTo("0,1", {QStringLiteral("ffmpeg"), QStringLiteral("-y"), QStringLiteral("-loglevel"), QStringLiteral("error"),
                             QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-pix_fmt"), QStringLiteral("yuyv422"),
                             QStringLiteral("-s"), QStringLiteral("%1x%2").arg(kCameraSize.width()).arg(kCameraSize.height()),
                             QStringLiteral("-r"), QString::number(kCameraFps), QStringLiteral("-i"), QStringLiteral("-"),
                             QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"), QStringLiteral("veryfast"),
                             folder.filePath(QStringLiteral("ffmpeg.mp4"))}),
            folder.filePath(QStringLiteral("out.txt")), input);
        if (run.status != 0) {
            state.SkipWithError("ffmpeg failed");
            return;
        }
        state.counters["cpu_s_per_s"] = run.cpuSeconds / kCameraSeconds;
    }
}

} // namespace

BENCHMARK(BM_Record60sDevicesVesk)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Record60sDevicesFfmpeg)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Camera720p30Vesk)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_Camera720p30Ffmpeg)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
