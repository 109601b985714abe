/*
 * Renders small plain pictures through the frame compositor and checks the frame size and single
 * pixels next to the edges where the result should change. A test fills in the canvas inputs,
 * turns them into settings, and may then set further fields such as gradient, spotlights or
 * watermark directly. A new compositor is built for each render, so the tests do not depend on a
 * living one noticing changed settings.
 */
#include "export/video/VideoFrameCompositor.h"

#include <QPainter>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Full alpha is part of both values, so comparing a whole pixel also checks that it is opaque.
constexpr QRgb kRed = 0xffff0000;
constexpr QRgb kBlue = 0xff0000ff;

QImage solid(QSize size, QRgb color) {
    // RGB32 has no alpha of its own, so the source picture is opaque and transparency in a frame
    // comes from the compositor.
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// Settings for a source of `in.sourceSize`, as the export captures them.
std::shared_ptr<VideoFrameSettings> settingsFor(const ExportCanvasInputs& in, std::optional<int> height = {}) {
    auto s = std::make_shared<VideoFrameSettings>();
    s->cropRect = in.cropRect;
    s->geometryFlag = in.geometryFlag();
    s->canvas = exportCanvas(in, height);
    s->showBackground = in.showBackground;
    s->showShadow = in.showShadow;
    s->motionBlurAmount = in.motionBlurAmount;
    // Set whether or not the background is shown; the aspect ratio test finds this blue in its
    // bars without asking for a background.
    s->backgroundColor = QColor(kBlue);
    // The height itself goes only into the canvas; the settings keep just whether one was given.
    s->outputHeightSet = height.has_value();
    return s;
}

ExportCanvasInputs source(int w, int h) {
    ExportCanvasInputs in;
    in.sourceSize = QSizeF(w, h);
    return in;
}

// The rectangle is in fractions of the picture with y pointing up, and the alpha is how dark the
// surroundings become.
AnnotationRegion spotlight(QRectF rect, double alpha) {
    AnnotationRegion region;
    region.kind = AnnotationKind::spotlight;
    region.startSec = 0;
    region.endSec = 2;
    region.rect = rect;
    region.colorRGBA = CodableColor{0, 0, 0, alpha};
    return region;
}

int red(const QImage& image, int x, int y) { return qRed(image.pixel(x, y)); }
int alpha(const QImage& image, int x, int y) { return qAlpha(image.pixel(x, y)); }

} // namespace

TEST(VideoFrameCompositorTest, PaddingFramesTheSourceWithTheBackgroundColour) {
    auto in = source(200, 100);
    in.showBackground = true;
    in.backgroundPadding = 40;
    auto settings = settingsFor(in);
    const QImage frame = VideoFrameCompositor(settings).render(solid({200, 100}, kRed), 0);
    // 40 on each side makes 280 x 180. The content covers x 40 to 239 and y 40 to 139, so 39 and
    // 240 are the nearest background columns.
    ASSERT_EQ(frame.size(), QSize(280, 180));
    for (QPoint p : {QPoint(39, 39), QPoint(240, 140), QPoint(140, 20), QPoint(20, 90)})
        EXPECT_EQ(frame.pixel(p), kBlue) << p.x() << "," << p.y();
    for (QPoint p : {QPoint(40, 40), QPoint(239, 139)})
        EXPECT_EQ(frame.pixel(p), kRed) << p.x() << "," << p.y();

    // Rounded: the canvas corners outside the rounded rectangle stay empty.
    settings->backgroundCornerRadius = 16;
    const QImage rounded = VideoFrameCompositor(settings).render(solid({200, 100}, kRed), 0);
    EXPECT_EQ(alpha(rounded, 0, 0), 0);
    EXPECT_EQ(alpha(rounded, 279, 179), 0);
    // (16, 16) is the centre of the corner's arc and (140, 0) lies on the straight top edge; both
    // stay filled.
    EXPECT_EQ(rounded.pixel(16, 16), kBlue);
    EXPECT_EQ(rounded.pixel(140, 0), kBlue);
}

