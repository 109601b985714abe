// Drawing fifty text layers over a 4K screenshot, with and without the glyph outline.
// The outlined text fills its cached stroke outline (the stroke pass) and then draws the
// glyphs at 73 offsets (the outline rings) before the text itself; the plain text is one
// glyph-run draw per line. Layers are built once, as the canvas keeps them, so their
// layout, stroke outline and fill pixels are cached after the first iteration; the
// first-draw case builds them anew each time.

#include "layers/TextLayer.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

using namespace vesk;

std::vector<LayerPtr> textLayers(bool outlined, ShadowStyle shadow) {
    std::vector<LayerPtr> layers;
    for (int i = 0; i < 50; ++i) {
        TextLayer::Fields f;
        f.position = QPointF(40 + (i % 5) * 740, 40 + (i / 5) * 205);
        f.text = QStringLiteral("Annotation %1\nSecond line of text").arg(i + 1);
        f.color = {1, 1, 1, 1};
        f.fontSize = 48;
        f.fontFamily = QStringLiteral("DejaVu Sans");
        f.fontWeight = TextFontWeight::bold;
        f.outlineColor = outlined ? CodableColor{0, 0, 0, 1} : CodableColor::clear();
        layers.push_back(TextLayer::make(f, {shadow, 1.0}));
    }
    return layers;
}

void drawFiftyTextLayers(benchmark::State& state, bool outlined, ShadowStyle shadow) {
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 120, 160));
    const std::vector<LayerPtr> layers = textLayers(outlined, shadow);
    for (auto _ : state) {
        QPainter painter(&image);
        for (const LayerPtr& layer : layers)
            layer->draw(painter, image);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(layers.size()));
}

// The first draw of freshly made layers: layout, stroke outline and kept fill pixels are
// all built during the draw, as when a project opens.
void BM_FiftyOutlinedTextLayers4KFirstDraw(benchmark::State& state) {
    QImage image(3840, 2160, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(90, 120, 160));
    for (auto _ : state) {
        state.PauseTiming();
        const std::vector<LayerPtr> layers = textLayers(true, ShadowStyle::none);
        state.ResumeTiming();
        QPainter painter(&image);
        for (const LayerPtr& layer : layers)
            layer->draw(painter, image);
        painter.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}

void BM_FiftyOutlinedTextLayers4K(benchmark::State& state) { drawFiftyTextLayers(state, true, ShadowStyle::none); }
void BM_FiftyPlainTextLayers4K(benchmark::State& state) { drawFiftyTextLayers(state, false, ShadowStyle::none); }
// The same with the soft shadow, which the stroke pass (outlined) or the text (plain) casts.
void BM_FiftyOutlinedShadowedTextLayers4K(benchmark::State& state) {
    drawFiftyTextLayers(state, true, ShadowStyle::soft);
}
void BM_FiftyPlainShadowedTextLayers4K(benchmark::State& state) {
    drawFiftyTextLayers(state, false, ShadowStyle::soft);
}

// Long enough that the first, uncached draw is a small share of the iterations.
BENCHMARK(BM_FiftyOutlinedTextLayers4KFirstDraw)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FiftyOutlinedTextLayers4K)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FiftyPlainTextLayers4K)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FiftyOutlinedShadowedTextLayers4K)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_FiftyPlainShadowedTextLayers4K)->Unit(benchmark::kMillisecond)->MinTime(3.0);

} // namespace
