// The canvas on an X display: one step of a drag, from the model change until the X
// server holds the new pixels (a synchronous repaint, then a round trip), on the 5K
// screenshot with the thirty layers of EditorBench (and one box under the first Gaussian
// blur), in a 1920 x 1080 viewport. Beside it, in the same run: the model's drag step
// with a full composite (BM_DragStep), and the same drag in a QGraphicsView holding the
// screenshot and thirty path items (device-coordinate caches).
//
// Every figure is per step: the counters median_ms and p95_ms are the median and the
// 95th percentile of the steps measured (the time column is their mean).

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "layers/RectLayer.h"
#include "support/EditorDocument.h"
#include "support/StepTimes.h"

#include <QApplication>
#include <QGraphicsPathItem>
#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainterPath>
#include <QScrollBar>
#include <QVBoxLayout>
#include <QWindow>
#include <QWidget>

#include <benchmark/benchmark.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <vector>

namespace {

using namespace vesk;
using Clock = bench::StepClock;
using bench::roundTrip;
using bench::Steps;
using bench::timeSteps;

constexpr QSize kViewport(1920, 1080);

// Paints what is pending now and waits for the server.
void flushToScreen() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    roundTrip();
}

// The document: EditorBench's thirty layers with one box under the first blur.
struct Document {
    EditorVM vm{bench::screenshot(5120, 2880)};
    std::size_t boxIndex = 0;
    Document() {
        RectLayer::Fields f;
        f.rect = QRectF(500, 550, 300, 200);
        f.color = CodableColor{0.9, 0.5, 0.1, 1};
        f.strokeWidth = 6;
        f.fillColor = CodableColor{1, 0.9, 0.6, 1};
        LayerList layers{RectLayer::make(f, {ShadowStyle::soft, 1})};
        for (const LayerPtr& layer : bench::mixedLayers())
            layers.push_back(layer);
        vm.setLayers(layers);
    }
};

// Made once and never destroyed: the windows must not outlive the application object,
// which goes first at exit.
Document& document() {
    static Document* doc = new Document;
    return *doc;
}

// A window with the canvas, made once.
struct CanvasWindow {
    QWidget window;
    CanvasScrollArea* area = nullptr;
    CanvasView* view = nullptr;
    double fit = 1;

    CanvasWindow() {
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new CanvasScrollArea(&window);
        view = new CanvasView(document().vm);
        area->setCanvas(view);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(area);
        window.resize(kViewport);
        window.move(0, 0);
        window.show();
        for (int i = 0; i < 20 && !(window.windowHandle() && window.windowHandle()->isExposed()); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            roundTrip();
        }
        const QSizeF c = view->documentSize();
        fit = std::min(1.0, 0.95 * std::min(kViewport.width() / c.width(), kViewport.height() / c.height()));
    }
    void zoom(double m) {
        area->setMagnification(m, QPointF(0, 0));
        // The whole view, drawn once before anything is measured.
        view->syncNow();
        flushToScreen();
    }
};

CanvasWindow& canvas() {
    static CanvasWindow* w = new CanvasWindow;
    return *w;
}

// One drag step of layer `index`: the model changes, the canvas takes the change in and
// repaints, the server gets the pixels.
void dragSteps(benchmark::State& state, std::size_t index, double zoom, QPointF show) {
    CanvasWindow& w = canvas();
    EditorVM& vm = document().vm;
    w.zoom(zoom);
    w.area->scrollDocumentPointTo(show, QPointF(kViewport.width() / 2.0, kViewport.height() / 2.0));
    w.view->syncNow();
    flushToScreen();
    double dx = 1;
    timeSteps(state, [&] {
        vm.replaceLayer(vm.layers()[index], vm.layers()[index]->offsetBy(dx, 0));
        w.view->syncNow(); // the queued handler, run now
        flushToScreen();
        dx = -dx;
    });
}

double zoomOf(const benchmark::State& state) { return state.range(0) == 1 ? 1.0 : canvas().fit; }

