// The editor model's composite of a large screenshot with a realistic mix of layers, the
// cost of one drag step in that document, and the memory of a full undo history.
//
// Peak memory (support/PeakMemory.h) is what the measured work adds to the resident set.
// Reported as the counter peak_MB (the largest of the iterations).

#include "editor/EditorVM.h"
#include "support/EditorDocument.h"
#include "support/PeakMemory.h"

#include <benchmark/benchmark.h>


namespace {

using namespace vesk;
using vesk::bench::arrowAt;
using vesk::bench::mixedLayers;
using vesk::bench::peakGrowthMB;
using vesk::bench::screenshot;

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
