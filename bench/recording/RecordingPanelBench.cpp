// The recording panel's cost. (1) The GUI thread's CPU time over a minute of the mini bar
// while recording: the time each second and both levels at 100 Hz from a worker thread
// through LatestValueRelay, beside pavucontrol showing the level of the null sink's
// monitor while a tone plays into it (a plain meter). (2) The panel view from construction
// to its first paint with eight sources on the sound server, beside the same layout of
// plain Qt widgets without device lists. Needs an X display and a sound server with the
// sink vesk_bench_null, which scripts/bench starts.
#include "recording/controls/LatestValueRelay.h"
#include "recording/controls/RecordingPanelView.h"
#include "recording/controls/RecordingPanelWindow.h"

#include "support/EventLoopSamples.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <atomic>
#include <cmath>
#include <ctime>
#include <thread>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

std::chrono::seconds measuredSpan() {
    bool ok = false;
    const int s = qEnvironmentVariableIntValue("VESK_PANEL_BENCH_SECONDS", &ok);
    return std::chrono::seconds(ok && s > 0 ? s : 60);
}

double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

// User and system time of a process and its waited-for children, from /proc.
double processCpuSeconds(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3, so utime (14) … cstime (17) are at 11 … 14 here.
    double ticks = 0;
    for (int i = 11; i <= 14 && i < fields.size(); ++i)
        ticks += fields[i].toDouble();
    return ticks / double(sysconf(_SC_CLK_TCK));
}

// Runs the event loop, sleeping while it has nothing to do, for `span`: the GUI thread's
// CPU time then is what the panel costs, not a polling loop's.
void runFor(std::chrono::milliseconds span) {
    QEventLoop loop;
    QTimer::singleShot(span, &loop, &QEventLoop::quit);
    loop.exec();
}

// Repaint passes of a window: one update request per pass, however many of its widgets
// it paints.
struct RepaintCounter : QObject {
    long long passes = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::UpdateRequest)
            ++passes;
        return false;
    }
};

