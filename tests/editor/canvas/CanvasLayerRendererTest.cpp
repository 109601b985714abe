// The renderer keeps the pass of the layers below the one a gesture changes again and
// again; whatever else changes in between, each render must give the pixels a renderer
// that starts afresh on the same document gives.
#include "EditorFixtures.h"
#include "KindSamples.h"

#include "editor/LayerDamage.h"
#include "editor/canvas/CanvasCache.h"
#include "editor/canvas/CanvasLayerRenderer.h"
#include "layers/EllipseLayer.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/ShadowMemo.h"
#include "layers/SpotlightLayer.h"

#include <QPainter>
#include <QRandomGenerator>
#include <QTransform>
#include <QtConcurrent/QtConcurrentMap>

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <functional>

using namespace vesk;
using namespace vesk::test;

namespace {

// A blur over a box, a box that the other edits move, the dragged box and, above it, a
// loupe that enlarges where it is dragged.
struct RendererDocument {
    QImage base = kindSampleBase();
    QRectF canvas{0, 0, 300, 200};
    LayerPtr under = box(QRectF(20, 20, 60, 40), Qt::red);
    LayerPtr blur = mosaic(QRectF(10, 10, 140, 90), MosaicStyle::gaussian, 8);
    LayerPtr other = box(QRectF(170, 20, 50, 40), Qt::blue);
    LayerPtr dragged = box(QRectF(120, 100, 40, 30), Qt::green);
    LayerPtr lens = loupe({240, 150}, {70, 70}, 2, {-90, -20});
    LayerPtr stroke;
    // As the model keeps it: made again only when the strokes change.
    QImage erased = base;

    LayerList layers() const {
        LayerList list;
        for (const LayerPtr& layer : {under, blur, other, dragged, lens, stroke})
            if (layer)
                list.push_back(layer);
        return list;
    }
};

QImage pixelsOver(const CanvasCache::Rendered& rendered, const QRect& rect) {
    QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (!rendered.pixels.isNull()) {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(rendered.origin.value_or(rect.topLeft()) - rect.topLeft(), rendered.pixels);
    }
    return out;
}

// An outlined shape with the soft shadow, which keeps its shadows when it moves.
LayerPtr shadowedBox(QRectF rect, QColor color) {
    RectLayer::Fields f;
    f.rect = rect;
    f.color = CodableColor{0.1, 0.1, 0.2, 1};
    f.strokeWidth = 3;
    f.fillColor = CodableColor::fromQColor(color);
    return RectLayer::make(f, {ShadowStyle::soft, 1});
}

LayerPtr shadowedEllipse(QRectF rect) {
    EllipseLayer::Fields f;
    f.rect = rect;
    f.color = CodableColor{0.1, 0.6, 0.2, 1};
    f.strokeWidth = 4;
    return EllipseLayer::make(f, {ShadowStyle::soft, 1});
}

LayerPtr spotlight(QRectF rect) {
    SpotlightLayer::Fields f;
    f.rect = rect;
    f.dimAlpha = 0.4;
    return SpotlightLayer::make(f);
}

// The levels the canvas shows at zoom 1, ½ and ¼.
QImage levelsOver(CanvasCache& cache, const QRect& area) {
    QImage all(area.width(), area.height() * 2, QImage::Format_ARGB32_Premultiplied);
    all.fill(Qt::transparent);
    QPainter p(&all);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    int y = 0;
    for (int level = 0; level <= 2; ++level) {
        const QRect rect = CanvasCache::levelRect(area, level);
        p.drawImage(0, y, cache.read(level, rect));
        y += rect.height();
    }
    return all;
}

struct Edit {
    const char* name;
    std::function<void(RendererDocument&)> apply;
};

} // namespace

