// Turning a large annotated screenshot, and Trim Borders on a tall scroll capture.

#include "editor/ContentBounds.h"
#include "editor/EditorVM.h"
#include "layers/ArrowLayer.h"
#include "layers/EllipseLayer.h"
#include "layers/HighlighterLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/PenLayer.h"
#include "layers/RectLayer.h"
#include "layers/SpotlightLayer.h"
#include "layers/TextLayer.h"

#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

using namespace vesk;

CodableColor color(double r, double g, double b) { return CodableColor{r, g, b, 1}; }

// A desktop-like screenshot: windows with rows of "text".
QImage screenshot(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 238, 242));
    QPainter p(&image);
    QRandomGenerator random(5);
    for (int i = 0; i < 40; ++i) {
        const QRect window(random.bounded(width - 400), random.bounded(height - 300), 300 + random.bounded(900),
                           200 + random.bounded(700));
        p.fillRect(window, QColor::fromHsv(random.bounded(360), 40, 250));
        for (int y = window.top() + 30; y < window.bottom() - 10; y += 18)
            p.fillRect(window.left() + 12, y, window.width() - 50, 9, QColor(40, 40, 50));
    }
    return image;
}

// 50 layers of the usual kinds: 3 mosaics, 10 boxes, 10 ellipses, 5 texts, 2 pen strokes,
// 5 highlighter marks, a spotlight, a loupe and 13 arrows.
LayerList fiftyLayers() {
    LayerList layers;
    for (int i = 0; i < 3; ++i) {
        MosaicLayer::Fields f;
        f.rect = QRectF(300 + i * 1400, 400 + i * 300, 900, 500);
        f.style = MosaicStyle::pixelate;
        f.intensity = 14;
        layers.push_back(MosaicLayer::make(f));
    }
    for (int i = 0; i < 10; ++i) {
        RectLayer::Fields r;
        r.rect = QRectF(200 + i * 450, 1700, 300, 200);
        r.color = color(0.1, 0.4, 0.9);
        r.strokeWidth = 6;
        r.rotation = i % 3 == 0 ? 0.2 : 0;
        layers.push_back(RectLayer::make(r, {ShadowStyle::soft, 1}));
        EllipseLayer::Fields e;
        e.rect = QRectF(300 + i * 450, 2200, 250, 150);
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
        layers.push_back(TextLayer::make(t, {ShadowStyle::soft, 1}));
    }
    for (int i = 0; i < 2; ++i) {
        PenLayer::Fields pen;
        for (int k = 0; k < 200; ++k)
            pen.points.emplace_back(1000 + i * 2000 + k * 6, 1200 + 80 * std::sin(k * 0.1));
        pen.color = color(0.9, 0.2, 0.6);
        pen.strokeWidth = 5;
        pen.smoothCurves = true;
        layers.push_back(PenLayer::make(pen, {ShadowStyle::soft, 1}));
    }
    for (int i = 0; i < 5; ++i) {
        HighlighterLayer::Fields h;
        h.rect = QRectF(600 + i * 800, 900, 500, 40);
        h.color = color(1, 0.9, 0);
        layers.push_back(HighlighterLayer::make(h));
    }
    SpotlightLayer::Fields s;
    s.rect = QRectF(3600, 1800, 900, 600);
    layers.push_back(SpotlightLayer::make(s));
    MagnifyLayer::Fields m;
    m.center = QPointF(4200, 600);
    m.size = QSizeF(500, 500);
    m.zoomLevel = 2;
    m.borderWidth = 6;
    layers.push_back(MagnifyLayer::make(m, {ShadowStyle::soft, 1}));
    for (int i = 0; i < 13; ++i) {
        ArrowLayer::Fields a;
        a.start = QPointF(200 + i * 370, 2700);
        a.end = QPointF(500 + i * 370, 2300 - (i % 3) * 200);
        a.color = color(0.9, 0.1, 0.1);
        a.strokeWidth = 8;
        a.headSize = 30;
        layers.push_back(ArrowLayer::make(a, {ShadowStyle::soft, 1}));
    }
    return layers;
}

