#include "EditorFixtures.h"

#include "editor/EditorVM.h"
#include "editor/LayerDamage.h"
#include "editor/PaintExtent.h"
#include "layers/EraserStrokeLayer.h"
#include "layers/LayerGeometry.h"
#include "layers/PenLayer.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
using namespace vesk::test;

namespace {

// A stroke grown point by point in the model, as the eraser does while it is dragged,
// reading the erased base after every point.
std::shared_ptr<const EraserStrokeLayer> eraseAlong(EditorVM& vm, const std::vector<QPointF>& points, double width) {
    auto stroke = EraserStrokeLayer::make({{points.front()}, width});
    vm.appendLayerWithoutUndo(stroke);
    EXPECT_TRUE(vm.erasedBaseImage());
    for (std::size_t i = 1; i < points.size(); ++i) {
        auto grown = stroke->appending(points[i]);
        vm.replaceLayer(stroke, grown);
        stroke = grown;
        EXPECT_TRUE(vm.erasedBaseImage());
    }
    return stroke;
}

std::vector<QPointF> wave(int count, QPointF from) {
    std::vector<QPointF> points;
    for (int i = 0; i < count; ++i)
        points.push_back(from + QPointF(i * 3.0, 25 * std::sin(i * 0.2)));
    return points;
}

qint64 serial(const QImage& image) { return image.cacheKey() >> 32; }

const QRect kWithin(-100, -100, 600, 500);

bool stale(const LayerListDamage& damage, const LayerPtr& layer) {
    return std::find(damage.staleEffects.begin(), damage.staleEffects.end(), layer.get()) != damage.staleEffects.end();
}

} // namespace

// Growing a stroke cuts only the new piece out of the erased base, in place: the result
// erases what the whole stroke erases, up to antialiased edge pixels where pieces meet.
TEST(ErasedBase, AGrowingStrokeIsCutPieceByPiece) {
    const QImage base = splitImage(320, 200, 160, QColor(30, 90, 200), QColor(240, 220, 60));
    EditorVM vm(base);
    const auto first = EraserStrokeLayer::make({{{5, 5}}, 6});
    vm.appendLayerWithoutUndo(first);
    const qint64 image = serial(*vm.erasedBaseImage());
    const auto stroke = eraseAlong(vm, wave(90, {20, 100}), 17);
    EXPECT_EQ(serial(*vm.erasedBaseImage()), image) << "cut in place, not copied";

    const QImage cut = *vm.erasedBaseImage();
    const QImage whole = EraserStrokeLayer::applyEraserStrokes(base, vm.layers());
    int differ = 0, most = 0, inside = 0, outside = 255;
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x) {
            const int a = qAlpha(cut.pixel(x, y)), b = qAlpha(whole.pixel(x, y));
            differ += a != b ? 1 : 0;
            most = std::max(most, std::abs(a - b));
            if (b == 0)
                inside = std::max(inside, a);
            if (b == 255)
                outside = std::min(outside, a);
        }
    EXPECT_LE(inside, 32) << "what the stroke clears is cleared";
    EXPECT_GE(outside, 223) << "what it leaves is left";
    EXPECT_LE(most, 96);
    EXPECT_LT(differ, 90 * 16) << "edge pixels where pieces meet, at most";
    // Taking the stroke back draws the base anew, exactly.
    vm.removeLayerWithoutUndo(stroke);
    EXPECT_EQ(*vm.erasedBaseImage(), EraserStrokeLayer::applyEraserStrokes(base, vm.layers()));
}

// A stroke grown away from a loupe's source keeps the source; one grown into it renews it.
TEST(ErasedBase, EffectSourcesOutsideTheNewPieceAreKept) {
    const QImage base = splitImage(400, 300, 200, QColor(30, 90, 200), QColor(240, 220, 60));
    EditorVM vm(base);
    // Enlarges the area around (300, 80).
    const auto lens = loupe({300, 220}, {80, 80}, 2, {0, -140});
    vm.setLayers({lens});
    auto stroke = eraseAlong(vm, {{20, 20}, {30, 30}}, 10);
    const auto kept = vm.effectSource(*lens);
    ASSERT_TRUE(kept);
    stroke = eraseAlong(vm, {{40, 260}, {80, 270}, {120, 260}}, 10);
    const auto after = vm.effectSource(*lens);
    ASSERT_TRUE(after);
    EXPECT_EQ(after->image.cacheKey(), kept->image.cacheKey());

    auto inside = stroke->appending({300, 80});
    vm.replaceLayer(stroke, inside);
    const auto renewed = vm.effectSource(*lens);
    ASSERT_TRUE(renewed);
    EXPECT_NE(renewed->image.cacheKey(), kept->image.cacheKey());
    const QPoint at = (QPointF(300, 80) - renewed->canvasOrigin).toPoint();
    EXPECT_EQ(qAlpha(renewed->image.pixel(at)), 0) << "the source shows the erased pixels";
}

TEST(ErasedBase, GrowingStrokesDamageOnlyWhereTheyGrew) {
    const QSizeF size(400, 300);
    const auto lens = loupe({300, 220}, {80, 80}, 2, {0, -140}); // reads around (300, 80)
    const auto aside = mosaic(QRectF(10, 200, 60, 60), MosaicStyle::gaussian, 6);
    const auto stroke = std::static_pointer_cast<const EraserStrokeLayer>(eraser({{100, 80}, {200, 80}}, 20));
    const auto grown = stroke->appending({290, 80});
    const auto damage = layerListDamage({aside, lens, stroke}, {aside, lens, grown}, size, kWithin);
    const QRect piece = wholePixelsWithin(paintExtent(*grown->extensionOf(*stroke), size), kWithin);
    EXPECT_EQ(damage.region, QRegion(piece) + wholePixelsWithin(paintExtent(*lens, size), kWithin));
    EXPECT_TRUE(stale(damage, lens));
    EXPECT_FALSE(stale(damage, aside));
    EXPECT_FALSE(damage.region.intersects(QRect(100, 70, 80, 20))) << "the part that was already there";

    // A pen grown at its end: only around its last points.
    PenLayer::Fields f;
    f.color = {1, 0, 0, 1};
    f.strokeWidth = 6;
    f.smoothCurves = true;
    for (int i = 0; i < 200; ++i)
        f.points.emplace_back(10 + i * 1.5, 150 + 40 * std::sin(i * 0.1));
    const auto pen = PenLayer::make(f, {ShadowStyle::soft, 1});
    f.points.emplace_back(320, 150);
    const auto longer = PenLayer::make(f, {ShadowStyle::soft, 1});
    const QRect penDamage = layerListDamage({pen}, {longer}, size, kWithin).region.boundingRect();
    EXPECT_TRUE(penDamage.contains(QPoint(315, 150)));
    EXPECT_LT(penDamage.width(), 100) << "of a stroke 330 wide";

    // Taking a stroke away draws the base anew: every stroke counts.
    const auto other = eraser({{20, 20}, {40, 20}}, 8);
    const auto redraw = layerListDamage({other, stroke}, {other}, size, kWithin);
    EXPECT_TRUE(redraw.region.contains(QPoint(30, 20)));
    EXPECT_TRUE(redraw.region.contains(QPoint(150, 80)));
}
