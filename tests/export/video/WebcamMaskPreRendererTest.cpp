// The webcam's shape and fit as the export lays it over the frame: mask outlines and their
// corner radii, the cover fit's numbers, the stretched rectangle, and the error texts.
#include "export/video/WebcamMaskPreRenderer.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace WebcamMaskPreRenderer;

bool inside(const QImage& mask, int x, int y) { return qGray(mask.pixel(x, y)) > 200; }
bool outside(const QImage& mask, int x, int y) { return qGray(mask.pixel(x, y)) < 55; }

TEST(WebcamMaskPreRendererTest, MasksTakeTheirShapeOnWholePixels) {
    // Sides are rounded, not made even: the mask is cut to the overlay's own rectangle.
    EXPECT_EQ(makeMaskImage(WebcamMaskShape::rect, QSizeF(241, 180.75), 12).size(), QSize(241, 181));
    EXPECT_EQ(makeMaskImage(WebcamMaskShape::rect, QSizeF(0.4, 0.4), 12).size(), QSize(1, 1));

    const QImage circle = makeMaskImage(WebcamMaskShape::circle, QSizeF(242, 182), 12);
    EXPECT_EQ(circle.format(), QImage::Format_Grayscale8);
    // An ellipse touching all four edges.
    EXPECT_TRUE(inside(circle, 121, 1) && inside(circle, 121, 180) && inside(circle, 1, 91) && inside(circle, 240, 91));
    EXPECT_TRUE(outside(circle, 2, 2) && outside(circle, 239, 179));

    struct Row {
        double radius;
        QPoint cleared; // outside the shape
        QPoint kept;    // inside it
    };
    for (const Row& row : {Row{12, {1, 1}, {6, 6}}, Row{500, {20, 20}, {91, 10}}, Row{-4, {-1, -1}, {0, 0}}}) {
        const QImage rounded = makeMaskImage(WebcamMaskShape::rounded, QSizeF(242, 182), row.radius);
        if (row.cleared.x() >= 0) {
            EXPECT_TRUE(outside(rounded, row.cleared.x(), row.cleared.y())) << row.radius;
        }
        EXPECT_TRUE(inside(rounded, row.kept.x(), row.kept.y())) << row.radius;
        EXPECT_TRUE(inside(rounded, 121, 0)) << row.radius; // the straight edges reach the border
    }
}

TEST(WebcamMaskPreRendererTest, TheCoverFitScalesUniformlyAndCentres) {
    const QTransform fit = fitTransform(QSizeF(1280, 720), QRectF(0, 0, 242, 182));
    EXPECT_NEAR(fit.m11(), 0.25278, 1e-4);
    EXPECT_EQ(fit.m11(), fit.m22());
    EXPECT_NEAR(fit.dx(), -40.8, 0.05); // cut from each side
    EXPECT_NEAR(fit.dy(), 0, 1e-9);
    EXPECT_TRUE(fitTransform(QSizeF(0, 10), QRectF(0, 0, 10, 10)).isIdentity());
    EXPECT_EQ(decodeWidth(QSize(1280, 720), QSize(242, 182)), 324);
    EXPECT_EQ(decodeWidth(QSize(320, 180), QSize(640, 480)), 320); // never enlarged
}

// A 16:9 frame green with red corners: `rect` squeezes all of it in, the round shapes cut
// its sides and leave the corners of the box clear.
TEST(WebcamMaskPreRendererTest, RectStretchesWhileRoundShapesCoverAndCut) {
    QImage frame(320, 180, QImage::Format_RGB32);
    frame.fill(Qt::green);
    QPainter painter(&frame);
    for (QPoint corner : {QPoint(0, 0), QPoint(300, 0), QPoint(0, 160), QPoint(300, 160)})
        painter.fillRect(QRect(corner, QSize(20, 20)), Qt::red);
    painter.end();

    const QSize box(160, 120);
    const QImage stretched = maskedPicture(frame, box, WebcamMaskShape::rect, {});
    for (QPoint p : {QPoint(3, 3), QPoint(156, 3), QPoint(3, 116), QPoint(156, 116)})
        EXPECT_GT(qRed(stretched.pixel(p)), 200) << p.x() << "," << p.y();

    const QImage alpha = maskAlpha(makeMaskImage(WebcamMaskShape::circle, QSizeF(box), 12));
    const QImage round = maskedPicture(frame, box, WebcamMaskShape::circle, alpha);
    EXPECT_EQ(qAlpha(round.pixel(2, 2)), 0);
    EXPECT_EQ(round.pixel(80, 60), QColor(Qt::green).rgba());
    EXPECT_LT(qRed(round.pixel(80, 3)), 50); // the red corners were cut off with the sides
}

TEST(WebcamMaskPreRendererTest, ErrorsSayWhatFailed) {
    EXPECT_EQ(makeError(RenderError::missingVideoTrack).description, QStringLiteral("The webcam recording has no video track"));
    EXPECT_EQ(makeError(RenderError::cancelled).description, QStringLiteral("The webcam mask render was cancelled"));
    EXPECT_EQ(makeError(RenderError::readerFailed).description, QStringLiteral("Reading the webcam recording failed: unknown error"));
    EXPECT_EQ(makeError(RenderError::cannotCreateReader, QStringLiteral("no such file")).description,
              QStringLiteral("Could not open the webcam recording: no such file"));
    EXPECT_TRUE(is(makeError(RenderError::cancelled), RenderError::cancelled));
    EXPECT_FALSE(is(makeError(RenderError::cancelled), RenderError::readerFailed));
}

} // namespace
} // namespace vesk
