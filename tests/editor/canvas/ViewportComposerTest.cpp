#include "editor/canvas/CanvasCache.h"
#include "editor/canvas/ViewportComposer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace vesk;

namespace {

// A layer pass with detail in every pixel, partly transparent.
QImage pass(const QRect& rect) {
    QImage out(rect.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < rect.height(); ++y)
        for (int x = 0; x < rect.width(); ++x) {
            const int ix = rect.left() + x, iy = rect.top() + y;
            const bool inside = ix >= 0 && iy >= 0 && ix < 300 && iy < 200;
            const int alpha = inside ? ((ix / 7 + iy / 5) % 3 == 0 ? 120 : 255) : 0;
            out.setPixel(x, y, qPremultiply(qRgba((ix * 13) & 255, (iy * 7) & 255, (ix * iy) & 255, alpha)));
        }
    return out;
}

ComposeScene scene(double m, double dpr, QPointF scroll) {
    ComposeScene s;
    s.transform.magnification = m;
    s.transform.scroll = scroll;
    s.transform.drawOrigin = QPointF(24, 24);
    s.devicePixelRatio = dpr;
    s.documentSize = QSizeF(300 + 48, 200 + 36);
    s.imageRect = QRectF(0, 0, 300, 200);
    s.canvasRect = QRectF(-10, 0, 280, 200);
    QPainterPath band;
    band.addEllipse(QRectF(40, 60, 120, 50));
    s.bands.push_back({band, band.boundingRect().adjusted(-2, -2, 2, 2)});
    return s;
}

} // namespace

TEST(ViewportComposer, LevelJustAboveTheDeviceScale) {
    EXPECT_EQ(ViewportComposer::levelFor(1.5), 0);
    EXPECT_EQ(ViewportComposer::levelFor(1), 0);
    EXPECT_EQ(ViewportComposer::levelFor(0.6), 0);
    EXPECT_EQ(ViewportComposer::levelFor(0.5), 1);
    EXPECT_EQ(ViewportComposer::levelFor(0.352), 1);
    EXPECT_EQ(ViewportComposer::levelFor(0.25), 2);
    EXPECT_EQ(ViewportComposer::levelFor(0.1), 3);
    EXPECT_EQ(ViewportComposer::levelFor(0.001), CanvasCache::kMaxLevel);
}

// Each device pixel is computed from its own position, so a part of the view equals the
// same part of the whole view, at any zoom, ratio and scroll.
TEST(ViewportComposer, PartsEqualTheWhole) {
    CanvasCache cache(pass);
    struct Case {
        double m, dpr;
        QPointF scroll;
    };
    const Case cases[] = {{1, 1, {0, 0}},      {1, 1.5, {3, 7}},     {0.35, 1, {-40.6, -12.3}},
                          {0.35, 1.5, {-40, -12}}, {2.5, 1, {100, 50}}, {1.7, 1.25, {31, 9}}, {0.1, 2, {-80, -60}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m << " × " << c.dpr);
        const ComposeScene s = scene(c.m, c.dpr, c.scroll);
        const QRect whole(0, 0, 500, 360);
        const QImage full = ViewportComposer::compose(whole, s, cache);
        for (const QRect& part : {QRect(0, 0, 1, 1), QRect(37, 11, 91, 203), QRect(250, 100, 250, 260), QRect(499, 359, 1, 1)})
            EXPECT_EQ(ViewportComposer::compose(part, s, cache), full.copy(part)) << part.x() << "," << part.y();
    }
}

// A view large enough to be composed in bands of rows on several threads equals its
// strips composed one by one, each on a single thread.
TEST(ViewportComposer, AViewComposedOnSeveralThreadsEqualsItsStrips) {
    CanvasCache cache(pass);
    for (const double m : {4.0, 0.35 * 8}) {
        SCOPED_TRACE(m);
        const ComposeScene s = scene(m, 1.25, {-30, -20});
        const QRect whole(0, 0, 2400, 1400);
        const QImage full = ViewportComposer::compose(whole, s, cache);
        for (int top = 0; top < whole.height(); top += 100) {
            const QRect strip(0, top, whole.width(), 100);
            EXPECT_EQ(ViewportComposer::compose(strip, s, cache), full.copy(strip)) << top;
        }
    }
}

