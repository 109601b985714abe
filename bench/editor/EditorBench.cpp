// The editor model's composite of a large screenshot with a realistic mix of layers, the
// cost of one drag step in that document, and the memory of a full undo history.
//
// Peak memory (support/PeakMemory.h) is what the measured work adds to the resident set.
// Reported as the counter peak_MB (the largest of the iterations).

#include "editor/EditorVM.h"
#include "layers/ArrowLayer.h"
#include "layers/EllipseLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/RectLayer.h"
#include "layers/SpotlightLayer.h"
#include "layers/TextLayer.h"
#include "support/PeakMemory.h"

#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>


namespace {

using namespace vesk;
using vesk::bench::peakGrowthMB;

// A desktop-like screenshot: panels, windows and rows of "text".
QImage screenshot(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 238, 242));
    QPainter p(&image);
    QRandomGenerator random(11);
    for (int i = 0; i < 40; ++i) {
        const QRect window(random.bounded(width - 400), random.bounded(height - 300), 300 + random.bounded(900),
                           200 + random.bounded(700));
        p.fillRect(window, QColor::fromHsv(random.bounded(360), 40, 250));
        for (int y = window.top() + 30; y < window.bottom() - 10; y += 18)
            for (int x = window.left() + 12; x < window.right() - 40;) {
                const int word = 10 + random.bounded(50);
                p.fillRect(x, y, word, 9, QColor(40, 40, 50));
                x += word + 7;
            }
    }
    return image;
}

CodableColor color(double r, double g, double b, double a = 1) { return CodableColor{r, g, b, a}; }

std::shared_ptr<const ArrowLayer> arrowAt(QPointF start, QPointF end) {
    ArrowLayer::Fields f;
    f.start = start;
    f.end = end;
    f.color = color(0.9, 0.1, 0.1);
    f.strokeWidth = 8;
    f.headSize = 30;
    return ArrowLayer::make(f, {ShadowStyle::soft, 1});
}

// 30 layers: 5 outlined texts, 3 Gaussian mosaics of radius 20, a loupe, a spotlight,
// 10 arrows and 10 boxes and ellipses. The last layer is an arrow (the one a drag moves).
LayerList mixedLayers() {
    LayerList layers;
    for (int i = 0; i < 3; ++i) {
        MosaicLayer::Fields f;
        f.rect = QRectF(300 + i * 1400, 400 + i * 300, 900, 500);
        f.style = MosaicStyle::gaussian;
        f.intensity = 20;
        layers.push_back(MosaicLayer::make(f));
    }
    for (int i = 0; i < 5; ++i) {
        RectLayer::Fields r;
        r.rect = QRectF(200 + i * 900, 1700, 700, 400);
        r.color = color(0.1, 0.4, 0.9);
        r.strokeWidth = 6;
        layers.push_back(RectLayer::make(r, {ShadowStyle::soft, 1}));
        EllipseLayer::Fields e;
        e.rect = QRectF(400 + i * 900, 2200, 500, 300);
        e.color = color(0.1, 0.7, 0.3);
        e.strokeWidth = 6;
        layers.push_back(EllipseLayer::make(e, {ShadowStyle::soft, 1}));
    }
    for (int i = 0; i < 5; ++i) {
        TextLayer::Fields t;
        t.position = QPointF(250 + i * 950, 150 + (i % 2) * 1250);
        t.text = QStringLiteral("Step %1: click Save").arg(i + 1);
        t.color = color(1, 1, 1);
        t.fontSize = 64;
        t.outlineColor = color(0.1, 0.1, 0.1);
        t.fontWeight = TextFontWeight::bold;
        layers.push_back(TextLayer::make(t, {ShadowStyle::soft, 1}));
    }
    SpotlightLayer::Fields s;
    s.rect = QRectF(3600, 1800, 900, 600);
    s.dimAlpha = 0.5;
    layers.push_back(SpotlightLayer::make(s));
    MagnifyLayer::Fields m;
    m.center = QPointF(4200, 600);
    m.size = QSizeF(500, 500);
    m.zoomLevel = 2;
    m.borderColor = color(1, 1, 1);
    m.borderWidth = 6;
    m.sourceOffset = QSizeF(-600, 200);
    layers.push_back(MagnifyLayer::make(m, {ShadowStyle::soft, 1}));
    for (int i = 0; i < 10; ++i)
        layers.push_back(arrowAt(QPointF(200 + i * 480, 2700), QPointF(500 + i * 480, 2300 - (i % 3) * 200)));
    return layers;
}

