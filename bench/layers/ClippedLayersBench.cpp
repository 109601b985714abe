// Layers within every reader limit drawn onto a 400 x 300 image: a text of 6,500 lines at
// 12 pt, a text of 65,536 characters at 4,096 pt (in 256 lines, and in one line) and a
// pen stroke of 150,000 points at width 4,096 (a scribble over the image, and a walk
// that wanders far beyond it). Each layer is drawn as the editor draws it, which builds
// only what lands in the image; beside it ("Whole"), the same layer drawn as it was
// before, building every line, glyph and segment of it, by a copy of that drawing kept
// here. Layers are made afresh for every iteration, so that nothing the layer keeps
// (layout, outlines) is reused, as when a project has just been opened; making them is
// not timed.
//
// Peak memory (support/PeakMemory.h) is what one draw adds to the resident set, reported
// as the counter peak_MB (the largest of the iterations).

#include "layers/LayerPainter.h"
#include "layers/PenLayer.h"
#include "layers/TextBlock.h"
#include "layers/TextLayer.h"
#include "support/PeakMemory.h"

#include <QPainter>
#include <QPainterPathStroker>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>

#include <cmath>
#include <functional>
#include <numbers>

namespace {

using namespace vesk;
using vesk::bench::peakGrowthMB;

QImage image() {
    QImage image(400, 300, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 238, 242));
    return image;
}

// ----- Pen strokes --------------------------------------------------------------------

// Mouse-like steps: a random walk of 150,000 points, kept in `area` by turning back at
// its edges.
std::vector<QPointF> walk(QRectF area, double step) {
    QRandomGenerator random(17);
    std::vector<QPointF> points;
    QPointF p = area.center();
    double heading = 0;
    for (int i = 0; i < 150'000; ++i) {
        heading += (random.generateDouble() - 0.5) * 0.8;
        QPointF next = p + QPointF(std::cos(heading), std::sin(heading)) * step;
        if (!area.contains(next)) {
            heading += std::numbers::pi;
            next = p;
        }
        p = next;
        points.push_back(p);
    }
    return points;
}

std::shared_ptr<const PenLayer> penStroke(int which) {
    PenLayer::Fields f;
    f.points = which == 0 ? walk(QRectF(0, 0, 400, 300), 3) : walk(QRectF(-50'000, -50'000, 100'000, 100'000), 40);
    f.color = CodableColor{0.1, 0.3, 0.8, 0.7};
    f.strokeWidth = 4096;
    f.smoothCurves = true;
    return PenLayer::make(f);
}

// The pen stroke as it was drawn: the whole path stroked at once.
void wholePen(QPainter& painter, const PenLayer& pen) {
    StrokeSpec stroke;
    stroke.color = pen.fields().color;
    stroke.width = pen.fields().strokeWidth;
    stroke.cap = LineCap::round;
    stroke.join = LineJoin::round;
    stroke.miterLimit = 2;
    painter.save();
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    painter.setOpacity(pen.opacity());
    painter.strokePath(pen.strokePath(), makePen(stroke));
    painter.restore();
}

// ----- Text ---------------------------------------------------------------------------

