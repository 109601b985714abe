// The application shell as users start it, on a 3840x2160 X display (one monitor) whose
// root window shows the shared 4K desktop picture; every process gets a fresh home and a
// session bus of its own.
//   (a) cold start: the built program started until its tray icon is docked in trayer
//       (tray_icon), and without a tray until its main window is mapped (main_window);
//       beside it flameshot started until its own tray icon is docked, apart and in
//       pairs of one start each (pairs_beside_reference: each pair's ratio).
//   (b) the whole capture road, grab included: a hot-key press (XTEST, Ctrl+Shift+3) to
//       the running program until the PNG of the whole screen and its index entry are on
//       disk; beside it `flameshot full -p <dir>`, `ffmpeg -f x11grab -frames:v 1 <file>`
//       and ImageMagick's `import -window root <file>`, each as a whole process from its
//       start until it has written its file and exited.
//   (c) the resident memory over a session of 110 hot-key captures.
// Each of (a) and (b) reports the median of its samples as median_ms.
#include "ShellHome.h"
#include "support/EventLoopSamples.h"
#include "support/PrivateSessionBus.h"
#include "support/Quick.h"
#include "support/Screenshot.h"
#include "support/XTestInput.h"
#include "support/XWindowTree.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <X11/keysym.h>

#include <algorithm>
#include <csignal>
#include <functional>
#include <optional>
#include <memory>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vesk::bench::median;

const int kSamples = vesk::bench::runs(7, 3);

QString sandbox() {
    static QTemporaryDir dir;
    return dir.path();
}

// The desktop picture as the root window's background (ImageMagick's display), so that
// captures have real content to encode.
void showDesktopPicture() {
    static bool shown = false;
    if (shown)
        return;
    shown = true;
    const QString file = sandbox() + QStringLiteral("/desktop.png");
    vesk::bench::drawScreenshot().save(file);
    QProcess::execute(QStringLiteral("display"), {"-window", "root", file});
}

// One user: a home and its folders of their own, fresh for each.
struct Home : vesk::bench::ShellHome {
    explicit Home(const QString& busAddress) : ShellHome(nextFolder(), busAddress) {}
    static QString nextFolder() {
        static int count = 0;
        return sandbox() + QStringLiteral("/home-%1").arg(++count);
    }
};

struct Process {
    QProcess process;
    Process(const Home& home, const QString& program, const QStringList& arguments) {
        process.setProcessEnvironment(home.environment);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(program, arguments);
    }
    ~Process() {
        if (process.state() != QProcess::NotRunning) {
            ::kill(pid_t(process.processId()), SIGTERM);
            if (!process.waitForFinished(10000)) {
                process.kill();
                process.waitForFinished(5000);
            }
        }
    }
};

