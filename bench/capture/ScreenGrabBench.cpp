// A whole-display grab into a QImage, by each of our strategies and by the references
// named beside them: Qt's QScreen::grabWindow(0) and one frame of `ffmpeg -f x11grab`
// as a whole process. Needs an X display (QT_QPA_PLATFORM=xcb, DISPLAY set); run it on
// a 3840x2160 Xvfb with a single monitor so that every contender reads the same pixels,
// the shared 4K desktop picture, which each contender puts on the root window first.
//
// BM_StillGrabBesideMemcpy and BM_RingGrabBesideMemcpy pair a grab with the floor under
// it in the same steps: each step times one plain memcpy of as many bytes between two
// buffers already in memory, then one grab (the still grab of the screen service, and the
// recorder's grab into its ring of segments), so that both see the same load; they report
// the medians of both and the median of their ratios.
//
// Every contender makes one grab before the timing and then a fixed number of timed ones
// (kGrabs, at least 20 even in a quick run), however long a grab takes on a busy machine;
// the counters median_ms and p95_ms are the median and the 95th percentile of those (the
// time column is their mean).
#include "capture/ScreenCaptureSvc.h"
#include "platform/x11/X11Displays.h"
#include "platform/x11/X11FrameSource.h"
#include "platform/x11/X11Grabber.h"
#include "platform/x11/X11ScreenSource.h"
#include "platform/x11/XcbConnection.h"
#include "support/DesktopPicture.h"
#include "support/Quick.h"
#include "support/StepTimes.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace {

using vesk::x11::X11Grabber;
using vesk::x11::XcbConnection;
using vesk::bench::timeSteps;

const int kGrabs = vesk::bench::runs(40, 20);

QRect rootRect(const XcbConnection& conn) {
    return QRect(0, 0, conn.screen()->width_in_pixels, conn.screen()->height_in_pixels);
}

// The display with the desktop picture on its root; none, with the benchmark skipped,
// when there is no display.
std::shared_ptr<XcbConnection> desktopOrSkip(benchmark::State& state) {
    vesk::bench::showDesktopPicture();
    auto conn = XcbConnection::open();
    if (!conn) {
        state.SkipWithError("no X display");
        return nullptr;
    }
    return *conn;
}

void grabWith(benchmark::State& state, X11Grabber::Strategy strategy) {
    const std::shared_ptr<XcbConnection> conn = desktopOrSkip(state);
    if (!conn)
        return;
    X11Grabber grabber(conn, strategy);
    const QRect area = rootRect(*conn);
    // One grab before the timing, as every contender gets: a reused segment is made then,
    // and the first-call costs stay out of the figure.
    if (!grabber.grab(area)) {
        state.SkipWithError("first grab failed");
        return;
    }
    bool failed = false;
    timeSteps(state, [&] {
        if (failed)
            return;
        auto image = grabber.grab(area);
        if (!image) {
            state.SkipWithError(image.error().description.toUtf8().constData());
            failed = true;
            return;
        }
        // Touch the pixels as a consumer would, so lazy work is not left out.
        benchmark::DoNotOptimize(image->constScanLine(image->height() - 1)[0]);
    });
    state.SetLabel(QStringLiteral("%1x%2").arg(area.width()).arg(area.height()).toStdString());
}

// Times `grab` beside a memcpy of the root's bytes in each step; `grab` returns false on
// failure, after reporting it.
template <typename Grab>
void besideMemcpy(benchmark::State& state, std::size_t bytes, Grab grab) {
    std::vector<std::uint8_t> from(bytes, 1), to(bytes, 2);
    std::vector<double> copies, grabs, ratios;
    using Clock = std::chrono::steady_clock;
    const auto ms = [](Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); };
    for (auto _ : state) {
        const auto start = Clock::now();
        std::memcpy(to.data(), from.data(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
        const auto copied = Clock::now();
        if (!grab())
            return;
        const auto grabbed = Clock::now();
        copies.push_back(ms(copied - start));
        grabs.push_back(ms(grabbed - copied));
        ratios.push_back(grabs.back() / copies.back());
        state.SetIterationTime(std::chrono::duration<double>(grabbed - copied).count());
    }
    const auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? 0.0 : v[v.size() / 2];
    };
    state.counters["memcpy_ms"] = median(copies);
    state.counters["grab_ms"] = median(grabs);
    state.counters["ratio"] = median(ratios);
}