TEST(CanvasLayerRenderer, KeptPassBelowADraggedLayerFollowsEveryChange) {
    const std::vector<Edit> edits = {
        {"a layer below moves under it", [](RendererDocument& d) { d.other = d.other->offsetBy(-40, 90); }},
        {"a layer below goes", [](RendererDocument& d) { d.under = nullptr; }},
        {"the base is erased",
         [](RendererDocument& d) {
             d.stroke = eraser({{100, 90}, {180, 140}}, 16);
             d.erased = EraserStrokeLayer::applyEraserStrokes(d.base, d.layers());
         }},
    };
    const QRect shown(-30, -20, 360, 240);
    for (const Edit& edit : edits) {
        SCOPED_TRACE(edit.name);
        RendererDocument d;
        CanvasLayerRenderer renderer;
        renderer.reset(d.erased, d.layers(), d.canvas, d.base.size());
        LayerList painted = d.layers();
        auto step = [&](const std::function<void(RendererDocument&)>& change) {
            change(d);
            const LayerList layers = d.layers();
            const auto damage = layerListDamage(painted, layers, QSizeF(d.base.size()), shown);
            painted = layers;
            renderer.setCanvasRect(d.canvas);
            renderer.setErasedBase(d.erased);
            renderer.setLayers(layers, damage.staleEffects);
            CanvasLayerRenderer fresh;
            fresh.reset(d.erased, layers, d.canvas, d.base.size());
            return pixelsOver(renderer.render(shown), shown) == pixelsOver(fresh.render(shown), shown);
        };
        const auto drag = [](RendererDocument& d) { d.dragged = d.dragged->offsetBy(3, 2); };
        ASSERT_TRUE(step(drag));
        ASSERT_TRUE(step(drag));
        ASSERT_EQ(renderer.layersKeptBelow(), 3u) << "the drag keeps the pass below it";
        EXPECT_TRUE(step(edit.apply)) << "the edit";
        EXPECT_TRUE(step(drag)) << "the next step";
        EXPECT_TRUE(step(drag)) << "the step after";
    }
}

