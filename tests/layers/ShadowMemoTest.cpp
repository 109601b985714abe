// A layer moved by offsetBy keeps the shadow memo of the layer it was moved from, and a
// loupe keeps one of its own; whatever a memo serves, every draw must leave the very
// pixels a fresh layer at the same place leaves, drawn whole or in parts (as the canvas
// draws its tiles and damaged areas).
#include "LayerPixels.h"

#include "layers/ArrowLayer.h"
#include "layers/EllipseLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/PolygonLayer.h"
#include "layers/RectLayer.h"
#include "layers/ShadowMemo.h"

#include <QLinearGradient>
#include <QPainter>

#include <gtest/gtest.h>

#include <vector>

using namespace vesk;
using namespace vesk::test;

namespace {

constexpr QSize kSize(220, 160);

// Stripes and a gradient, so that a loupe shows something that changes as it is read.
QImage picture(int phase) {
    QImage image = blankCanvas(kSize.width(), kSize.height(), Qt::white);
    QPainter p(&image);
    QLinearGradient light(0, 0, kSize.width(), kSize.height());
    light.setColorAt(0, QColor(240, 200, 120));
    light.setColorAt(1, QColor(60, 90, 200));
    p.fillRect(image.rect(), light);
    for (int x = phase; x < kSize.width(); x += 13)
        p.fillRect(x, 0, 4, kSize.height(), QColor(20, 20, 30, 160));
    return image;
}

// `part` of the picture with the layer drawn over it, drawn only there.
QImage drawnOver(const QImage& base, const DrawingLayer& layer, const QRect& part) {
    QImage image = base.copy(part);
    QPainter p(&image);
    p.translate(-part.topLeft());
    layer.draw(p, base);
    return image;
}

struct Kind {
    const char* name;
    LayerPtr layer;
};

std::vector<Kind> kinds() {
    const DrawingLayer::Base soft{ShadowStyle::soft, 1};
    RectLayer::Fields rect;
    rect.rect = QRectF(40, 30, 70, 50);
    rect.color = CodableColor{0.9, 0.5, 0.1, 1};
    rect.strokeWidth = 6;
    rect.fillColor = CodableColor{1, 0.9, 0.6, 0.8};
    EllipseLayer::Fields ellipse;
    ellipse.rect = QRectF(50.5, 40.25, 80, 45);
    ellipse.color = CodableColor{0.1, 0.7, 0.3, 1};
    ellipse.strokeWidth = 5;
    ellipse.lineStyle = ArrowLineStyle::dotted;
    ArrowLayer::Fields arrow;
    arrow.start = QPointF(30, 120);
    arrow.end = QPointF(140, 50);
    arrow.controlPoint = QPointF(60, 40);
    arrow.color = CodableColor{0.9, 0.1, 0.1, 1};
    arrow.strokeWidth = 7;
    arrow.headSize = 24;
    PolygonLayer::Fields star;
    star.rect = QRectF(60, 35, 90, 80);
    star.sides = 6;
    star.innerRatio = 0.5;
    star.rotation = 0.3;
    star.color = CodableColor{0.2, 0.2, 0.8, 1};
    star.strokeWidth = 4;
    star.fillColor = CodableColor{0.2, 0.4, 0.9, 0.7};
    MagnifyLayer::Fields loupe;
    loupe.center = QPointF(150, 80);
    loupe.size = QSizeF(70, 70);
    loupe.zoomLevel = 2;
    loupe.borderColor = CodableColor{1, 1, 1, 1};
    loupe.borderWidth = 4;
    loupe.sourceOffset = QSizeF(-90, 10);
    return {{"box, filled", RectLayer::make(rect, soft)},
            {"dotted ellipse, half-pixel frame", EllipseLayer::make(ellipse, soft)},
            {"curved arrow", ArrowLayer::make(arrow, soft)},
            {"turned star", PolygonLayer::make(star, soft)},
            {"loupe", MagnifyLayer::make(loupe, soft)}};
}

} // namespace

TEST(ShadowMemo, AMovedLayerDrawsThePixelsOfAFreshOneWholeAndInParts) {
    const QRect whole(QPoint(0, 0), kSize);
    // Quarters meeting inside the layers, and the thin strips a drag step damages.
    const std::vector<QRect> parts = {QRect(0, 0, 90, 70),   QRect(90, 0, 130, 70),  QRect(0, 70, 90, 90),
                                      QRect(90, 70, 130, 90), QRect(36, 20, 9, 120), QRect(30, 74, 160, 11)};
    // As a drag makes them, each from the layer the drag began with: whole pixels (the
    // memo's shadows serve), a fraction (they cannot), then whole pixels again.
    const std::vector<QPointF> drag = {{3, 0}, {6, 0}, {6, -2}, {7.5, -2.25}, {10, 1}, {13, 1}};
    for (const Kind& kind : kinds()) {
        SCOPED_TRACE(kind.name);
        std::vector<std::shared_ptr<ShadowMemo>> memos;
        for (std::size_t step = 0; step < drag.size(); ++step) {
            SCOPED_TRACE(step);
            const LayerPtr moved = kind.layer->offsetBy(drag[step].x(), drag[step].y());
            ASSERT_NE(moved->shadowMemo(), nullptr);
            memos.push_back(moved->shadowMemo());
            // A copy in place keeps nothing from before: the reference.
            const LayerPtr fresh = moved->offsetBy(0, 0);
            ASSERT_NE(fresh->shadowMemo(), moved->shadowMemo());
            // The picture under a loupe changes from step to step.
            const QImage base = picture(int(step % 3));
            const QImage expected = drawnOver(base, *fresh, whole);
            for (const QRect& part : parts)
                EXPECT_EQ(drawnOver(base, *fresh, part), expected.copy(part)) << "FRESH " << part.x() << "," << part.y();
            for (const QRect& part : parts)
                ASSERT_EQ(drawnOver(base, *moved, part), expected.copy(part)) << part.x() << "," << part.y();
            ASSERT_EQ(drawnOver(base, *moved, whole), expected);
        }
        // Not a test of nothing: every step shared one memo, which served most draws.
        for (const auto& memo : memos)
            EXPECT_EQ(memo, memos.front());
        EXPECT_GT(memos.front()->reused(), memos.front()->blurred()) << "reused " << memos.front()->reused();
    }
}

// A loupe that stays where it is keeps the shadow of its outline while what it shows
// changes, and blurs it again when its outline changes.
TEST(ShadowMemo, ALoupeKeepsItsShadowWhileItsPictureChanges) {
    const LayerPtr loupe = kinds().back().layer;
    const std::shared_ptr<ShadowMemo> memo = loupe->shadowMemo();
    ASSERT_NE(memo, nullptr);
    const QRect whole(QPoint(0, 0), kSize);
    for (int phase = 0; phase < 4; ++phase) {
        const QImage base = picture(phase);
        const LayerPtr fresh = loupe->offsetBy(0, 0);
        EXPECT_EQ(drawnOver(base, *loupe, whole), drawnOver(base, *fresh, whole)) << phase;
    }
    EXPECT_EQ(memo->blurred(), 1);
    EXPECT_EQ(memo->reused(), 3);
}
