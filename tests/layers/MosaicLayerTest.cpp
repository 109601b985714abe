#include "LayerPixels.h"

#include "layers/MosaicFilter.h"
#include "layers/MosaicLayer.h"

#include <QPainter>
#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace vesk {
namespace {

std::shared_ptr<const MosaicLayer> mosaic(QRectF rect, MosaicStyle style, double intensity,
                                          MosaicShape shape = MosaicShape::rect) {
    MosaicLayer::Fields f;
    f.rect = rect;
    f.style = style;
    f.intensity = intensity;
    f.solidColor = {0, 1, 0, 0.5};
    f.shape = shape;
    return MosaicLayer::make(std::move(f));
}

// The source drawn first, then the layer over it, as the editor composes them.
QImage composed(const MosaicLayer& layer, const QImage& source) {
    QImage canvas = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&canvas);
    layer.draw(painter, source);
    return canvas;
}

TEST(MosaicLayer, PixelationNeverLetsASinglePixelThrough) {
    // A black image with one white pixel, at every place of the area in turn, for areas
    // whose sides are and are not multiples of the block size.
    const QImage black = test::blankCanvas(48, 40, Qt::black);
    for (const QRect area : {QRect(3, 5, 13, 11), QRect(0, 0, 16, 8), QRect(30, 20, 18, 20), QRect(7, 9, 3, 1)}) {
        const auto layer = mosaic(QRectF(area), MosaicStyle::pixelate, 4);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            for (int x = area.left(); x <= area.right(); ++x) {
                QImage source = black;
                source.setPixel(x, y, qRgb(255, 255, 255));
                const QImage out = composed(*layer, source);
                for (int v = area.top(); v <= area.bottom(); ++v)
                    for (int u = area.left(); u <= area.right(); ++u) {
                        const QRgb p = out.pixel(u, v);
                        ASSERT_LT(qRed(p), 128) << "white pixel at " << x << "," << y << " shows at " << u << "," << v;
                        ASSERT_EQ(qAlpha(p), 255);
                    }
            }
        }
    }
}

TEST(MosaicLayer, TransparentSurroundDoesNotLetTheOriginalShowThrough) {
    // A dark mark on a transparent image: the filtered copy is partly transparent, and
    // the mark under it must not stay readable through it.
    QImage source(40, 40, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::transparent);
    for (int y = 18; y < 22; ++y)
        for (int x = 18; x < 22; ++x)
            source.setPixel(x, y, qRgb(0, 0, 0));
    for (const auto& layer : {mosaic(QRectF(0, 0, 40, 40), MosaicStyle::pixelate, 10),
                              mosaic(QRectF(0, 0, 40, 40), MosaicStyle::gaussian, 6)}) {
        const QImage filteredOnly = [&] {
            QImage empty(40, 40, QImage::Format_ARGB32_Premultiplied);
            empty.fill(Qt::transparent);
            QPainter painter(&empty);
            layer->draw(painter, source);
            return empty;
        }();
        const QImage out = composed(*layer, source);
        EXPECT_LT(qAlpha(filteredOnly.pixel(19, 19)), 128);
        EXPECT_EQ(out.pixel(19, 19), filteredOnly.pixel(19, 19)) << "the area shows the filtered pixels alone";
    }
}

TEST(MosaicFilter, PixelBlocksAreAnchoredBottomLeftWithLeftoversMerged) {
    // A horizontal ramp: every block is the mean of exactly the columns it covers.
    QImage ramp(10, 7, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < 7; ++y)
        for (int x = 0; x < 10; ++x)
            ramp.setPixel(x, y, qRgb(x * 20, y * 30, 0));
    const QImage out = MosaicFilter::pixelate(ramp, ramp.rect(), 3);
    ASSERT_EQ(out.size(), ramp.size());
    // Columns 0-2, 3-5, 6-9 (the leftover column joins the last block).
    EXPECT_EQ(qRed(out.pixel(0, 6)), 20);
    EXPECT_EQ(qRed(out.pixel(5, 6)), 80);
    EXPECT_EQ(qRed(out.pixel(9, 6)), 150);
    // Rows from the bottom: 4-6, then 0-3 (the leftover row joins the top block).
    EXPECT_EQ(qGreen(out.pixel(0, 6)), 150);
    EXPECT_EQ(qGreen(out.pixel(0, 0)), 45);
    EXPECT_EQ(out.pixel(0, 3), out.pixel(2, 0));
    EXPECT_TRUE(MosaicFilter::pixelate(ramp, QRect(2, 2, 1, 1), 3).isNull());
    EXPECT_EQ(MosaicFilter::blockSizeFor(0.6), 2);
    EXPECT_EQ(MosaicFilter::blockSizeFor(12.4), 12);
}

