// Stored projects can carry any number in any field. Text, callout, step and stamp layers
// built from such values must still measure, draw, hit-test and turn without crashing,
// hanging or tripping the sanitizers.
#include "layers/CalloutLayer.h"
#include "layers/StampLayer.h"
#include "layers/StepLayer.h"
#include "layers/TextLayer.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

// NaN compares false with everything, so it can slip through a plain range check that stops the
// infinities.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Puts a layer through each operation in turn. What bounds and hitTest return is ignored, since
// bad numbers have no right answer and the calls only have to come back.
void exercise(const DrawingLayer& layer) {
    QImage image(64, 64, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter painter(&image);
    layer.draw(painter, image);
    painter.end();
    (void)layer.bounds();
    (void)layer.hitTest({10, 10});
    // Turning and moving must still yield a layer, whatever its numbers are.
    EXPECT_NE(layer.oriented(1, true, QSizeF(64, 64)), nullptr);
    EXPECT_NE(layer.offsetBy(1, 1), nullptr);
}

TEST(DamagedTextLayers, SurviveAnyNumbers) {
    // Besides the values that are not finite, the list has a negative, a zero that could end up as
    // a divisor, and 1e12, which is finite but far beyond a 32-bit int.
    for (double bad : {kNaN, kInf, -kInf, -50.0, 0.0, 1e12}) {
        SCOPED_TRACE(bad);
        TextLayer::Fields text;
        // Two lines of text bring the line height into play.
        text.text = QStringLiteral("Hi\nthere");
        text.outlineColor = {0, 0, 0, 1};
        text.fontSize = bad;
        text.trackingPt = bad;
        text.lineHeightMultiple = bad;
        text.backgroundColor = {1, 1, 0, 1};
        text.backgroundPadding = bad;
        text.backgroundCornerRadius = bad;
        text.outlineWidthPercent = bad;
        text.position = QPointF(bad, 5);
        // The bad value is passed as the opacity too, next to a shadow that has to be drawn.
        exercise(*TextLayer::make(text, {ShadowStyle::soft, bad}));

        CalloutLayer::Fields callout;
        callout.rect = QRectF(5, 5, bad, 40);
        callout.text = QStringLiteral("Hello there");
        callout.fontSize = bad;
        callout.padding = bad;
        callout.rotation = bad;
        callout.cornerRadius = bad;
        callout.tailSize = bad;
        callout.outlineColor = CodableColor{0, 0, 0, 1};
        callout.outlineWidth = bad;
        // One tail tip is damaged and the other is usable, so both kinds meet in one outline.
        callout.tails = {QPointF(bad, 80), QPointF(30, 80)};
        for (auto style : CalloutTailStyles::allCases()) {
            callout.tailStyle = style;
            exercise(*CalloutLayer::make(callout));
        }
        (void)CalloutLayer::suggestedFontSize(CalloutShape::cloud, QRectF(0, 0, bad, bad), bad);

        StepLayer::Fields step;
        step.center = QPointF(30, 30);
        step.radius = bad;
        step.outlineWidth = bad;
        step.cornerRadius = bad;
        // The smallest 64-bit integer has no positive counterpart, so negating it would overflow.
        step.number = std::numeric_limits<std::int64_t>::min();
        for (auto shape : StepShapes::allCases()) {
            step.shape = shape;
            exercise(*StepLayer::make(step));
        }

        StampLayer::Fields stamp;
        stamp.center = QPointF(30, 30);
        stamp.symbolName = QStringLiteral("star.fill");
        stamp.size = bad;
        stamp.rotation = bad;
        exercise(*StampLayer::make(stamp));
    }
}

} // namespace
} // namespace vesk
