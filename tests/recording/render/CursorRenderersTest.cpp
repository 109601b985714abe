#include "recording/render/CursorRenderers.h"
#include "recording/render/PictureInPicture.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace vesk;

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const QRectF kFullHd(0, 0, 1920, 1080);

// A point of the frame and whether something must be drawn there (red channel lit: every
// overlay colour is red at full) or it must stay the black of the frame.
struct Probe {
    QPoint at;
    bool ink;
};

struct RenderCase {
    const char* name;
    QSize frame;
    std::function<std::optional<PositionedImage>()> render;
    bool drawn;
    std::vector<Probe> probes;
};

// Positions along the row through the frame's centre (960, 540), `dx` to the right.
Probe right(int dx, bool ink) { return {QPoint(960 + dx, 540), ink}; }

std::vector<CursorSample> along(std::initializer_list<std::pair<std::int64_t, double>> timeAndX) {
    std::vector<CursorSample> out;
    for (auto [t, x] : timeAndX)
        out.push_back({t, x, 0.5});
    return out;
}

const std::vector<double> kNoColour;

const RenderCase kCases[] = {
    // Radius 0.025 × 1080 = 27, ring 3.78 wide inside it.
    {"halo at rest on 1080p", {1920, 1080}, [] { return renderCursorHalo(5000, std::nullopt, 0.5, 0.5, kFullHd); }, true,
     {right(0, true), right(25, true), right(30, false), right(40, false)}},
    // 114 ms after the click the pulse peaks: 27 × 1.55 = 41.85.
    {"halo at the pulse's peak", {1920, 1080}, [] { return renderCursorHalo(5114, 5000, 0.5, 0.5, kFullHd); }, true,
     {right(39, true), right(45, false)}},
    {"a click 400 ms back gives no pulse", {1920, 1080}, [] { return renderCursorHalo(5400, 5000, 0.5, 0.5, kFullHd); },
     true, {right(25, true), right(39, false)}},
    // 0.025 × 480 = 12 is below the 22-pixel floor.
    {"halo on 640 × 480 keeps 22 pixels", {640, 480},
     [] { return renderCursorHalo(0, std::nullopt, 0.5, 0.5, QRectF(0, 0, 640, 480)); }, true,
     {{QPoint(320 + 20, 240), true}, {QPoint(320 + 24, 240), false}}},
    // Right of and below the area: drawn around the bottom-right corner (cy counts up).
    {"a pointer outside the area sits on the edge", {1920, 1080},
     [] { return renderCursorHalo(0, std::nullopt, 1.5, -0.5, kFullHd); }, true,
     {{QPoint(1894, 1079), true}, {QPoint(1915, 1075), true}, {QPoint(1860, 1079), false}, {QPoint(1894, 20), false}}},
    {"halo in an empty rectangle", {1920, 1080}, [] { return renderCursorHalo(0, std::nullopt, 0.5, 0.5, QRectF(0, 0, 0, 1080)); },
     false, {}},

    // 0.01 s is raised to 50 ms: the sample 40 ms back is in, the one 60 ms back is not.
    {"trail window of 0.01 s uses 50 ms", {1920, 1080},
     [] { return renderCursorTrail(along({{9940, 0.1}, {9960, 0.3}, {10000, 0.5}}), kNoColour, 10.0, 0.01, kFullHd, 10); },
     true, {{QPoint(768, 540), true}, {QPoint(400, 540), false}, {QPoint(768, 560), false}}},
    // 20 s is cut to 10 s: the sample 11 s back is out.
    {"trail window of 20 s uses 10 s", {1920, 1080},
     [] { return renderCursorTrail(along({{9000, 0.1}, {11000, 0.3}, {20000, 0.5}}), kNoColour, 20.0, 20.0, kFullHd, 10); },
     true, {{QPoint(768, 540), true}, {QPoint(400, 540), false}}},
    {"trail window NaN draws nothing", {1920, 1080},
     [] { return renderCursorTrail(along({{9940, 0.1}, {10000, 0.5}}), kNoColour, 10.0, kNaN, kFullHd, 10); }, false, {}},
    {"trail of one sample draws nothing", {1920, 1080},
     [] { return renderCursorTrail(along({{10000, 0.5}}), kNoColour, 10.0, 0.5, kFullHd, 10); }, false, {}},
    // A pointer that stood still: one dot under the head, as wide as the head.
    {"trail of a still pointer is a dot", {1920, 1080},
     [] { return renderCursorTrail(along({{9800, 0.5}, {9900, 0.5}, {10000, 0.5}}), kNoColour, 10.0, 0.5, kFullHd, 10); },
     true, {right(0, true), right(7, true), right(12, false)}},

    // Click 300 ms back in a 600 ms window: progress 0.5, radius 0.5^0.7 × R.
    {"ripple radius 1000 is held at 500", {1920, 1080},
     [] { return renderClickRipples(along({{9700, 0.5}}), kNoColour, 10.0, 0.6, kFullHd, 1000); }, true,
     {right(308, true), right(25, false), right(0, false)}},
    {"ripple radius NaN uses 40", {1920, 1080},
     [] { return renderClickRipples(along({{9700, 0.5}}), kNoColour, 10.0, 0.6, kFullHd, kNaN); }, true,
     {right(25, true), right(308, false), right(0, false)}},
    {"a fresh click has its dot", {1920, 1080},
     [] { return renderClickRipples(along({{9980, 0.5}}), kNoColour, 10.0, 0.6, kFullHd, 40); }, true, {right(0, true)}},
    {"ripples of clicks outside the window draw nothing", {1920, 1080},
     [] { return renderClickRipples(along({{9000, 0.5}, {10100, 0.5}}), kNoColour, 10.0, 0.6, kFullHd, 40); }, false, {}},
};

