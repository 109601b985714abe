// The still road and the copy payload on a 3840x2160 X display of two 1920x2160 monitors with
// a window manager (scripts/bench runs it through tests/support/run-x11-test), whose root
// window shows the shared 4K desktop picture:
//   (a) the road after the grab: from the overlay's mouse-up (the click that takes the
//       remembered area, the whole right monitor) until handleResult is done. The screen
//       was grabbed (frozen) when the overlay opened, so the grab is not in this figure;
//       the whole road from a hot key to the file, grab included, is bench_shell's
//       BM_HotkeyFullScreenToFile_Vesk, beside flameshot and ffmpeg as whole processes.
//       Reported: file_ms when the PNG file is written (the main window is handed the
//       capture), done_ms when the library entry is current, the longest stall of the GUI
//       thread in that time (a 1 ms heartbeat) as gui_stall_ms, and the two parts of the
//       time (to_library_ms, png_write_ms); through the capture library (its PNG at zlib
//       level 3), and for comparison through the test library at the PNG writer's default
//       level, 7. Beside it, the same area written to a PNG file by `ffmpeg -f x11grab
//       -frames:v 1` and by ImageMagick's `import -window root -crop`, each as a whole
//       process (grab included: they have no overlay to freeze the screen first).
//   (b) the clipboard payload of a 3840x2160 screenshot: JPEG (flattened onto white, quality
//       80) and PNG, beside ImageMagick's `convert` from raw pixels to the same two files.
// Each reports the median of its samples as median_ms.
#include "capture/CaptureHost.h"
#include "capture/CaptureMgr.h"
#include "capture/ClipboardImagePayload.h"
#include "capture/LastRegionStore.h"
#include "capture/RegionOverlayWindow.h"
#include "capture/ShutterSoundPlayer.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/HistoryStore.h"
#include "library/ImageStore.h"
#include "library/LibraryCaptureSink.h"
#include "foundation/SteadyClock.h"
#include "support/CountingBeeper.h"
#include "support/CountingShutterSound.h"
#include "support/DesktopPicture.h"
#include "support/EventLoopSamples.h"
#include "support/Quick.h"
#include "support/Screenshot.h"
#include "support/TestCaptureLibrary.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

const int kSamples = vesk::bench::runs(11, 5);

using vesk::bench::median;

double ms(Clock::duration d) { return vesk::bench::milliseconds(d); }
bool spinUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 20s) { return vesk::bench::spinUntil(done, limit); }
void settle(std::chrono::milliseconds quiet = 200ms) { vesk::bench::settle(quiet); }

QString sandbox() {
    static QTemporaryDir dir;
    return dir.path();
}

// The main window as the road meets it, noting when each step reached it.
struct TimingHost final : vesk::CaptureHost {
    Clock::time_point written, done;
    bool finished = false;
    void beginCapture(bool) override {}
    void endCapture(vesk::CaptureCancellationWindowRestore) override {}
    vesk::CaptureCancellationWindowRestore captureCancellationWindowRestore() const override {
        return vesk::CaptureCancellationWindowRestore::none;
    }
    QString path;
    void showCapturedEntry(const vesk::CaptureResult&, const QString& filePath, const QString&) override {
        written = Clock::now();
        path = filePath;
    }
    void setCurrentEntryId(const QString&) override {
        done = Clock::now();
        finished = true;
    }
    void showUnsavedCapture(const vesk::CaptureResult&, const QString&) override { finished = true; }
    // The road measured here never files a recording.
    void clearForRecording() override {}
    void showMainWindow() override {}
    void openFirstEntry() override {}
    void showRecordingNotice(const QString&) override {}
};

// A library, noting when the coordinator handed it the capture and when the file was on
// disk (on the worker), so the figure can be split into its parts.
struct TimingLibrary final : vesk::CaptureLibrary {
    explicit TimingLibrary(vesk::CaptureLibrary& library) : inner(library) {}
    vesk::CaptureLibrary& inner;
    Clock::time_point called, onDisk;
    QFuture<std::optional<QString>> writeImage(const vesk::CaptureResult& result) override {
        called = Clock::now();
        return inner.writeImage(result).then(QtFuture::Launch::Sync, [this](std::optional<QString> path) {
            onDisk = Clock::now();
            return path;
        });
    }
    void addCapture(const vesk::CaptureResult& result, const QString& filePath) override { inner.addCapture(result, filePath); }
    std::optional<QString> firstEntryId() const override { return inner.firstEntryId(); }
    QFuture<double> recordingDuration(const QString& path) override { return inner.recordingDuration(path); }
    QFuture<std::optional<QImage>> recordingThumbnail(const QString& path) override { return inner.recordingThumbnail(path); }
    void addRecording(const QString& path, const RecordingFacts& facts) override { inner.addRecording(path, facts); }
    QStringList sidecarPaths(const QString& path, const QString& type) const override { return inner.sidecarPaths(path, type); }
};