// Kept sources, the kept pass below, the blurs' memos of their last run and the shadows
// moved shapes keep, after a random sequence of the edits that change what lies under an
// effect (a layer below it moved, recoloured, removed, the edit undone, the base erased,
// cropped or turned): each render must give the very pixels of a fresh renderer over
// copies of the layers, which keep nothing from before; and so must a canvas cache over
// the renderer, told of each edit's damage alone, at the levels of zoom 1, ½ and ¼.
TEST(CanvasLayerRenderer, EveryRenderAfterRandomEditsUnderEffectsEqualsAFreshRender) {
    QRandomGenerator random(23);
    QImage base = kindSampleBase();
    QRectF canvas(0, 0, 300, 200);
    LayerList below = {box(QRectF(30, 30, 50, 30), Qt::red), box(QRectF(90, 50, 40, 40), Qt::blue),
                       box(QRectF(150, 90, 60, 40), Qt::yellow), shadowedBox(QRectF(40, 120, 50, 35), Qt::cyan),
                       shadowedEllipse(QRectF(180, 30, 60, 40))};
    // A blur done directly, one done on a reduced copy, a box between them, a pixelating
    // mosaic, a shadowed shape, a spotlight and a loupe that casts a shadow.
    MagnifyLayer::Fields lens = loupeFields({240, 150}, {70, 70}, 2, {-90, -20});
    lens.borderColor = CodableColor{1, 1, 1, 1};
    lens.borderWidth = 3;
    LayerList above = {mosaic(QRectF(10, 10, 180, 120), MosaicStyle::gaussian, 8),
                       box(QRectF(60, 100, 40, 30), Qt::green),
                       mosaic(QRectF(110, 40, 170, 140), MosaicStyle::gaussian, 20),
                       mosaic(QRectF(20, 140, 90, 50), MosaicStyle::pixelate, 6),
                       shadowedBox(QRectF(120, 20, 40, 30), Qt::white),
                       spotlight(QRectF(70, 60, 120, 80)),
                       MagnifyLayer::make(lens, {ShadowStyle::soft, 1})};
    LayerList strokes;
    auto layers = [&] {
        LayerList list = below;
        list.insert(list.end(), above.begin(), above.end());
        list.insert(list.end(), strokes.begin(), strokes.end());
        return list;
    };
    auto erasedBase = [&] { return EraserStrokeLayer::applyEraserStrokes(base, layers()); };
    QImage erased = erasedBase();
    LayerList erasedWith = strokes;
    LayerList painted = layers();
    CanvasLayerRenderer renderer;
    renderer.reset(erased, painted, canvas, base.size());
    CanvasCache cache([&](const QRect& rect) { return renderer.render(rect); });
    QRectF paintedSurface(QPointF(0, 0), CompositeGeometry::surfaceEnd(canvas, base.size(), painted));
    struct Saved {
        QImage base;
        QRectF canvas;
        LayerList below, above, strokes;
    };
    std::vector<Saved> history;
    auto anyBelow = [&]() -> LayerPtr& { return below[std::size_t(random.bounded(int(below.size())))]; };
    for (int step = 0; step < 60; ++step) {
        const int edit = random.bounded(9);
        SCOPED_TRACE(testing::Message() << "step " << step << ", edit " << edit);
        bool newBase = false;
        if (edit != 6)
            history.push_back({base, canvas, below, above, strokes});
        switch (edit) {
        case 0:
        case 1:
        case 2: // a drag step of a layer below, a pixel or a few, now and then a fraction
            if (!below.empty()) {
                LayerPtr& layer = anyBelow();
                const double fraction = random.bounded(4) == 0 ? 0.5 : 0.0;
                layer = layer->offsetBy(random.bounded(7) - 3 + fraction, random.bounded(5) - 2);
            }
            break;
        case 3: // recoloured
            if (!below.empty()) {
                LayerPtr& layer = anyBelow();
                layer = box(layer->bounds(), QColor::fromHsv(random.bounded(360), 200, 220));
            }
            break;
        case 4: // removed, or a new one added
            if (below.size() > 1 && random.bounded(2) == 0)
                below.erase(below.begin() + random.bounded(int(below.size())));
            else
                below.push_back(box(QRectF(random.bounded(250), random.bounded(150), 40, 30), Qt::magenta));
            break;
        case 5: { // erased through the effects
            const QPointF from(random.bounded(300), random.bounded(200));
            strokes.push_back(eraser({from, from + QPointF(random.bounded(60) - 30, random.bounded(60) - 30)}, 10));
            break;
        }
        case 6: // undone
            if (!history.empty()) {
                const Saved& last = history.back();
                newBase = last.base.cacheKey() != base.cacheKey();
                base = last.base;
                canvas = last.canvas;
                below = last.below;
                above = last.above;
                strokes = last.strokes;
                history.pop_back();
            }
            break;
        case 7: // cropped, or the crop taken back
            canvas = canvas.width() == 300 ? QRectF(20, 10, 240, 170) : QRectF(0, 0, 300, 200);
            break;
        case 8: { // the base turned a quarter, the layers with it
            const QSizeF size(base.size());
            base = base.transformed(QTransform().rotate(90));
            const auto turn = [&](LayerList& list) {
                for (LayerPtr& layer : list)
                    layer = layer->oriented(1, false, size);
            };
            turn(below);
            turn(above);
            turn(strokes);
            canvas = QRectF(0, 0, base.width(), base.height());
            newBase = true;
            break;
        }
        }
        const LayerList now = layers();
        // As the model keeps it: made again only when the strokes or the base change.
        if (newBase || strokes != erasedWith) {
            erased = erasedBase();
            erasedWith = strokes;
        }
        const QRect area(QPoint(-30, -20), base.size() + QSize(60, 40));
        // As the canvas does for a new base image or a drawing surface of another size:
        // everything anew.
        const QRectF surface(QPointF(std::min(0.0, std::floor(canvas.x())), std::min(0.0, std::floor(canvas.y()))),
                             CompositeGeometry::surfaceEnd(canvas, base.size(), now));
        if (newBase || surface != paintedSurface) {
            renderer.reset(erased, now, canvas, base.size());
            cache.clear();
        } else {
            const auto damage = layerListDamage(painted, now, QSizeF(base.size()), area);
            renderer.setCanvasRect(canvas);
            renderer.setErasedBase(erased);
            renderer.setLayers(now, damage.staleEffects);
            cache.invalidate(damage.region);
        }
        painted = now;
        paintedSurface = surface;
        LayerList copies;
        for (const LayerPtr& layer : now)
            copies.push_back(layer->offsetBy(0, 0));
        CanvasLayerRenderer fresh;
        fresh.reset(EraserStrokeLayer::applyEraserStrokes(base, copies), copies, canvas, base.size());
        ASSERT_EQ(pixelsOver(renderer.render(area), area), pixelsOver(fresh.render(area), area));
        CanvasCache freshCache([&](const QRect& rect) { return fresh.render(rect); });
        ASSERT_EQ(levelsOver(cache, area), levelsOver(freshCache, area));
    }
    // Not a test of nothing: the moved shadowed shapes served their shadows from memos.
    int reused = 0;
    for (const LayerPtr& layer : layers())
        if (const auto memo = layer->shadowMemo())
            reused += memo->reused();
    EXPECT_GT(reused, 0);
}