// Rotate Right of a 5120 x 2880 screenshot with 50 layers: the lossless turn of the
// base image, every layer carried along and the canvas, recorded as one undo step.
void BM_RotateRight(benchmark::State& state) {
    EditorVM vm(screenshot(5120, 2880));
    vm.setLayers(fiftyLayers());
    for (auto _ : state) {
        if (!vm.applyOrientation(OrientationCommand::rotateRight))
            state.SkipWithError("rotation refused");
        state.PauseTiming();
        vm.setUndoStack({}); // each turn starts from the same history
        state.ResumeTiming();
    }
    state.counters["layers"] = double(vm.layers().size());
}
BENCHMARK(BM_RotateRight)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// A 1920 x 30000 scroll capture of a page: white margins of 160 pixels on the sides and
// 300 at the ends, lines of "text" between them.
QImage scrollCapture() {
    QImage image(1920, 30000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    QRandomGenerator random(9);
    for (int y = 300; y < 30000 - 300; y += 24) {
        int x = 160;
        while (x < 1920 - 160 - 60) {
            const int word = std::min(20 + int(random.bounded(80)), 1920 - 160 - x);
            p.fillRect(x, y, word, 12, QColor(30, 30, 35));
            x += word + 9;
        }
    }
    return image;
}

// Trim Borders as the canvas runs it: render the composite, find its content, cut it
// out and post it.
void BM_TrimBorders(benchmark::State& state) {
    EditorVM vm(scrollCapture());
    for (auto _ : state) {
        state.PauseTiming();
        vm.setCanvasRect(vm.canvasRect()); // drops the cached composite
        state.ResumeTiming();
        if (!vm.trimBorders())
            state.SkipWithError("nothing trimmed");
    }
}
BENCHMARK(BM_TrimBorders)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same with ten arrows and boxes over the page, so the composite is drawn.
void BM_TrimBordersAnnotated(benchmark::State& state) {
    EditorVM vm(scrollCapture());
    LayerList layers;
    for (int i = 0; i < 5; ++i) {
        RectLayer::Fields r;
        r.rect = QRectF(300 + i * 250, 2000 + i * 5000, 200, 120);
        r.color = color(0.1, 0.4, 0.9);
        r.strokeWidth = 6;
        layers.push_back(RectLayer::make(r, {ShadowStyle::soft, 1}));
        ArrowLayer::Fields a;
        a.start = QPointF(200 + i * 300, 2500 + i * 5000);
        a.end = QPointF(600 + i * 300, 2200 + i * 5000);
        a.color = color(0.9, 0.1, 0.1);
        a.strokeWidth = 8;
        a.headSize = 30;
        layers.push_back(ArrowLayer::make(a, {ShadowStyle::soft, 1}));
    }
    vm.setLayers(std::move(layers));
    for (auto _ : state) {
        state.PauseTiming();
        vm.setCanvasRect(vm.canvasRect());
        state.ResumeTiming();
        if (!vm.trimBorders())
            state.SkipWithError("nothing trimmed");
    }
}
BENCHMARK(BM_TrimBordersAnnotated)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3);

// The content scan alone on the same page, and on its worst case: white everywhere but
// one dark pixel in the middle, so the top and bottom scans each read half the image.
void BM_ContentBoundsPage(benchmark::State& state) {
    const QImage image = scrollCapture();
    for (auto _ : state)
        benchmark::DoNotOptimize(contentBounds(image));
}
BENCHMARK(BM_ContentBoundsPage)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ContentBoundsOnePixel(benchmark::State& state) {
    QImage image(1920, 30000, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    image.setPixel(960, 15000, qRgb(0, 0, 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(contentBounds(image));
    state.SetBytesProcessed(state.iterations() * image.sizeInBytes());
}
BENCHMARK(BM_ContentBoundsOnePixel)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
