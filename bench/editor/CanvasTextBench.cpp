// Text and paste on the canvas, on an X display, on the 5K screenshot with the thirty
// layers of EditorBench in a 1920 x 1080 viewport at zoom 1:
// - BM_CanvasTypeKey: a key typed into the inline editor of a 64-pixel text, from the
//   key event until the X server holds the new pixels (the field and the canvas's live
//   preview of the text). Beside it, BM_LineEditTypeKey: the same key into a plain
//   QLineEdit in the same window (the Qt baseline).
// - BM_CanvasPaste5K: a paste of a 5K PNG from clipboard data (the checked read and
//   decode, the insert, the first frame on screen). Beside it, BM_PlainDecode5K: a plain
//   QImage::fromData of the same bytes.
//
// Per step: the counters median_ms and p95_ms are the median and the 95th percentile of
// the steps measured (the time column is their mean).

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/InlineTextEditor.h"
#include "support/EditorDocument.h"
#include "support/Quick.h"
#include "support/StepTimes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QBuffer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

namespace {

using namespace vesk;
using bench::roundTrip;
using bench::timeSteps;

constexpr QSize kViewport(1920, 1080);

void flushToScreen() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    roundTrip();
}

struct Window {
    EditorVM vm{bench::screenshot(5120, 2880)};
    QWidget window;
    CanvasScrollArea* area = nullptr;
    CanvasView* view = nullptr;
    QLineEdit* line = nullptr;

    Window() {
        vm.setLayers(bench::mixedLayers());
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        line = new QLineEdit(&window);
        layout->addWidget(line);
        area = new CanvasScrollArea(&window);
        view = new CanvasView(vm);
        area->setCanvas(view);
        layout->addWidget(area, 1);
        window.resize(kViewport);
        window.move(0, 0);
        window.show();
        // A loaded machine can take seconds to map the window, which paints nothing until then.
        const QDeadlineTimer deadline(10000);
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            roundTrip();
        }
        window.activateWindow();
        area->setMagnification(1, QPointF(0, 0));
        view->syncNow();
        flushToScreen();
    }
};

// Made once and never destroyed: the window must not outlive the application object.
Window& window() {
    static Window* w = new Window;
    return *w;
}

// Types `a`, then takes it back with Backspace, one key per step, into `target`, whose
// text `textOf` reads: a key that the field did not take would time nothing.
template <typename TextOf>
void typeSteps(benchmark::State& state, QWidget* target, TextOf textOf) {
    int i = 0;
    bool taken = true;
    timeSteps(state, [&] {
        const bool erase = i++ % 2 == 1;
        const int key = erase ? Qt::Key_Backspace : Qt::Key_A;
        const QString text = erase ? QString() : QStringLiteral("a");
        const qsizetype before = textOf().size();
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QApplication::sendEvent(target, &release);
        QCoreApplication::sendPostedEvents(); // the canvas's queued notices
        flushToScreen();
        taken = taken && textOf().size() == before + (erase ? -1 : 1);
    });
    if (!taken)
        state.SkipWithError("a key did not reach the field");
}

void BM_CanvasTypeKey(benchmark::State& state) {
    Window& w = window();
    w.vm.styles()->setFontSize(64);
    w.area->scrollDocumentPointTo(QPointF(1000, 600), QPointF(300, 300));
    w.view->beginTextEditing(nullptr, false, QPointF(1000, 600) - w.view->drawOrigin());
    QCoreApplication::sendPostedEvents();
    InlineTextEditor* field = w.view->textField();
    field->setText(QStringLiteral("Release notes"));
    QCoreApplication::sendPostedEvents();
    flushToScreen();
    const std::uint64_t frames = w.view->frameCount();
    const qint64 painted = w.view->paintedArea();
    typeSteps(state, field, [&] { return field->text(); });
    // Paints of the canvas per key: each one composes the document under the field again.
    state.counters["canvas_paints_per_key"] = double(w.view->frameCount() - frames) / double(state.iterations());
    // Viewport pixels of the canvas painted per key: what the preview and the field damage.
    state.counters["canvas_px_per_key"] = double(w.view->paintedArea() - painted) / double(state.iterations());
    w.view->endTextEditing(false);
    flushToScreen();
}
BENCHMARK(BM_CanvasTypeKey)->Iterations(bench::runs(200, 40))->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LineEditTypeKey(benchmark::State& state) {
    Window& w = window();
    w.line->setText(QStringLiteral("Release notes"));
    w.line->setFocus();
    flushToScreen();
    typeSteps(state, w.line, [&] { return w.line->text(); });
}
BENCHMARK(BM_LineEditTypeKey)->Iterations(bench::runs(200, 40))->UseManualTime()->Unit(benchmark::kMillisecond);

const QByteArray& png5K() {
    static const QByteArray bytes = [] {
        QByteArray out;
        QBuffer buffer(&out);
        buffer.open(QIODevice::WriteOnly);
        bench::screenshot(5120, 2880).save(&buffer, "PNG");
        return out;
    }();
    return bytes;
}

void BM_CanvasPaste5K(benchmark::State& state) {
    Window& w = window();
    QMimeData data;
    data.setData(QStringLiteral("image/png"), png5K());
    timeSteps(
        state,
        [&] {
            const auto image = CanvasView::readPasteboardImage(data);
            if (!image) {
                state.SkipWithError("the PNG was refused");
                return;
            }
            w.view->insertPastedImage(*image);
            QCoreApplication::sendPostedEvents();
            flushToScreen();
        },
        [&] {
            // Each paste goes into the same document.
            if (w.vm.layers().size() > bench::mixedLayers().size())
                w.vm.undo();
            QCoreApplication::sendPostedEvents();
            flushToScreen();
        });
    state.counters["png_MiB"] = double(png5K().size()) / (1 << 20);
}
BENCHMARK(BM_CanvasPaste5K)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainDecode5K(benchmark::State& state) {
    const QByteArray& bytes = png5K();
    timeSteps(state, [&] { benchmark::DoNotOptimize(QImage::fromData(bytes)); });
}
BENCHMARK(BM_PlainDecode5K)->Iterations(12)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
