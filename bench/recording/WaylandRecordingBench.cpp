// Recording a Wayland desktop. Needs the headless desktop of tests/support/run-wayland-test
// (sway with one 1920x1080 output, PipeWire, the desktop portal and its wlroots backend,
// WAYLAND_DISPLAY and the session bus set); scripts/bench runs this program there, the
// desktop and the counter client on the cores other than 0 and 1.
//
// BM_Record60sWayland*: a minute of the Wayland counter client drawing its frame number
// 60 times a second over the whole output, recorded at 60 fps by our recorder through
// the desktop portal's screen cast (recording_bench_recorder on Qt's Wayland platform)
// and by wf-recorder (-c libx264 -p preset=veryfast, as the reference command is written,
// and once more in 4:2:0, the chroma our recordings are encoded in), each pinned to
// cores 0 and 1. Reports the recorder's CPU seconds per second of recording, and beside
// it the compositor's and the portal backend's over the same time (both recorders make
// the compositor copy the output; for ours the portal backend hands the copies on
// through PipeWire), frames, and frames dropped and repeated as read from the counter.
#include "RecordingBenchSupport.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <memory>

namespace {

using namespace vesk::bench;

constexpr int kSeconds = 60;
constexpr int kFps = 60;
const QRect kOutput(0, 0, 1920, 1080);

// The Wayland counter client, full screen, its picture over the whole output.
class WaylandCounter {
public:
    WaylandCounter() {
        m_process.start(QStringLiteral(VESK_WAYLAND_COUNTER_CLIENT),
                        {QStringLiteral("--rect"), QStringLiteral("%1,%2,%3,%4").arg(kOutput.x()).arg(kOutput.y()).arg(kOutput.width()).arg(kOutput.height()),
                         QStringLiteral("--fps"), QString::number(kFps)});
        m_process.waitForStarted();
        m_process.waitForReadyRead(30000);
        m_ready = m_process.readLine().startsWith("ready");
    }
    ~WaylandCounter() {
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

// The counter client on the Wayland desktop; nothing, and the benchmark skipped, without
// a desktop or when the client does not come up.
std::unique_ptr<WaylandCounter> counterOnDesktop(benchmark::State& state) {
    if (qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        state.SkipWithError("no Wayland desktop: run it through scripts/bench");
        return nullptr;
    }
    auto client = std::make_unique<WaylandCounter>();
    if (!client->ready()) {
        state.SkipWithError("no counter client");
        return nullptr;
    }
    return client;
}

// CPU seconds so far of the processes whose command line starts with `program` (a full
// path or a name), all their threads.
double cpuSecondsOf(const QByteArray& program) {
    double seconds = 0;
    const long ticks = sysconf(_SC_CLK_TCK);
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool numeric = false;
        pid.toInt(&numeric);
        if (!numeric)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!cmdline.open(QIODevice::ReadOnly))
            continue;
        const QByteArray argv0 = cmdline.readAll().split('\0').value(0);
        if (argv0 != program && !argv0.endsWith('/' + program))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray line = stat.readAll();
        // The fields after the command's name in parentheses: utime and stime are the
        // 12th and 13th of them.
        const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 12)
            seconds += double(fields[11].toLongLong() + fields[12].toLongLong()) / double(ticks);
    }
    return seconds;
}

// The desktop's share of a run: what the compositor and the portal backend spent meanwhile.
class DesktopCpu {
public:
    DesktopCpu() : m_compositor(cpuSecondsOf("sway")), m_portal(cpuSecondsOf("/usr/libexec/xdg-desktop-portal-wlr")) {}
    void report(benchmark::State& state) const {
        state.counters["compositor_cpu_s_per_s"] = (cpuSecondsOf("sway") - m_compositor) / kSeconds;
        state.counters["portal_cpu_s_per_s"] = (cpuSecondsOf("/usr/libexec/xdg-desktop-portal-wlr") - m_portal) / kSeconds;
    }

private:
    double m_compositor;
    double m_portal;
};

void report(benchmark::State& state, const ProcessRun& run, const CounterMovie& figures) {
    state.counters["cpu_s_per_s"] = run.cpuSeconds / kSeconds;
    state.counters["frames"] = figures.frames;
    state.counters["dropped"] = figures.dropped;
    state.counters["repeated"] = figures.repeated;
    state.counters["undecodable"] = figures.undecodable;
}

void BM_Record60sWaylandVesk(benchmark::State& state) {
    QTemporaryDir folder;
    const std::unique_ptr<WaylandCounter> client = counterOnDesktop(state);
    if (!client)
        return;
    for (auto _ : state) {
        const DesktopCpu desktop;
        const ProcessRun run = runMeasured(pinnedTo("0,1", {QStringLiteral(VESK_RECORDER_TOOL), folder.path(),
                                                           QStringLiteral("%1,%2,%3,%4").arg(kOutput.x()).arg(kOutput.y()).arg(kOutput.width()).arg(kOutput.height()),
                                                           QString::number(kSeconds), QString::number(kFps), QStringLiteral("0")}),
                                           folder.filePath(QStringLiteral("out.txt")));
        desktop.report(state);
        const QByteArray line = run.output.mid(run.output.indexOf("movie ")).trimmed();
        if (run.status != 0 || !line.startsWith("movie /")) {
            state.SkipWithError(("recorder failed: " + line).constData());
            return;
        }
        const QString movie = QString::fromLocal8Bit(line.split(' ').at(1));
        report(state, run, readCounterMovie(movie, kOutput.size()));
        state.SetLabel(line.mid(line.indexOf("frames=")).toStdString());
        QFile::remove(movie);
    }
}

void recordWithWfRecorder(benchmark::State& state, const QStringList& extra) {
    QTemporaryDir folder;
    const std::unique_ptr<WaylandCounter> client = counterOnDesktop(state);
    if (!client)
        return;
    const QString movie = folder.filePath(QStringLiteral("wf-recorder.mp4"));
    for (auto _ : state) {
        QFile::remove(movie); // it would ask before overwriting
        // Interrupted after the minute, as a user ends it with Ctrl+C; timeout waits for it,
        // so its CPU time is counted with timeout's.
        QStringList command{QStringLiteral("timeout"), QStringLiteral("-s"), QStringLiteral("INT"), QString::number(kSeconds),
                            QStringLiteral("wf-recorder"), QStringLiteral("-o"), QStringLiteral("HEADLESS-1"), QStringLiteral("-c"),
                            QStringLiteral("libx264"), QStringLiteral("-p"), QStringLiteral("preset=veryfast")};
        command += extra;
        command << QStringLiteral("-f") << movie;
        const DesktopCpu desktop;
        const ProcessRun run = runMeasured(pinnedTo("0,1", command), folder.filePath(QStringLiteral("out.txt")));
        desktop.report(state);
        if (!QFile::exists(movie)) {
            state.SkipWithError("wf-recorder failed");
            return;
        }
        report(state, run, readCounterMovie(movie, kOutput.size()));
    }
}

// As the reference command is written (wf-recorder then encodes 4:4:4).
void BM_Record60sWaylandWfRecorder(benchmark::State& state) { recordWithWfRecorder(state, {}); }
void BM_Record60sWaylandWfRecorderYuv420(benchmark::State& state) {
    recordWithWfRecorder(state, {QStringLiteral("-x"), QStringLiteral("yuv420p")});
}

BENCHMARK(BM_Record60sWaylandVesk)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Record60sWaylandWfRecorder)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();
BENCHMARK(BM_Record60sWaylandWfRecorderYuv420)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace
