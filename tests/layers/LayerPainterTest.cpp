#include "LayerPixels.h"
#include "PureColors.h"

#include "layers/GradientFill.h"
#include "layers/LayerPainter.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

QPainterPath rectPath(double x, double y, double w, double h) {
    QPainterPath path;
    path.addRect(x, y, w, h);
    return path;
}


} // namespace

// The presets' offsets point up: (2, -3) must land 3 pixels below and 2 to the right.
TEST(LayerPainter, HardShadowFallsDownAndRight) {
    const QImage image = painted(60, 60, [](QPainter& p) {
        LayerPainter lp(p);
        lp.applyShadowStyle(ShadowStyle::hard);
        lp.fillPath(rectPath(20, 20, 20, 20), kRed);
    });
    EXPECT_EQ(colorAt(image, 30, 30), QColor(Qt::red));
    // Below and right of the shape: the shadow, black at about 0.45.
    EXPECT_NEAR(alphaAt(image, 30, 41), 0.45 * 255, 20);
    EXPECT_NEAR(alphaAt(image, 41, 30), 0.45 * 255, 20);
    EXPECT_EQ(colorAt(image, 30, 41).red(), 0);
    // Above and left: nothing.
    EXPECT_EQ(alphaAt(image, 30, 18), 0);
    EXPECT_EQ(alphaAt(image, 18, 30), 0);
}

TEST(LayerPainter, SoftShadowIsBlurredAndWeaker) {
    const QImage image = painted(80, 80, [](QPainter& p) {
        LayerPainter lp(p);
        lp.applyShadowStyle(ShadowStyle::soft);
        lp.fillPath(rectPath(20, 20, 30, 30), kRed);
    });
    const int justBelow = alphaAt(image, 35, 52);
    const int farBelow = alphaAt(image, 35, 62);
    const int justAbove = alphaAt(image, 35, 18);
    EXPECT_GT(justBelow, 20);
    EXPECT_LT(justBelow, static_cast<int>(0.30 * 255) + 2);
    EXPECT_GT(justBelow, farBelow);
    EXPECT_GT(farBelow, 0); // the blur spreads it several pixels
    EXPECT_GT(justBelow, 4 * justAbove);
}

TEST(LayerPainter, NoneKeepsTheShadowAlreadySet) {
    const QImage image = painted(60, 60, [](QPainter& p) {
        LayerPainter lp(p);
        lp.applyShadowStyle(ShadowStyle::hard);
        lp.applyShadowStyle(ShadowStyle::none);
        lp.fillPath(rectPath(20, 20, 20, 20), kRed);
    });
    EXPECT_GT(alphaAt(image, 30, 41), 0);
}

// Dash lengths are image units whatever the width: 8 on, 5 off from the start.
TEST(LayerPainter, DashLengthsAreImageUnitsAtEveryWidth) {
    for (double width : {1.0, 2.0, 6.0}) {
        SCOPED_TRACE(width);
        const QImage image = painted(120, 20, [&](QPainter& p) {
            LayerPainter lp(p);
            QPainterPath line(QPointF(0, 10.5));
            line.lineTo(110, 10.5);
            lp.strokePath(line, StrokeSpec{kRed, width, DashPattern{8, 5}, LineCap::butt});
        });
        for (int x : {1, 6, 14, 19, 27, 32})
            EXPECT_GT(alphaAt(image, x, 10), 200) << "on at x=" << x;
        for (int x : {9, 11, 22, 24, 35, 37})
            EXPECT_EQ(alphaAt(image, x, 10), 0) << "off at x=" << x;
    }
}

TEST(LayerPainter, RoundCapsLengthenEachDot) {
    const auto dots = [](LineCap cap) {
        return painted(60, 20, [&](QPainter& p) {
            LayerPainter lp(p);
            QPainterPath line(QPointF(4, 10));
            line.lineTo(50, 10);
            lp.strokePath(line, StrokeSpec{kRed, 2, DashPattern{2, 4}, cap});
        });
    };
    // The first dot spans x 4..6; a round cap reaches one more pixel on each side.
    EXPECT_EQ(alphaAt(dots(LineCap::butt), 3, 10), 0);
    EXPECT_GT(alphaAt(dots(LineCap::round), 3, 10), 100);
}