// A straightforward Gaussian blur in double precision with clamped edges.
std::vector<double> referenceBlur(const std::vector<double>& plane, int w, int h, double sigma) {
    const int reach = static_cast<int>(std::ceil(3 * sigma));
    std::vector<double> kernel(2 * reach + 1);
    double total = 0;
    for (int i = -reach; i <= reach; ++i)
        total += kernel[i + reach] = std::exp(-i * i / (2 * sigma * sigma));
    for (double& k : kernel)
        k /= total;
    std::vector<double> tmp(plane.size()), out(plane.size());
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -reach; i <= reach; ++i)
                s += kernel[i + reach] * plane[y * w + std::clamp(x + i, 0, w - 1)];
            tmp[y * w + x] = s;
        }
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            double s = 0;
            for (int i = -reach; i <= reach; ++i)
                s += kernel[i + reach] * tmp[std::clamp(y + i, 0, h - 1) * w + x];
            out[y * w + x] = s;
        }
    return out;
}

TEST(MosaicFilter, GaussianMatchesAnExactBlurAtSmallAndLargeRadii) {
    // Random blocks, so that the blur has edges of every direction to smooth.
    const int w = 160, h = 120;
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(7);
    std::vector<double> plane(w * h);
    for (int by = 0; by < h; by += 8)
        for (int bx = 0; bx < w; bx += 8) {
            const int v = random.bounded(256);
            for (int y = by; y < std::min(by + 8, h); ++y)
                for (int x = bx; x < std::min(bx + 8, w); ++x) {
                    image.setPixel(x, y, qRgb(v, v, v));
                    plane[y * w + x] = v;
                }
        }
    for (double sigma : {3.0, 10.0, 24.0, 40.0, 100.0, 400.0}) {
        const QRect output(20, 10, 100, 90);
        const QImage blurred = MosaicFilter::gaussianBlur(image, image.rect(), output, sigma);
        ASSERT_EQ(blurred.size(), output.size());
        const std::vector<double> exact = referenceBlur(plane, w, h, sigma);
        double worst = 0, sum = 0;
        for (int y = 0; y < output.height(); ++y)
            for (int x = 0; x < output.width(); ++x) {
                const double d = std::abs(qRed(blurred.pixel(x, y)) - exact[(y + output.y()) * w + x + output.x()]);
                worst = std::max(worst, d);
                sum += d;
                ASSERT_EQ(qAlpha(blurred.pixel(x, y)), 255);
            }
        // Within the rounding of 8-bit pixels, also where the radius dwarfs the image.
        EXPECT_LE(worst, 2.0) << "sigma " << sigma;
        EXPECT_LE(sum / (output.width() * output.height()), 0.7) << "sigma " << sigma;
    }
}

TEST(MosaicFilter, GaussianOfAHugeRadiusOverATinyImageStaysExactAndCheap) {
    // Radii far beyond a tiny image, as a stored layer may carry: the blur must neither
    // build a surround the size of the kernel nor lose its accuracy.
    for (const QSize size : {QSize(4, 3), QSize(2, 2), QSize(40, 1)}) {
        const int w = size.width(), h = size.height();
        QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
        std::vector<double> plane(w * h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const int v = (x * 67 + y * 101) % 256;
                image.setPixel(x, y, qRgb(v, v, v));
                plane[y * w + x] = v;
            }
        for (double sigma : {1000.0, 4096.0}) {
            const QImage blurred = MosaicFilter::gaussianBlur(image, image.rect(), image.rect(), sigma);
            ASSERT_EQ(blurred.size(), size);
            const std::vector<double> exact = referenceBlur(plane, w, h, sigma);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    EXPECT_LE(std::abs(qRed(blurred.pixel(x, y)) - exact[y * w + x]), 2.0)
                        << w << "x" << h << " sigma " << sigma << " at " << x << "," << y;
        }
    }
}

