// The region indicator's webcam preview during the set-up: 1280 × 720 pictures arriving
// twelve times a second from a worker thread, as the camera stage delivers them, shown in
// a 384 × 216 preview. Measured: the GUI thread's CPU time per second, beside ffplay
// scaling the same raw frames (fed on its standard input) to the same size in its window.
// Needs an X display, which scripts/bench starts.
#include "recording/controls/RecordingFeed.h"
#include "recording/controls/RecordingRegionIndicator.h"

#include "support/EventLoopSamples.h"

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QProcess>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <ctime>
#include <thread>
#include <vector>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

constexpr int kFps = 12;

// A missing, non-numeric, zero or negative value falls back to 30 seconds.
std::chrono::seconds measuredSpan() {
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("VESK_PREVIEW_BENCH_SECONDS", &ok);
    return std::chrono::seconds(ok && s > 0 ? s : 30);
}

// Counts the calling thread alone, so both readings of a pair must come from the GUI thread. The
// time the camera thread spends in its own loop stays out of the result.
double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// User plus system time of a process over all its threads, with that of children it has waited
// for, in seconds since it started. Callers subtract two readings; an unreadable entry gives 0.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    // The program name stands in parentheses and may itself hold spaces or parentheses, so
    // splitting starts after the last one. Index 0 is then the third field of the stat line, and
    // indices 11 to 14 are fields 14 to 17: utime, stime, cutime and cstime.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    double ticks = 0;
    for (int i = 11; i <= 14 && i < fields.size(); ++i)
        ticks += fields[i].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Waits with the event loop running, so repaints, queued signals, timers and process pipes go on
// meanwhile. A plain sleep would stop the very work being measured.
void runFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// A few different camera pictures, BGRA in memory as the camera stage hands them over.
std::vector<QImage> frames() {
    // Hue and circle position both change with i, so consecutive pictures differ. The last circle
    // spans x from 600 to 1000 and still fits the 1280 width.
    std::vector<QImage> out;
    for (int i = 0; i < 6; ++i) {
        QImage image(1280, 720, QImage::Format_ARGB32);
        image.fill(QColor::fromHsv(i * 60, 160, 200));
        QPainter p(&image);
        p.setPen(QPen(Qt::white, 12));
        p.drawEllipse(QRect(200 + 80 * i, 120, 400, 400));
        out.push_back(image);
    }
    return out;
}

// An idle recording with silent levels, so the webcam picture is the one thing that changes. The
// signal is emitted on whichever thread calls publish(): the GUI thread for the first picture, the
// camera thread during the measurement.
class BenchFeed final : public RecordingFeed {
public:
    RecordingState state() const override { return RecordingState::idle; }
    int elapsedSeconds() const override { return 0; }
    float micLevel() const override { return 0; }
    float recordingAudioLevel() const override { return 0; }
    QImage webcamPreview() const override { return {}; }
    void publish(const QImage& image) { emit webcamPreviewChanged(image); }
};

void BM_SetupWebcamPreview(benchmark::State& state) {
    const auto span = measuredSpan();
    const std::vector<QImage> pictures = frames();
    BenchFeed feed;
    RecordingRegionIndicator indicator(feed);
    // 1280 wide at 0.3: a preview of 384 × 216 for 16:9 pictures.
    indicator.show(true, QRectF(100, 100, 1280, 720));
    indicator.updateWebcamPreview(true, WebcamPosition::bottomRight, 0.3);
    // One picture and a second of event loop before the measurement, so the window's first showing
    // is not counted and the size check below has a preview to look at.
    feed.publish(pictures.front());
    runFor(1s);
    if (!indicator.window() || indicator.window()->previewFrame().size() != QSize(384, 216)) {
        state.SkipWithError("the preview is not 384 x 216");
        return;
    }
    for (auto _ : state) {
        std::atomic<bool> run{true};
        std::thread camera([&] {
            // Sleeping until a fixed point in time keeps the time spent publishing from stretching
            // the interval. The step is 1000 / 12 = 83 ms in whole milliseconds, slightly over
            // twelve pictures a second.
            auto next = std::chrono::steady_clock::now();
            for (std::size_t i = 0; run.load(); ++i) {
                feed.publish(pictures[i % pictures.size()]);
                next += std::chrono::milliseconds(1000 / kFps);
                std::this_thread::sleep_until(next);
            }
        });
        // Read on the GUI thread around the event loop, which is where the preview's work on this
        // thread is done.
        const double cpuBefore = threadCpuSeconds();
        const auto t0 = bench::SampleClock::now();
        runFor(std::chrono::duration_cast<std::chrono::milliseconds>(span));
        const double wall = std::chrono::duration<double>(bench::SampleClock::now() - t0).count();
        const double cpu = threadCpuSeconds() - cpuBefore;
        // Both readings are already taken, so the wait for the camera's last sleep is not counted.
        // The thread uses run, feed and pictures by reference and must be joined before they go
        // out of scope.
        run = false;
        camera.join();
        state.SetIterationTime(wall);
        state.counters["cpu_s"] = cpu;
        // Share of one core: 1.5 s of CPU time over a 30 s span gives 5.
        state.counters["cpu_pct"] = 100 * cpu / wall;
    }
    indicator.hide();
}
// One iteration is enough, as its length is the measured span itself.
BENCHMARK(BM_SetupWebcamPreview)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_FfplayScaledPreview(benchmark::State& state) {
    const auto span = measuredSpan();
    const std::vector<QImage> pictures = frames();
    QProcess player;
    player.start(QStringLiteral("ffplay"),
                 {QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("rawvideo"),
                  QStringLiteral("-pixel_format"), QStringLiteral("bgra"), QStringLiteral("-video_size"),
                  QStringLiteral("1280x720"), QStringLiteral("-framerate"), QString::number(kFps), QStringLiteral("-vf"),
                  QStringLiteral("scale=384:216"), QStringLiteral("-i"), QStringLiteral("-")});
    if (!player.waitForStarted()) {
        state.SkipWithError("ffplay did not start");
        return;
    }
    // Fed at the camera's pace, as the panel's preview is.
    std::size_t next = 0;
    // Fires on the GUI thread, and the event loop in runFor() also passes the written bytes on to
    // ffplay. Without a running loop neither would happen. The interval is the same 83 ms as the
    // camera thread's.
    QTimer feeder;
    QObject::connect(&feeder, &QTimer::timeout, &player, [&] {
        const QImage& image = pictures[next++ % pictures.size()];
        player.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes());
    });
    feeder.start(1000 / kFps);
    // Lets ffplay start up and open its window; the first reading is taken afterwards, so that
    // cost drops out of the difference.
    runFor(3s);
    for (auto _ : state) {
        const double before = processCpuSeconds(player.processId());
        const auto t0 = bench::SampleClock::now();
        runFor(std::chrono::duration_cast<std::chrono::milliseconds>(span));
        const double wall = std::chrono::duration<double>(bench::SampleClock::now() - t0).count();
        const double cpu = processCpuSeconds(player.processId()) - before;
        state.SetIterationTime(wall);
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_pct"] = 100 * cpu / wall;
    }
    // The feeder stops first, so nothing is written to a player that is gone. The wait after the
    // kill lets the process end before its QProcess is destroyed.
    feeder.stop();
    player.kill();
    player.waitForFinished();
}
BENCHMARK(BM_FfplayScaledPreview)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

} // namespace