TEST(VideoFrameCompositorTest, ShadowWithoutBackgroundSitsInItsMargin) {
    auto in = source(200, 100);
    in.showShadow = true;
    in.shadowIntensity = 1;
    const QImage frame = VideoFrameCompositor(settingsFor(in)).render(solid({200, 100}, kRed), 0);
    // The canvas grows by 20 on each side for the shadow, so the content covers x 20 to 219 and y
    // 20 to 119.
    ASSERT_EQ(frame.size(), QSize(240, 140));
    EXPECT_EQ(frame.pixel(20, 20), kRed);
    EXPECT_EQ(frame.pixel(219, 119), kRed);
    // Black, fading outwards from the content's edge; nothing at the canvas corner.
    EXPECT_EQ(red(frame, 19, 70), 0);
    EXPECT_GT(alpha(frame, 19, 70), alpha(frame, 12, 70));
    EXPECT_GT(alpha(frame, 12, 70), alpha(frame, 4, 70));
    EXPECT_GT(alpha(frame, 12, 70), 0);
    // A blurred shadow may leave a trace this far out, so the limit is almost zero, not exactly
    // zero.
    EXPECT_LT(alpha(frame, 0, 0), 3);
}

TEST(VideoFrameCompositorTest, AspectRatioAddsBarsOfTheBackground) {
    auto in = source(200, 100);
    in.canvasAspectRatio = 1.0;
    auto settings = settingsFor(in);
    const QImage frame = VideoFrameCompositor(settings).render(solid({200, 100}, kRed), 0);
    // A ratio of 1 keeps the width of 200 and raises the height to 200, leaving 50 rows above and
    // below the content.
    ASSERT_EQ(frame.size(), QSize(200, 200));
    EXPECT_EQ(frame.pixel(100, 49), kBlue);
    EXPECT_EQ(frame.pixel(100, 50), kRed);
    EXPECT_EQ(frame.pixel(100, 149), kRed);
    EXPECT_EQ(frame.pixel(100, 150), kBlue);

    // A gradient from top to bottom shows in the bars.
    settings->gradient = GradientFill{CodableColor{1, 1, 1, 1}, CodableColor{0, 0, 0, 1}, M_PI / 2};
    const QImage graded = VideoFrameCompositor(settings).render(solid({200, 100}, kRed), 0);
    // The two rows lie just inside the ends of the gradient, so the limits leave room for its
    // first steps.
    EXPECT_GT(red(graded, 100, 2), 200);
    EXPECT_LT(red(graded, 100, 197), 55);
}

TEST(VideoFrameCompositorTest, SpotlightsDimEverythingOutsideThem) {
    auto in = source(200, 100);
    auto settings = settingsFor(in);
    const QImage white = solid({200, 100}, 0xffffffff);
    // Y-up: the lower-left quarter of the picture.
    settings->annotationRegions = {spotlight(QRectF(0, 0, 0.5, 0.5), 0.8)};
    QImage frame = VideoFrameCompositor(settings).render(white, 1);
    EXPECT_EQ(red(frame, 10, 90), 255); // the lower left is lit
    // Darkness 0.8 leaves 255 * 0.2 = 51.
    EXPECT_NEAR(red(frame, 10, 10), 51, 1);
    EXPECT_NEAR(red(frame, 190, 90), 51, 1);
    // The region's end is inclusive; after it nothing is dimmed.
    EXPECT_NEAR(red(VideoFrameCompositor(settings).render(white, 2), 10, 10), 51, 1);
    EXPECT_EQ(red(VideoFrameCompositor(settings).render(white, 2.01), 10, 10), 255);

    // Two overlapping: outside both twice, in one only once, in both not at all.
    settings->annotationRegions = {spotlight(QRectF(0, 0, 0.6, 1), 0.5), spotlight(QRectF(0.4, 0, 0.6, 1), 0.5)};
    // The first rectangle covers x 0 to 119 and the second 80 to 199, so x = 100 is in both.
    frame = VideoFrameCompositor(settings).render(white, 1);
    EXPECT_NEAR(red(frame, 10, 50), 128, 1);  // only in the first
    EXPECT_NEAR(red(frame, 190, 50), 128, 1); // only in the second
    EXPECT_EQ(red(frame, 100, 50), 255);      // in both
    settings->annotationRegions = {spotlight(QRectF(0, 0, 0.1, 0.1), 0.5), spotlight(QRectF(0.9, 0.9, 0.1, 0.1), 0.5)};
    frame = VideoFrameCompositor(settings).render(white, 1);
    // The dimming multiplies: 255 * 0.5 * 0.5 is about 64.
    EXPECT_NEAR(red(frame, 100, 50), 64, 1); // in neither

    // Without a usable alpha the darkness is 0.58: a colour that is not a number, or a
    // project's colour list of other than four components.
    EXPECT_DOUBLE_EQ(spotlightDarkness(CodableColor{0, 0, 0, std::nan("")}), 0.58);
    nlohmann::json stored = spotlight(QRectF(0, 0, 0.5, 0.5), 0.8).toJson();
    stored["colorRGBA"] = nlohmann::json::parse("[0, 0, 0]");
    const Result<AnnotationRegion> damaged = AnnotationRegion::fromJson(stored);
    // A colour list of the wrong length must not make the region fail to load; the fallback is
    // applied when the frame is drawn.
    ASSERT_TRUE(damaged);
    settings->annotationRegions = {*damaged};
    frame = VideoFrameCompositor(settings).render(white, 1);
    // 255 * (1 - 0.58) is about 107.
    EXPECT_NEAR(red(frame, 10, 10), 107, 1);
    EXPECT_EQ(red(frame, 10, 90), 255);
}

