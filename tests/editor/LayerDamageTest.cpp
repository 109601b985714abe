#include "EditorFixtures.h"

#include "editor/LayerDamage.h"
#include "editor/PaintExtent.h"
#include "layers/LayerGeometry.h"

#include <gtest/gtest.h>

#include <limits>

using namespace vesk;
using namespace vesk::test;

namespace {

const QSizeF kBase(400, 300);
const QRect kDamageBounds(-100, -100, 700, 600);

QRegion extentOf(const LayerPtr& layer) { return wholePixelsWithin(paintExtent(*layer, kBase), kDamageBounds); }

bool isStale(const LayerListDamage& damage, const LayerPtr& layer) {
    return std::find(damage.staleEffects.begin(), damage.staleEffects.end(), layer.get()) != damage.staleEffects.end();
}

} // namespace

TEST(LayerDamage, MovedLayerDamagesItsOldAndNewExtentOnly) {
    const auto blur = mosaic(QRectF(200, 100, 100, 80), MosaicStyle::gaussian, 6);
    const auto under = box(QRectF(20, 20, 40, 30));
    const auto top = arrow({250, 150}, {330, 200});
    const LayerList before{under, blur, top};
    const auto moved = top->offsetBy(5, 0);
    const auto damage = layerListDamage(before, {under, blur, moved}, kBase, kDamageBounds);
    EXPECT_EQ(damage.region, extentOf(top) + extentOf(moved));
    EXPECT_TRUE(damage.staleEffects.empty()); // the blur lies below the arrow

    EXPECT_TRUE(layerListDamage(before, before, kBase, kDamageBounds).region.isEmpty());
}

// An arrow moved where blurs and loupes read reaches them, and through them what reads them.
TEST(LayerDamage, EffectsAboveADamagedAreaAreDamagedInTurn) {
    const LayerPtr inside = arrow({210, 110}, {230, 130});
    const auto blur = mosaic(QRectF(200, 100, 100, 80), MosaicStyle::gaussian, 6);
    // Reads the blur's area through its source offset, and stands far from it.
    const auto lens = loupe({80, 230}, {60, 60}, 2, {160, -110});
    const auto aside = mosaic(QRectF(10, 10, 40, 40), MosaicStyle::pixelate, 8);
    const LayerList before{inside, blur, lens, aside};
    const auto moved = inside->offsetBy(10, 10);
    const auto damage = layerListDamage(before, {moved, blur, lens, aside}, kBase, kDamageBounds);
    // The blur changes within its reach of the arrow; the loupe, which enlarges, wholly.
    auto blurPart = [&](const LayerPtr& layer) {
        return QRegion(wholePixelsWithin(effectChangeArea(*blur, QRectF(extentOf(layer).boundingRect()), kBase), kDamageBounds));
    };
    EXPECT_EQ(damage.region, extentOf(inside) + extentOf(moved) + blurPart(inside) + blurPart(moved) + extentOf(lens));
    EXPECT_FALSE(damage.region.contains(QPoint(290, 170))) << "the blur's far corner stays";
    EXPECT_TRUE(isStale(damage, blur));
    EXPECT_TRUE(isStale(damage, lens));
    EXPECT_FALSE(isStale(damage, aside));

    // The same arrow above the blur leaves it alone.
    const LayerList over{blur, lens, aside, inside};
    const auto after = layerListDamage(over, {blur, lens, aside, moved}, kBase, kDamageBounds);
    EXPECT_EQ(after.region, extentOf(inside) + extentOf(moved));
    EXPECT_TRUE(after.staleEffects.empty());
}

// A rectangle resized or moved keeps its inside, far from every edge: only the bands
// along the edges of both are damaged.
TEST(LayerDamage, ARectangleResizedKeepsItsInside) {
    const LayerPtr before = box(QRectF(50, 50, 200, 150));
    const LayerPtr after = box(QRectF(50, 50, 230, 170));
    const QRegion damage = layerListDamage({before}, {after}, kBase, kDamageBounds).region;
    EXPECT_TRUE(damage.contains(QPoint(255, 120))) << "the right edge moved";
    EXPECT_TRUE(damage.contains(QPoint(150, 51))) << "along the top edge";
    EXPECT_FALSE(damage.contains(QPoint(150, 120))) << "deep inside both";
    EXPECT_EQ(damage.boundingRect(), (extentOf(before) + extentOf(after)).boundingRect());
    // A gradient spans the rectangle, and a turn moves every edge: all of both extents.
    RectLayer::Fields turned = static_cast<const RectLayer&>(*after).fields();
    turned.rotation = 0.1;
    const LayerPtr rotated = RectLayer::make(turned);
    EXPECT_EQ(layerListDamage({before}, {rotated}, kBase, kDamageBounds).region, extentOf(before) + extentOf(rotated));
}

// An eraser stroke changes the base, under every layer, wherever it stands in the list.
TEST(LayerDamage, EraserStrokesReachEffectsAboveAndBelowThem) {
    const auto blur = mosaic(QRectF(200, 100, 100, 80), MosaicStyle::gaussian, 6);
    const auto stroke = eraser({{210, 120}, {240, 130}}, 10);
    const auto damage = layerListDamage({blur}, {blur, stroke}, kBase, kDamageBounds);
    EXPECT_TRUE(isStale(damage, blur));
    EXPECT_EQ(damage.region,
              extentOf(stroke) + wholePixelsWithin(effectChangeArea(*blur, paintExtent(*stroke, kBase), kBase), kDamageBounds));
}

TEST(LayerDamage, DeletionsInsertionsAndReordering) {
    const auto a = box(QRectF(10, 10, 30, 30));
    const auto b = box(QRectF(100, 10, 30, 30));
    const auto c = box(QRectF(200, 10, 30, 30));
    const auto d = box(QRectF(300, 10, 30, 30));
    struct Case {
        const char* name;
        LayerList before, after;
        std::vector<QRegion> accepted; // a swap moves either of its two layers
    };
    const std::vector<Case> cases = {
        {"delete", {a, b, c}, {a, c}, {extentOf(b)}},
        {"insert in the middle", {a, c}, {a, b, c}, {extentOf(b)}},
        {"bring to front", {a, b, c, d}, {a, c, d, b}, {extentOf(b)}},
        {"send to back", {a, b, c, d}, {d, a, b, c}, {extentOf(d)}},
        {"swap", {a, b, c, d}, {a, c, b, d}, {extentOf(b), extentOf(c)}},
        {"undo to nothing", {a, b}, {}, {extentOf(a) + extentOf(b)}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const QRegion region = layerListDamage(k.before, k.after, kBase, kDamageBounds).region;
        EXPECT_NE(std::find(k.accepted.begin(), k.accepted.end(), region), k.accepted.end());
    }
}

TEST(LayerDamage, FarAndBrokenLayersStayWithinTheAskedArea) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const auto far = box(QRectF(1e9, 1e9, 50, 50));
    const auto broken = box(QRectF(nan, 10, 20, 20));
    const auto wide = box(QRectF(-1e12, 10, 2e12, 20));
    const auto damage = layerListDamage({}, {far, broken, wide}, kBase, kDamageBounds);
    // Only the wide box shows, across the whole width asked for.
    EXPECT_EQ(damage.region, extentOf(wide));
    EXPECT_EQ(damage.region.boundingRect().left(), kDamageBounds.left());
    EXPECT_EQ(damage.region.boundingRect().width(), kDamageBounds.width());
}
