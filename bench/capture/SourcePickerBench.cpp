// The source picker on a 3840x2160 X display with two monitors, a window manager and 24
// client windows of 800x600 (scripts/bench runs it through tests/support/run-x11-test):
//   (a) SourcePickerWindow::show until the last thumbnail is in the model (median_ms),
//       the time show itself takes before it returns to the loop (show_ms), and the
//       longest gap between two turns of the GUI event loop after that, until the last
//       thumbnail (longest_gap_ms, the worst of the samples);
//   (b) the same thumbnails from ImageMagick, one `import -thumbnail 320x320` per window
//       and per display, one after the other (median_ms).
#include "capture/picker/view/SourcePickerWindow.h"
#include "support/EventLoopSamples.h"
#include "support/XcbTestClient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using vesk::bench::median;

constexpr int kSamples = 9;
constexpr int kImportSamples = 3;

double ms(Clock::duration d) { return vesk::bench::milliseconds(d); }

struct Desktop {
    vesk::test::XcbTestClient client;
    std::vector<xcb_window_t> windows;
    Desktop() {
        vesk::test::XcbTestClient::Options options;
        options.pid = std::uint32_t(getppid());
        for (int i = 0; i < 24; ++i) {
            const int col = i % 6, row = i / 6;
            const QRect rect(40 + col * 600, 60 + row * 500, 800, 600);
            const QRgb colour = qRgb(40 + (i * 37) % 200, 60 + (i * 53) % 180, 80 + (i * 71) % 160);
            windows.push_back(client.show(rect, colour, QStringLiteral("Window %1").arg(i), options));
        }
    }
    static Desktop& shared() {
        static Desktop desktop;
        return desktop;
    }
};

void BM_SourcePickerShowToLastThumbnail(benchmark::State& state) {
    Desktop::shared();
    vesk::SourcePickerWindow& picker = vesk::SourcePickerWindow::shared();
    std::vector<double> samples;
    std::vector<double> showTimes;
    double longestGap = 0;
    int thumbnails = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            vesk::bench::settle(200ms);
            // A timer that fires on every turn of the loop: the gaps between its ticks are
            // how long the loop was kept from the user's input.
            Clock::time_point lastTick = Clock::now();
            double gap = 0;
            QTimer ticker;
            ticker.setInterval(0);
            QObject::connect(&ticker, &QTimer::timeout, [&] {
                const auto now = Clock::now();
                gap = std::max(gap, ms(now - lastTick));
                lastTick = now;
            });
            ticker.start();
            const auto start = Clock::now();
            picker.show([](const vesk::SourcePickerOutcome&) {});
            lastTick = Clock::now();
            showTimes.push_back(ms(lastTick - start));
            const bool done = vesk::bench::spinUntil(
                [&] { return picker.model() && !picker.model()->isLoading() && picker.model()->pendingThumbnails() == 0; }, 30s);
            const auto end = Clock::now();
            ticker.stop();
            if (!done) {
                state.SkipWithError("the thumbnails did not arrive");
                return;
            }
            samples.push_back(ms(end - start));
            longestGap = std::max(longestGap, gap);
            thumbnails = 0;
            for (const auto& w : picker.model()->windows())
                thumbnails += w.thumbnail.has_value();
            for (const auto& d : picker.model()->displays())
                thumbnails += d.thumbnail.has_value();
            picker.teardown(vesk::SourcePickerOutcome::cancelled(), false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    }
    state.counters["median_ms"] = median(samples);
    state.counters["longest_gap_ms"] = longestGap;
    state.counters["show_ms"] = median(showTimes);
    state.counters["thumbnails"] = thumbnails;
    state.counters["samples"] = double(samples.size());
}

void BM_ImportThumbnailsReference(benchmark::State& state) {
    Desktop& desktop = Desktop::shared();
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("thumb.png"));
    auto run = [&](const QStringList& args) {
        QProcess p;
        p.start(QStringLiteral("import"), args);
        return p.waitForFinished(30000) && p.exitCode() == 0;
    };
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kImportSamples; ++i) {
            const auto start = Clock::now();
            for (xcb_window_t w : desktop.windows)
                if (!run({QStringLiteral("-window"), QString::number(w), QStringLiteral("-thumbnail"), QStringLiteral("320x320"), out})) {
                    state.SkipWithError("import failed for a window");
                    return;
                }
            for (QScreen* s : QGuiApplication::screens()) {
                const QRect g = s->geometry();
                const QString crop = QStringLiteral("%1x%2+%3+%4").arg(g.width()).arg(g.height()).arg(g.x()).arg(g.y());
                if (!run({QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("-crop"), crop, QStringLiteral("-thumbnail"),
                          QStringLiteral("320x320"), out})) {
                    state.SkipWithError("import failed for a display");
                    return;
                }
            }
            samples.push_back(ms(Clock::now() - start));
        }
    }
    state.counters["median_ms"] = median(samples);
    state.counters["samples"] = double(samples.size());
}

} // namespace

BENCHMARK(BM_SourcePickerShowToLastThumbnail)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImportThumbnailsReference)->Iterations(1)->Unit(benchmark::kMillisecond);
