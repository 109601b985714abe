/*
 * Pins the numbers an export works out before it draws: even pixel lengths, the output size under
 * padding, shadow and aspect ratio, crop and y-up conversions, the webcam rectangle and the file
 * size estimate. The canvas tests start from a bare source size and add settings to it, so a
 * changed number points to one rule. Where an input allows no answer, the function must return an
 * empty optional.
 */
#include "export/video/ExportGeometry.h"

#include <gtest/gtest.h>

using namespace vesk;

namespace {

ExportCanvasInputs source(double w, double h) {
    ExportCanvasInputs in;
    in.sourceSize = QSizeF(w, h);
    return in;
}

} // namespace

// Lengths go up to an even number, not to the nearest one: 1920.9 is closer to 1920 but gives
// 1922. Tiny and negative lengths end at 2.
TEST(ExportGeometryTest, EvenPixelLength) {
    EXPECT_EQ(evenPixelLength(0.4), 2);
    EXPECT_EQ(evenPixelLength(3.5), 4);
    EXPECT_EQ(evenPixelLength(5), 6);
    EXPECT_EQ(evenPixelLength(1920.9), 1922);
    EXPECT_EQ(evenPixelLength(-3), 2);
}

TEST(ExportGeometryTest, OutputDimensions) {
    struct Case {
        const char* name;
        ExportCanvasInputs in;
        std::optional<int> height;
        QSizeF expected;
    };
    // Padding counts on both sides: 1920 + 2 x 40 = 2000 and 1080 + 2 x 40 = 1160.
    auto padded = source(1920, 1080);
    padded.showBackground = true;
    padded.backgroundPadding = 40;
    auto paddedWithShadow = padded;
    paddedWithShadow.showShadow = true;
    paddedWithShadow.shadowIntensity = 1;
    // Without a background the shadow needs a margin of its own, 10 a side at intensity 0.5, so
    // 1920 becomes 1940.
    auto shadow = source(1920, 1080);
    shadow.showShadow = true;
    shadow.shadowIntensity = 0.5;
    auto square = source(1920, 1080);
    square.canvasAspectRatio = 1.0;
    // A height that is not allowed, such as 900, leaves the source size. For 1366x768 the width
    // scales to 1366 x 1080 / 768 = 1920.9 and so becomes 1922.
    const Case cases[] = {
        {"plain", source(1920, 1080), std::nullopt, {1920, 1080}},
        {"720", source(1920, 1080), 720, {1280, 720}},
        {"900 is not allowed", source(1920, 1080), 900, {1920, 1080}},
        {"1366x768 at 1080", source(1366, 768), 1080, {1922, 1080}},
        {"padding 40", padded, std::nullopt, {2000, 1160}},
        {"shadow adds nothing under a background", paddedWithShadow, std::nullopt, {2000, 1160}},
        {"shadow 0.5", shadow, std::nullopt, {1940, 1100}},
        {"aspect 1.0", square, std::nullopt, {1920, 1920}},
        {"aspect 1.0 at 720", square, 720, {720, 720}},
    };
    for (const Case& c : cases) {
        auto size = exportDimensions(c.in, c.height);
        ASSERT_TRUE(size) << c.name;
        EXPECT_EQ(*size, c.expected) << c.name;
    }
    EXPECT_FALSE(exportDimensions(source(1, 1000), std::nullopt));
}

TEST(ExportGeometryTest, CanvasPlacesTheContent) {
    auto in = source(1920, 1080);
    in.showShadow = true;
    in.shadowIntensity = 1;
    const ExportCanvas shadow = exportCanvas(in, std::nullopt);
    EXPECT_EQ(shadow.width, 1960);
    EXPECT_EQ(shadow.shadowMargin, 20);
    EXPECT_EQ(shadow.shadowRadius, 10);

    // 1000 x 1080 / 999 = 1081.1, hence 1082. Unlike exportDimensions with 900, exportCanvas takes
    // even a height of 1 and raises it to 2.
    auto odd = source(1000, 999);
    EXPECT_EQ(exportCanvas(odd, 1080).renderSize, QSize(1082, 1080));
    EXPECT_EQ(exportCanvas(odd, 1).renderSize.height(), 2);

    // Starting at 0.99, only 10 of 1000 pixels remain, yet the crop comes out 20 wide. To fit, its
    // left edge moves from 990 to 980; y-up 0.99 lies at the image's top, hence y 0.
    auto cropped = source(1000, 1000);
    cropped.cropRect = QRectF(0.99, 0.99, 0.5, 0.5);
    EXPECT_EQ(croppedSourceSize(cropped.cropRect, cropped.sourceSize), QSizeF(20, 20));
    EXPECT_EQ(cropPixelRect(cropped.cropRect, QRect(0, 0, 1000, 1000)), QRect(980, 0, 20, 20));
}

