// Saving and reopening a large image project: a 5120 x 2880 screenshot with 100
// annotation layers, one of them a 2048 x 2048 pasted photo.
//
// - save: a first save through the editor's model (EditorVM::writeDocument): the base
//   image's PNG, every layer through the codec, the document written atomically to a file;
// - save after one move: the pasted photo moved, saved by the model that saved it before,
//   with the base image's PNG and the records of the other layers it kept from then;
// - encode layers: the 100 layers through the codec alone, which the editor also does for
//   its unsaved-changes check;
// - reopen: the editor model loaded from the file (read, checked, base image and layers
//   decoded), beside a plain QImageReader decode of the base image's PNG.
//
// Peak memory (support/PeakMemory.h) is what the measured call adds to the resident set.
// The editor state (base image and layers) is resident before it, so the figure is what
// saving or opening adds on top of it. Reported as the counter peak_MB (the largest of
// the iterations).

#include "documents/LayerCodec.h"
#include "documents/VeskDocument.h"
#include "editor/EditorVM.h"
#include "layers/ArrowLayer.h"
#include "layers/CalloutLayer.h"
#include "layers/CutOutLayer.h"
#include "layers/EllipseLayer.h"
#include "layers/HighlighterLayer.h"
#include "layers/LineLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/PasteImageLayer.h"
#include "layers/PenLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"
#include "layers/RegionFillLayer.h"
#include "layers/SimplifyLayer.h"
#include "layers/SpotlightLayer.h"
#include "layers/StampLayer.h"
#include "layers/StepLayer.h"
#include "layers/TextLayer.h"
#include "support/PeakMemory.h"

#include <QDir>
#include <QElapsedTimer>
#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace {

using namespace vesk;
using vesk::bench::peakGrowthMB;

// A desktop screenshot: a wallpaper gradient, windows with title bars, sidebars and rows
// of text.
QImage screenshot(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    QLinearGradient wallpaper(0, 0, width, height);
    wallpaper.setColorAt(0, QColor(40, 70, 120));
    wallpaper.setColorAt(1, QColor(150, 90, 160));
    p.fillRect(image.rect(), wallpaper);
    QRandomGenerator random(7);
    QFont font;
    font.setPixelSize(26);
    p.setFont(font);
    for (int w = 0; w < 6; ++w) {
        const QRect window(200 + w * 700, 150 + w * 300, 2200, 1500);
        p.fillRect(window, QColor(250, 250, 252));
        p.fillRect(QRect(window.topLeft(), QSize(window.width(), 60)), QColor(225, 225, 230));
        p.fillRect(QRect(window.left(), window.top() + 60, 420, window.height() - 60), QColor(240, 240, 245));
        p.setPen(QColor(30, 30, 30));
        for (int y = window.top() + 110; y < window.bottom() - 40; y += 40) {
            QString line;
            const int words = 4 + int(random.bounded(10));
            for (int i = 0; i < words; ++i)
                line += QString(2 + int(random.bounded(8)), QChar(u'a' + int(random.bounded(26)))) + u' ';
            p.drawText(window.left() + 460, y, line);
        }
    }
    return image;
}

// A photo-like picture: smooth light with sensor noise, the hardest kind of image for PNG.
QImage photo(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&image);
        QRadialGradient light(side * 0.3, side * 0.3, side * 0.9);
        light.setColorAt(0, QColor(250, 220, 170));
        light.setColorAt(1, QColor(30, 60, 40));
        p.fillRect(image.rect(), light);
        p.setBrush(QColor(200, 40, 40));
        p.drawEllipse(QRect(side / 2, side / 2, side / 3, side / 4));
    }
    QRandomGenerator random(11);
    for (int y = 0; y < side; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < side; ++x) {
            const int n = int(random.bounded(7)) - 3;
            const QRgb c = row[x];
            row[x] = qRgb(std::clamp(qRed(c) + n, 0, 255), std::clamp(qGreen(c) + n, 0, 255),
                          std::clamp(qBlue(c) + n, 0, 255));
        }
    }
    return image;
}

QImage fillMask(int width, int height) {
    QImage mask(width, height, QImage::Format_Grayscale8);
    mask.fill(0);
    QPainter p(&mask);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QRect(0, 0, width, height));
    return mask;
}