QScreen* rightScreen() { return QGuiApplication::screenAt(QPoint(2880, 1000)); }

void BM_MouseUpToFileWritten(benchmark::State& state) {
    vesk::bench::showDesktopPicture();
    QScreen* right = rightScreen();
    if (!right || QGuiApplication::screens().size() != 2) {
        state.SkipWithError("needs the two-monitor display of run-x11-test");
        return;
    }
    vesk::Defaults defaults(sandbox() + QStringLiteral("/defaults.json"));
    vesk::RegionSelectionWindow selection;
    selection.setDefaults(&defaults);
    selection.setSnapAreaScanner(nullptr);
    // The remembered area is the whole right monitor: one click takes it.
    const QRectF area(right->geometry());
    vesk::LastRegionStore(defaults, 2160).save(vesk::LastRegionKind::area, vesk::displayIdForName(right->name().toUtf8()), area);

    vesk::test::CountingBeeper beeper;
    vesk::ShutterSoundPlayer shutter(std::make_unique<vesk::test::CountingShutterSound>(), vesk::SystemClock::shared(), beeper);
    vesk::CaptureMgr mgr(&shutter);
    TimingHost host;
    // The capture library in a save folder of its own, or the test library writing PNG
    // files at another zlib level.
    const QString folder = sandbox() + QStringLiteral("/library-%1").arg(state.range(0));
    QDir().mkpath(folder);
    vesk::Cfg cfg(defaults, folder);
    vesk::ImageStore images(cfg);
    vesk::HistoryStore history(cfg);
    vesk::LibraryCaptureSink sink(images, history);
    vesk::test::TestCaptureLibrary testLibrary(folder);
    testLibrary.pngOptions.level = int(state.range(0));
    TimingLibrary library(state.range(0) == 0 ? static_cast<vesk::CaptureLibrary&>(sink) : testLibrary);
    mgr.setHost(&host);
    mgr.setLibrary(&library);
    mgr.setSelectionWindow(&selection);
    vesk::test::XTestInput input;

    // A 1 ms heartbeat on the GUI thread: its longest gap is the longest stall.
    QTimer heartbeat;
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.setInterval(1);
    Clock::time_point lastBeat = Clock::now();
    double stall = 0;
    bool watching = false;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const auto now = Clock::now();
        if (watching)
            stall = std::max(stall, ms(now - lastBeat));
        lastBeat = now;
    });
    heartbeat.start();

    std::vector<double> file, done, stalls, toLibrary, encode;
    qint64 fileBytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            host = TimingHost{};
            input.moveTo(area.center());
            settle();
            mgr.start({vesk::CaptureMode::area, vesk::CaptureRequest::Source::menuBar, std::nullopt});
            if (!spinUntil([&] {
                    return selection.overlays().size() == 2
                           && std::all_of(selection.overlays().begin(), selection.overlays().end(),
                                          [](vesk::RegionOverlayWindow* o) { return o->view()->paintCount() > 0; });
                })) {
                state.SkipWithError("the overlays did not show");
                return;
            }
            settle(100ms);
            input.press();
            QCoreApplication::processEvents();
            stall = 0;
            lastBeat = Clock::now();
            const auto mouseUp = Clock::now();
            watching = true;
            input.release();
            if (!spinUntil([&] { return host.finished; })) {
                state.SkipWithError("the capture was not delivered");
                return;
            }
            watching = false;
            if (host.done == Clock::time_point{}) {
                state.SkipWithError("the file was not written");
                return;
            }
            file.push_back(ms(host.written - mouseUp));
            done.push_back(ms(host.done - mouseUp));
            stalls.push_back(stall);
            toLibrary.push_back(ms(library.called - mouseUp));
            encode.push_back(ms(library.onDisk - library.called));
            fileBytes = QFileInfo(host.path).size();
        }
    }
    state.counters["file_ms"] = median(file);
    state.counters["median_ms"] = median(done);
    state.counters["gui_stall_ms"] = median(stalls);
    // Mouse-up until the library has the pixels (the overlay's 16 ms hand-over, the crop),
    // and the library's PNG encoding and write on its worker.
    state.counters["to_library_ms"] = median(toLibrary);
    state.counters["png_write_ms"] = median(encode);
    state.counters["samples"] = double(done.size());
    state.counters["file_bytes"] = double(fileBytes);
}