class Trayer {
public:
    Trayer() {
        m_process.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                                    "32", "--SetDockType", "true", "--transparent", "false"});
        m_process.waitForStarted();
    }
    ~Trayer() {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

void report(benchmark::State& state, const std::vector<double>& samples) {
    state.counters["median_ms"] = median(samples);
    state.counters["samples"] = double(samples.size());
}

using Ready = std::function<bool(vesk::test::XWindowTree&)>;

// One cold start of `program` until `ready` (X windows) holds, with a fresh home and bus,
// in milliseconds; none when it did not show itself within a minute. Its windows are gone
// when this returns.
std::optional<double> startOnce(const QString& program, const Ready& ready, vesk::test::XWindowTree& windows) {
    vesk::test::PrivateSessionBus bus;
    Home home(bus.address());
    const auto start = Clock::now();
    std::optional<double> took;
    {
        Process started(home, program, {});
        if (!vesk::bench::spinUntil([&] { return ready(windows); }, 60s))
            return std::nullopt;
        took = vesk::bench::milliseconds(Clock::now() - start);
    }
    vesk::bench::spinUntil([&] { return !ready(windows); }, 20s);
    return took;
}

// Cold start of `program` until `ready` (X windows) holds; fresh home and bus each time.
void coldStart(benchmark::State& state, const QString& program, const Ready& ready, bool withTray) {
    showDesktopPicture();
    std::unique_ptr<Trayer> trayer;
    if (withTray)
        trayer = std::make_unique<Trayer>();
    vesk::test::XWindowTree windows;
    for (auto _ : state) {
        std::vector<double> samples;
        for (int i = 0; i < kSamples; ++i) {
            const std::optional<double> took = startOnce(program, ready, windows);
            if (!took) {
                state.SkipWithError("the program did not show itself within 60 s");
                return;
            }
            samples.push_back(*took);
        }
        report(state, samples);
    }
}

const Ready veskTrayIcon = [](vesk::test::XWindowTree& w) { return w.trayIcon("vesk").has_value(); };
const Ready referenceTrayIcon = [](vesk::test::XWindowTree& w) { return w.trayIcon("flameshot").has_value(); };

// The cold start to the tray icon in pairs of one start each, so that both of a pair meet
// the same moment of a shared machine: each pair's ratio, the median of
// each side and of the ratios, the worst ratio and how many pairs ours lost.
void BM_ColdStartToTrayIcon_PairsBesideReference(benchmark::State& state) {
    showDesktopPicture();
    const Trayer trayer;
    vesk::test::XWindowTree windows;
    for (auto _ : state) {
        std::vector<double> ours, reference, ratios;
        int lost = 0;
        for (int i = 0; i < kSamples * 2; ++i) {
            // Each goes first in every other pair, so that neither always follows the other's exit.
            std::optional<double> a, b;
            if (i % 2 == 0) {
                a = startOnce(QStringLiteral(VESK_PROGRAM), veskTrayIcon, windows);
                b = startOnce(QStringLiteral("flameshot"), referenceTrayIcon, windows);
            } else {
                b = startOnce(QStringLiteral("flameshot"), referenceTrayIcon, windows);
                a = startOnce(QStringLiteral(VESK_PROGRAM), veskTrayIcon, windows);
            }
            if (!a || !b) {
                state.SkipWithError("a program did not show itself within 60 s");
                return;
            }
            ours.push_back(*a);
            reference.push_back(*b);
            ratios.push_back(*a / *b);
            lost += *a > *b ? 1 : 0;
        }
        state.counters["median_ms"] = median(ours);
        state.counters["reference_median_ms"] = median(reference);
        state.counters["median_ratio"] = median(ratios);
        state.counters["worst_ratio"] = *std::max_element(ratios.begin(), ratios.end());
        state.counters["pairs_lost"] = lost;
        state.counters["pairs"] = double(ratios.size());
    }
}

void BM_ColdStartToTrayIcon_Vesk(benchmark::State& state) { coldStart(state, QStringLiteral(VESK_PROGRAM), veskTrayIcon, true); }
void BM_ColdStartToTrayIcon_Flameshot(benchmark::State& state) {
    coldStart(state, QStringLiteral("flameshot"), referenceTrayIcon, true);
}
void BM_ColdStartToMainWindow_VeskWithoutTray(benchmark::State& state) {
    coldStart(state, QStringLiteral(VESK_PROGRAM), [](auto& w) { return w.bigWindow("vesk", QSize(800, 500)).has_value(); },
              false);
}

// Ctrl+Shift+3 to the PNG and its index entry, the program already running.
void BM_HotkeyFullScreenToFile_Vesk(benchmark::State& state) {
    showDesktopPicture();
    vesk::test::PrivateSessionBus bus;
    Home home(bus.address());
    Process vesk(home, QStringLiteral(VESK_PROGRAM), {});
    vesk::test::XWindowTree windows;
    if (!vesk::bench::spinUntil([&] { return windows.bigWindow("vesk", QSize(800, 500)).has_value(); }, 60s)) {
        state.SkipWithError("Vesk did not start");
        return;
    }
    vesk::test::XTestInput input;
    for (auto _ : state) {
        std::vector<double> samples;
        for (int i = 0; i < kSamples; ++i) {
            const int before = home.indexEntries();
            const int pngs = home.pngFiles();
            const auto start = Clock::now();
            input.key(XK_3, Qt::ControlModifier | Qt::ShiftModifier);
            if (!vesk::bench::spinUntil([&] { return home.indexEntries() > before && home.pngFiles() > pngs; }, 60s)) {
                state.SkipWithError("no capture within 60 s");
                return;
            }
            samples.push_back(vesk::bench::milliseconds(Clock::now() - start));
            // The window comes back with the capture; let it settle before the next key.
            vesk::bench::settle(500ms);
        }
        report(state, samples);
    }
}

// The resident memory of a process in megabytes, from /proc (VmRSS, or one of its parts:
// RssAnon, RssFile, RssShmem); 0 when it is gone.
double residentMB(qint64 pid, const QByteArray& field = QByteArrayLiteral("VmRSS")) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').front().toDouble() / 1024;
    return 0;
}