// 99 annotations of every other kind spread over the screenshot, and the pasted photo.
std::vector<LayerPtr> annotations() {
    const CodableColor red{1, 0.2, 0.2, 1};
    const std::vector<std::function<LayerPtr(QPointF)>> makers{
        [&](QPointF o) {
            ArrowLayer::Fields f;
            f.start = o;
            f.end = o + QPointF(300, 120);
            f.color = red;
            f.strokeWidth = 6;
            f.headSize = 24;
            return ArrowLayer::make(f);
        },
        [&](QPointF o) {
            RectLayer::Fields f;
            f.rect = QRectF(o, QSizeF(400, 220));
            f.color = red;
            f.strokeWidth = 4;
            f.lineStyle = ArrowLineStyle::dashed;
            return RectLayer::make(f);
        },
        [&](QPointF o) {
            EllipseLayer::Fields f;
            f.rect = QRectF(o, QSizeF(300, 200));
            f.color = red;
            f.strokeWidth = 4;
            return EllipseLayer::make(f);
        },
        [&](QPointF o) {
            TextLayer::Fields f;
            f.position = o;
            f.text = QStringLiteral("Click here to continue, then choose Export.");
            f.color = red;
            f.fontSize = 36;
            return TextLayer::make(f);
        },
        [&](QPointF o) {
            CalloutLayer::Fields f;
            f.rect = QRectF(o, QSizeF(360, 160));
            f.tails = {o + QPointF(420, 260)};
            f.text = QStringLiteral("This setting changed in the last update");
            f.color = CodableColor{1, 0.95, 0.6, 1};
            f.textColor = CodableColor{0, 0, 0, 1};
            f.fontSize = 24;
            return CalloutLayer::make(f);
        },
        [&](QPointF o) {
            StepLayer::Fields f;
            f.center = o;
            f.number = 3;
            f.color = red;
            f.radius = 24;
            return StepLayer::make(f);
        },
        [&](QPointF o) {
            StampLayer::Fields f;
            f.center = o;
            f.symbolName = QStringLiteral("checkmark.circle.fill");
            f.color = red;
            f.size = 64;
            return StampLayer::make(f);
        },
        [&](QPointF o) {
            PenLayer::Fields f;
            for (int i = 0; i < 200; ++i)
                f.points.push_back(o + QPointF(i * 2.5, 40 * std::sin(i / 10.0)));
            f.color = red;
            f.strokeWidth = 5;
            f.smoothCurves = true;
            return PenLayer::make(f);
        },
        [&](QPointF o) {
            HighlighterLayer::Fields f;
            f.rect = QRectF(o, QSizeF(500, 40));
            f.color = CodableColor{1, 1, 0, 0.5};
            return HighlighterLayer::make(f);
        },
        [&](QPointF o) {
            MosaicLayer::Fields f;
            f.rect = QRectF(o, QSizeF(300, 60));
            f.intensity = 12;
            return MosaicLayer::make(f);
        },
        [&](QPointF o) {
            LineLayer::Fields f;
            f.start = o;
            f.end = o + QPointF(400, 0);
            f.color = red;
            f.strokeWidth = 3;
            return LineLayer::make(f);
        },
        [&](QPointF o) {
            PolygonLayer::Fields f;
            f.rect = QRectF(o, QSizeF(200, 200));
            f.color = red;
            f.strokeWidth = 3;
            return PolygonLayer::make(f);
        },
        [&](QPointF o) {
            MagnifyLayer::Fields f;
            f.center = o;
            f.size = QSizeF(240, 240);
            f.borderColor = red;
            f.borderWidth = 3;
            return MagnifyLayer::make(f);
        },
        [&](QPointF o) {
            SpotlightLayer::Fields f;
            f.rect = QRectF(o, QSizeF(400, 300));
            return SpotlightLayer::make(f);
        },
        [&](QPointF o) {
            SimplifyLayer::Fields f;
            f.rect = QRectF(o, QSizeF(300, 40));
            f.fillColor = CodableColor{0.9, 0.9, 0.9, 1};
            return SimplifyLayer::make(f);
        },
        [&](QPointF o) {
            CutOutLayer::Fields f;
            f.rect = QRectF(0, o.y(), 5120, 80);
            return CutOutLayer::make(f);
        },
        [&](QPointF o) {
            RegionFillLayer::Fields f;
            f.color = red;
            f.alpha = 0.6;
            f.maskRect = QRectF(o, QSizeF(1024, 768));
            f.mask = fillMask(1024, 768);
            f.seedPoint = o + QPointF(512, 384);
            return RegionFillLayer::make(f);
        },
    };
    std::vector<LayerPtr> layers;
    for (int i = 0; i < 99; ++i) {
        const QPointF origin(100 + (i * 397) % 4400, 100 + (i * 263) % 2400);
        layers.push_back(makers[std::size_t(i) % makers.size()](origin));
    }
    layers.insert(layers.begin() + 50,
                  PasteImageLayer::make({PasteImageLayer::rasterize(photo(2048)), QRectF(1500, 400, 2048, 2048)}));
    return layers;
}

struct Project {
    QImage base = screenshot(5120, 2880);
    std::vector<LayerPtr> layers = annotations();
    QString path = QDir::temp().filePath(QStringLiteral("vesk-bench-project.vesk"));
};

Project& project() {
    static Project p;
    return p;
}

std::vector<AnyCodableLayer> encodeLayers(const std::vector<LayerPtr>& layers) {
    std::vector<AnyCodableLayer> entries;
    entries.reserve(layers.size());
    for (const LayerPtr& layer : layers) {
        auto stored = LayerCodec::encode(layer);
        if (!stored)
            std::abort();
        entries.push_back(std::move(*stored));
    }
    return entries;
}