EditorVM& document() {
    static EditorVM vm(screenshot(5120, 2880));
    static const bool ready = [] {
        vm.setLayers(mixedLayers());
        return true;
    }();
    (void)ready;
    return vm;
}

void BM_RenderComposite(benchmark::State& state) {
    EditorVM& vm = document();
    for (auto _ : state) {
        vm.setCanvasRect(vm.canvasRect()); // drops the cached composite
        auto image = vm.renderComposite();
        if (!image)
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_RenderComposite)->Unit(benchmark::kMillisecond)->UseRealTime();

// One step of dragging the topmost arrow: the arrow is replaced by a moved copy, then the
// composite is rendered again (what the canvas and the live output ask for).
void BM_DragStep(benchmark::State& state) {
    EditorVM& vm = document();
    double dx = 1;
    for (auto _ : state) {
        vm.replaceLastLayer(vm.layers().back()->offsetBy(dx, 0));
        dx = -dx;
        auto image = vm.renderComposite();
        if (!image)
            state.SkipWithError("render failed");
        benchmark::DoNotOptimize(image);
    }
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same step in the canvas's way: the sources of the three blurs and the loupe.
void BM_DragStepEffectSources(benchmark::State& state) {
    EditorVM& vm = document();
    double dx = 1;
    for (auto _ : state) {
        vm.replaceLastLayer(vm.layers().back()->offsetBy(dx, 0));
        dx = -dx;
        for (const LayerPtr& layer : vm.layers())
            if (isEffectLayer(*layer))
                benchmark::DoNotOptimize(vm.effectSource(*layer));
    }
}
BENCHMARK(BM_DragStepEffectSources)->Unit(benchmark::kMillisecond)->UseRealTime();

// Fifty undo steps of layer edits on a 4000 x 3000 image, then fifty undos and redos.
void BM_UndoHistoryMemory(benchmark::State& state) {
    const QImage base = screenshot(4000, 3000);
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, peakGrowthMB([&] {
            EditorVM vm(base);
            for (int i = 0; i < 50; ++i)
                vm.addLayer(arrowAt(QPointF(100 + i * 20, 100), QPointF(300 + i * 20, 400)));
            for (int i = 0; i < 50; ++i)
                vm.undo();
            for (int i = 0; i < 50; ++i)
                vm.redo();
            benchmark::DoNotOptimize(vm.undoStack().size());
        }));
    }
    state.counters["peak_MB"] = peak;
}
BENCHMARK(BM_UndoHistoryMemory)->Unit(benchmark::kMillisecond)->Iterations(3);

// Fifty undo steps that each replace the image (a cut-out flattens and cuts a band), so
// that the history holds distinct images and the 200 MiB budget decides.
void BM_UndoHistoryMemoryNewImages(benchmark::State& state) {
    const QImage base = screenshot(4000, 3000);
    double peak = 0;
    std::size_t kept = 0;
    for (auto _ : state) {
        peak = std::max(peak, peakGrowthMB([&] {
            EditorVM vm(base);
            for (int i = 0; i < 50; ++i) {
                vm.addLayer(arrowAt(QPointF(100, 100), QPointF(600, 900)));
                vm.applyCutOut(CutOutOrientation::horizontal, CutOutEdgeStyle::straight, QRectF(0, 1000, 4000, 6), 1, 1);
            }
            kept = vm.undoStack().size();
        }));
    }
    state.counters["peak_MB"] = peak;
    state.counters["undo_steps"] = double(kept);
}
BENCHMARK(BM_UndoHistoryMemoryNewImages)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