// 0: 6,500 lines at 12 pt ("Line 1" to "Line 6500"); 1: 65,536 characters at 4,096 pt in
// 256 lines; 2: the same in one line. Outlined, as the text tool draws by default.
TextLayer::Fields textFields(int which) {
    TextLayer::Fields f;
    f.position = QPointF(10, 10);
    f.color = CodableColor{1, 1, 1, 1};
    f.outlineColor = CodableColor{0, 0, 0, 1};
    f.fontFamily = QStringLiteral("DejaVu Sans");
    if (which == 0) {
        QStringList lines;
        for (int i = 1; i <= 6500; ++i)
            lines << QStringLiteral("Line %1").arg(i);
        f.text = lines.join(u'\n');
        f.fontSize = 12;
    } else {
        const QString words = QStringLiteral("the quick brown fox jumps over the lazy dog ");
        QString text;
        while (text.size() < 65'536)
            text += words;
        text.truncate(65'536);
        if (which == 1)
            for (qsizetype i = 255; i < text.size(); i += 256)
                text[i] = u'\n';
        f.text = text;
        f.fontSize = 4096;
    }
    return f;
}

std::shared_ptr<const TextLayer> textLayer(int which) {
    auto layer = TextLayer::make(textFields(which));
    layer->bounds(); // laid out as when the project opened
    return layer;
}

// The text as it was drawn: the stroke of every glyph's outline, 73 copies of every line
// for the outline's rings and the text itself, each the whole block.
struct WholeText {
    TextLayer::Fields fields;
    TextBlock block;
    QPointF origin;
};

std::shared_ptr<const WholeText> wholeTextLayer(int which) {
    const TextLayer::Fields f = textFields(which);
    auto text = std::make_shared<WholeText>(WholeText{f, TextBlock(f.text, textAttributesOf(f)), f.position + QPointF(8, 6)});
    return text;
}

void drawWholeText(QPainter& painter, const WholeText& text) {
    const TextLayer::Fields& f = text.fields;
    LayerPainter lp(painter);
    const double width = f.fontSize * 0.3;
    QPainterPathStroker stroker;
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::SvgMiterJoin);
    stroker.setMiterLimit(10);
    QPainterPath stroke = stroker.createStroke(text.block.glyphPath().translated(text.origin));
    stroke.setFillRule(Qt::WindingFill);
    lp.fillPath(stroke, f.outlineColor);
    const auto copyAt = [&](QPointF at, const QColor& color, bool decorations) {
        lp.paint(text.block.inkBounds().translated(at),
                 [&](QPainter& p) { text.block.draw(p, at, color, decorations); });
    };
    const QColor ring = f.outlineColor.toQColor();
    for (const auto& [share, copies] : {std::pair{1.0, 24}, {0.72, 20}, {0.45, 16}, {0.22, 12}})
        for (int k = 0; k < copies; ++k) {
            const double angle = 2 * std::numbers::pi * k / copies;
            copyAt(text.origin + QPointF(std::cos(angle), std::sin(angle)) * width * share, ring, false);
        }
    copyAt(text.origin, ring, false);
    copyAt(text.origin, f.color.toQColor(), true);
}

// One draw per iteration of a fresh layer from `make`, by `draw`.
template <typename Layer>
void drawFresh(benchmark::State& state, const std::function<std::shared_ptr<const Layer>()>& make,
               const std::function<void(QPainter&, const Layer&)>& draw) {
    QImage target = image();
    double peak = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const auto layer = make();
        state.ResumeTiming();
        peak = std::max(peak, peakGrowthMB([&] {
            QPainter painter(&target);
            draw(painter, *layer);
        }));
        benchmark::DoNotOptimize(target.constBits());
        state.PauseTiming();
        // The layer's own memory is freed outside the timing.
        const_cast<std::shared_ptr<const Layer>&>(layer).reset();
        state.ResumeTiming();
    }
    state.counters["peak_MB"] = peak;
}

void BM_PenStroke(benchmark::State& state) {
    const int which = int(state.range(0));
    drawFresh<PenLayer>(state, [which] { return penStroke(which); },
                        [](QPainter& p, const PenLayer& pen) { pen.draw(p, QImage()); });
}

void BM_PenStrokeWhole(benchmark::State& state) {
    const int which = int(state.range(0));
    drawFresh<PenLayer>(state, [which] { return penStroke(which); }, wholePen);
}

void BM_Text(benchmark::State& state) {
    const int which = int(state.range(0));
    drawFresh<TextLayer>(state, [which] { return textLayer(which); },
                         [](QPainter& p, const TextLayer& text) { text.draw(p, QImage()); });
}

void BM_TextWhole(benchmark::State& state) {
    const int which = int(state.range(0));
    drawFresh<WholeText>(state, [which] { return wholeTextLayer(which); }, drawWholeText);
}

BENCHMARK(BM_Text)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TextWhole)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// 0: a scribble over the image; 1: a walk far beyond it.
BENCHMARK(BM_PenStroke)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PenStrokeWhole)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

} // namespace