// A blur with the memo of the last one blurs again only around what changed, and must give
// the same bits as a blur without it, whatever changed: a box dragged a pixel at a time
// (also across the edge of the area read), random patches, nothing, a whole new picture,
// and on both ways of blurring (small deviations directly, large ones reduced).
TEST(MosaicFilter, GaussianWithTheLastRunsMemoEqualsAWholeBlurAfterEveryChange) {
    QRandomGenerator random(19);
    QImage source(600, 400, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::white);
    auto scramble = [&] {
        QPainter p(&source);
        for (int y = 0; y < source.height(); y += 10)
            for (int x = 0; x < source.width(); x += 10)
                p.fillRect(x, y, 10, 10, QColor::fromRgb(random.generate()));
    };
    scramble();
    const QRect sourceRect(10, 8, 560, 380);
    for (const double sigma : {2.5, 9.0, 20.0, 33.0}) {
        SCOPED_TRACE(sigma);
        MosaicFilter::BlurMemo memo;
        const QRect output = sourceRect.adjusted(int(sigma), int(sigma), -int(sigma), -int(sigma));
        int partial = 0;
        QPoint box(40, 50);
        for (int step = 0; step < 32; ++step) {
            SCOPED_TRACE(step);
            switch (step % 8) {
            case 7: scramble(); break;  // everything changes
            case 6: break;              // nothing changes
            case 5: {                   // a patch anywhere, partly transparent
                const QRect patch(random.bounded(590), random.bounded(390), 1 + random.bounded(40), 1 + random.bounded(30));
                QPainter p(&source);
                p.setCompositionMode(QPainter::CompositionMode_Source);
                p.fillRect(patch, QColor(random.bounded(256), 0, 90, random.bounded(256)));
                break;
            }
            default: { // the box moves a pixel or a few, towards and past the area's edge
                QPainter p(&source);
                p.fillRect(QRect(box, QSize(30, 20)), QColor(20, 200, 120));
                box += QPoint(step % 2 == 0 ? 1 : 9, step % 3 == 0 ? -4 : 0);
                p.fillRect(QRect(box, QSize(30, 20)), QColor(240, 30, 30));
            }
            }
            const QImage kept = MosaicFilter::gaussianBlur(source, sourceRect, output, sigma, &memo);
            partial += memo.lastRunWasPartial() ? 1 : 0;
            ASSERT_EQ(kept, MosaicFilter::gaussianBlur(source, sourceRect, output, sigma));
        }
        EXPECT_GE(partial, 16) << "small changes are blurred again only in part";
    }
}

TEST(MosaicLayer, GaussianAtTheImageEdgeHasNoFringe) {
    const QImage red = test::blankCanvas(100, 80, Qt::red);
    for (double radius : {10.0, 40.0}) {
        const QImage out = composed(*mosaic({0, 0, 50, 40}, MosaicStyle::gaussian, radius), red);
        for (QPoint p : {QPoint(0, 0), QPoint(49, 0), QPoint(0, 39), QPoint(49, 39), QPoint(25, 20)})
            EXPECT_EQ(out.pixel(p), qRgb(255, 0, 0)) << radius << " at " << p.x() << "," << p.y();
    }
}

TEST(MosaicLayer, GaussianReadsPixelsAroundItsArea) {
    // A white stripe 12 pixels left of the area bleeds into it; the output stays inside.
    QImage source = test::blankCanvas(100, 40, Qt::black);
    QPainter(&source).fillRect(30, 0, 6, 40, Qt::white);
    const QImage out = composed(*mosaic({48, 0, 30, 40}, MosaicStyle::gaussian, 10), source);
    EXPECT_GT(qRed(out.pixel(48, 20)), 10);
    EXPECT_EQ(out.pixel(33, 20), qRgb(255, 255, 255)); // outside the area: untouched
}

