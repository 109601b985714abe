// Pointer gestures on the canvas on an X display, each step timed from the mouse event
// until the X server holds the new pixels (the event, the model's notices, a synchronous
// repaint, a round trip), on the 5K screenshot with EditorBench's thirty layers in a
// 1920 x 1080 viewport, at zoom 1 and at fit:
//  - one step of an eraser stroke 40 wide (in the open, and through a Gaussian mosaic's
//    area, which the mosaic reads), beside the model's full recompute of the erased base
//    with the same stroke (EraserStrokeLayer::applyEraserStrokes on the same image);
//  - one pen event at the end of a 5,000-point stroke, beside a plain-Qt baseline that
//    strokes the same QPainterPath into a 5K QImage per event;
//  - one step of a rectangle being drawn;
//  - one step of a box dragged with the mouse (press on it, moves 3 pixels apart) while
//    it lies partly under a layer of each kind that works on what lies below it (a
//    Gaussian blur, a pixelate mosaic, a spotlight, a loupe reading it, a shape casting a
//    shadow on it), with the two at the bottom, in the middle or at the top of the stack;
//    beside it the same box moved through the model (replaceLayer, no event, hit test or
//    gesture) in the same run. The benchmarks keep their old names (…BoxUnderBlur);
//    cover:0 place:0 is the box under a Gaussian blur at the bottom, and the label says
//    which case a row is.
//
// Every figure is per step: the counters median_ms and p95_ms are the median and the 95th
// percentile of the steps measured (the time column is their mean).

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "editor/canvas/CanvasScrollArea.h"
#include "editor/canvas/CanvasView.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/PenLayer.h"
#include "layers/RectLayer.h"
#include "support/EditorDocument.h"
#include "support/Quick.h"
#include "support/StepTimes.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QWindow>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <memory>
#include <vector>

namespace {

using namespace vesk;
using bench::roundTrip;
using bench::timeSteps;

// Paints what is pending now and waits for the server.
void flushToScreen() {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::UpdateRequest);
    roundTrip();
}

constexpr QSize kViewport(1920, 1080);
constexpr int kPenPoints = 5000;

// A fresh document in a window of its own: the gestures leave their layers behind.
struct Session {
    EditorVM vm{bench::screenshot(5120, 2880)};
    QWidget window;
    CanvasScrollArea* area = nullptr;
    CanvasView* view = nullptr;

    explicit Session(bool fit, LayerList layers = bench::mixedLayers()) {
        vm.setLayers(layers);
        auto* layout = new QVBoxLayout(&window);
        layout->setContentsMargins(0, 0, 0, 0);
        area = new CanvasScrollArea(&window);
        view = new CanvasView(vm);
        area->setCanvas(view);
        area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        layout->addWidget(area);
        window.resize(kViewport);
        window.move(0, 0);
        window.show();
        // A loaded machine can take seconds to map the window; an unexposed one paints
        // nothing, and its steps would time nothing.
        const QDeadlineTimer deadline(10000);
        while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            roundTrip();
        }
        const QSizeF c = view->documentSize();
        const double m = fit ? std::min(1.0, 0.95 * std::min(kViewport.width() / c.width(), kViewport.height() / c.height()))
                             : 1.0;
        area->setMagnification(m, QPointF(0, 0));
        settle();
    }
    // Shows image point `p` in the middle of the viewport and paints everything once.
    void show(QPointF p) {
        area->scrollDocumentPointTo(p + view->drawOrigin(), QPointF(kViewport.width() / 2.0, kViewport.height() / 2.0));
        settle();
    }
    void settle() {
        QCoreApplication::processEvents();
        view->syncNow();
        flushToScreen();
    }
    // One mouse event at an image point, handled as the event loop would: the model's
    // queued notices run, then the repaint, then the wait for the server.
    void event(QEvent::Type type, QPointF p, bool toScreen = true) {
        const QPointF at = view->transform().toViewport(p);
        const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
        QMouseEvent e(type, at, view->mapToGlobal(at), type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons,
                      Qt::NoModifier);
        QApplication::sendEvent(view, &e);
        view->syncNow();
        if (toScreen)
            flushToScreen();
    }
};

