/*
 * Compares the extent computed for a layer with the pixels it really changes, and checks the areas
 * that effect layers read. The main test draws each sample over the striped base, collects the
 * changed pixels into a rectangle and requires the extent to contain it. The other tests need no
 * drawing: they pass hand-made fields and expect either exact rectangles or a null one.
 */
#include "KindSamples.h"

#include "editor/CompositePass.h"
#include "editor/PaintExtent.h"
#include "layers/ArrowLayer.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/RectLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <span>

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr int kMargin = 120; // room around the base for what reaches past it

// Every pixel the layer changes when drawn over the base (grey around it), in image
// coordinates, as the smallest rectangle holding them.
QRect changedPixels(const DrawingLayer& layer, const QImage& base) {
    // The 300 x 200 base becomes a 540 x 440 canvas. Changes further out than the margin are not
    // seen.
    QImage before(base.width() + 2 * kMargin, base.height() + 2 * kMargin, QImage::Format_ARGB32_Premultiplied);
    before.fill(QColor(128, 128, 128));
    QImage after;
    // An eraser stroke shows as a change of the base itself, so the erased base is drawn in place
    // of the layer.
    if (layer.kind() == LayerKind::eraserStroke) {
        QPainter(&before).drawImage(kMargin, kMargin, base);
        after = before.copy();
        // Yields the shared pointer that the span needs, from a layer known only by reference. It
        // has to live until the call below returns.
        const LayerPtr self = layer.offsetBy(0, 0);
        const QImage erased = EraserStrokeLayer::applyEraserStrokes(base, std::span<const LayerPtr>(&self, 1));
        QPainter p(&after);
        // Erased pixels are transparent; drawn with the default mode they would leave the old base
        // visible and no difference to find.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(kMargin, kMargin, erased);
    } else {
        QPainter(&before).drawImage(kMargin, kMargin, base);
        after = before.copy();
        QPainter p(&after);
        // Puts the layer's origin at the base's corner, so the loop below subtracts the same
        // margin again.
        p.translate(kMargin, kMargin);
        layer.draw(p, base);
    }
    // Starts empty, and stays so when no pixel differs.
    QRect changed;
    for (int y = 0; y < after.height(); ++y) {
        const auto* a = reinterpret_cast<const QRgb*>(before.constScanLine(y));
        const auto* b = reinterpret_cast<const QRgb*>(after.constScanLine(y));
        for (int x = 0; x < after.width(); ++x)
            if (a[x] != b[x])
                changed |= QRect(x - kMargin, y - kMargin, 1, 1);
    }
    return changed;
}

} // namespace

// Partial repaints trust the extent: a pixel a layer changes outside it would stay stale
// on screen, so it is checked against what every kind really draws.
TEST(PaintExtent, HoldsEveryPixelEachKindChanges) {
    const QImage base = kindSampleBase();
    const auto samples = everyKindSamples();
    std::set<LayerKind> kinds;
    for (const KindSample& sample : samples) {
        SCOPED_TRACE(sample.name);
        kinds.insert(*sample.layer->kind());
        const QRect changed = changedPixels(*sample.layer, base);
        // An empty rectangle would make the containment check below say nothing about the extent.
        ASSERT_FALSE(changed.isEmpty()) << "the sample draws nothing";
        const QRectF extent = paintExtent(*sample.layer, base.size());
        EXPECT_TRUE(extent.contains(QRectF(changed))) << "changed " << changed.x() << "," << changed.y() << " "
                                                      << changed.width() << "x" << changed.height() << " extent "
                                                      << extent.x() << "," << extent.y() << " " << extent.width()
                                                      << "x" << extent.height();
    }
    // A set, so the 24 samples count once per kind.
    EXPECT_EQ(kinds.size(), 20u);
}

// Comparisons with NaN are false, so minimum and maximum cannot be relied on for bounds; a null
// rectangle stands for nothing to paint.
TEST(PaintExtent, NothingForGeometryThatIsNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    RectLayer::Fields r;
    r.rect = QRectF(10, 10, nan, 20);
    EXPECT_TRUE(paintExtent(*RectLayer::make(r), QSizeF(100, 100)).isNull());
    ArrowLayer::Fields a;
    a.start = {0, 0};
    a.end = {inf, 5};
    EXPECT_TRUE(paintExtent(*ArrowLayer::make(a), QSizeF(100, 100)).isNull());
    MosaicLayer::Fields m;
    m.rect = QRectF(nan, 0, 10, 10);
    m.style = MosaicStyle::gaussian;
    m.intensity = 4;
    const auto mosaic = MosaicLayer::make(m);
    EXPECT_TRUE(paintExtent(*mosaic, QSizeF(100, 100)).isNull());
    EXPECT_TRUE(effectReadArea(*mosaic).isNull());
}

TEST(PaintExtent, ReadAreasOfEffectLayers) {
    MosaicLayer::Fields m;
    m.rect = QRectF(10, 20, 30, 40);
    m.style = MosaicStyle::gaussian;
    m.intensity = 5;
    // The reach is added on each side: 10 - 15 = -5, 20 - 15 = 5, 30 + 30 = 60, 40 + 30 = 70. The
    // area is not cut at the image's edge.
    EXPECT_EQ(effectReadArea(*MosaicLayer::make(m)), QRectF(-5, 5, 60, 70)); // blur reach 15
    m.style = MosaicStyle::solid;
    EXPECT_TRUE(effectReadArea(*MosaicLayer::make(m)).isNull());
    MagnifyLayer::Fields l;
    l.center = {100, 100};
    l.size = {40, 40};
    l.zoomLevel = 2;
    l.sourceOffset = {-50, 10};
    const auto loupe = MagnifyLayer::make(l);
    // The loupe reads where its offset points, not where it stands.
    EXPECT_EQ(effectReadArea(*loupe), loupe->sourceRect());
    RectLayer::Fields r;
    r.rect = QRectF(0, 0, 5, 5);
    EXPECT_TRUE(effectReadArea(*RectLayer::make(r)).isNull());
}