TEST(VideoFrameCompositorTest, CropShowsTheStoredPartAndMotionBlurRunsAcross) {
    // Left half red, right half blue; the crop keeps the upper-right quarter (y-up).
    QImage halves = solid({200, 100}, kRed);
    // Each temporary painter ends with its statement. An image takes one active painter at a time,
    // and the drawing must be finished before the picture is read.
    QPainter(&halves).fillRect(100, 0, 100, 100, QColor(kBlue));
    QPainter(&halves).fillRect(100, 0, 100, 50, QColor(Qt::green));
    auto in = source(200, 100);
    in.cropRect = QRectF(0.5, 0.5, 0.5, 0.5);
    const QImage cropped = VideoFrameCompositor(settingsFor(in)).render(halves, 0);
    // Half of each side is kept: 100 x 50. With y pointing up, the upper half is image rows 0 to
    // 49, where the green is.
    ASSERT_EQ(cropped.size(), QSize(100, 50));
    EXPECT_EQ(cropped.pixel(50, 25), QColor(Qt::green).rgb());

    auto blurred = source(200, 100);
    blurred.motionBlurAmount = 1; // 21 pixels, horizontal only
    const QImage frame = VideoFrameCompositor(settingsFor(blurred)).render(halves, 0);
    // A window of 21 pixels centred on x = 80 spans 70 to 90 and stays clear of the colour edge at
    // 100; one centred on 95 spans 85 to 105 and picks up blue.
    EXPECT_EQ(frame.pixel(80, 70), kRed);
    EXPECT_NE(frame.pixel(95, 70), kRed);
    // Rows 48 and 51 lie close to the edge between green and blue at row 50, so a vertical blur
    // would mix them.
    EXPECT_EQ(frame.pixel(150, 48), QColor(Qt::green).rgb()); // nothing runs down
    EXPECT_EQ(frame.pixel(150, 51), kBlue);
}

TEST(VideoFrameCompositorTest, OutputHeightScalesAndTheWatermarkGoesOnTop) {
    auto in = source(200, 100);
    in.showBackground = true;
    in.backgroundPadding = 20;
    auto settings = settingsFor(in, 720);
    settings->watermark = solid({10, 10}, 0xff00ff00);
    settings->watermarkRect = QRect(100, 100, 10, 10);
    const QImage frame = VideoFrameCompositor(settings).render(solid({200, 100}, kRed), 0);
    // The scale is 720 / 140, about 5.14, and 240 times that is 1234.3.
    ASSERT_EQ(frame.size(), QSize(1234, 720)); // 240 x 140 scaled to 720 lines
    EXPECT_EQ(frame.pixel(600, 360), kRed);
    // The padding of 20 is about 103 pixels wide after scaling, so x = 60 is still background. The
    // watermark's rectangle is not scaled: it is given in output pixels.
    EXPECT_EQ(frame.pixel(60, 360), kBlue);
    EXPECT_EQ(frame.pixel(105, 105), 0xff00ff00);
    // A size passed to render replaces the one from the settings, even with a slightly different
    // aspect ratio.
    EXPECT_EQ(VideoFrameCompositor(settings).render(solid({200, 100}, kRed), 0, QSize(300, 180)).size(), QSize(300, 180));
}