class CursorRenderersTest : public ::testing::TestWithParam<RenderCase> {};

TEST_P(CursorRenderersTest, DrawsOnItsRingsAndNowhereElse) {
    const RenderCase& c = GetParam();
    QImage frame(c.frame, QImage::Format_RGB32);
    frame.fill(Qt::black);
    const std::optional<PositionedImage> overlay = c.render();
    ASSERT_EQ(overlay.has_value(), c.drawn);
    if (!overlay)
        return;
    EXPECT_EQ(overlay->image.format(), QImage::Format_ARGB32_Premultiplied);
    // Never the whole frame.
    EXPECT_LT(qint64(overlay->image.width()) * overlay->image.height(), qint64(c.frame.width()) * c.frame.height());
    compositeOver(frame, *overlay);
    for (const Probe& probe : c.probes) {
        const QRgb pixel = frame.pixel(probe.at);
        if (probe.ink)
            EXPECT_GT(qRed(pixel), 40) << "at " << probe.at.x() << "," << probe.at.y();
        else
            EXPECT_EQ(pixel, qRgb(0, 0, 0)) << "at " << probe.at.x() << "," << probe.at.y();
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CursorRenderersTest, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

// The bitmap is the circle grown by the ring's margin, rounded out to whole pixels:
// centre (960, 540), radius 27, margin 3.78 + 3.
TEST(CursorHaloTest, BitmapCoversTheHaloAndItsMarginOnly) {
    const std::optional<PositionedImage> halo = renderCursorHalo(0, std::nullopt, 0.5, 0.5, kFullHd);
    ASSERT_TRUE(halo);
    EXPECT_EQ(halo->offset, QPoint(926, 506));
    EXPECT_EQ(halo->image.size(), QSize(68, 68));
}

TEST(PictureInPictureTest, PlacesTheCameraInEachCorner) {
    struct Row {
        WebcamPosition position;
        QRectF rect;
    };
    // 0.2 × 1920 = 384 wide, 720/1280 × 384 = 216 high, 20 pixels from the edges.
    const Row rows[] = {
        {WebcamPosition::bottomRight, QRectF(1516, 844, 384, 216)},
        {WebcamPosition::bottomLeft, QRectF(20, 844, 384, 216)},
        {WebcamPosition::topRight, QRectF(1516, 20, 384, 216)},
        {WebcamPosition::topLeft, QRectF(20, 20, 384, 216)},
    };
    for (const Row& row : rows) {
        const auto placement = pictureInPicturePlacement({1920, 1080}, {1280, 720}, 0.2, row.position);
        ASSERT_TRUE(placement);
        EXPECT_EQ(placement->rect, row.rect) << toRaw(row.position).toStdString();
        EXPECT_NEAR(placement->cornerRadius, 3.6, 1e-9);
    }
    EXPECT_FALSE(pictureInPicturePlacement({1920, 1080}, {1280, 720}, kNaN, WebcamPosition::topLeft));
    EXPECT_FALSE(pictureInPicturePlacement({1920, 1080}, {0, 0}, 0.2, WebcamPosition::topLeft));
}

// The camera picture is averaged down as Qt's smooth scaling does it: a gradient under a
// checkerboard of 40-pixel squares, compared inside the rounded corners. A picture one
// pixel off, or with its channels swapped, is far outside the tolerance.
TEST(PictureInPictureTest, ScalesTheCameraAsSmoothScalingDoes) {
    QImage camera(1280, 720, QImage::Format_RGB32);
    for (int y = 0; y < camera.height(); ++y)
        for (int x = 0; x < camera.width(); ++x)
            camera.setPixel(x, y, qRgb(x / 5, y / 3, (x / 40 + y / 40) % 2 * 230));
    const std::optional<PositionedImage> picture = renderPictureInPicture({1920, 1080}, camera, 0.2, WebcamPosition::topLeft);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->offset, QPoint(20, 20));
    ASSERT_EQ(picture->image.size(), QSize(384, 216));
    const QImage expected = camera.scaled(384, 216, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    int worst = 0;
    for (int y = 4; y < 212; ++y)
        for (int x = 4; x < 380; ++x) {
            const QRgb a = picture->image.pixel(x, y), b = expected.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)), std::abs(qBlue(a) - qBlue(b))});
        }
    EXPECT_LE(worst, 3);
}

TEST(PictureInPictureTest, DrawsTheScaledCameraWithRoundedCorners) {
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(Qt::black);
    QImage camera(1280, 720, QImage::Format_RGB32);
    camera.fill(QColor(0, 255, 0));
    ASSERT_TRUE(compositePictureInPicture(frame, camera, 0.2, WebcamPosition::bottomRight));

    EXPECT_EQ(frame.pixel(1516 + 10, 844 + 10), qRgb(0, 255, 0));
    EXPECT_EQ(frame.pixel(1899, 1059 - 10), qRgb(0, 255, 0));
    EXPECT_EQ(frame.pixel(1515, 900), qRgb(0, 0, 0));
    EXPECT_EQ(frame.pixel(1900, 900), qRgb(0, 0, 0));
    EXPECT_EQ(frame.pixel(1700, 843), qRgb(0, 0, 0));
    EXPECT_EQ(frame.pixel(1700, 1060), qRgb(0, 0, 0));
    // The corner pixel lies mostly outside the 3.6-pixel rounding.
    EXPECT_LT(qGreen(frame.pixel(1516, 844)), 128);

    QImage untouched = frame;
    EXPECT_FALSE(compositePictureInPicture(frame, QImage(), 0.2, WebcamPosition::bottomRight));
    EXPECT_EQ(frame, untouched);
}

} // namespace