TEST(MosaicLayer, FallsBackToAnOpaqueFillAndCoversOnlyTheImageWhenFiltering) {
    const QImage source = test::blankCanvas(60, 40, Qt::white);
    // Intensity 0: an opaque block of the solid colour instead of pixels.
    const QImage zero = composed(*mosaic({10, 10, 20, 20}, MosaicStyle::pixelate, 0), source);
    EXPECT_EQ(zero.pixel(20, 20), qRgb(0, 255, 0));

    // Half outside the image: only the inside part is drawn, and a solid one covers the
    // whole outline.
    QImage bigger = test::blankCanvas(100, 40, Qt::blue);
    QPainter painter(&bigger);
    mosaic({50, 10, 20, 20}, MosaicStyle::pixelate, 4)->draw(painter, source);
    mosaic({50, 10, 20, 20}, MosaicStyle::solid, 4)->render(painter, source, QPointF(0, 20));
    painter.end();
    EXPECT_EQ(bigger.pixel(55, 15), qRgb(0, 255, 0)); // solid, drawn last, covers everything
    EXPECT_EQ(mosaic({50, 10, 20, 20}, MosaicStyle::solid, 4)->fields().solidColor.a, 1);

    QImage half = test::blankCanvas(100, 40, Qt::blue);
    QPainter halfPainter(&half);
    mosaic({50, 10, 20, 20}, MosaicStyle::pixelate, 4)->draw(halfPainter, source);
    halfPainter.end();
    EXPECT_EQ(half.pixel(55, 15), qRgb(255, 255, 255)); // pixelated white
    EXPECT_EQ(half.pixel(65, 15), qRgb(0, 0, 255));     // beyond the source: nothing drawn
}

TEST(MosaicLayer, FractionalRectangleIsClippedToItsEdges) {
    // The area rounds outwards to whole pixels; the clip keeps the filtered pixels off
    // what lies beyond the rectangle.
    QImage source = test::blankCanvas(40, 20, Qt::red);
    QPainter(&source).fillRect(20, 0, 20, 20, Qt::green);
    const QImage out = composed(*mosaic({10.5, 0, 20, 20}, MosaicStyle::pixelate, 40), source);
    EXPECT_EQ(out.pixel(9, 10), qRgb(255, 0, 0));
    EXPECT_EQ(out.pixel(31, 10), qRgb(0, 255, 0));
    const QRgb mixed = out.pixel(20, 10);
    EXPECT_GT(qRed(mixed), 80);
    EXPECT_GT(qGreen(mixed), 80);
    EXPECT_NE(out.pixel(10, 10), qRgb(255, 0, 0)); // half covered
    EXPECT_NE(out.pixel(10, 10), mixed);
}