TEST(ExportGeometryTest, YUpFractionsBecomeImagePixels) {
    // The bottom tenth of a 200 x 100 content at (10, 20): y-up 0 is its lowest line.
    EXPECT_EQ(yUpFractionToPixels(QRectF(0, 0, 1, 0.1), QRectF(10, 20, 200, 100)), QRectF(10, 110, 200, 10));
    EXPECT_EQ(yUpFractionToPixels(QRectF(0.5, 0.9, 0.5, 0.1), QRectF(0, 0, 200, 100)), QRectF(100, 0, 100, 10));
    EXPECT_EQ(cropPixelRect(QRectF(0.25, 0, 0.5, 0.5), QRect(0, 0, 400, 200)), QRect(100, 100, 200, 100));
}

TEST(ExportGeometryTest, WebcamRectangle) {
    WebcamLayout layout;
    layout.sizePreset = WebcamSizePreset::large;
    layout.maskShape = WebcamMaskShape::rounded;
    layout.anchor = WebcamAnchor::bottomRight;
    // The rectangle is y-up: y 16 is the gap to the bottom edge, and 1920 - 538 - 16 = 1366 leaves
    // the same gap on the right.
    EXPECT_EQ(webcamOverlayRect(layout, 1920, 1080), QRectF(1366, 16, 538, 404));
    // The preset wins over the bottomRight anchor that is still set, and the circle makes the box
    // square: (1920 - 538) / 2 = 691.
    layout.layoutPreset = WebcamLayoutPreset::center;
    layout.maskShape = WebcamMaskShape::circle;
    EXPECT_EQ(webcamOverlayRect(layout, 1920, 1080), QRectF(691, 271, 538, 538));
    // A custom place with a side missing takes the middle on that side.
    layout.layoutPreset.reset();
    layout.maskShape = WebcamMaskShape::rounded;
    layout.anchor = WebcamAnchor::custom;
    EXPECT_EQ(webcamOverlayRect(layout, 1920, 1080), QRectF(691, 338, 538, 404));
    // A custom x is the fraction where the overlay's middle lies: 0.2 x 1920 - 538 / 2 = 115.
    layout.x = 0.2;
    EXPECT_EQ(webcamOverlayRect(layout, 1920, 1080), QRectF(115, 338, 538, 404));
    layout.x.reset();
    // 0.9 x 1080 - 404 / 2 = 770; the top then lies at 1174, beyond the canvas, and is not pulled
    // back.
    layout.y = 0.9;
    EXPECT_EQ(webcamOverlayRect(layout, 1920, 1080), QRectF(691, 770, 538, 404));
}

TEST(ExportGeometryTest, FileSizeEstimate) {
    ExportSizeEstimateInputs in;
    in.canvas = QSizeF(1920, 1080);
    in.length = 60;
    in.fps = 30;
    in.audio = true;
    // Nothing until the encoder was sampled.
    EXPECT_FALSE(estimatedExportFileSize(in));
    // Two stretches of 30 frames: key frames of 100 KB, 1 KB for each frame after them.
    in.sample = ExportEncodeSample{30, 2, 200'000, 58, 58'000};
    // 1800 frames, 8 of them key frames; 192 kb/s of sound; the index of 1800 frames and
    // 2813 audio packets and the headers.
    const double video = 8 * 100'000.0 + 1792 * 1'000.0;
    const double sound = 24'000.0 * 60;
    const double index = 1800 * 12.0 + 2813 * 5.0 + 4096;
    EXPECT_EQ(estimatedExportFileSize(in), std::llround(video + sound + index));
    // Turning sound off drops its bytes and its packets' share of the index.
    in.audio = false;
    EXPECT_EQ(estimatedExportFileSize(in), std::llround(video + 1800 * 12.0 + 4096));
    // Without a chosen rate the source's counts, and 1 fps has no allowed rate near it, so there
    // is no estimate.
    in.fps = std::nullopt;
    in.sourceFrameRate = 1.0;
    EXPECT_FALSE(estimatedExportFileSize(in));
    in.canvas = QSizeF(1, 1e9);
    in.fps = 30;
    EXPECT_FALSE(estimatedExportFileSize(in));

    // 27 is 3 away from both 24 and 30 and takes the lower.
    struct Rate {
        double source;
        std::optional<int> picked;
    } rates[] = {{20, 24}, {27, 24}, {12.5, 10}, {1.0, std::nullopt}, {59.94, 60}};
    for (const Rate& r : rates)
        EXPECT_EQ(nearestAllowedFrameRate(r.source), r.picked) << r.source;
}
