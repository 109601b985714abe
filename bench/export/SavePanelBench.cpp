// The Save As panel with a 3840 x 2160 capture: how long from opening the panel until the
// first size estimate shows, per format (the final image is rendered by that estimate,
// watermark included), and how long the GUI thread is held at most while the quality
// slider moves 50 times in one second, beside a plain QImageWriter PNG encode of the same
// image on the GUI thread (what an estimate there would cost). Medians over the
// repetitions; wall time, since the encodes run on their own threads (at a lowered
// priority, so a busy machine stretches the estimates but not the stall). The GUI thread
// waits in its event loop, never spinning, so it takes no processor from the encodes.

#include "editor/EditorVM.h"
#include "export/ImageExportPanelModel.h"
#include "export/MediaWatermark.h"
#include "export/view/ImageExportOptionsView.h"
#include "export/view/ImageSavePanel.h"
#include "export/view/QualitySlider.h"
#include "support/Screenshot.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QImageWriter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

using namespace vesk;
using F = ImageExportFormat;
using State = ImageExportSizeEstimator::State;

namespace {

constexpr int kRepetitions = 5;

// The offscreen platform warns about every window it cannot size; the panel opens many.
const bool kQuietOffscreen = [] {
    static QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType type, const QMessageLogContext& context, const QString& message) {
            if (!message.contains(QLatin1StringView("propagateSizeHints")))
                previous(type, context, message);
        });
    return true;
}();

const QImage& capture() {
    static const QImage image = bench::drawScreenshot().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    return image;
}

// The final image as Save As renders it: the editor's output with the watermark.
std::optional<QImage> renderFinal(EditorVM& vm) {
    std::optional<QImage> image = vm.renderOutputImage();
    if (image)
        image = MediaWatermark::apply(*image);
    return image;
}

// Waits in the event loop for the estimator to publish a result.
class ImageSizeEstimatorWait {
public:
    explicit ImageSizeEstimatorWait(ImageExportSizeEstimator& estimator) : m_estimator(estimator) {}
    bool untilReady() {
        const auto done = [&] { return m_estimator.state().kind != State::Kind::calculating; };
        if (!done()) {
            QEventLoop loop;
            QObject::connect(&m_estimator, &ImageExportSizeEstimator::stateChanged, &loop, [&] {
                if (done())
                    loop.quit();
            });
            QTimer::singleShot(60'000, &loop, &QEventLoop::quit);
            loop.exec();
        }
        return m_estimator.state().kind == State::Kind::ready;
    }

private:
    ImageExportSizeEstimator& m_estimator;
};

struct OpenPanel {
    std::unique_ptr<EditorVM> vm;
    std::unique_ptr<ImageSavePanel> panel;
};

OpenPanel openPanel(F format, const QString& directory) {
    OpenPanel open;
    open.vm = std::make_unique<EditorVM>(capture());
    EditorVM* vm = open.vm.get();
    ImageExportPanelSetup setup{QStringLiteral("capture"), directory, {format, 85, true, ImageExportTIFFCompression::lzw},
                                QSizeF(3840, 2160), [vm] { return renderFinal(*vm); }};
    open.panel = std::make_unique<ImageSavePanel>(setup);
    open.panel->show();
    return open;
}

// Runs the event loop (blocking, so the encode threads have the processor) until the
// estimate is in; false when it failed or did not come within a minute.
bool waitForEstimate(ImageSavePanel& panel) {
    ImageSizeEstimatorWait wait(panel.model().estimator());
    return wait.untilReady();
}

void BM_PanelOpenToFirstEstimate(benchmark::State& state) {
    const F format = F(state.range(0));
    const auto offered = ImageExportPanelModel::Environment::system().formats;
    if (std::find(offered.begin(), offered.end(), format) == offered.end()) {
        state.SkipWithError("format not offered on this system");
        return;
    }
    state.SetLabel(kImageExportFormats.toRaw(format).toStdString());
    QTemporaryDir dir;
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        OpenPanel open = openPanel(format, dir.path());
        if (!waitForEstimate(*open.panel)) {
            state.SkipWithError("the estimate failed");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        bytes = *open.panel->model().estimator().state().bytes;
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PanelOpenToFirstEstimate)
    ->DenseRange(int(F::png), int(F::pdf))
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// 50 slider moves in one second, as a drag gives them, with the panel's own 0.25 s
// debounce on the real clock; then until the last estimate has arrived. A 1 ms heartbeat
// on the GUI thread measures the longest time the thread was away from its event loop in
// one go (the figure includes the heartbeat's own granularity, about 1 ms).
void BM_QualityDragStall(benchmark::State& state) {
    QTemporaryDir dir;
    double longest = 0;
    int estimates = 0;
    for (auto _ : state) {
        OpenPanel open = openPanel(F::jpeg, dir.path());
        if (!waitForEstimate(*open.panel)) {
            state.SkipWithError("the first estimate failed");
            return;
        }
        ImageExportSizeEstimator& estimator = open.panel->model().estimator();
        QualitySlider* slider = open.panel->optionsView()->qualitySlider();
        QEventLoop loop;
        QElapsedTimer clock;
        qint64 last = 0;
        qint64 stall = 0;
        int moved = 0;
        int ready = 0;
        QTimer heartbeat;
        heartbeat.setTimerType(Qt::PreciseTimer);
        heartbeat.setInterval(1);
        QObject::connect(&heartbeat, &QTimer::timeout, [&] {
            const qint64 now = clock.nsecsElapsed();
            stall = std::max(stall, now - last);
            last = now;
        });
        QTimer mover;
        mover.setTimerType(Qt::PreciseTimer);
        mover.setInterval(20);
        QObject::connect(&mover, &QTimer::timeout, [&] {
            // From 85 % down to about 30 %, a percent and a bit per move.
            slider->setValue(slider->value() - 100 - moved % 3 * 7);
            if (++moved == 50)
                mover.stop();
        });
        QObject::connect(&estimator, &ImageExportSizeEstimator::stateChanged, [&] {
            if (estimator.state().kind != State::Kind::ready)
                return;
            ++ready;
            if (moved == 50)
                loop.quit();
        });
        QTimer::singleShot(60'000, &loop, [&] { loop.exit(1); });
        clock.start();
        heartbeat.start();
        mover.start();
        if (loop.exec() != 0) {
            state.SkipWithError("the last estimate did not arrive");
            return;
        }
        stall = std::max(stall, clock.nsecsElapsed() - last);
        state.SetIterationTime(double(stall) / 1e9);
        longest = std::max(longest, double(stall) / 1e6);
        estimates = ready;
    }
    state.counters["worst_stall_ms"] = longest;
    state.counters["estimates_during_and_after"] = estimates;
}
BENCHMARK(BM_QualityDragStall)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

// The reference: Qt's own PNG writer on the GUI thread, on the same final image.
void BM_QImageWriterPngOnGuiThread(benchmark::State& state) {
    EditorVM vm(capture());
    const QImage image = *renderFinal(vm);
    qint64 bytes = 0;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        QByteArray data;
        QBuffer buffer(&data);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "png");
        if (!writer.write(image)) {
            state.SkipWithError("QImageWriter failed");
            return;
        }
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        bytes = data.size();
    }
    state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_QImageWriterPngOnGuiThread)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true);

} // namespace
