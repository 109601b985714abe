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
#include "RecordingBenchSupport.h"

#include "media/MediaWriter.h"
#include "platform/v4l2/V4l2FrameConverter.h"
#include "recording/CameraFrameRouter.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using namespace vesk;
using namespace vesk::bench;

constexpr int kFps = 60;
const QRect kArea(0, 0, 1920, 1080);
const QString kMicSource = QStringLiteral("vesk_mic");

int recordSeconds() {
    const int s = qEnvironmentVariableIntValue("VESK_BENCH_SECONDS");
    return s > 0 ? s : 60;
}

double cpuOf(const rusage& u) {
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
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

void report(benchmark::State& state, const ProcessRun& run, const QString& movie, const QString& folder) {
    const CounterMovie figures = readCounterMovie(movie, kArea.size());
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
    // Made after the sinks: its clicks play into both of them.
    CounterClient client{kArea, kFps, QStringLiteral("vesk_both")};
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
        const ProcessRun run = runMeasured(pinnedTo("0,1", {QStringLiteral(VESK_RECORDER_TOOL), folder.path(),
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
        const QStringList command = ffmpegScreenGrab(kArea.size(), kFps) + QStringList{
                                  QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-i"), QStringLiteral("vesk_null_a.monitor"),
                                  QStringLiteral("-f"), QStringLiteral("pulse"), QStringLiteral("-i"), kMicSource,
                                  QStringLiteral("-map"), QStringLiteral("0"), QStringLiteral("-map"), QStringLiteral("1"),
                                  QStringLiteral("-map"), QStringLiteral("2"), QStringLiteral("-c:v"), QStringLiteral("libx264"),
                                  QStringLiteral("-preset"), QStringLiteral("veryfast"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                  QStringLiteral("-t"), QString::number(recordSeconds()), movie};
        const ProcessRun run = runMeasured(pinnedTo("0,1", command), folder.filePath(QStringLiteral("out.txt")));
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
        const ProcessRun run = runMeasured(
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