// A session of 110 whole-screen captures by hot key, each replacing the one before in the
// editor: the program's resident memory after the first ten and after all of them. What
// the first ten bring is the program warming up; what the hundred after add is what a
// long session would keep growing by.
void BM_HundredCapturesMemory_Vesk(benchmark::State& state) {
    showDesktopPicture();
    vesk::test::PrivateSessionBus bus;
    Home home(bus.address());
    Process vesk(home, QStringLiteral(VESK_PROGRAM), {});
    vesk::test::XWindowTree windows;
    if (!vesk::bench::spinUntil([&] { return windows.bigWindow("vesk", QSize(800, 500)).has_value(); }, 60s)) {
        state.SkipWithError("Vesk did not start");
        return;
    }
    vesk::test::XTestInput input;
    const qint64 pid = vesk.process.processId();
    for (auto _ : state) {
        state.counters["start_mb"] = residentMB(pid);
        double anonAfter10 = 0;
        double fileAfter10 = 0;
        for (int i = 1; i <= 110; ++i) {
            const int before = home.indexEntries();
            input.key(XK_3, Qt::ControlModifier | Qt::ShiftModifier);
            if (!vesk::bench::spinUntil([&] { return home.indexEntries() > before; }, 60s)) {
                state.SkipWithError("no capture within 60 s");
                return;
            }
            // Both readings after the same rest, so they compare like with like.
            vesk::bench::settle(i == 10 ? 2s : 500ms);
            if (i == 10) {
                state.counters["after_10_mb"] = residentMB(pid);
                anonAfter10 = residentMB(pid, "RssAnon");
                fileAfter10 = residentMB(pid, "RssFile") + residentMB(pid, "RssShmem");
            }
        }
        vesk::bench::settle(2s);
        state.counters["after_110_mb"] = residentMB(pid);
        state.counters["growth_10_to_110_mb"] = state.counters["after_110_mb"] - state.counters["after_10_mb"];
        // Where the growth is: the heap and other private memory, or mapped files and
        // shared memory.
        state.counters["anon_growth_mb"] = residentMB(pid, "RssAnon") - anonAfter10;
        state.counters["file_shm_growth_mb"] = residentMB(pid, "RssFile") + residentMB(pid, "RssShmem") - fileAfter10;
    }
}

// A whole process that writes one screenshot file into `folder`.
void wholeProcess(benchmark::State& state, const QString& program, const std::function<QStringList(const QString&)>& arguments) {
    showDesktopPicture();
    vesk::test::PrivateSessionBus bus;
    for (auto _ : state) {
        std::vector<double> samples;
        for (int i = 0; i < kSamples; ++i) {
            Home home(bus.address());
            const auto start = Clock::now();
            Process run(home, program, arguments(home.save));
            if (!run.process.waitForFinished(60000) || home.pngFiles() == 0) {
                state.SkipWithError("no file written");
                return;
            }
            samples.push_back(vesk::bench::milliseconds(Clock::now() - start));
        }
        report(state, samples);
    }
}

void BM_FullScreenToFile_FlameshotFull(benchmark::State& state) {
    wholeProcess(state, QStringLiteral("flameshot"), [](const QString& dir) { return QStringList{"full", "-p", dir}; });
}
void BM_FullScreenToFile_FfmpegX11Grab(benchmark::State& state) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const QSize size = screen ? screen->virtualGeometry().size() * screen->devicePixelRatio() : QSize(3840, 2160);
    const QString display = qEnvironmentVariable("DISPLAY");
    wholeProcess(state, QStringLiteral("ffmpeg"), [&](const QString& dir) {
        return QStringList{"-loglevel", "error", "-f", "x11grab", "-video_size",
                           QStringLiteral("%1x%2").arg(size.width()).arg(size.height()), "-i", display,
                           "-frames:v", "1", "-y", dir + QStringLiteral("/ffmpeg.png")};
    });
}
void BM_FullScreenToFile_ImportWindowRoot(benchmark::State& state) {
    wholeProcess(state, QStringLiteral("import"),
                 [](const QString& dir) { return QStringList{"-window", "root", dir + QStringLiteral("/root.png")}; });
}

} // namespace

BENCHMARK(BM_ColdStartToTrayIcon_Vesk)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStartToTrayIcon_Flameshot)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStartToTrayIcon_PairsBesideReference)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ColdStartToMainWindow_VeskWithoutTray)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HotkeyFullScreenToFile_Vesk)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HundredCapturesMemory_Vesk)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FullScreenToFile_FlameshotFull)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenToFile_FfmpegX11Grab)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullScreenToFile_ImportWindowRoot)->Iterations(1)->Unit(benchmark::kMillisecond);
