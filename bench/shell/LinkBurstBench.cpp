// The application shell under a burst of links, on a 5120x2880 X display (scripts/bench
// starts it) whose root window shows the shared desktop picture: the built program runs
// with its main window, and "vesk://capture?mode=fullscreen" links reach it from later
// starts, one every 500 ms, so that each 5K capture is written, filed and shown while the
// next one comes. Measured is how long the program's GUI thread keeps a later start
// waiting: a heartbeat client on the instance's socket, one every 10 ms, announces a URL
// over the size limit, which the GUI thread refuses as soon as it reads the header; the
// time from the connection to that answer is the GUI thread's delay at that moment.
//   gui_stall_ms   the longest delay of the heartbeat over the burst (and until every
//                  capture is in the library)
//   stall_p99_ms   its 99th percentile
//   over_100ms     heartbeats that waited longer than 100 ms
//   captures       entries in the library afterwards (the links sent: links)
//   failed_links   later starts that did not end with success
// No other program takes links this way to compare with; the reference is the same burst
// before the GUI thread's share of the work was moved off it (see the note).
#include "ShellHome.h"
#include "platform/instance/HandOver.h"
#include "support/DesktopPicture.h"
#include "support/EventLoopSamples.h"
#include "support/PrivateSessionBus.h"
#include "support/Quick.h"
#include "support/XWindowTree.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <memory>
#include <mutex>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;


QString sandbox() {
    static QTemporaryDir dir;
    return dir.path();
}

// Connects to the instance, announces a URL over the limit and waits for the refusal; the
// milliseconds that took, or a negative number when the socket could not be reached.
double heartbeat(const QByteArray& socketPath, const QByteArray& message) {
    const auto start = Clock::now();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::copy_n(socketPath.constData(), std::min<qsizetype>(socketPath.size(), sizeof address.sun_path - 1), address.sun_path);
    double result = -1;
    if (fd >= 0 && ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0
        && ::write(fd, message.constData(), size_t(message.size())) == message.size()) {
        pollfd wait{fd, POLLIN, 0};
        char answer = 0;
        if (::poll(&wait, 1, 120'000) == 1 && ::read(fd, &answer, 1) == 1)
            result = vesk::bench::milliseconds(Clock::now() - start);
    }
    if (fd >= 0)
        ::close(fd);
    return result;
}

class Heartbeat {
public:
    explicit Heartbeat(const QString& socketPath) {
        QByteArray message = vesk::HandOver::encode(QString(), {});
        message[4] = char(vesk::HandOver::kKindUrl);
        qToBigEndian<quint32>(quint32(vesk::HandOver::kMaxUrlBytes + 1), message.data() + 5);
        m_thread = std::thread([this, path = QFile::encodeName(socketPath), message] {
            while (!m_stop) {
                const double ms = heartbeat(path, message);
                if (ms >= 0) {
                    std::lock_guard lock(m_mutex);
                    m_samples.push_back(ms);
                }
                std::this_thread::sleep_for(10ms);
            }
        });
    }
    ~Heartbeat() { stop(); }
    std::vector<double> stop() {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        std::lock_guard lock(m_mutex);
        return m_samples;
    }

private:
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex;
    std::vector<double> m_samples;
    std::thread m_thread;
};

void BM_LinkBurstGuiStall_Vesk(benchmark::State& state) {
    const int links = int(state.range(0));
    vesk::bench::showDesktopPicture();
    vesk::test::PrivateSessionBus bus;
    const vesk::bench::ShellHome home(sandbox() + QStringLiteral("/home"), bus.address(), true);
    QProcess vesk;
    vesk.setProcessEnvironment(home.environment);
    vesk.setStandardOutputFile(QProcess::nullDevice());
    vesk.setStandardErrorFile(sandbox() + QStringLiteral("/vesk.log"));
    vesk.start(QStringLiteral(VESK_PROGRAM), {});
    vesk::test::XWindowTree windows;
    if (!vesk::bench::spinUntil([&] { return windows.bigWindow("vesk", QSize(800, 500)).has_value(); }, 60s)) {
        state.SkipWithError("Vesk did not start");
        return;
    }
    vesk::bench::settle(2s);
    for (auto _ : state) {
        Heartbeat beat(home.socket());
        std::vector<std::unique_ptr<QProcess>> started;
        const auto start = Clock::now();
        for (int i = 0; i < links; ++i) {
            vesk::bench::spinUntil([&] { return Clock::now() >= start + i * 500ms; }, 1s);
            auto link = std::make_unique<QProcess>();
            link->setProcessEnvironment(home.environment);
            link->setStandardOutputFile(QProcess::nullDevice());
            link->setStandardErrorFile(QProcess::nullDevice());
            link->start(QStringLiteral(VESK_PROGRAM), {QStringLiteral("vesk://capture?mode=fullscreen")});
            started.push_back(std::move(link));
        }
        const bool filed = vesk::bench::spinUntil([&] { return home.indexEntries() >= links; }, 300s);
        int failed = 0;
        for (auto& link : started) {
            // waitForFinished() says false for a process that has already ended.
            if (link->state() != QProcess::NotRunning)
                link->waitForFinished(120'000);
            failed += link->state() != QProcess::NotRunning || link->exitStatus() != QProcess::NormalExit || link->exitCode() != 0;
        }
        vesk::bench::settle(1s);
        std::vector<double> samples = beat.stop();
        std::sort(samples.begin(), samples.end());
        state.counters["gui_stall_ms"] = samples.empty() ? 0 : samples.back();
        state.counters["stall_p99_ms"] = samples.empty() ? 0 : samples[std::min(samples.size() - 1, samples.size() * 99 / 100)];
        state.counters["over_100ms"] = double(std::count_if(samples.begin(), samples.end(), [](double s) { return s > 100; }));
        state.counters["heartbeats"] = double(samples.size());
        state.counters["links"] = links;
        state.counters["captures"] = home.indexEntries();
        state.counters["failed_links"] = failed;
        if (!filed)
            state.SkipWithError("not every capture reached the library within 300 s");
    }
    ::kill(pid_t(vesk.processId()), SIGTERM);
    vesk.waitForFinished(20'000);
}

} // namespace

// Links in the burst: a library that grows by that many captures.
BENCHMARK(BM_LinkBurstGuiStall_Vesk)->Arg(vesk::bench::runs(200, 20))->Iterations(1)->Unit(benchmark::kSecond);
