// Where the editor's preview lies: the canvas fitted in the host, the picture in the
// canvas, and what damaged project values do to them.
#include "video/view/PreviewLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace {

// Unequal even to itself and false in every ordered comparison, so a plain range check written
// with < or > may not catch it.
const double kNoNumber = std::numeric_limits<double>::quiet_NaN();
const double kEndless = std::numeric_limits<double>::infinity();

// A full HD picture with the rest chosen by the row. Here the ratio comes before the radius, while
// the braces below take padding, radius, ratio, so keep the swap when either order changes.
PreviewLayoutInputs fullHd(bool background, double padding, std::optional<double> ratio, double radius = 0) {
    return PreviewLayoutInputs{QSizeF(1920, 1080), background, padding, radius, ratio};
}

TEST(PreviewLayout, FitsTheCanvasAndCentresThePicture) {
    struct Row {
        const char* what;
        PreviewLayoutInputs inputs;
        QRect canvas;
        QRect player;
    };
    // The canvas is in host coordinates, the player in canvas coordinates. First row: the 2000 ×
    // 2000 canvas at 0.4 is 800 × 800, leaving 100 on either side of the host; the picture is 768
    // × 432, so it starts at 16 and (800 - 432) / 2 = 184. Without background, 1080 × 1000 / 1920
    // = 562.5 is expected as 564, with 118 above it.
    const Row rows[] = {
        // Content 2000 × 1160 made square: scale 0.4.
        {"padding 40, square", fullHd(true, 40, 1.0), QRect(100, 0, 800, 800), QRect(16, 184, 768, 432)},
        // Without the background the padding counts for nothing.
        {"background off", fullHd(false, 40, std::nullopt), QRect(0, 118, 1000, 564), QRect(0, 0, 1000, 564)},
        // Ignored ratios: the canvas is the content.
        {"ratio 0", fullHd(false, 0, 0.0), QRect(0, 118, 1000, 564), QRect(0, 0, 1000, 564)},
        {"ratio -1", fullHd(false, 0, -1.0), QRect(0, 118, 1000, 564), QRect(0, 0, 1000, 564)},
        {"ratio NaN", fullHd(false, 0, kNoNumber), QRect(0, 118, 1000, 564), QRect(0, 0, 1000, 564)},
        {"ratio infinite", fullHd(false, 0, kEndless), QRect(0, 118, 1000, 564), QRect(0, 0, 1000, 564)},
        // A ratio so small the canvas would be infinitely tall.
        {"ratio 1e-310", fullHd(false, 0, 1e-310), QRect(0, 118, 1000, 564), QRect(0, 0, 1000, 564)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::optional<PreviewLayout> layout = previewLayout(row.inputs, QSize(1000, 800));
        // Stops the whole test, not only this row, because the lines below dereference the
        // optional.
        ASSERT_TRUE(layout);
        EXPECT_EQ(layout->canvas, row.canvas);
        EXPECT_EQ(layout->player, row.player);
    }
}

TEST(PreviewLayout, CornerRadiusScalesAndOnlyWithTheBackground) {
    // The radius shrinks with the canvas: 20 × 0.4 = 8.
    EXPECT_DOUBLE_EQ(previewLayout(fullHd(true, 40, 1.0, 20), QSize(1000, 800))->cornerRadius, 8);
    EXPECT_DOUBLE_EQ(previewLayout(fullHd(false, 40, 1.0, 20), QSize(1000, 800))->cornerRadius, 0);
    EXPECT_DOUBLE_EQ(previewLayout(fullHd(true, 40, 1.0, kNoNumber), QSize(1000, 800))->cornerRadius, 0);
}

TEST(PreviewLayout, DamagedValuesGiveAValidPossiblyTinyPreview) {
    const QRect host(0, 0, 1000, 800);
    const PreviewLayoutInputs damaged[] = {
        fullHd(true, 1e6, 1e6, 1e6), fullHd(true, 1e-6, 1e-6, 1e-6), fullHd(true, 1e300, 1e300, 1e300),
        fullHd(true, 40, 1e300), fullHd(true, -50, std::nullopt), fullHd(true, kNoNumber, std::nullopt),
    };
    for (const PreviewLayoutInputs& inputs : damaged) {
        // A ratio of -1 in the trace means none was given.
        SCOPED_TRACE(testing::Message() << inputs.padding << " " << inputs.aspectRatio.value_or(-1));
        const std::optional<PreviewLayout> layout = previewLayout(inputs, host.size());
        ASSERT_TRUE(layout);
        // QRect::contains is false for a null rectangle, so a canvas shrunk to nothing needs the
        // second condition.
        EXPECT_TRUE(host.contains(layout->canvas) || layout->canvas.isEmpty()) << layout->canvas.x();
        EXPECT_GE(layout->player.width(), 0);
        EXPECT_LE(layout->player.width(), layout->canvas.width());
        EXPECT_LE(layout->player.height(), layout->canvas.height());
        EXPECT_TRUE(std::isfinite(layout->cornerRadius));
    }
    // Padding past what a double holds cannot be measured: the preview stays as it was.
    EXPECT_FALSE(previewLayout(fullHd(true, 1e308, std::nullopt), host.size()));
}

TEST(PreviewLayout, NothingForATinyHostAndAnUnknownSize) {
    EXPECT_FALSE(previewLayout(fullHd(true, 40, 1.0), QSize(1, 800)));
    EXPECT_FALSE(previewLayout(fullHd(true, 40, 1.0), QSize(1000, 1)));
    // One side that is zero or negative discards both, even beside a good 1920. Positive sides
    // below 1 are instead raised to 1 separately, so 0.5 × 0.25 loses its 2:1 shape.
    EXPECT_EQ(previewVideoSize(QSizeF(0, 0)), QSizeF(16, 9));
    EXPECT_EQ(previewVideoSize(QSizeF(1920, -1)), QSizeF(16, 9));
    EXPECT_EQ(previewVideoSize(QSizeF(0.5, 0.25)), QSizeF(1, 1));
}

} // namespace
} // namespace vesk