qint64 write(const Project& p, const QByteArray& base, std::vector<AnyCodableLayer> records) {
    VeskDocument doc;
    doc.baseImagePNG = base;
    doc.canvasRect = QRectF(QPointF(0, 0), QSizeF(p.base.size()));
    doc.layers = std::move(records);
    doc.schemaVersion = doc.version = VeskDocument::versionFor(doc.layers);
    if (!doc.write(p.path))
        std::abort();
    return QFile(p.path).size();
}

qint64 save(const Project& p, const QByteArray* cachedBase) {
    return write(p, cachedBase ? *cachedBase : *VeskDocument::encodePNG(p.base), encodeLayers(p.layers));
}

// The same layers as new objects: a pasted picture keeps its encoded bytes once saved, so a
// first save needs layers that were never saved.
Project unsavedCopy(const Project& p) {
    Project copy{p.base, {}, p.path};
    for (const LayerPtr& layer : p.layers) {
        const auto* paste = dynamic_cast<const PasteImageLayer*>(layer.get());
        copy.layers.push_back(paste ? PasteImageLayer::make(paste->fields()) : layer);
    }
    return copy;
}

// The editor's model of the project, never saved: its first save encodes everything.
std::unique_ptr<EditorVM> unsavedEditor(const Project& p) {
    auto vm = std::make_unique<EditorVM>(p.base);
    vm->setLayers(unsavedCopy(p).layers);
    return vm;
}

// A first save as the editor makes it (EditorVM::writeDocument): the base picture's PNG,
// every layer through the codec, the document written atomically, the clean state noted.
void BM_SaveProject(benchmark::State& state) {
    const Project& p = project();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::unique_ptr<EditorVM> vm = unsavedEditor(p);
        state.ResumeTiming();
        peak = std::max(peak, peakGrowthMB([&] {
            if (!vm->writeDocument(p.path))
                std::abort();
        }));
        state.PauseTiming();
        vm.reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
    state.counters["file_MB"] = QFile(p.path).size() / 1048576.0;
}

// A save after the pasted photo moved by a pixel, through the same model that saved the
// project just before: what it kept from that save (the base picture's bytes, the records
// of the layers that did not change) it uses again.
void BM_SaveProjectAfterOneMove(benchmark::State& state) {
    const Project& p = project();
    std::unique_ptr<EditorVM> vm = unsavedEditor(p);
    if (!vm->writeDocument(p.path))
        std::abort();
    const std::size_t paste = 50;
    double peak = 0;
    double dx = 1;
    for (auto _ : state) {
        state.PauseTiming();
        const LayerPtr photo = vm->layers()[paste];
        vm->replaceLayer(photo, photo->offsetBy(dx, 0));
        dx = -dx;
        state.ResumeTiming();
        peak = std::max(peak, peakGrowthMB([&] {
            if (!vm->writeDocument(p.path))
                std::abort();
        }));
    }
    state.counters["peak_MB"] = peak;
}

void BM_EncodeLayers(benchmark::State& state) {
    const Project& p = project();
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, peakGrowthMB([&] { benchmark::DoNotOptimize(encodeLayers(p.layers)); }));
    state.counters["peak_MB"] = peak;
}

// A reopen as the editor makes it: the whole model, ready to show, from the file.
void BM_ReopenProject(benchmark::State& state) {
    Project& p = project();
    save(p, nullptr);
    // Opening starts from an editor without this project in memory.
    p.layers.clear();
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, peakGrowthMB([&] {
            auto editor = EditorVM::load(p.path);
            if (!editor)
                std::abort();
            benchmark::DoNotOptimize(editor);
        }));
    }
    state.counters["peak_MB"] = peak;
    p.layers = annotations();
}

// Where the time of a reopen goes, as counters in milliseconds (averaged over iterations):
// the file read, parsed, checked and decoded into a document; the base image decoded;
// the layers decoded.
void BM_ReopenStages(benchmark::State& state) {
    Project& p = project();
    save(p, nullptr);
    double load = 0, base = 0, layers = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        auto doc = VeskDocument::load(p.path);
        load += timer.nsecsElapsed() / 1e6;
        timer.restart();
        benchmark::DoNotOptimize(doc->decodeBaseImage());
        base += timer.nsecsElapsed() / 1e6;
        timer.restart();
        for (const AnyCodableLayer& entry : doc->layers)
            benchmark::DoNotOptimize(LayerCodec::decode(entry.type, entry.data));
        layers += timer.nsecsElapsed() / 1e6;
    }
    const double n = double(state.iterations());
    state.counters["load_ms"] = load / n;
    state.counters["base_image_ms"] = base / n;
    state.counters["layers_ms"] = layers / n;
}

// The reference for a reopen: the base picture's PNG bytes, as the project holds them,
// decoded by a plain QImageReader.
void BM_RefDecodeBasePng(benchmark::State& state) {
    const QByteArray png = *VeskDocument::encodePNG(project().base);
    for (auto _ : state) {
        QByteArray bytes = png;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer, "png");
        QImage image = reader.read();
        if (image.isNull())
            std::abort();
        benchmark::DoNotOptimize(image);
    }
}

} // namespace

BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_SaveProjectAfterOneMove)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_EncodeLayers)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReopenProject)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RefDecodeBasePng)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ReopenStages)->Unit(benchmark::kMillisecond)->Iterations(3);
