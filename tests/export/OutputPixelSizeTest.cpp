/*
 * Checks the arithmetic that decides how many pixels an export gets, and the resampling that makes
 * an image of that size. Sizes come either from a scale per axis or from a rectangle cut to the
 * image. Input that cannot give a usable size yields an empty result instead of a corrected one.
 */
#include "export/pixels/ExportPixelSize.h"
#include "export/pixels/ImageOutputScale.h"
#include "export/pixels/ScaleImage.h"

#include <QColor>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace vesk;

namespace {
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
} // namespace

TEST(OutputPixelSize, ScalesRoundsAndRefuses) {
    struct Case {
        const char* name;
        ImageOutputScale scale;
        double width, height;
        std::optional<QSize> expected;
    };
    // 5 and 3 at half scale are 2.5 and 1.5, which round to 3 and 2. A result of 0.01 is raised to
    // 1, but a source side below one is refused.
    const Case cases[] = {
        {"unit", {1, 1}, 1000, 800, QSize(1000, 800)},
        {"half away from zero", {0.5, 0.5}, 5, 3, QSize(3, 2)},
        {"never below one", {0.001, 0.001}, 10, 10, QSize(1, 1)},
        {"per axis", {2, 0.25}, 100, 100, QSize(200, 25)},
        {"zero scale", {0, 1}, 100, 100, std::nullopt},
        {"negative scale", {1, -1}, 100, 100, std::nullopt},
        {"not a number", {kNaN, 1}, 100, 100, std::nullopt},
        {"infinite", {1, kInf}, 100, 100, std::nullopt},
        {"side below one", {1, 1}, 0.5, 100, std::nullopt},
        {"past the pixel guard", {100, 100}, 20000, 20000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.scale.outputPixelSize(c.width, c.height), c.expected);
    }
}

TEST(ExportPixelSize, ClipsTheRoundedRectangleToTheImage) {
    struct Case {
        const char* name;
        QRectF rect;
        QSizeF image;
        std::optional<QSize> expected;
    };
    // Rounding outwards takes 10.5 to 30.5 as 10 to 31, which is 21 pixels. In the cut case x runs
    // from -10 to 40 and keeps 40, and y runs from 70 to 120 and keeps the 10 rows above 80.
    const Case cases[] = {
        {"whole image", {0, 0, 100, 80}, {100, 80}, QSize(100, 80)},
        {"rounded outwards", {10.5, 10.2, 20, 20}, {100, 80}, QSize(21, 21)},
        {"cut at the image", {-10, 70, 50, 50}, {100, 80}, QSize(40, 10)},
        {"misses the image", {200, 0, 10, 10}, {100, 80}, std::nullopt},
        {"origin not finite", {kNaN, 0, 10, 10}, {100, 80}, std::nullopt},
        {"origin too far", {-262145, 0, 10, 10}, {100, 80}, std::nullopt},
        {"empty rectangle", {0, 0, 0, 10}, {100, 80}, std::nullopt},
        {"image past the guard", {0, 0, 10, 10}, {300000, 10}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(exportPixelSize(c.rect, c.image), c.expected);
    }
}

TEST(ScaleImage, SameSizeIsTheImageItselfAndOtherSizesAreResampled) {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(200, 100, 50));
    const auto same = scaleImage(image, 40, 20);
    ASSERT_TRUE(same);
    // Equal cache keys mean that the two images share their pixel data, so nothing was resampled
    // or copied.
    EXPECT_EQ(same->cacheKey(), image.cacheKey());

    const auto half = scaleImage(image, 20, 10);
    ASSERT_TRUE(half);
    EXPECT_EQ(half->size(), QSize(20, 10));
    EXPECT_EQ(half->format(), QImage::Format_ARGB32_Premultiplied);
    // Resampling a single colour must give that colour back exactly.
    EXPECT_EQ(half->pixelColor(10, 5), QColor(200, 100, 50));
}

TEST(ScaleImage, RefusesSizesThatCannotBeMade) {
    QImage image(4, 4, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    EXPECT_FALSE(scaleImage(image, 0, 4));
    EXPECT_FALSE(scaleImage(image, 4, -1));
    EXPECT_FALSE(scaleImage(image, 200000, 200000));
}
