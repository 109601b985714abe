#include "recording/controls/IndicatorGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;
using namespace vesk::indicator;

namespace {
constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(IndicatorGeometry, AreaIsRoundedOutwardsAndRefusedWhenUnusable) {
    EXPECT_EQ(indicatorArea(QRectF(10.5, 20.2, 99.1, 50)), QRect(QPoint(10, 20), QPoint(109, 70)));
    EXPECT_EQ(indicatorArea(QRectF(110, 70, -100, -50)), QRect(10, 20, 100, 50)); // normalised
    for (const QRectF& bad : {QRectF(0, 0, 7, 100), QRectF(0, 0, 100, 7.0), QRectF(kNotANumber, 0, 100, 100),
                              QRectF(0, 0, kInfinite, 100), QRectF(1e300, 0, 100, 100), QRectF()})
        EXPECT_EQ(indicatorArea(bad), std::nullopt) << bad.x() << " " << bad.width() << "x" << bad.height();
}

TEST(IndicatorGeometry, BandsLieOutsideEveryRecordedPixel) {
    // The recorder keeps every device pixel the area touches. The light band's inner edge
    // (2.5 inside the line) must stay outside them at any scale.
    const QRect area(101, 57, 333, 201);
    for (const double scale : {1.0, 1.25, 1.5, 2.0, 1.75}) {
        SCOPED_TRACE(scale);
        const QRectF line = bandLine(area, scale, QPointF(0, 0));
        const double recordedLeft = std::floor(area.left() * scale);
        const double recordedRight = std::ceil((area.x() + area.width()) * scale);
        const double recordedTop = std::floor(area.top() * scale);
        const double recordedBottom = std::ceil((area.y() + area.height()) * scale);
        EXPECT_LE((line.left() + 2.5) * scale, recordedLeft - 1);
        EXPECT_GE((line.right() - 2.5) * scale, recordedRight + 1);
        EXPECT_LE((line.top() + 2.5) * scale, recordedTop - 1);
        EXPECT_GE((line.bottom() - 2.5) * scale, recordedBottom + 1);
        // And still close by: within 4 points of the area plus one device pixel.
        EXPECT_GE(line.left(), area.left() - 4 - 1 / scale - 1e-9);
    }
    // At scale 1 the red line runs 4 outside the area's edge pixel.
    EXPECT_EQ(bandLine(area, 1, {}), QRectF(QPointF(97, 53), QPointF(438, 262)));
}

TEST(IndicatorGeometry, WebcamPreviewFrame) {
    struct Case {
        const char* name;
        QSizeF area;
        WebcamPosition position;
        double scale, aspect;
        std::optional<QRect> frame;
    };
    const std::nullopt_t none = std::nullopt;
    const Case cases[] = {
        // m = 10.5, W = H = 279: 0.2 gives 60, raised to 96; 16:9 gives 54.
        {"300x300 bottom-right", {300, 300}, WebcamPosition::bottomRight, 0.2, 16.0 / 9, QRect(QPoint(193, 235), QPoint(289, 289))},
        {"300x300 top-left", {300, 300}, WebcamPosition::topLeft, 0.2, 16.0 / 9, QRect(QPoint(10, 10), QPoint(106, 64))},
        // 0.05 is used as 0.1, 0.9 as 0.4.
        {"scale 0.05", {2000, 1000}, WebcamPosition::topRight, 0.05, 2.0, QRect(QPoint(1666, 20), QPoint(1979, 176))},
        {"scale 0.9", {2000, 1000}, WebcamPosition::bottomLeft, 0.9, 2.0, QRect(QPoint(20, 770), QPoint(439, 979))},
        {"not a number is 0.2", {1000, 1000}, WebcamPosition::topLeft, kNotANumber, 2.0, QRect(QPoint(20, 20), QPoint(219, 119))},
        {"too narrow", {48 + 20 - 1, 300}, WebcamPosition::topLeft, 0.2, 2.0, none},
        {"too low", {300, 36 + 20 - 1}, WebcamPosition::topLeft, 0.2, 2.0, none},
        {"empty", {0, 300}, WebcamPosition::topLeft, 0.2, 2.0, none},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(webcamPreviewFrame(c.area, c.position, c.scale, c.aspect), c.frame);
    }
    // A picture 0 wide is taken as 1 wide.
    EXPECT_EQ(aspectRatioOf(QSize(0, 720)), 1.0 / 720);
    EXPECT_EQ(aspectRatioOf(QSize(1280, 0)), 1280.0);
}