namespace {

// A document larger than the cache draws whole (over a million pixels), with layers of
// every kind three times over, spread so that layers, their shadows and the areas effects
// read cross the edges of any band. Each call makes layers of its own, with no memo of an
// earlier drawing.
struct SpreadDocument {
    QImage base;
    QImage erased;
    QRectF canvas{0, 0, 1200, 900};
    LayerList layers;
};

// Seed 0: the kinds in their order, three times along the diagonal. Any other seed: a
// generated set, the same for the same seed, of kinds picked at random, in a random order
// and at random places (effects over effects, shadows across the image's edge among them).
SpreadDocument spreadDocument(quint32 seed = 0) {
    SpreadDocument d;
    d.base = kindSampleBase().scaled(1200, 900);
    if (seed == 0) {
        for (int copy = 0; copy < 3; ++copy)
            for (const KindSample& sample : everyKindSamples())
                d.layers.push_back(sample.layer->offsetBy(420 * copy + 40, 310 * copy + 30));
    } else {
        QRandomGenerator random(seed);
        for (int copy = 0; copy < 3; ++copy)
            for (const KindSample& sample : everyKindSamples())
                if (random.bounded(3) != 0)
                    d.layers.insert(d.layers.begin() + random.bounded(int(d.layers.size()) + 1),
                                    sample.layer->offsetBy(random.bounded(1100) - 100, random.bounded(850) - 100));
    }
    d.erased = EraserStrokeLayer::applyEraserStrokes(d.base, d.layers);
    return d;
}

// How two renders of the same pixels differ: the largest difference of a channel and
// the pixels that differ at all.
struct Difference {
    int largest = 0;
    qint64 pixels = 0;
};

Difference differenceOf(const QImage& a, const QImage& b) {
    Difference d;
    if (a.size() != b.size())
        return {255, qint64(std::max(a.width(), b.width())) * std::max(a.height(), b.height())};
    for (int y = 0; y < a.height(); ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (p[x] == q[x])
                continue;
            ++d.pixels;
            for (int shift = 0; shift < 32; shift += 8)
                d.largest = std::max(d.largest, std::abs(int((p[x] >> shift) & 255) - int((q[x] >> shift) & 255)));
        }
    }
    return d;
}

// Qt rounds the edges of a line or a scaled picture cut by the bitmap's edge a little
// differently from the same edges drawn whole (a pass over any tile of the canvas does
// the same): so much and no more may the parts differ from the whole, and only there.
void expectWithinRounding(const QImage& parts, const QImage& whole) {
    const Difference d = differenceOf(parts, whole);
    EXPECT_LE(d.largest, 3);
    EXPECT_LT(d.pixels, qint64(whole.width()) * whole.height() / 200);
}

} // namespace