// The steps timed, each of which must paint the canvas: steps that painted nothing (a
// window the server never showed) are reported as an error instead of as figures.
template <typename Step>
void paintingSteps(benchmark::State& state, const Session& s, Step step) {
    const std::uint64_t frames = s.view->frameCount();
    timeSteps(state, step);
    if (s.view->frameCount() - frames < std::uint64_t(state.iterations()))
        state.SkipWithError("a step did not paint the canvas");
}

// Whether the press started the gesture measured, and not a move of a layer under it.
template <typename Gesture>
bool pressed(benchmark::State& state, const Session& s) {
    if (std::holds_alternative<Gesture>(s.view->pointerGesture()))
        return true;
    state.SkipWithError("the press picked a layer");
    return false;
}

// An eraser drag back and forth along a row, 6 pixels per event.
QPointF eraserPoint(QPointF from, int i) {
    const int lap = 300;
    const int k = i % (2 * lap);
    const double x = k < lap ? k : 2 * lap - k;
    return from + QPointF(x * 6, 40 * std::sin(i * 0.05) + (i / (2 * lap)) * 30);
}

void eraserSteps(benchmark::State& state, QPointF from) {
    Session s(state.range(0) == 0);
    s.vm.setCurrentTool(ToolKind::eraser);
    s.vm.styles()->setEraserWidth(40);
    s.show(from + QPointF(900, 0));
    int i = 0;
    s.event(QEvent::MouseButtonPress, eraserPoint(from, i));
    if (!pressed<PointerGesture::Eraser>(state, s))
        return;
    paintingSteps(state, s, [&] { s.event(QEvent::MouseMove, eraserPoint(from, ++i)); });
    s.event(QEvent::MouseButtonRelease, eraserPoint(from, i));
}

void BM_CanvasEraserStep(benchmark::State& state) { eraserSteps(state, QPointF(700, 1350)); }
BENCHMARK(BM_CanvasEraserStep)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")->Iterations(bench::runs(300, 60))->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Through the area of the second Gaussian mosaic (1700, 700, 900, 500), which reads it.
void BM_CanvasEraserStepUnderBlur(benchmark::State& state) { eraserSteps(state, QPointF(1600, 900)); }
BENCHMARK(BM_CanvasEraserStepUnderBlur)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")->Iterations(bench::runs(150, 30))->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The model's way without a cached erased base: the whole base with the stroke, anew.
void BM_EraserFullRecompute(benchmark::State& state) {
    const QImage base = bench::screenshot(5120, 2880);
    EraserStrokeLayer::Fields f;
    f.width = 40;
    for (int i = 0; i <= 300; ++i)
        f.points.push_back(eraserPoint(QPointF(700, 1350), i));
    LayerList layers = bench::mixedLayers();
    layers.push_back(EraserStrokeLayer::make(f));
    timeSteps(state, [&] {
        QImage erased = EraserStrokeLayer::applyEraserStrokes(base, layers);
        benchmark::DoNotOptimize(erased);
    });
}
BENCHMARK(BM_EraserFullRecompute)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A long pen stroke winding over the part of the image on screen, about 2 pixels apart,
// from a point where no layer lies (a press on a layer would pick it).
QPointF penPoint(int i) {
    return QPointF(2300 + 800 * std::sin(i * 0.0023) + 60 * std::sin(i * 0.031), 1420 + 380 * std::sin(i * 0.0041));
}