void BM_StillGrabBesideMemcpy(benchmark::State& state) {
    const std::shared_ptr<XcbConnection> conn = desktopOrSkip(state);
    if (!conn)
        return;
    X11Grabber grabber(conn);
    const QRect area = rootRect(*conn);
    if (!grabber.grab(area)) {
        state.SkipWithError("first grab failed");
        return;
    }
    besideMemcpy(state, std::size_t(area.width()) * std::size_t(area.height()) * 4, [&] {
        auto image = grabber.grab(area);
        if (!image) {
            state.SkipWithError(image.error().description.toUtf8().constData());
            return false;
        }
        // Read as a consumer would, and opaque as a still must be.
        if (qAlpha(image->pixel(area.width() - 1, area.height() - 1)) != 255) {
            state.SkipWithError("the grab is not opaque");
            return false;
        }
        return true;
    });
    state.SetLabel(QStringLiteral("%1x%2").arg(area.width()).arg(area.height()).toStdString());
}

void BM_RingGrabBesideMemcpy(benchmark::State& state) {
    const std::shared_ptr<XcbConnection> conn = desktopOrSkip(state);
    if (!conn)
        return;
    const QRect area = rootRect(*conn);
    auto displays = vesk::x11::queryDisplays(*conn);
    if (!displays || displays->empty()) {
        state.SkipWithError("no display");
        return;
    }
    auto source = vesk::x11::X11FrameSource::open({}, displays->front().id, area, vesk::x11::X11FrameSource::Options{});
    if (!source || !(*source)->grab()) {
        state.SkipWithError("the recorder's grab failed");
        return;
    }
    besideMemcpy(state, std::size_t(area.width()) * std::size_t(area.height()) * 4, [&] {
        auto frame = (*source)->grab();
        if (!frame) {
            state.SkipWithError(frame.error().description.toUtf8().constData());
            return false;
        }
        benchmark::DoNotOptimize(frame->image.constScanLine(frame->image.height() - 1)[0]);
        return true;
    });
}

void BM_X11GrabFreshSegment(benchmark::State& state) { grabWith(state, X11Grabber::Strategy::freshSegment); }
void BM_X11GrabReusedSegment(benchmark::State& state) { grabWith(state, X11Grabber::Strategy::reusedSegment); }
void BM_X11GrabPlainGetImage(benchmark::State& state) { grabWith(state, X11Grabber::Strategy::noShm); }

// The service road: displays, grab on a worker, result back on this (the GUI) thread
// through the event loop, as the capture coordinator takes it. With `ownWindows` the
// application has windows that are not on the screen and passes them as its exclusions,
// as the coordinator does: nothing needs to be withdrawn.
void captureFullDisplay(benchmark::State& state, bool ownWindows) {
    vesk::bench::showDesktopPicture();
    std::vector<std::unique_ptr<QWidget>> hidden;
    for (int i = 0; ownWindows && i < 4; ++i) {
        hidden.push_back(std::make_unique<QWidget>());
        hidden.back()->winId(); // a window on the server, never mapped
    }
    auto source = vesk::x11::X11ScreenSource::open();
    if (!source) {
        state.SkipWithError("no X display");
        return;
    }
    std::shared_ptr<vesk::ScreenSource> shared(std::move(*source));
    auto displays = shared->displays();
    if (!displays || displays->empty()) {
        state.SkipWithError("no display");
        return;
    }
    const vesk::ScreenCaptureSvc service(shared);
    const std::set<std::uint32_t> excluded = vesk::ScreenCaptureSvc::ownWindowNumbers();
    if (excluded.size() != hidden.size()) {
        state.SkipWithError("own windows not created");
        return;
    }
    QObject context;
    // waitForFinished() would run the capture on this thread if no worker had taken it yet;
    // the application never waits that way.
    const auto capture = [&]() -> std::optional<vesk::CaptureResult> {
        std::optional<vesk::CaptureResult> result;
        bool done = false;
        service.captureFullDisplay(displays->front().id, excluded).then(&context, [&](std::optional<vesk::CaptureResult> r) {
            result = std::move(r);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        return result;
    };
    // One capture before the timing (the grabber's segment, the worker thread), as the raw
    // grabs get one.
    if (!capture()) {
        state.SkipWithError("capture failed");
        return;
    }
    bool failed = false;
    timeSteps(state, [&] {
        if (failed)
            return;
        const std::optional<vesk::CaptureResult> result = capture();
        if (!result) {
            state.SkipWithError("capture failed");
            failed = true;
            return;
        }
        benchmark::DoNotOptimize(result->image.constScanLine(result->image.height() - 1)[0]);
    });
}

void BM_CaptureFullDisplayService(benchmark::State& state) { captureFullDisplay(state, false); }
void BM_CaptureFullDisplayServiceOwnWindowsHidden(benchmark::State& state) { captureFullDisplay(state, true); }

void BM_QScreenGrabWindow(benchmark::State& state) {
    vesk::bench::showDesktopPicture();
    QScreen* screen = QGuiApplication::primaryScreen();
    if (QGuiApplication::platformName() != QLatin1String("xcb") || !screen) {
        state.SkipWithError("needs QT_QPA_PLATFORM=xcb");
        return;
    }
    screen->grabWindow(0); // the untimed first grab every contender gets
    timeSteps(state, [&] {
        QImage image = screen->grabWindow(0).toImage();
        benchmark::DoNotOptimize(image.constScanLine(image.height() - 1)[0]);
    });
    state.SetLabel(QStringLiteral("%1x%2").arg(screen->geometry().width()).arg(screen->geometry().height()).toStdString());
}

void BM_FfmpegX11GrabProcess(benchmark::State& state) {
    const std::shared_ptr<XcbConnection> conn = desktopOrSkip(state);
    if (!conn)
        return;
    const QRect area = rootRect(*conn);
    const QStringList args{QStringLiteral("-loglevel"), QStringLiteral("error"), QStringLiteral("-f"), QStringLiteral("x11grab"),
                           QStringLiteral("-video_size"), QStringLiteral("%1x%2").arg(area.width()).arg(area.height()),
                           QStringLiteral("-i"), qEnvironmentVariable("DISPLAY"), QStringLiteral("-frames:v"), QStringLiteral("1"),
                           QStringLiteral("-f"), QStringLiteral("rawvideo"), QStringLiteral("-y"), QStringLiteral("/dev/null")};
    const auto run = [&] {
        QProcess ffmpeg;
        ffmpeg.start(QStringLiteral("ffmpeg"), args);
        return ffmpeg.waitForFinished(30000) && ffmpeg.exitStatus() == QProcess::NormalExit && ffmpeg.exitCode() == 0;
    };
    // The untimed first run: the program and its libraries come into the page cache.
    if (!run()) {
        state.SkipWithError("ffmpeg failed");
        return;
    }
    bool failed = false;
    timeSteps(state, [&] {
        if (!failed && !run()) {
            state.SkipWithError("ffmpeg failed");
            failed = true;
        }
    });
}

} // namespace

BENCHMARK(BM_StillGrabBesideMemcpy)->Iterations(kGrabs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RingGrabBesideMemcpy)->Iterations(kGrabs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_X11GrabFreshSegment)->Iterations(kGrabs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_X11GrabReusedSegment)->Iterations(kGrabs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_X11GrabPlainGetImage)->Iterations(kGrabs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureFullDisplayService)->Iterations(kGrabs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CaptureFullDisplayServiceOwnWindowsHidden)->Iterations(kGrabs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QScreenGrabWindow)->Iterations(kGrabs)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegX11GrabProcess)->Iterations(kGrabs)->UseManualTime()->Unit(benchmark::kMillisecond);