// The pass of a large area drawn in bands of rows on several threads at once gives the
// pixels of the pass drawn whole, within rounding, whatever the bands' height, with the
// sources of its effects made beforehand each from its own area; and a cache that draws
// its large areas so holds what a cache drawing the pass whole holds, at every level.
TEST(CanvasLayerRenderer, BandsDrawnOnSeveralThreadsAreThePartsOfTheWholePass) {
    const QRect shown(-20, -10, 1250, 930); // beyond the image too, which is transparent
    const SpreadDocument whole = spreadDocument();
    CanvasLayerRenderer serial;
    serial.reset(whole.erased, whole.layers, whole.canvas, whole.base.size());

    // The fixed set at a thin and a thick band, then generated sets at bands of a
    // generated height.
    QRandomGenerator heights(5);
    const struct {
        quint32 seed;
        std::vector<int> rows;
    } cases[] = {{0, {9, 200}}, {1, {7 + heights.bounded(250)}}, {2, {7 + heights.bounded(250)}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "seed " << c.seed);
        CanvasLayerRenderer generated;
        CanvasLayerRenderer* wholePass = &serial;
        const SpreadDocument reference = spreadDocument(c.seed);
        if (c.seed != 0) {
            generated.reset(reference.erased, reference.layers, reference.canvas, reference.base.size());
            wholePass = &generated;
        }
        const QImage expected = pixelsOver(wholePass->render(shown), shown);
        for (const int rows : c.rows) {
            SCOPED_TRACE(testing::Message() << "bands of " << rows << " rows");
            const SpreadDocument d = spreadDocument(c.seed);
            CanvasLayerRenderer renderer;
            renderer.reset(d.erased, d.layers, d.canvas, d.base.size());
            ASSERT_TRUE(renderer.prepareBands(shown));
            std::vector<QRect> bands;
            for (int top = shown.top(); top <= shown.bottom(); top += rows)
                bands.emplace_back(shown.left(), top, shown.width(), std::min(rows, shown.bottom() + 1 - top));
            QImage out(shown.size(), QImage::Format_ARGB32_Premultiplied);
            QtConcurrent::blockingMap(bands, [&](const QRect& band) {
                const QImage part = pixelsOver(renderer.renderBand(band, {}), band);
                for (int y = 0; y < band.height(); ++y)
                    std::memcpy(out.scanLine(band.top() - shown.top() + y), part.constScanLine(y), std::size_t(band.width()) * 4);
            });
            expectWithinRounding(out, expected);
        }
    }

    const SpreadDocument d = spreadDocument();
    CanvasLayerRenderer renderer;
    renderer.reset(d.erased, d.layers, d.canvas, d.base.size());
    std::atomic<int> drawn{0};
    CanvasCache banded([&](const QRect& rect) { return renderer.render(rect); }, CanvasCache::kDefaultBudgetBytes,
                       {[&](const QRect& rect) { return renderer.prepareBands(rect); },
                        [&](const QRect& rect, QImage spare) {
                            ++drawn;
                            return renderer.renderBand(rect, std::move(spare));
                        }});
    CanvasCache plain([&](const QRect& rect) { return serial.render(rect); });
    // Level 1 first, made straight from the pass; level 0 is drawn in bands of its own.
    for (const int level : {1, 2, 0}) {
        const QRect rect = CanvasCache::levelRect(shown, level);
        const int before = drawn.load();
        SCOPED_TRACE(testing::Message() << "level " << level);
        expectWithinRounding(banded.read(level, rect), plain.read(level, rect));
        if (level != 2) {
            EXPECT_GT(drawn.load() - before, 1) << "level " << level << " was drawn in bands";
        }
    }
}

