// The renderer keeps the pass of the layers below the one a gesture changes again and
// again; whatever else changes in between, each render must give the pixels a renderer
// that starts afresh on the same document gives.
#include "EditorFixtures.h"
#include "KindSamples.h"

#include "editor/LayerDamage.h"
#include "editor/canvas/CanvasLayerRenderer.h"
#include "layers/EraserStrokeLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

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