void BM_CanvasPenEventAt5000Points(benchmark::State& state) {
    Session s(state.range(0) == 0);
    s.vm.setCurrentTool(ToolKind::pen);
    s.show(penPoint(0));
    int i = 0;
    s.event(QEvent::MouseButtonPress, penPoint(i));
    if (!pressed<PointerGesture::PenStroke>(state, s))
        return;
    while (i < kPenPoints - 1) {
        s.event(QEvent::MouseMove, penPoint(++i), false);
        if (i % 250 == 0)
            s.settle();
    }
    s.settle();
    timeSteps(state, [&] { s.event(QEvent::MouseMove, penPoint(++i)); });
    s.event(QEvent::MouseButtonRelease, penPoint(i));
}
BENCHMARK(BM_CanvasPenEventAt5000Points)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")->Iterations(bench::runs(100, 30))->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Plain Qt: the same 5,000-point path stroked into a 5K image, once per event.
void BM_QPainterPenStroke5K(benchmark::State& state) {
    PenLayer::Fields f;
    f.smoothCurves = true;
    for (int i = 0; i < kPenPoints; ++i)
        f.points.push_back(penPoint(i));
    const QPainterPath path = PenLayer::make(f)->strokePath();
    QImage image(5120, 2880, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPen pen(QColor(237, 69, 69), 10, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    timeSteps(state, [&] {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        p.strokePath(path, pen);
    });
}
BENCHMARK(BM_QPainterPenStroke5K)->Iterations(20)->UseManualTime()->Unit(benchmark::kMillisecond);

// A rectangle being drawn: its far corner moves by a few pixels each event.
void BM_CanvasRectangleDragStep(benchmark::State& state) {
    Session s(state.range(0) == 0);
    s.vm.setCurrentTool(ToolKind::rect);
    s.show(QPointF(1500, 1400));
    s.event(QEvent::MouseButtonPress, QPointF(1100, 1100));
    if (!pressed<PointerGesture::TwoPoint>(state, s))
        return;
    int i = 0;
    timeSteps(state, [&] {
        ++i;
        s.event(QEvent::MouseMove, QPointF(1700 + (i % 7) * 3, 1500 + (i % 5) * 3));
    });
    s.event(QEvent::MouseButtonRelease, QPointF(1700, 1500));
}
BENCHMARK(BM_CanvasRectangleDragStep)->Arg(1)->Arg(0)->ArgName("zoom1_else_fit")->Iterations(bench::runs(200, 40))->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// A box dragged under a layer of each kind, at three places in the stack. The document is
// EditorBench's thirty layers with the covering layer taken out of its place and put back
// straight above the box, the two of them at the bottom of the stack, in its middle or at
// its top; the box reaches out from under the cover's edge, so that a press there picks the
// box and nothing above it.
enum class Cover { gaussian, pixelate, spotlight, loupeSource, shadowedShape };
enum class Place { bottom, middle, top };

struct DragCase {
    const char* name;
    std::size_t coverIndex; // in mixedLayers()
    QRectF box;
    QPointF grip; // on the box, outside everything above it
};

DragCase dragCase(Cover cover) {
    switch (cover) {
    // The first Gaussian mosaic covers (300, 400, 900, 500): the box from under its
    // bottom-right corner.
    case Cover::gaussian: return {"under a Gaussian blur", 0, QRectF(1000, 750, 300, 200), QPointF(1270, 930)};
    // The same mosaic pixelating (blocks of 20).
    case Cover::pixelate: return {"under a pixelate mosaic", 0, QRectF(1000, 750, 300, 200), QPointF(1270, 930)};
    // The spotlight lights (3600, 1800, 900, 600) and dims the rest: the box across its
    // right edge.
    case Cover::spotlight: return {"under a spotlight", 18, QRectF(4450, 2000, 300, 200), QPointF(4700, 2150)};
    // The loupe at (4200, 600) enlarges (3475, 675, 250, 250): the box there, where the
    // loupe reads it, far from where the loupe shows it.
    case Cover::loupeSource: return {"in a loupe's source", 19, QRectF(3450, 600, 300, 200), QPointF(3600, 700)};
    // The first outlined box (200, 1700, 700, 400, soft shadow): the box from under its
    // top edge.
    case Cover::shadowedShape: return {"under a shadowed box", 3, QRectF(250, 1550, 300, 200), QPointF(400, 1600)};
    }
    return {};
}

const char* placeName(Place place) {
    switch (place) {
    case Place::bottom: return "bottom";
    case Place::middle: return "middle";
    case Place::top: return "top";
    }
    return "";
}

struct DragDocument {
    LayerList layers;
    std::size_t boxIndex = 0;
    DragCase drag;
};

DragDocument dragDocument(Cover cover, Place place) {
    DragDocument d;
    d.drag = dragCase(cover);
    LayerList rest = bench::mixedLayers();
    LayerPtr covering = rest[d.drag.coverIndex];
    rest.erase(rest.begin() + std::ptrdiff_t(d.drag.coverIndex));
    if (cover == Cover::pixelate) {
        MosaicLayer::Fields f = static_cast<const MosaicLayer&>(*covering).fields();
        f.style = MosaicStyle::pixelate;
        covering = MosaicLayer::make(f);
    }
    RectLayer::Fields f;
    f.rect = d.drag.box;
    f.color = CodableColor{0.9, 0.5, 0.1, 1};
    f.strokeWidth = 6;
    f.fillColor = CodableColor{1, 0.9, 0.6, 1};
    const LayerPtr box = RectLayer::make(f, {ShadowStyle::soft, 1});
    d.boxIndex = place == Place::bottom ? 0 : place == Place::middle ? rest.size() / 2 : rest.size();
    rest.insert(rest.begin() + std::ptrdiff_t(d.boxIndex), {box, covering});
    d.layers = std::move(rest);
    return d;
}

Cover coverOf(const benchmark::State& state) { return Cover(state.range(0)); }
Place placeOf(const benchmark::State& state) { return Place(state.range(1)); }
bool atFit(const benchmark::State& state) { return state.range(2) == 0; }

void dragArguments(benchmark::internal::Benchmark* b) {
    b->ArgNames({"cover", "place", "zoom1_else_fit"});
    for (int cover = 0; cover <= int(Cover::shadowedShape); ++cover)
        for (int place = 0; place <= int(Place::top); ++place)
            for (int zoom : {1, 0})
                b->Args({cover, place, zoom});
}

void labelDrag(benchmark::State& state, const DragDocument& d) {
    state.SetLabel(std::string("box ") + d.drag.name + ", " + placeName(placeOf(state)));
}

// Back and forth by 3 pixels a move, 20 moves each way.
QPointF wiggle(QPointF from, int i) {
    const int k = i % 40;
    return from + QPointF(3.0 * (k < 20 ? k : 40 - k), 0);
}

void BM_CanvasMouseDragBoxUnderBlur(benchmark::State& state) {
    const DragDocument d = dragDocument(coverOf(state), placeOf(state));
    Session s(atFit(state), d.layers);
    s.vm.setCurrentTool(ToolKind::selection);
    s.show(d.drag.box.topLeft());
    s.event(QEvent::MouseButtonPress, d.drag.grip);
    const auto* move = std::get_if<PointerGesture::LayerMove>(&s.view->pointerGesture());
    if (!move || move->selectionDragLayer != s.vm.layers()[d.boxIndex]) {
        state.SkipWithError("the press did not start a move of the box");
        return;
    }
    int i = 0;
    paintingSteps(state, s, [&] { s.event(QEvent::MouseMove, wiggle(d.drag.grip, ++i)); });
    s.event(QEvent::MouseButtonRelease, wiggle(d.drag.grip, i));
    labelDrag(state, d);
}
BENCHMARK(BM_CanvasMouseDragBoxUnderBlur)->Apply(dragArguments)->Iterations(bench::runs(100, 30))->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The same box moved through the model by the same steps: no event, hit test or gesture.
void BM_CanvasModelDragBoxUnderBlur(benchmark::State& state) {
    const DragDocument d = dragDocument(coverOf(state), placeOf(state));
    Session s(atFit(state), d.layers);
    s.show(d.drag.box.topLeft());
    double dx = 3;
    paintingSteps(state, s, [&] {
        const LayerPtr box = s.vm.layers()[d.boxIndex];
        s.vm.replaceLayer(box, box->offsetBy(dx, 0));
        s.view->syncNow();
        flushToScreen();
        dx = -dx;
    });
    labelDrag(state, d);
}
BENCHMARK(BM_CanvasModelDragBoxUnderBlur)->Apply(dragArguments)->Iterations(bench::runs(100, 30))->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace
