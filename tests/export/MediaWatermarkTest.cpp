/*
 * Checks the size, position and painted result of a watermark capsule. A layout is computed from
 * the canvas size and an optional mark, with its rectangles relative to the tile; the tile adds
 * the rendered image and its place on the canvas. Tests that look at canvas positions therefore
 * add the tile's origin to the layout's coordinates. Applying the watermark to an image is checked
 * by sampling pixels inside and outside that tile.
 */
#include "export/MediaWatermark.h"

#include "support/LogLines.h"

#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>

using namespace vesk;
namespace WM = vesk::MediaWatermark;

namespace {

// Where the capsule lands on the canvas: its left edge and its distance above the bottom.
struct Placement {
    double left;
    double bottomDistance;
    double right;
};

// Shifts the capsule from tile to canvas coordinates. QRectF's bottom is y plus height, so the
// distance to the canvas edge needs no correction by one pixel.
Placement placementOf(const WM::Tile& tile, const WM::Layout& layout, double canvasHeight) {
    const double left = tile.rect.x() + layout.capsule.left();
    const double bottom = tile.rect.y() + layout.capsule.bottom();
    return {left, canvasHeight - bottom, left + layout.capsule.width()};
}

TEST(MediaWatermark, GeometryFollowsTheCanvas) {
    struct Case {
        const char* name;
        double width, height, bottomMargin;
        double fontSize, margin;
        // Expected capsule placement; a negative right distance means "left edge at 0".
        double rightDistance;
        // A function, because some expected distances depend on the margin or capsule height that
        // the layout worked out.
        std::function<double(const WM::Layout&)> bottomDistance;
    };
    const auto marginAbove = [](const WM::Layout& l) { return l.margin; };
    // The fonts agree with 0.026 times the canvas height, held between 11 and 48: 400 gives 10.4
    // and is raised to 11, 1080 gives 28.08, and 3000 would give 78 and is cut to 48. At height 36
    // the capsule is 20 high, and with two margins of 11 it would need 42, so it keeps the top
    // margin and ends 36 - 11 - 20 = 5 above the bottom.
    const Case cases[] = {
        {"100 x 100: smallest font and margin, slid to the left edge", 100, 100, 0, 11, 11, -1, marginAbove},
        {"1000 x 400: 10.4 raised to 11", 1000, 400, 0, 11, 11, 11, marginAbove},
        {"4000 x 3000: largest font, margin 36", 4000, 3000, 0, 48, 36, 36, marginAbove},
        {"1920 x 1080, bottom margin 40", 1920, 1080, 40, 28.08, 28.08, 28.08, [](const WM::Layout&) { return 40.0; }},
        {"lower than capsule plus two margins", 1000, 36, 0, 11, 11, 11,
         [](const WM::Layout& l) { return 36 - l.margin - l.capsule.height(); }},
        {"narrower and lower than the capsule", 30, 12, 0, 11, 11, -1, [](const WM::Layout&) { return 0.0; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto layout = WM::layout(c.width, c.height, WM::sharedMark());
        ASSERT_TRUE(layout);
        EXPECT_NEAR(layout->fontSize, c.fontSize, 1e-9);
        EXPECT_NEAR(layout->margin, c.margin, 1e-9);
        // 0.6 of the font size is padding and 1.2 is the height of the mark, rounded up together:
        // 28.08 gives 50.544 and so 51.
        EXPECT_EQ(layout->capsule.height(), std::ceil(0.6 * c.fontSize + 1.2 * c.fontSize));
        // The shadow needs its pad on both sides of the capsule, hence twice the pad in each
        // direction.
        EXPECT_EQ(layout->tilePixelSize, (layout->capsule.size() + QSizeF(2, 2) * layout->shadowPad).toSize());

        const WM::Tile tile = WM::makeTile(c.width, c.height, c.bottomMargin);
        ASSERT_FALSE(tile.isNull());
        EXPECT_EQ(tile.rect.size(), layout->tilePixelSize);
        EXPECT_EQ(tile.image.size(), layout->tilePixelSize);
        // The tile sits on whole pixels, so the capsule may be up to half a pixel away from its
        // ideal place. That is why the distances below allow 0.5.
        const Placement at = placementOf(tile, *layout, c.height);
        if (c.rightDistance < 0)
            EXPECT_EQ(at.left, 0);
        else
            EXPECT_NEAR(c.width - at.right, c.rightDistance, 0.5);
        EXPECT_NEAR(at.bottomDistance, c.bottomDistance(*layout), 0.5);
    }
}

TEST(MediaWatermark, TextOnlyTileHasTheSameHeightAndAWiderLeadingInset) {
    const auto withMark = WM::layout(1920, 1080, WM::sharedMark());
    const auto textOnly = WM::layout(1920, 1080, QImage());
    ASSERT_TRUE(withMark && textOnly);
    ASSERT_FALSE(withMark->mark.isNull());
    // One font size serves both layouts, as the canvas is the same. At 28.08 the text alone starts
    // about 20.2 inside the capsule, while the mark starts about 14.0 inside.
    const double s = textOnly->fontSize;
    EXPECT_TRUE(textOnly->mark.isNull());
    EXPECT_EQ(textOnly->capsule.height(), withMark->capsule.height());
    EXPECT_NEAR(textOnly->textOrigin.x() - textOnly->capsule.left(), 0.72 * s, 1e-9);
    EXPECT_NEAR(withMark->markRect.left() - withMark->capsule.left(), 0.5 * s, 1e-9);
    EXPECT_NEAR(withMark->textOrigin.x() - withMark->markRect.right(), 0.26 * s, 1e-9);
    EXPECT_NEAR(withMark->markRect.height(), 1.2 * s, 1e-9);
    EXPECT_LT(textOnly->capsule.width(), withMark->capsule.width());
}

TEST(MediaWatermark, MissingMarkResourceGivesTextOnlyTilesAndOneLine) {
    EXPECT_TRUE(WM::loadMark(":/brand/missing.svg", 64).isNull());
    // The line names the file without its resource folder.
    EXPECT_TRUE(test::loggedLines().contains("[Watermark] Failed to load missing.svg; using text-only watermark"));
    // The null image is passed on purpose to get the text-only form.
    const WM::Tile tile = WM::makeTile(800, 600, 0, QImage());
    EXPECT_FALSE(tile.isNull());
    EXPECT_EQ(tile.image.size(), WM::layout(800, 600, QImage())->tilePixelSize);
}

TEST(MediaWatermark, AppliedTileDarkensTheCornerAndLeavesTheRestAlone) {
    QImage white(640, 360, QImage::Format_RGB32);
    white.fill(Qt::white);
    const QImage marked = WM::apply(white);
    // Setting the variable to a file path saves the picture for viewing; the checks do not depend
    // on it.
    if (qEnvironmentVariableIsSet("VESK_SAVE_WATERMARK"))
        marked.save(qEnvironmentVariable("VESK_SAVE_WATERMARK"));
    ASSERT_EQ(marked.size(), white.size());
    EXPECT_EQ(marked.format(), QImage::Format_ARGB32_Premultiplied);

    const auto layout = WM::layout(640, 360, WM::sharedMark());
    const WM::Tile tile = WM::makeTile(640, 360, 0);
    ASSERT_TRUE(layout);
    const QPoint capsuleCentre = tile.rect.topLeft() + layout->capsule.center().toPoint();
    // Between the capsule's left end and the mark.
    const QColor fill = marked.pixelColor(tile.rect.x() + int(layout->capsule.left() + layout->fontSize / 4),
                                          capsuleCentre.y());
    // Dark brown at 78 % over white darkened by the 30 % shadow beneath the capsule.
    EXPECT_NEAR(fill.redF(), 0.13 * 0.78 + 0.22 * 0.7, 0.03);
    // Worked out, red is 0.1014 + 0.154, about 0.255, and blue is 0.0624 + 0.154, about 0.216.
    EXPECT_NEAR(fill.blueF(), 0.08 * 0.78 + 0.22 * 0.7, 0.03);
    // The mark's dot carries the tint.
    const QPoint dot = tile.rect.topLeft() + layout->markRect.center().toPoint();
    const QColor tint = marked.pixelColor(dot);
    EXPECT_NEAR(tint.redF(), 0.86, 0.03);
    EXPECT_NEAR(tint.greenF(), 0.69, 0.03);
    EXPECT_NEAR(tint.blueF(), 0.51, 0.03);
    // Outside the tile, and above it, nothing changed.
    for (const QPoint p : {QPoint(0, 0), QPoint(639, 0), QPoint(0, 359), QPoint(320, 180), tile.rect.topLeft() - QPoint(1, 1)})
        EXPECT_EQ(marked.pixel(p), white.pixel(p)) << p.x() << "," << p.y();
    // The shadow falls below the capsule, inside the tile.
    const int below = tile.rect.y() + int(layout->capsule.bottom()) + 2;
    // Two pixels under the capsule, on its centre line, a red value below 255 means that white was
    // darkened.
    EXPECT_LT(qRed(marked.pixel(capsuleCentre.x(), below)), 255);
}

TEST(MediaWatermark, EmptyImagesAndCanvasesGiveNoTile) {
    const QImage empty;
    EXPECT_TRUE(WM::apply(empty).isNull());
    const QImage zeroWide(0, 10, QImage::Format_ARGB32);
    EXPECT_TRUE(WM::apply(zeroWide).isNull());
    // NAN compares false with any number, so a plain "w <= 0" test would let it through.
    for (const auto& [w, h] : {std::pair{0.0, 100.0}, {100.0, 0.0}, {-5.0, 100.0}, {NAN, 100.0}}) {
        EXPECT_FALSE(WM::layout(w, h, QImage()));
        const WM::Tile tile = WM::makeTile(w, h, 0);
        EXPECT_TRUE(tile.isNull());
        EXPECT_TRUE(tile.rect.isEmpty());
    }
    const WM::Tile overlay = WM::videoOverlay(QSize(1920, 1080), 40);
    EXPECT_EQ(overlay.rect, WM::makeTile(1920, 1080, 40).rect);
}

TEST(MediaWatermark, OnlyTheLastAppIsDimmed) {
    using Range = std::optional<std::pair<qsizetype, qsizetype>>;
    // A range is start and length: ".app" begins at index 4 and is 4 long. In "my.app.app" the
    // second one counts, at index 6.
    EXPECT_EQ(WM::dimmedRange("vesk.app"), Range({4, 4}));
    EXPECT_EQ(WM::dimmedRange("my.app.app"), Range({6, 4}));
    EXPECT_EQ(WM::dimmedRange("vesk.example"), Range());
}

} // namespace