TEST(LayerPainter, LinearGradientPadsBeyondItsEnds) {
    const QImage image = painted(100, 20, [](QPainter& p) {
        LayerPainter lp(p);
        lp.save();
        lp.clipToPath(rectPath(0, 0, 100, 20));
        lp.drawLinearGradient(kRed, kBlue, QPointF(30, 10), QPointF(70, 10));
        lp.restore();
    });
    EXPECT_EQ(colorAt(image, 2, 10), QColor(Qt::red));
    EXPECT_EQ(colorAt(image, 28, 10), QColor(Qt::red));
    EXPECT_EQ(colorAt(image, 72, 10), QColor(Qt::blue));
    EXPECT_EQ(colorAt(image, 98, 10), QColor(Qt::blue));
    const QColor middle = colorAt(image, 50, 10);
    EXPECT_NEAR(middle.red(), 128, 8);
    EXPECT_NEAR(middle.blue(), 128, 8);
}

// A gradient fills through a clip to its shape, and the clip takes the shadow with it.
TEST(LayerPainter, GradientFillStaysInsideItsShapeShadowIncluded) {
    const QImage image = painted(80, 80, [](QPainter& p) {
        LayerPainter lp(p);
        lp.applyShadowStyle(ShadowStyle::hard);
        QPainterPath disc;
        disc.addEllipse(QRectF(20, 20, 40, 40));
        GradientFill{kRed, kBlue, 0}.fill(lp, disc, QRectF(20, 20, 40, 40));
    });
    EXPECT_EQ(alphaAt(image, 40, 40), 255);
    EXPECT_EQ(alphaAt(image, 40, 62), 0);
    EXPECT_EQ(alphaAt(image, 10, 10), 0);
}

// Alpha applies to each operation; a transparency layer gathers them first.
TEST(LayerPainter, AlphaIsPerOperationUnlessGathered) {
    const auto overlap = [](bool gathered) {
        return painted(60, 30, [&](QPainter& p) {
            LayerPainter lp(p);
            lp.setAlpha(0.5);
            if (gathered)
                lp.beginTransparencyLayer();
            lp.fillPath(rectPath(0, 0, 40, 30), kRed);
            lp.fillPath(rectPath(20, 0, 40, 30), kRed);
            if (gathered)
                lp.endTransparencyLayer();
        });
    };
    const QImage separate = overlap(false);
    EXPECT_NEAR(alphaAt(separate, 10, 15), 128, 2);
    EXPECT_NEAR(alphaAt(separate, 30, 15), 191, 2);
    const QImage gathered = overlap(true);
    EXPECT_NEAR(alphaAt(gathered, 10, 15), 128, 2);
    EXPECT_NEAR(alphaAt(gathered, 30, 15), 128, 2);
}

TEST(LayerPainter, TransparencyLayerCastsOneShadow) {
    // The upper strip's own shadow falls on the lower block unless both are gathered.
    const auto draw = [](bool gathered) {
        return painted(80, 50, [&](QPainter& p) {
            LayerPainter lp(p);
            lp.applyShadowStyle(ShadowStyle::hard);
            if (gathered)
                lp.beginTransparencyLayer();
            lp.fillPath(rectPath(10, 10, 40, 20), kRed);
            lp.fillPath(rectPath(10, 5, 40, 6), kRed);
            if (gathered)
                lp.endTransparencyLayer();
        });
    };
    EXPECT_LT(colorAt(draw(false), 30, 12).red(), 200);
    const QImage gathered = draw(true);
    EXPECT_EQ(colorAt(gathered, 30, 12), QColor(Qt::red));
    EXPECT_GT(alphaAt(gathered, 30, 31), 80); // the group's shadow below it
}

// Drawn through a clip, a group holds what casts its shadow into the clip too: the
// clipped part shows what the whole drawing shows there.
TEST(LayerPainter, ClippedGroupCastsTheShadowOfWhatLiesOutsideTheClip) {
    const auto draw = [](std::optional<QRect> clip) {
        return painted(80, 60, [&](QPainter& p) {
            if (clip)
                p.setClipRect(*clip);
            LayerPainter lp(p);
            lp.applyShadowStyle(ShadowStyle::soft);
            lp.beginTransparencyLayer();
            lp.fillPath(rectPath(10, 10, 30, 30), kRed);
            lp.endTransparencyLayer();
        }, Qt::white);
    };
    const QImage whole = draw(std::nullopt);
    // Clips that end beside, inside and below the square, where its shadow falls.
    for (const QRect& clip : {QRect(40, 0, 40, 60), QRect(20, 20, 30, 30), QRect(0, 41, 80, 19)}) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(clip.x()).arg(clip.y()).toStdString());
        EXPECT_EQ(draw(clip).copy(clip), whole.copy(clip));
    }
}

