// The editor model's dirty test and save of an annotated screenshot that holds a pasted
// 2048 x 2048 photo: the test asked before closing or replacing the image, and the save
// of a small edit (a box added) after a first save.

#include "editor/EditorVM.h"
#include "layers/ArrowLayer.h"
#include "layers/PasteImageLayer.h"
#include "layers/RectLayer.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace vesk;

// Photo-like content: smooth gradients under fine noise, which PNG cannot squeeze much.
QImage photo(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int noise = int(random.bounded(24));
            row[x] = qRgb((x * 255 / side + noise) & 0xFF, (y * 255 / side + noise) & 0xFF, (128 + noise) & 0xFF);
        }
    }
    return image;
}

LayerPtr boxAt(double x, double y) {
    RectLayer::Fields f;
    f.rect = QRectF(x, y, 200, 120);
    f.color = CodableColor{0.1, 0.4, 0.9, 1};
    f.strokeWidth = 6;
    return RectLayer::make(f);
}

LayerPtr arrowAt(double x, double y) {
    ArrowLayer::Fields f;
    f.start = QPointF(x, y);
    f.end = QPointF(x + 300, y - 200);
    f.color = CodableColor{0.93, 0.27, 0.27, 1};
    f.strokeWidth = 10;
    return ArrowLayer::make(f);
}

QImage screen() {
    QImage image(2560, 1600, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 238, 242));
    QPainter(&image).fillRect(0, 0, 2560, 60, QColor(40, 44, 52));
    return image;
}

struct Document {
    QTemporaryDir dir;
    EditorVM vm{screen()};
    QString path(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }
};

// Saved once, so that the dirty test compares fingerprints.
Document& document() {
    static Document doc;
    static const bool ready = [] {
        LayerList layers{PasteImageLayer::make({PasteImageLayer::rasterize(photo(2048)), QRectF(100, 100, 1024, 1024)})};
        for (int i = 0; i < 10; ++i) {
            layers.push_back(boxAt(1300 + i * 100, 200 + i * 100));
            layers.push_back(arrowAt(1300 + i * 100, 1400));
        }
        doc.vm.setLayers(layers);
        return bool(doc.vm.writeDocument(doc.path("first.vesk")));
    }();
    if (!ready)
        std::abort();
    return doc;
}

void BM_HasUnsavedChanges(benchmark::State& state) {
    EditorVM& vm = document().vm;
    for (auto _ : state) {
        const bool dirty = vm.hasUnsavedChanges();
        if (dirty)
            state.SkipWithError("a saved document counts as changed");
        benchmark::DoNotOptimize(dirty);
    }
}
BENCHMARK(BM_HasUnsavedChanges)->Unit(benchmark::kMillisecond)->UseRealTime();

// A box added (or taken away again), then the document saved; the base PNG is kept from
// the first save, so this is the cost of the layers.
void BM_SaveAfterEdit(benchmark::State& state) {
    Document& doc = document();
    EditorVM& vm = doc.vm;
    bool added = false;
    for (auto _ : state) {
        state.PauseTiming();
        if (added)
            vm.undo();
        else
            vm.addLayer(boxAt(2200, 1300));
        added = !added;
        state.ResumeTiming();
        if (!vm.writeDocument(doc.path("again.vesk")))
            state.SkipWithError("save failed");
    }
}
BENCHMARK(BM_SaveAfterEdit)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
