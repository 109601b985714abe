/*
 * Checks that ThisThread::drawImage leaves the same pixels as QPainter::drawImage. A case is
 * painted twice with identical painter settings, each time onto a fresh copy of one noise
 * background, and the two canvases must be equal. Fixed seeds keep the noise pictures the same
 * from run to run.
 */
#include "layers/ThisThread.h"

#include <QPainterPath>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace vesk {
namespace {

QImage noise(int w, int h, quint32 seed) {
    QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
    QRandomGenerator random(seed);
    for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const int a = random.bounded(256);
            // In a premultiplied format no colour channel may exceed alpha, so each is drawn from
            // 0 to a. bounded() excludes its upper limit, hence a + 1.
            row[x] = qRgba(random.bounded(a + 1), random.bounded(a + 1), random.bounded(a + 1), a);
        }
    }
    return image;
}

} // namespace

// Drawn in bands or whole, the pixels are what QPainter::drawImage gives: tall images on
// whole pixels and off them, scaled, under opacity, composition modes, a clip and a turn.
TEST(ThisThread, DrawsThePixelsQtDraws) {
    const QImage under = noise(420, 460, 1);
    const QImage tall = noise(300, 397, 2);
    struct Case {
        const char* name;
        QRectF target;
        QPainter::CompositionMode mode;
        double opacity;
        bool clipped;
        double turn;
    };
    const Case cases[] = {
        {"whole pixels", QRectF(17, 23, 300, 397), QPainter::CompositionMode_SourceOver, 1, false, 0},
        {"source, faded", QRectF(0, 0, 300, 397), QPainter::CompositionMode_Source, 0.6, false, 0},
        {"clipped, multiplied", QRectF(40, 31, 300, 397), QPainter::CompositionMode_Multiply, 1, true, 0},
        {"half pixels", QRectF(10.5, 20.25, 300, 397), QPainter::CompositionMode_SourceOver, 1, false, 0},
        {"scaled", QRectF(5, 5, 410, 450), QPainter::CompositionMode_SourceOver, 1, false, 0},
        {"turned", QRectF(60, 40, 300, 397), QPainter::CompositionMode_SourceOver, 1, false, 7},
        {"short", QRectF(3, 9, 300, 50), QPainter::CompositionMode_SourceOver, 1, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The short case cuts its source to 50 rows to match its target; with all 397 rows the
        // image would be squeezed instead.
        const QImage image = c.target.height() == 50 ? tall.copy(0, 0, 300, 50) : tall;
        auto drawn = [&](auto draw) {
            QImage canvas = under.copy();
            QPainter p(&canvas);
            // A shift by whole pixels: a target at 17, 23 lands on 20, 25 and stays on the pixel
            // grid.
            p.translate(3, 2);
            p.rotate(c.turn);
            p.setOpacity(c.opacity);
            p.setCompositionMode(c.mode);
            if (c.clipped) {
                QPainterPath path;
                path.addEllipse(QRectF(30.5, 20, 330, 380));
                p.setClipPath(path);
            }
            draw(p);
            p.end();
            return canvas;
        };
        const QImage ours = drawn([&](QPainter& p) { ThisThread::drawImage(p, c.target, image); });
        const QImage qts = drawn([&](QPainter& p) { p.drawImage(c.target, image); });
        EXPECT_EQ(ours, qts);
        // Drawing at a point keeps the image's own size, so it is compared only where the target
        // has that size too. The scaled case, 300 by 397 into 410 by 450, is left out.
        if (c.target.size() == QSizeF(image.size())) {
            const QImage atPoint = drawn([&](QPainter& p) { ThisThread::drawImage(p, c.target.topLeft(), image); });
            EXPECT_EQ(atPoint, qts);
        }
    }
}

} // namespace vesk
