// The composite of a small image under an arrow that ends far beyond it: a 120 x 80
// image, an arrow from (10, 20) to (end, end). The model's render draws the canvas (and
// what effect layers on it read); beside it, the render as first built, on a work bitmap
// of the whole drawing surface that holds every layer's bounds, cut to the canvas at the
// end. An arrow to 12,000 puts that surface past the pixel limits, so the whole-surface
// render cannot be made at all.
//
// Peak memory (support/PeakMemory.h) is what one render adds to the resident set,
// reported as the counter peak_MB (the largest of the iterations).

#include "editor/EditorVM.h"
#include "foundation/InputLimits.h"
#include "layers/ArrowLayer.h"
#include "support/PeakMemory.h"

#include <QPainter>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace vesk;
using vesk::bench::peakGrowthMB;

QImage smallImage() {
    QImage image(120, 80, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 238, 242));
    return image;
}

LayerPtr farArrow(double end) {
    ArrowLayer::Fields f;
    f.start = QPointF(10, 20);
    f.end = QPointF(end, end);
    f.color = CodableColor{0.9, 0.1, 0.1, 1};
    f.strokeWidth = 8;
    return ArrowLayer::make(f);
}

// The render as first built: the bitmap spans the base image and every layer's bounds.
std::optional<QImage> wholeSurfaceRender(const QImage& base, const LayerList& layers) {
    double right = base.width(), bottom = base.height();
    for (const LayerPtr& layer : layers) {
        right = std::max(right, layer->bounds().right());
        bottom = std::max(bottom, layer->bounds().bottom());
    }
    const auto size = checkedPixelSize(right, bottom);
    if (!size)
        return std::nullopt;
    QImage work(*size, QImage::Format_ARGB32_Premultiplied);
    if (work.isNull())
        return std::nullopt;
    work.fill(Qt::transparent);
    QPainter painter(&work);
    painter.drawImage(0, 0, base);
    for (const LayerPtr& layer : layers)
        layer->draw(painter, base);
    painter.end();
    return work.copy(base.rect());
}

void BM_FarArrowComposite(benchmark::State& state) {
    const QImage base = smallImage();
    const LayerPtr arrow = farArrow(double(state.range(0)));
    EditorVM vm(base);
    double peak = 0;
    for (auto _ : state) {
        vm.setLayers({arrow}); // a new revision: the next render draws
        peak = std::max(peak, peakGrowthMB([&] {
            if (!vm.renderComposite())
                state.SkipWithError("no composite");
        }));
    }
    state.counters["peak_MB"] = peak;
}

void BM_FarArrowCompositeWholeSurface(benchmark::State& state) {
    const QImage base = smallImage();
    const LayerList layers{farArrow(double(state.range(0)))};
    double peak = 0;
    for (auto _ : state) {
        bool rendered = false;
        peak = std::max(peak, peakGrowthMB([&] { rendered = wholeSurfaceRender(base, layers).has_value(); }));
        if (!rendered) {
            state.SkipWithError("the surface is beyond the pixel limits: no render");
            break;
        }
    }
    state.counters["peak_MB"] = peak;
}

BENCHMARK(BM_FarArrowComposite)->Arg(11000)->Arg(12000)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FarArrowCompositeWholeSurface)->Arg(11000)->Arg(12000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