// Between the pass's pixels a view mixes the neighbours by how near each is: over a ramp
// (red four a pixel to the right, green four a pixel down) every device pixel shows the
// ramp's value at its centre, whatever its weights are.
TEST(ViewportComposer, AZoomedViewMixesNeighboursByTheirNearness) {
    CanvasCache cache([](const QRect& r) {
        QImage out(r.size(), QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < r.height(); ++y)
            for (int x = 0; x < r.width(); ++x)
                out.setPixel(x, y, qRgba(4 * std::clamp(r.left() + x, 0, 63), 4 * std::clamp(r.top() + y, 0, 63), 100, 255));
        return out;
    });
    for (const double m : {0.7, 1.6}) {
        SCOPED_TRACE(m);
        const ComposeScene s = scene(m, 1, {0, 0});
        const QImage out = ViewportComposer::compose(QRect(0, 0, 140, 140), s, cache);
        int checked = 0;
        for (int j = 0; j < out.height(); ++j)
            for (int i = 0; i < out.width(); ++i) {
                // The image position of the device pixel's centre.
                const double x = (i + 0.5) / m - 24, y = (j + 0.5) / m - 24;
                if (x < 1 || y < 1 || x > 62 || y > 62)
                    continue;
                const QRgb pixel = out.pixel(i, j);
                ASSERT_NEAR(qRed(pixel), 4 * (x - 0.5), 1.0) << i << "," << j;
                ASSERT_NEAR(qGreen(pixel), 4 * (y - 0.5), 1.0) << i << "," << j;
                ASSERT_EQ(qBlue(pixel), 100);
                ++checked;
            }
        EXPECT_GT(checked, 1000);
    }
}

TEST(ViewportComposer, BackdropBandsAndPass) {
    CanvasCache cache(pass);
    const ComposeScene s = scene(1, 1, {0, 0});
    const QImage out = ViewportComposer::compose(QRect(0, 0, 400, 300), s, cache);
    // Outside the document: the viewport's black.
    EXPECT_EQ(out.pixel(360, 280), 0xFF000000u);
    // In the margin left of the image the canvas reaches 10 further: checkerboard there,
    // black beyond.
    EXPECT_TRUE(out.pixel(24 - 5, 100) == 0xFFEDEDEDu || out.pixel(24 - 5, 100) == 0xFFD4D4D4u);
    EXPECT_EQ(out.pixel(24 - 15, 100), 0xFF000000u);
    // 8-unit squares alternate.
    EXPECT_NE(out.pixel(24 - 5, 100), out.pixel(24 - 5, 108));
    // An opaque pixel of the pass shows as it is, one to one at zoom 1.
    const QRgb opaque = pass(QRect(7, 0, 1, 1)).pixel(0, 0);
    ASSERT_EQ(qAlpha(opaque), 255);
    EXPECT_EQ(out.pixel(24 + 7, 24), opaque);

    // Where the pass is clear, a cut-out band shows its own greys (0.92 and 0.8) and the
    // image area around it the checkerboard's (0.93 and 0.83).
    CanvasCache clear([](const QRect& r) {
        QImage none(r.size(), QImage::Format_ARGB32_Premultiplied);
        none.fill(Qt::transparent);
        return none;
    });
    const QImage bands = ViewportComposer::compose(QRect(0, 0, 400, 300), s, clear);
    for (QPoint inside : {QPoint(24 + 100, 24 + 85), QPoint(24 + 60, 24 + 80)})
        EXPECT_TRUE(bands.pixel(inside) == 0xFFEBEBEBu || bands.pixel(inside) == 0xFFCCCCCCu) << inside.x();
    EXPECT_TRUE(bands.pixel(24 + 100, 24 + 20) == 0xFFEDEDEDu || bands.pixel(24 + 100, 24 + 20) == 0xFFD4D4D4u);
    // Without a layer pass only the backdrop shows.
    ComposeScene bare = s;
    bare.hasLayerPass = false;
    EXPECT_TRUE(ViewportComposer::compose(QRect(24, 24, 300, 200), bare, cache).pixel(1, 0) == 0xFFEDEDEDu);
}