// One run of an outside program, timed from its start to its exit.
std::optional<double> timedRun(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const auto start = Clock::now();
    process.start(program, arguments);
    if (!process.waitForStarted() || !process.waitForFinished(60000) || process.exitCode() != 0)
        return std::nullopt;
    return ms(Clock::now() - start);
}

void timedReference(benchmark::State& state, const QString& program, const QStringList& arguments, const QString& output) {
    vesk::bench::showDesktopPicture();
    std::vector<double> samples;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            QFile::remove(output);
            const std::optional<double> t = timedRun(program, arguments);
            if (!t || !QFile::exists(output)) {
                state.SkipWithError(qPrintable(program + QStringLiteral(" failed")));
                return;
            }
            samples.push_back(*t);
        }
    }
    state.counters["median_ms"] = median(samples);
    state.counters["samples"] = double(samples.size());
}

void BM_FfmpegX11GrabPng(benchmark::State& state) {
    const QString out = sandbox() + QStringLiteral("/ffmpeg.png");
    timedReference(state, QStringLiteral("ffmpeg"),
                   {"-loglevel", "error", "-f", "x11grab", "-video_size", "1920x2160", "-i",
                    qEnvironmentVariable("DISPLAY") + QStringLiteral("+1920,0"), "-frames:v", "1", "-y", out},
                   out);
}

void BM_ImageMagickImportPng(benchmark::State& state) {
    const QString out = sandbox() + QStringLiteral("/import.png");
    timedReference(state, QStringLiteral("/usr/bin/import"), {"-silent", "-window", "root", "-crop", "1920x2160+1920+0", out}, out);
}

const QImage& screenshot() {
    static const QImage image = vesk::bench::drawScreenshot().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

void payload(benchmark::State& state, bool keepPNG) {
    std::vector<double> samples;
    qint64 bytes = 0;
    for (auto _ : state) {
        for (int i = 0; i < kSamples; ++i) {
            const auto start = Clock::now();
            std::optional<vesk::ClipboardImagePayload> p = vesk::ClipboardImagePayload::make(screenshot(), keepPNG);
            samples.push_back(ms(Clock::now() - start));
            if (!p) {
                state.SkipWithError("no payload");
                return;
            }
            bytes = p->entries.front().data.size();
        }
    }
    state.counters["median_ms"] = median(samples);
    state.counters["bytes"] = double(bytes);
}

void BM_CopyPayloadJpeg(benchmark::State& state) { payload(state, false); }
void BM_CopyPayloadPng(benchmark::State& state) { payload(state, true); }

// ImageMagick from the same pixels, handed over raw so that no decoding is counted.
void convertReference(benchmark::State& state, const QStringList& options, const QString& output) {
    const QString raw = sandbox() + QStringLiteral("/screenshot.bgra");
    if (!QFile::exists(raw)) {
        const QImage pixels = screenshot().convertToFormat(QImage::Format_ARGB32);
        QFile file(raw);
        file.open(QIODevice::WriteOnly);
        file.write(reinterpret_cast<const char*>(pixels.constBits()), pixels.sizeInBytes());
    }
    QStringList arguments{"-size", "3840x2160", "-depth", "8", "bgra:" + raw};
    timedReference(state, QStringLiteral("/usr/bin/convert"), arguments + options + QStringList{output}, output);
}

void BM_ImageMagickConvertJpeg(benchmark::State& state) {
    convertReference(state, {"-background", "white", "-flatten", "-quality", "80"}, sandbox() + QStringLiteral("/convert.jpg"));
}

void BM_ImageMagickConvertPng(benchmark::State& state) { convertReference(state, {}, sandbox() + QStringLiteral("/convert.png")); }

} // namespace

// 0: the capture library (zlib level 3); 7: the test library at the PNG writer's default
// level, 7, for comparison.
BENCHMARK(BM_MouseUpToFileWritten)->Arg(0)->Arg(7)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FfmpegX11GrabPng)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagickImportPng)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPayloadJpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyPayloadPng)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagickConvertJpeg)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ImageMagickConvertPng)->Iterations(1)->Unit(benchmark::kMillisecond);
