// Placement rules of the selection overlay: handles, resizing, labels, loupe, hint bar and
// buttons, in view coordinates with the origin at the top-left corner of the screen.
#include "capture/OverlayGeometry.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

namespace G = OverlayGeometry;
const QSizeF kScreen(1920, 1080);

// Each handle is a 14-wide square centred on a corner or an edge midpoint, so it reaches 7 to each
// side, outside the rect as well as inside. The squares are tried before the interior, and a point
// that meets neither gives nullopt.
TEST(OverlayGeometry, HandlesAreHitInOrderThenInsideThenNothing) {
    const QRectF r(100, 100, 200, 100);
    EXPECT_EQ(G::handleAt({100, 100}, r), HandlePos::topLeft);
    EXPECT_EQ(G::handleAt({200, 94}, r), HandlePos::top);
    // 6 right of and 6 below the corner at (300, 100): within 7 on both axes, though x 306 is
    // already outside the rect.
    EXPECT_EQ(G::handleAt({306, 106}, r), HandlePos::topRight);
    EXPECT_EQ(G::handleAt({100, 150}, r), HandlePos::left);
    EXPECT_EQ(G::handleAt({300, 150}, r), HandlePos::right);
    EXPECT_EQ(G::handleAt({100, 200}, r), HandlePos::bottomLeft);
    EXPECT_EQ(G::handleAt({200, 200}, r), HandlePos::bottom);
    EXPECT_EQ(G::handleAt({300, 200}, r), HandlePos::bottomRight);
    EXPECT_EQ(G::handleAt({150, 150}, r), HandlePos::inside);
    EXPECT_EQ(G::handleAt({92, 150}, r), std::nullopt); // 8 left of the edge: outside the 14-wide square
    // A rect smaller than a handle: the squares overlap and the first in order wins.
    EXPECT_EQ(G::handleAt({105, 105}, QRectF(100, 100, 10, 10)), HandlePos::topLeft);
}

// The edges differ when dragged past their opposite. Top and right keep following the pointer and
// push the other edge: top goes to 100 + 300 = 400, so bottom moves to 410. Bottom and left stop
// 10 short instead: left would reach 500 but is held at 300 - 10 = 290.
TEST(OverlayGeometry, DraggedEdgesKeepTenByTen) {
    const QRectF r(100, 100, 200, 100); // top 100, bottom 200, left 100, right 300
    struct Row {
        HandlePos handle;
        // The whole movement since the rect was `r`, not a step from the row before: each row
        // starts again from the same rect.
        QPointF delta;
        QRectF expected;
        const char* what;
    } rows[] = {
        {HandlePos::top, {0, 50}, QRectF(100, 150, 200, 50), "top moves down"},
        {HandlePos::top, {0, 300}, QRectF(100, 400, 200, 10), "top past the bottom pushes the bottom along"},
        {HandlePos::bottom, {0, -300}, QRectF(100, 100, 200, 10), "bottom above the top stops 10 below it"},
        {HandlePos::right, {-400, 0}, QRectF(-110, 100, 10, 100), "right past the left pushes the left along"},
        {HandlePos::left, {400, 0}, QRectF(290, 100, 10, 100), "left past the right stops 10 short of it"},
        {HandlePos::bottomRight, {10, 20}, QRectF(100, 100, 210, 120), "corner moves two edges"},
        {HandlePos::inside, {-500, -400}, QRectF(-400, -300, 200, 100), "inside moves the rect off the screen"},
    };
    for (const Row& row : rows)
        EXPECT_EQ(G::dragHandle(row.handle, r, row.delta), row.expected) << row.what;
}

TEST(OverlayGeometry, LabelsStayOnScreenBelowOrAboveTheRect) {
    const QSizeF text(60, 14); // box 72 × 26
    // The text gets 6 of padding on each side. The left edge is 400 - 72 = 328, and the top is the
    // rect's bottom plus a gap of 4.
    EXPECT_EQ(G::labelBox(QRectF(100, 100, 300, 200), text, kScreen), QRectF(328, 304, 72, 26)) << "below, right-aligned";
    // Below, the box would end at 1080 + 4 + 26 = 1110, past the screen, so its top becomes 800 -
    // 4 - 26 = 770.
    EXPECT_EQ(G::labelBox(QRectF(100, 800, 300, 280), text, kScreen), QRectF(328, 770, 72, 26)) << "touching the bottom: above";
    EXPECT_EQ(G::labelBox(QRectF(1800, 100, 300, 200), text, kScreen), QRectF(1844, 304, 72, 26)) << "at the right edge: 4 inside";
    EXPECT_EQ(G::labelBox(QRectF(-50, 100, 60, 60), text, kScreen).left(), 4) << "never left of the screen";
    // Fractions are cut off, not rounded: 640.9 reads as 640.
    EXPECT_EQ(G::sizeText({640.9, 480.2}), QString::fromUtf8("640 × 480"));
    EXPECT_EQ(G::titledText(QStringLiteral("Last Region"), {10, 20}), QString::fromUtf8("Last Region  10 × 20"));
}

