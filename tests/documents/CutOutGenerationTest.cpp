/*
 * Checks how a cut-out payload's source rect, orientation, quarter turns and mirrored flag are
 * read together. A payload goes through makeGeneration and makeLayer, which must agree on whether
 * it is valid. A further test rebuilds a turned layer and probes its mask path at points worked
 * out by hand. The last goes the other way and expects the encoder to refuse a layer whose
 * generation the reader would reject.
 */
#include "documents/AreaPayloads.h"
#include "documents/LayerCodec.h"
#include "documents/VeskDocumentError.h"
#include "layers/CutOutLayer.h"

#include <QPainterPath>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;

namespace {

// The fields outside the generation get the same plain values in each case, so a refusal points at
// the four arguments.
CutOutPayload withGeneration(QRectF source, const char* orientation, qint64 turns, std::optional<bool> mirrored) {
    CutOutPayload p;
    p.rect = QRectF(0, 0, 100, 40);
    p.orientation = "horizontal";
    p.edgeStyle = "torn";
    p.density = 1;
    p.depth = 1;
    p.sourceRect = source;
    p.sourceOrientation = QString::fromLatin1(orientation);
    p.quarterTurns = turns;
    p.mirrored = mirrored;
    return p;
}

// Projects p onto the line through a and b and clamps the position to the segment, so a point past
// an end is measured to that end. When a equals b, t stays 0 and the result is the distance to a,
// with no division by zero.
double distanceToSegment(QPointF p, QPointF a, QPointF b) {
    const QPointF d = b - a;
    const double length2 = d.x() * d.x() + d.y() * d.y();
    const double t = length2 > 0 ? std::clamp(QPointF::dotProduct(p - a, d) / length2, 0.0, 1.0) : 0.0;
    const QPointF q = a + t * d - p;
    return std::hypot(q.x(), q.y());
}

// Treats consecutive path elements as the ends of straight lines, so it suits a single polygon;
// curve control points would be taken as corners. A path with fewer than two elements has no
// segment and gives false.
bool onOutline(const QPainterPath& path, QPointF point) {
    for (int i = 1; i < path.elementCount(); ++i)
        if (distanceToSegment(point, path.elementAt(i - 1), path.elementAt(i)) < 1e-6)
            return true;
    return false;
}

} // namespace

TEST(CutOutGeneration, TheFourKeysFormAGenerationOrFailTogether) {
    struct Case {
        const char* name;
        CutOutPayload payload;
        bool valid;
    };
    // An empty orientation and zero turns still count as present keys, so these optionals are
    // reset by hand; mirrored is already nullopt.
    CutOutPayload none = withGeneration({}, "", 0, std::nullopt);
    none.sourceRect.reset();
    none.sourceOrientation.reset();
    none.quarterTurns.reset();
    CutOutPayload withoutRect = withGeneration({}, "vertical", 1, false);
    withoutRect.sourceRect.reset();
    const Case cases[] = {
        {"no keys: no generation", none, true},
        {"keys without a source rect", withoutRect, false},
        {"mirrored null", withGeneration(QRectF(0, 0, 10, 10), "vertical", 1, std::nullopt), false},
        {"four turns", withGeneration(QRectF(0, 0, 10, 10), "vertical", 4, false), false},
        {"negative turns", withGeneration(QRectF(0, 0, 10, 10), "vertical", -1, false), false},
        {"capitalised orientation", withGeneration(QRectF(0, 0, 10, 10), "Horizontal", 0, false), false},
        {"zero width", withGeneration(QRectF(0, 0, 0, 10), "vertical", 0, false), false},
        {"negative width", withGeneration(QRectF(0, 0, -10, 10), "vertical", 0, false), false},
        {"origin beyond the pixel limit", withGeneration(QRectF(262'144.5, 0, 10, 10), "vertical", 0, false), false},
        {"too many pixels", withGeneration(QRectF(0, 0, 20'000, 20'000), "vertical", 0, false), false},
        {"origin at the limits", withGeneration(QRectF(-262'144, 262'144, 100, 100), "vertical", 3, false), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto generation = c.payload.makeGeneration();
        // Having no keys is a success that holds an empty optional, so has_value() is true there
        // too. The check after the loop therefore dereferences twice.
        EXPECT_EQ(generation.has_value(), c.valid);
        if (!generation) {
            EXPECT_EQ(generation.error(), VeskDocumentError::decodeFailed("invalid cutout orientation"));
        }
        auto layer = c.payload.makeLayer();
        EXPECT_EQ(layer.has_value(), c.valid);
    }
    auto limits = withGeneration(QRectF(-262'144, 262'144, 100, 100), "vertical", 3, false).makeGeneration();
    ASSERT_TRUE(limits && *limits);
    EXPECT_EQ(**limits, (CutOutGeneration{QRectF(-262'144, 262'144, 100, 100), CutOutOrientation::vertical, 3, false}));
}

// A band generated horizontally in (0, 0, 100, 40) and turned a quarter clockwise lies at
// (200, 100, 40, 100): the middle of the source's right edge is the middle of the
// target's bottom edge.
TEST(CutOutGeneration, TheRebuiltOutlineIsTheSourceOutlineCarriedToTheTarget) {
    // Worked through the centres: the source's right middle (100, 20) lies (50, 0) from its centre
    // (50, 20). A clockwise quarter turn with y pointing down makes that (0, 50), and from the
    // target's centre (220, 150) it lands on (220, 200).
    CutOutPayload p = withGeneration(QRectF(0, 0, 100, 40), "horizontal", 1, false);
    p.rect = QRectF(200, 100, 40, 100);
    p.orientation = "vertical";
    auto layer = p.makeLayer();
    ASSERT_TRUE(layer);
    const QPainterPath& path = dynamic_cast<const CutOutLayer&>(**layer).maskPath();
    EXPECT_TRUE(onOutline(path, QPointF(220, 200)));
    EXPECT_FALSE(onOutline(path, QPointF(220, 150))); // the centre
}

TEST(CutOutGeneration, ALayerWhosePoseCouldNotBeReadIsNotSaved) {
    CutOutLayer::Fields f;
    f.rect = QRectF(0, 0, 50, 10);
    // Set directly on the layer's fields, the zero-width source bypasses the payload checks until
    // encode, which reports the reader's error as the underlying one.
    f.generation = CutOutGeneration{QRectF(0, 0, 0, 10), CutOutOrientation::horizontal, 1, false};
    auto stored = LayerCodec::encode(CutOutLayer::make(f));
    ASSERT_FALSE(stored);
    ASSERT_TRUE(stored.error().underlying);
    EXPECT_EQ(*stored.error().underlying, VeskDocumentError::decodeFailed("invalid cutout orientation"));
}