TEST(MosaicLayer, RenderReadsTheSourceAtItsOffset) {
    // A 40 x 40 source whose left half is red and right half green, placed at (100, 50).
    QImage source = test::blankCanvas(40, 40, Qt::red);
    QPainter(&source).fillRect(20, 0, 20, 40, Qt::green);
    const auto layer = mosaic({120, 60, 16, 16}, MosaicStyle::pixelate, 4);
    QImage canvas = test::blankCanvas(200, 120, Qt::black);
    QPainter painter(&canvas);
    layer->render(painter, source, QPointF(100, 50));
    painter.end();
    EXPECT_EQ(canvas.pixel(125, 65), qRgb(0, 255, 0));
    EXPECT_EQ(canvas.pixel(119, 65), qRgb(0, 0, 0)); // outside the layer

    // draw() is render() of the base image at a zero offset.
    const auto inside = mosaic({5, 5, 30, 20}, MosaicStyle::gaussian, 3);
    QImage rendered = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter same(&rendered);
    inside->render(same, source, QPointF(0, 0));
    same.end();
    EXPECT_EQ(composed(*inside, source), rendered);
    EXPECT_NE(rendered, source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
}

// The filtered pixels are kept for the next render from the same source at the same
// place, and only then: another source, a source changed in place or another place
// filters anew.
TEST(MosaicLayer, KeptPixelsServeOnlyTheSameSourceAtTheSamePlace) {
    for (const auto style : {MosaicStyle::gaussian, MosaicStyle::pixelate}) {
        const auto layer = mosaic({10, 10, 40, 30}, style, 6);
        QImage red = test::blankCanvas(60, 50, Qt::red);
        QPainter(&red).fillRect(30, 0, 30, 50, Qt::yellow);
        const QImage blue = test::blankCanvas(60, 50, Qt::blue);
        auto render = [&](const QImage& source, QPointF offset) {
            QImage canvas = test::blankCanvas(80, 70, Qt::black);
            QPainter painter(&canvas);
            layer->render(painter, source, offset);
            return canvas;
        };
        const QImage first = render(red, {0, 0});
        EXPECT_EQ(render(red, {0, 0}), first);
        EXPECT_NE(render(blue, {0, 0}), first);
        EXPECT_EQ(render(red, {0, 0}), first);
        EXPECT_NE(render(red, {5, 0}), first);
        QPainter(&red).fillRect(0, 0, 60, 50, Qt::white); // changed in place
        EXPECT_NE(render(red, {0, 0}), first);
        EXPECT_EQ(render(red, {0, 0}).pixel(20, 20), qRgb(255, 255, 255));
    }
}

TEST(MosaicLayer, OutlinesAndTheirHitTests) {
    struct Radius {
        QSizeF size;
        std::optional<double> requested;
        double expected;
    };
    for (const Radius& c : {Radius{{300, 100}, {}, 18}, Radius{{20, 20}, {}, 4}, Radius{{6, 6}, {}, 3},
                            Radius{{300, 100}, 80.0, 50}, Radius{{300, 100}, -1.0, 0}})
        EXPECT_EQ(MosaicShapes::roundedCornerRadius({QPointF(0, 0), c.size}, c.requested), c.expected);

    const auto two = MosaicLayer::make({{0, 0, 100, 100}, MosaicStyle::pixelate, 8, {}, MosaicShape::polygon, {},
                                        {{0, 0}, {1, 1}}});
    ASSERT_EQ(two->fields().polygonPoints.size(), 5u);
    EXPECT_EQ(two->fields().polygonPoints[2], QPointF(0.9, 0.22));
    EXPECT_FALSE(two->hitTest({2, 2}));   // outside the pentagon, inside the rectangle
    EXPECT_TRUE(two->hitTest({50, 50}));
    const auto flat = MosaicLayer::make({{10, 10, 0, 50}, MosaicStyle::pixelate, 8, {}, MosaicShape::polygon, {},
                                         {{0, 0}, {1, 0}, {1, 1}, {0, 1}}});
    EXPECT_EQ(flat->clipPath().boundingRect(), QRectF(10, 10, 0, 50));
    EXPECT_FALSE(mosaic({0, 0, 100, 60}, MosaicStyle::gaussian, 8)->shapePath());
    EXPECT_TRUE(mosaic({0, 0, 100, 60}, MosaicStyle::gaussian, 8)->hitTest({103, 63}));
    EXPECT_FALSE(mosaic({0, 0, 100, 60}, MosaicStyle::gaussian, 8, MosaicShape::ellipse)->hitTest({3, 3}));
    EXPECT_FALSE(mosaic({0, 0, 100, 60}, MosaicStyle::gaussian, 8, MosaicShape::roundedRect)->hitTest({0.5, 0.5}));
}

TEST(MosaicLayer, PolygonFollowsMovesTurnsAndFlips) {
    const QSizeF canvas(300, 200);
    const std::vector<QPointF> points{{0, 0}, {1, 0.5}, {0.25, 1}};
    const auto layer = MosaicLayer::make({{20, 30, 100, 40}, MosaicStyle::pixelate, 8, {}, MosaicShape::polygon, {}, points});
    const auto moved = std::static_pointer_cast<const MosaicLayer>(layer->offsetBy(5, 5));
    EXPECT_EQ(moved->fields().polygonPoints, points);

    // One turn: the corner at relative (0, 0) (top-left) becomes the top-right corner.
    const auto turned = std::static_pointer_cast<const MosaicLayer>(layer->oriented(1, false, canvas));
    EXPECT_EQ(turned->fields().rect, QRectF(130, 20, 40, 100));
    EXPECT_EQ(turned->fields().polygonPoints[0], QPointF(1, 0));
    EXPECT_EQ(turned->shadow(), ShadowStyle::soft);

    LayerPtr round = layer;
    QSizeF size = canvas;
    for (int i = 0; i < 4; ++i) {
        round = round->oriented(1, false, size);
        size.transpose();
    }
    const auto& back = std::static_pointer_cast<const MosaicLayer>(round)->fields();
    EXPECT_EQ(back.rect, layer->fields().rect);
    for (std::size_t i = 0; i < points.size(); ++i) {
        EXPECT_NEAR(back.polygonPoints[i].x(), points[i].x(), 1e-12);
        EXPECT_NEAR(back.polygonPoints[i].y(), points[i].y(), 1e-12);
    }

    // A rectangle without width keeps its relative points.
    const auto flat = MosaicLayer::make({{20, 30, 0, 40}, MosaicStyle::pixelate, 8, {}, MosaicShape::polygon, {}, points});
    EXPECT_EQ(std::static_pointer_cast<const MosaicLayer>(flat->oriented(0, true, canvas))->fields().polygonPoints, points);
}

} // namespace
} // namespace vesk
