// The editing area on an X display: from CanvasContainerView::rebuildCanvas until the
// first frame of the new canvas, fitted into a 1920 x 1080 viewport, is on the X server
// (its paint, then a round trip), for a fresh 5K capture and for a 5K project with thirty
// layers. Beside them, in the same run, the plain-Qt way to show the same picture: a
// QLabel in a QScrollArea given the picture scaled to fit (smoothly), until its first
// frame is on the server.
//
// Every side starts from the decoded picture in memory, as a capture arrives from the
// grabber; making the model, and clearing the area again between iterations, are not
// timed. The counters median_ms and p95_ms are the median and the 95th percentile of the
// iterations (the time column is their mean).

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "support/EditorDocument.h"
#include "support/StepTimes.h"

#include <QApplication>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>

namespace {

using namespace vesk;
using bench::roundTrip;

constexpr QSize kViewport(1920, 1080);
constexpr QSize k5K(5120, 2880);

// Runs the event loop until `painted` holds, then waits for the server.
template <typename Painted>
void untilOnScreen(Painted painted) {
    while (!painted()) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
        QCoreApplication::processEvents();
    }
    roundTrip();
}

void collect() {
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    roundTrip();
}

void showWindow(QWidget& window) {
    window.resize(kViewport);
    window.move(0, 0);
    window.show();
    for (int i = 0; i < 40 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        roundTrip();
    }
    collect();
}

const QImage& capture() {
    static const QImage* image = new QImage(bench::screenshot(k5K.width(), k5K.height()));
    return *image;
}

// A window whose whole content is the container, made once and never destroyed (it must
// not outlive the application object, which goes first at exit).
struct ContainerWindow {
    QWidget window;
    CanvasContainerView* container = nullptr;
    ContainerWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        container = new CanvasContainerView;
        layout->addWidget(container);
        showWindow(window);
    }
};

ContainerWindow& containerWindow() {
    static ContainerWindow* w = new ContainerWindow;
    return *w;
}

// A fresh model per iteration, from its own copy of the picture, so that nothing one
// iteration cached serves the next; the area is emptied before it, untimed.
void rebuildSteps(benchmark::State& state, bool withLayers) {
    ContainerWindow& w = containerWindow();
    std::unique_ptr<EditorVM> vm;
    bench::timeSteps(
        state,
        [&] {
            w.container->rebuildCanvas(vm.get());
            untilOnScreen([&] { return w.container->canvas()->frameCount() > 0; });
        },
        [&] {
            w.container->rebuildCanvas(nullptr);
            collect();
            vm = std::make_unique<EditorVM>(capture().copy());
            if (withLayers)
                vm->setLayers(bench::mixedLayers());
            collect();
        });
    state.counters["magnification"] = w.container->magnification();
    w.container->rebuildCanvas(nullptr);
    collect();
}

void BM_RebuildCanvasFresh5KCapture(benchmark::State& state) { rebuildSteps(state, false); }
BENCHMARK(BM_RebuildCanvasFresh5KCapture)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RebuildCanvas5KProject30Layers(benchmark::State& state) { rebuildSteps(state, true); }
BENCHMARK(BM_RebuildCanvas5KProject30Layers)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// The baseline: the picture scaled to fit and shown in a QLabel inside a QScrollArea.
struct LabelWindow : QObject {
    QWidget window;
    QScrollArea* area = nullptr;
    QLabel* label = nullptr;
    int paints = 0;
    LabelWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new QScrollArea(&window);
        area->setFrameShape(QFrame::NoFrame);
        area->setAlignment(Qt::AlignCenter);
        label = new QLabel;
        area->setWidget(label);
        layout->addWidget(area);
        label->installEventFilter(this);
        showWindow(window);
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == label && event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

void BM_QLabelInScrollAreaBaseline(benchmark::State& state) {
    static LabelWindow* w = new LabelWindow;
    QImage image;
    bench::timeSteps(
        state,
        [&] {
            const QSize viewport = w->area->viewport()->size();
            const double fit = std::min(1.0, 0.95 * std::min(viewport.width() / double(image.width()),
                                                             viewport.height() / double(image.height())));
            const QImage scaled = image.scaled((QSizeF(image.size()) * fit).toSize(), Qt::KeepAspectRatio,
                                               Qt::SmoothTransformation);
            w->label->setPixmap(QPixmap::fromImage(scaled));
            w->label->adjustSize();
            untilOnScreen([&] { return w->paints > 0; });
        },
        [&] {
            w->label->clear();
            collect();
            image = capture().copy();
            w->paints = 0;
        });
}
BENCHMARK(BM_QLabelInScrollAreaBaseline)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