TEST(LayerPainter, ClearAndMultiplyBlendModes) {
    const QImage image = painted(
        60, 20,
        [](QPainter& p) {
            LayerPainter lp(p);
            lp.setBlendMode(BlendMode::clear);
            lp.fillPath(rectPath(0, 0, 20, 20), CodableColor::clear()); // erases whatever its colour
            lp.setBlendMode(BlendMode::multiply);
            lp.fillPath(rectPath(40, 0, 20, 20), CodableColor{1, 1, 0, 1});
        },
        QColor(128, 128, 255));
    EXPECT_EQ(alphaAt(image, 10, 10), 0);
    EXPECT_EQ(colorAt(image, 30, 10), QColor(128, 128, 255));
    EXPECT_EQ(colorAt(image, 50, 10), QColor(128, 128, 0));
}

TEST(LayerPainter, FollowsTheTransformAndLeavesThePainterAsFound) {
    QImage image = blankCanvas(60, 60);
    QPainter p(&image);
    p.translate(10, 0);
    {
        LayerPainter lp(p);
        lp.translate(0, 10);
        lp.rotate(0); // no-op; the translations add up
        lp.fillPath(rectPath(0, 0, 10, 10), kRed);
        lp.setAlpha(0.2);
        lp.setBlendMode(BlendMode::clear);
    }
    EXPECT_EQ(p.transform(), QTransform::fromTranslate(10, 0));
    EXPECT_EQ(p.opacity(), 1.0);
    EXPECT_EQ(p.compositionMode(), QPainter::CompositionMode_SourceOver);
    p.end();
    EXPECT_EQ(colorAt(image, 15, 15), QColor(Qt::red));
    EXPECT_EQ(alphaAt(image, 5, 5), 0);
}

TEST(LayerPainter, PenDashIsDividedByTheWidth) {
    const QPen pen = makePen(StrokeSpec{kRed, 4, DashPattern{8, 5}, LineCap::round, LineJoin::bevel});
    EXPECT_EQ(pen.dashPattern(), (QList<qreal>{2.0, 1.25}));
    EXPECT_EQ(pen.capStyle(), Qt::RoundCap);
    EXPECT_EQ(pen.joinStyle(), Qt::BevelJoin);
    EXPECT_EQ(makePen(StrokeSpec{kRed, 0, DashPattern{2, 4}}).dashPattern(), (QList<qreal>{2.0, 4.0}));
    EXPECT_EQ(makePen(StrokeSpec{kRed, 3}).style(), Qt::SolidLine);
}

// A kept fill must leave exactly the pixels of a fresh one: on the first fill, after a
// whole-pixel move that reuses it, and after a change of transform, alpha or shadow that
// must not. One cache goes through every case, as a layer's does through its draws.
TEST(LayerPainter, KeptFillPixelsEqualAFreshFill) {
    QPainterPath curve(QPointF(10, 50));
    curve.cubicTo(QPointF(20, -20), QPointF(90, 120), QPointF(70, 20));
    curve.addEllipse(QRectF(30, 30, 37.3, 21.9));
    QPainterPathStroker stroker;
    stroker.setWidth(6.5);
    const QPainterPath stroke = stroker.createStroke(curve);
    const CodableColor color{0.9, 0.2, 0.4, 0.8};
    struct Case {
        const char* name;
        QTransform transform;
        double alpha;
        ShadowStyle shadow;
    };
    const Case cases[] = {
        {"plain", QTransform(), 1, ShadowStyle::none},
        {"fractional move and alpha", QTransform::fromTranslate(3.25, 7.5), 0.6, ShadowStyle::none},
        {"scaled", QTransform::fromScale(1.5, 1.5) * QTransform::fromTranslate(-0.3, 2), 1, ShadowStyle::none},
        {"shadowed", QTransform::fromTranslate(0.5, 0), 0.8, ShadowStyle::soft},
        {"shadow cut by the edge", QTransform::fromTranslate(-40.5, -30), 1, ShadowStyle::hard},
    };
    FillCache cache;
    for (const Case& c : cases)
        for (const QPoint move : {QPoint(0, 0), QPoint(11, -4)}) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(move.x());
            const auto fill = [&](FillCache* kept) {
                return painted(140, 120, [&](QPainter& p) {
                    LayerPainter lp(p);
                    lp.concat(c.transform * QTransform::fromTranslate(move.x(), move.y()));
                    lp.setAlpha(c.alpha);
                    lp.applyShadowStyle(c.shadow);
                    if (kept)
                        lp.fillPath(stroke, color, *kept);
                    else
                        lp.fillPath(stroke, color);
                }, QColor(40, 90, 200, 230));
            };
            EXPECT_EQ(fill(&cache), fill(nullptr));
        }
}