struct PaintCounter : QObject {
    long long paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

// A stereo 16-bit sine of `seconds` as a WAV file.
QString writeTone(const QTemporaryDir& dir, int seconds) {
    const int rate = 48000;
    QByteArray pcm;
    pcm.resize(qsizetype(rate) * seconds * 4);
    auto* s = reinterpret_cast<qint16*>(pcm.data());
    for (qsizetype i = 0; i < qsizetype(rate) * seconds; ++i)
        s[2 * i] = s[2 * i + 1] = qint16(12000 * std::sin(2 * M_PI * 440 * double(i) / rate));
    QByteArray wav("RIFF");
    const auto u32 = [&](quint32 v) { wav.append(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [&](quint16 v) { wav.append(reinterpret_cast<const char*>(&v), 2); };
    u32(quint32(36 + pcm.size()));
    wav.append("WAVEfmt ");
    u32(16), u16(1), u16(2), u32(rate), u32(rate * 4), u16(4), u16(16);
    wav.append("data");
    u32(quint32(pcm.size()));
    wav.append(pcm);
    const QString path = dir.filePath(QStringLiteral("tone.wav"));
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(wav);
    return path;
}

void BM_PavucontrolMeter(benchmark::State& state) {
    const auto span = measuredSpan();
    QTemporaryDir dir;
    QProcess tone;
    tone.start(QStringLiteral("paplay"), {QStringLiteral("--device=vesk_bench_null"),
                                          writeTone(dir, int(span.count()) + 20)});
    QProcess meter;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.path());
    env.insert(QStringLiteral("NO_AT_BRIDGE"), QStringLiteral("1"));
    meter.setProcessEnvironment(env);
    // The output devices tab: the sink with the meter of its monitor.
    meter.start(QStringLiteral("pavucontrol"), {QStringLiteral("--tab=3")});
    if (!tone.waitForStarted() || !meter.waitForStarted()) {
        state.SkipWithError("paplay or pavucontrol did not start");
        return;
    }
    runFor(5s); // its window is up and metering
    for (auto _ : state) {
        const double before = processCpuSeconds(meter.processId());
        const auto t0 = bench::SampleClock::now();
        runFor(std::chrono::duration_cast<std::chrono::milliseconds>(span));
        const double wall = std::chrono::duration<double>(bench::SampleClock::now() - t0).count();
        const double cpu = processCpuSeconds(meter.processId()) - before;
        state.SetIterationTime(wall);
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_pct"] = 100 * cpu / wall;
    }
    meter.kill();
    tone.kill();
    meter.waitForFinished();
    tone.waitForFinished();
}
BENCHMARK(BM_PavucontrolMeter)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

void BM_MiniBarRecording(benchmark::State& state) {
    const auto span = measuredSpan();
    RecordingPanelConfiguration config;
    config.outputDimensions = QSizeF(1920, 1080);
    config.microphoneOn = true;
    auto* view = new RecordingPanelView(config, {}, [](const RecordingPanelAction&) {},
                                        RecordingPanelView::DeviceListers{});
    RecordingPanelWindow window(view);
    view->applyState(RecordingState::idle);
    window.move(200, 200);
    window.show();
    view->applyState(RecordingState::preparing);
    view->applyState(RecordingState::recording);
    runFor(1s);

    LatestValueRelay micRelay;
    LatestValueRelay audioRelay(33ms);
    QObject::connect(&micRelay, &LatestValueRelay::delivered, view, &RecordingPanelView::setMicrophoneLevel);
    QObject::connect(&audioRelay, &LatestValueRelay::delivered, view, &RecordingPanelView::updateRecordingAudioLevel);
    int seconds = 0;
    QTimer elapsed;
    QObject::connect(&elapsed, &QTimer::timeout, view, [&] { view->updateElapsedTime(++seconds); });
    RepaintCounter repaints;
    window.installEventFilter(&repaints);

    for (auto _ : state) {
        std::atomic<bool> run{true};
        // The engine's audio threads: a speech-like level, a hundred values a second each.
        std::thread worker([&] {
            auto next = std::chrono::steady_clock::now();
            for (long i = 0; run.load(); ++i) {
                const float level = float(0.35 + 0.3 * std::sin(i * 0.13) * std::sin(i * 0.021));
                micRelay.push(level);
                audioRelay.push(level * 0.8f);
                next += 10ms;
                std::this_thread::sleep_until(next);
            }
        });
        elapsed.start(1000);
        const long long passesBefore = repaints.passes;
        const double cpuBefore = threadCpuSeconds();
        const auto t0 = bench::SampleClock::now();
        runFor(std::chrono::duration_cast<std::chrono::milliseconds>(span));
        const double wall = std::chrono::duration<double>(bench::SampleClock::now() - t0).count();
        const double cpu = threadCpuSeconds() - cpuBefore;
        run = false;
        worker.join();
        elapsed.stop();
        state.SetIterationTime(wall);
        state.counters["cpu_s"] = cpu;
        state.counters["cpu_pct"] = 100 * cpu / wall;
        state.counters["paints_per_s"] = double(repaints.passes - passesBefore) / wall;
        state.counters["mic_deliveries_per_s"] = double(micRelay.deliveries()) / wall;
        state.counters["wave_deliveries_per_s"] = double(audioRelay.deliveries()) / wall;
    }
}
BENCHMARK(BM_MiniBarRecording)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// Eight more sources on the sound server, for the view's microphone list.
struct EightSources {
    std::vector<QString> modules;
    EightSources() {
        for (int i = 0; i < 8; ++i) {
            QProcess p;
            p.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-source"),
                                              QStringLiteral("source_name=bench_source_%1").arg(i)});
            p.waitForFinished();
            modules.push_back(QString::fromLatin1(p.readAllStandardOutput().trimmed()));
        }
    }
    ~EightSources() {
        for (const QString& m : modules)
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m});
    }
};