void BM_CanvasDragTopArrow(benchmark::State& state) {
    const std::size_t top = document().vm.layers().size() - 1;
    const QRectF bounds = document().vm.layers()[top]->bounds();
    dragSteps(state, top, zoomOf(state), bounds.center() + canvas().view->drawOrigin());
}
BENCHMARK(BM_CanvasDragTopArrow)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")->Iterations(200)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_CanvasDragBoxUnderBlur(benchmark::State& state) {
    const QRectF bounds = document().vm.layers()[document().boxIndex]->bounds();
    dragSteps(state, document().boxIndex, zoomOf(state), bounds.center() + canvas().view->drawOrigin());
}
BENCHMARK(BM_CanvasDragBoxUnderBlur)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")->Iterations(100)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Scrolling by 200 pixels at zoom 1: the pixels on screen move, the uncovered strip is
// painted.
void BM_CanvasScroll200(benchmark::State& state) {
    CanvasWindow& w = canvas();
    w.zoom(1);
    w.area->scrollDocumentPointTo(QPointF(2000, 1000), QPointF(0, 0));
    w.view->syncNow();
    flushToScreen();
    int direction = 1;
    timeSteps(state, [&] {
        QScrollBar* bar = w.area->verticalScrollBar();
        bar->setValue(bar->value() + 200 * direction);
        flushToScreen();
        direction = -direction;
    });
}
BENCHMARK(BM_CanvasScroll200)->Iterations(100)->UseManualTime()->Unit(benchmark::kMillisecond);

// Zoom In (× 1.2 about the centre of the view) from fit; each step starts from fit again.
void BM_CanvasZoomIn(benchmark::State& state) {
    CanvasWindow& w = canvas();
    timeSteps(
        state,
        [&] {
            w.area->setMagnification(w.fit * 1.2);
            flushToScreen();
        },
        [&] { w.zoom(w.fit); });
}
BENCHMARK(BM_CanvasZoomIn)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

// The model's drag step with a full composite, as EditorBench measures it, on the same
// document.
void BM_DragStep(benchmark::State& state) {
    EditorVM& vm = document().vm;
    double dx = 1;
    timeSteps(state, [&] {
        vm.replaceLastLayer(vm.layers().back()->offsetBy(dx, 0));
        dx = -dx;
        auto image = vm.renderComposite();
        benchmark::DoNotOptimize(image);
    });
}
BENCHMARK(BM_DragStep)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

// The plain-Qt way: a QGraphicsView with the screenshot as a pixmap and the thirty
// layers as path items cached in device coordinates; one item moves by a pixel and the
// view repaints.
struct GraphicsWindow {
    QGraphicsScene scene;
    QGraphicsView view{&scene};
    std::vector<QGraphicsPathItem*> items;
    double fit = 1;

    GraphicsWindow() {
        const QImage base = document().vm.baseImage();
        scene.addItem(new QGraphicsPixmapItem(QPixmap::fromImage(base)));
        for (const LayerPtr& layer : bench::mixedLayers()) {
            QPainterPath path;
            path.addRoundedRect(layer->bounds(), 12, 12);
            auto* item = scene.addPath(path, QPen(QColor(220, 30, 30), 8), QBrush(QColor(250, 200, 40, 120)));
            item->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
            items.push_back(item);
        }
        scene.setSceneRect(QRectF(base.rect()));
        view.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        view.setFrameShape(QFrame::NoFrame);
        view.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        view.resize(kViewport);
        view.move(0, 0);
        view.show();
        for (int i = 0; i < 20 && !(view.windowHandle() && view.windowHandle()->isExposed()); ++i) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            roundTrip();
        }
        fit = std::min(1.0, 0.95 * std::min(kViewport.width() / double(base.width()), kViewport.height() / double(base.height())));
    }
};

void BM_QGraphicsViewDragStep(benchmark::State& state) {
    static GraphicsWindow& g = *new GraphicsWindow;
    const double zoom = state.range(0) == 1 ? 1.0 : g.fit;
    g.view.resetTransform();
    g.view.scale(zoom, zoom);
    QGraphicsPathItem* item = g.items.back();
    g.view.centerOn(item);
    QCoreApplication::processEvents();
    flushToScreen();
    double dx = 1;
    timeSteps(state, [&] {
        item->moveBy(dx, 0);
        QCoreApplication::processEvents(); // the scene's queued change processing
        flushToScreen();
        dx = -dx;
    });
}
BENCHMARK(BM_QGraphicsViewDragStep)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")->Iterations(200)->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