TEST(OverlayGeometry, LoupeAndCoordinatesFlipNearTheEdges) {
    // The loupe is 120 square and starts 24 from the pointer on both axes. Each axis flips by
    // itself: at x 1800 it would end at 1944, past 1920, so it starts at 1800 - 24 - 120 = 1656
    // while y stays at 524.
    EXPECT_EQ(G::loupeRect({500, 500}, kScreen), QRectF(524, 524, 120, 120));
    EXPECT_EQ(G::loupeRect({1800, 500}, kScreen), QRectF(1656, 524, 120, 120)) << "near the right: left of the pointer";
    EXPECT_EQ(G::loupeRect({500, 1000}, kScreen), QRectF(524, 856, 120, 120)) << "near the bottom: above";
    EXPECT_EQ(G::coordinateText({12.9, 1079.5}), QStringLiteral("12 , 1079"));
    // The 62 × 26 box keeps 14 from the pointer: left is 500 + 14, top is 500 - 14 - 26 = 460.
    EXPECT_EQ(G::coordinateBox({500, 500}, {50, 14}, kScreen), QRectF(514, 460, 62, 26)) << "above and right of the pointer";
    EXPECT_EQ(G::coordinateBox({1900, 1070}, {50, 14}, kScreen), QRectF(1824, 1030, 62, 26));
    // Above the pointer the top would be 10 - 14 - 26 = -30, so the label goes to 10 + 14 = 24.
    EXPECT_EQ(G::coordinateBox({500, 10}, {50, 14}, kScreen), QRectF(514, 24, 62, 26)) << "at the top: below";
    // The hint bar follows the loupe: below it, above it when the loupe sits low.
    EXPECT_EQ(G::hintBox(QPointF(500, 500), G::loupeRect({500, 500}, kScreen), {200, 15}, kScreen), QRectF(524, 648, 212, 27));
    // The loupe still fits below the pointer, from 944 to 1064, but a 27-high bar under it would
    // end at 1095. The bar therefore ends 4 above the loupe: 944 - 4 - 27 = 913.
    EXPECT_EQ(G::hintBox(QPointF(500, 920), G::loupeRect({500, 920}, kScreen), {200, 15}, kScreen), QRectF(524, 913, 212, 27));
    EXPECT_EQ(G::hintBox(QPointF(1800, 500), G::loupeRect({1800, 500}, kScreen), {200, 15}, kScreen).left(), 1800 - 4 - 212)
        << "no room right of the pointer: left of it";
    EXPECT_EQ(G::hintBox(std::nullopt, G::loupeRect({960, 540}, kScreen), {200, 15}, kScreen).top(), 540 + 24 + 120 + 4);
}

// Wherever the pointer is, up to every edge and corner, the coordinate label stays on the
// screen, off the pointer, and clear of the loupe (with its ring) and of the hint bar.
TEST(OverlayGeometry, TheCoordinateLabelIsNeverUnderTheLoupeNorTheHint) {
    const QSizeF label(58, 14); // "1919 , 1079" in the overlay's font
    const QSizeF hint(260, 15);
    for (const QSizeF screen : {kScreen, QSizeF(1280, 800), QSizeF(800, 600)}) {
        std::vector<QPointF> points;
        // Walks every whole column at six heights, and the loop after it every whole row at six
        // columns, so the flips of both axes are crossed one pixel at a time.
        for (double x = 0; x < screen.width(); x += 1)
            for (const double y : {0.0, 3.0, 30.0, screen.height() / 2, screen.height() - 30, screen.height() - 1})
                points.emplace_back(x, y);
        for (double y = 0; y < screen.height(); y += 1)
            for (const double x : {0.0, 3.0, 30.0, screen.width() / 2, screen.width() - 30, screen.width() - 1})
                points.emplace_back(x, y);
        for (const QPointF& p : points) {
            const QRectF loupe = G::loupeRect(p, screen);
            const QRectF bar = G::hintBox(p, loupe, hint, screen);
            // The bar is placed from the loupe and the label from both, so the three have to be
            // computed in this order.
            const QRectF avoid[] = {G::grown(loupe, 3), bar};
            const QRectF box = G::coordinateBox(p, label, screen, avoid);
            const bool onScreen = QRectF(QPointF(0, 0), screen).contains(box);
            // Touching edges do not count as intersecting, but a pointer exactly on the box's
            // border does count as contained. FAIL() leaves the test at the first bad pointer,
            // which keeps one broken rule from printing thousands of messages.
            if (!onScreen || box.intersects(avoid[0]) || box.intersects(bar) || box.contains(p))
                FAIL() << "pointer " << p.x() << "," << p.y() << " on " << screen.width() << "x" << screen.height()
                       << ": label " << box.x() << "," << box.y() << (onScreen ? "" : " off the screen")
                       << (box.intersects(avoid[0]) ? " under the loupe" : "") << (box.intersects(bar) ? " under the hint" : "")
                       << (box.contains(p) ? " over the pointer" : "");
        }
    }
}

TEST(OverlayGeometry, ButtonsArePlacedAndKeptOnScreen) {
    EXPECT_EQ(G::sourcePickerButtonRect(100, kScreen), QRectF((1920 - 168) / 2.0, 54, 168, 34)) << "at least 168 wide";
    // The button is 28 wider than its text. A text of 100 would give 128, which is why the case
    // above falls back to 168.
    EXPECT_EQ(G::sourcePickerButtonRect(1000, kScreen)->width(), 1028);
    EXPECT_EQ(G::sourcePickerButtonRect(100, QSizeF(30, 500)), std::nullopt) << "no width left";

    // The 32-wide button is centred on x 300, so it starts at 284; its top is 400 - 10 - 32 = 358.
    EXPECT_EQ(G::scrollShortcutButtonRect(QRectF(100, 100, 400, 300), kScreen), QRectF(284, 358, 32, 32))
        << "centred, 10 above the bottom edge";
    EXPECT_EQ(G::scrollShortcutButtonRect(QRectF(100, 100, 79, 300), kScreen), std::nullopt) << "too narrow";
    // Centred on this rect it would start at (1984, 1258). It is held 6 inside the screen instead:
    // 1920 - 6 - 32 = 1882 and 1080 - 6 - 32 = 1042.
    EXPECT_EQ(G::scrollShortcutButtonRect(QRectF(1800, 900, 400, 400), kScreen), QRectF(1882, 1042, 32, 32)) << "clamped";
}

} // namespace
} // namespace vesk