// Shows `window`, returns the seconds from `start` to its first paint.
double untilFirstPaint(QWidget& window, bench::SampleClock::time_point start) {
    PaintCounter paints;
    window.installEventFilter(&paints);
    window.show();
    bench::spinUntil([&] { return paints.paints > 0; }, 10s);
    const double seconds = std::chrono::duration<double>(bench::SampleClock::now() - start).count();
    window.removeEventFilter(&paints);
    return seconds;
}

// The process's first window pays for loading the font database and the style once; both
// layouts are built and painted once untimed before they are measured.
void BM_PanelViewToFirstPaint(benchmark::State& state) {
    EightSources sources;
    RecordingPanelConfiguration config;
    config.outputDimensions = QSizeF(1920, 1080);
    const auto openOnce = [&] {
        const auto start = bench::SampleClock::now();
        auto* view = new RecordingPanelView(config, [] { return std::optional(QSizeF(1920, 1080)); },
                                            [](const RecordingPanelAction&) {});
        RecordingPanelWindow window(view);
        view->applyState(RecordingState::idle);
        const double seconds = untilFirstPaint(window, start);
        window.hide();
        return seconds;
    };
    state.counters["cold_first_ms"] = 1000 * openOnce();
    for (auto _ : state)
        state.SetIterationTime(openOnce());
}
BENCHMARK(BM_PanelViewToFirstPaint)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The same rows and buttons from stock widgets, with nothing drawn of our own and no
// device lists.
void BM_PlainLayoutToFirstPaint(benchmark::State& state) {
    const auto openOnce = [] {
        const auto start = bench::SampleClock::now();
        QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        auto* top = new QVBoxLayout(&window);
        top->setContentsMargins(20, 40, 20, 12);
        top->setSpacing(12);
        const auto row = [&](std::initializer_list<QWidget*> widgets) {
            auto* h = new QHBoxLayout;
            for (QWidget* w : widgets)
                h->addWidget(w);
            h->addStretch(1);
            top->addLayout(h);
        };
        const auto combo = [](std::initializer_list<const char*> items) {
            auto* c = new QComboBox;
            for (const char* i : items)
                c->addItem(QString::fromLatin1(i));
            c->setMinimumWidth(140);
            return c;
        };
        row({new QLabel(QStringLiteral("Audio"))});
        row({new QCheckBox(QStringLiteral("System Audio"))});
        row({new QCheckBox(QStringLiteral("Microphone:")), combo({"Default"}), new QLabel});
        row({new QLabel(QStringLiteral("Video"))});
        row({new QCheckBox(QStringLiteral("Webcam")), new QLabel(QStringLiteral("Position:")),
             combo({"Top Left", "Top Right", "Bottom Left", "Bottom Right"}), new QLabel(QStringLiteral("Dimension:")),
             new QSlider(Qt::Horizontal)});
        row({new QLabel(QStringLiteral("Camera:")), combo({"Default"})});
        row({new QLabel(QStringLiteral("Codec:")), combo({"H.264", "H.265"}), new QLabel(QStringLiteral("Quality:")),
             combo({"Standard", "High", "Original"}), new QLabel(QStringLiteral("FPS:")),
             combo({"5", "10", "15", "24", "30", "60"})});
        row({new QLabel(QStringLiteral("Resolution:")), new QLabel(QStringLiteral("1920 × 1080")),
             new QLabel(QStringLiteral("Estimated size: ~72.4 MB per minute"))});
        row({new QLabel(QStringLiteral("Visuals"))});
        row({new QCheckBox(QStringLiteral("Cursor Trail")), new QCheckBox(QStringLiteral("Click Ripple"))});
        row({new QPushButton(QStringLiteral("Select Window..."))});
        row({new QPushButton, new QPushButton(QStringLiteral("Start")), new QPushButton});
        const double seconds = untilFirstPaint(window, start);
        window.hide();
        return seconds;
    };
    state.counters["cold_first_ms"] = 1000 * openOnce();
    for (auto _ : state)
        state.SetIterationTime(openOnce());
}
BENCHMARK(BM_PlainLayoutToFirstPaint)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
