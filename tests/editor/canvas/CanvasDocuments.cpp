/*
 * Paints a synthetic screenshot and lays nine layers over it at fixed positions. busyDocument()
 * creates the base image and each layer, and layers() then lists the layers from back to front.
 * The generator starts from a constant seed, so repeated calls at one size within a build paint
 * the same picture.
 */
#include "CanvasDocuments.h"

#include "EditorFixtures.h"

#include "layers/EllipseLayer.h"
#include "layers/SpotlightLayer.h"
#include "layers/TextLayer.h"

#include <QPainter>
#include <QRandomGenerator>

namespace vesk::test {

// The width must exceed 300 and the height 200, because the differences bound the random window
// origins.
QImage screenshotLike(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 238, 242));
    QPainter p(&image);
    QRandomGenerator random(7);
    for (int i = 0; i < 12; ++i) {
        const QRect window(random.bounded(width - 300), random.bounded(height - 200), 200 + random.bounded(500),
                           120 + random.bounded(400));
        p.fillRect(window, QColor::fromHsv(random.bounded(360), 40, 250));
        for (int y = window.top() + 24; y < window.bottom() - 8; y += 14)
            for (int x = window.left() + 10; x < window.right() - 30;) {
                // Only a word's start is checked against the right margin: one starting 31 pixels
                // short of right() and 47 wide runs 15 pixels past it.
                const int word = 8 + random.bounded(40);
                p.fillRect(x, y, word, 7, QColor(40, 40, 50));
                x += word + 6;
            }
    }
    return image;
}

// Built from the members at each call, so a replaced layer keeps its depth in the next list.
LayerList BusyDocument::layers() const {
    return {boxUnderBlur, blur, boxInLoupeSource, lens, pixelate, spotlight, text, ellipse, topArrow};
}

BusyDocument busyDocument() {
    BusyDocument d;
    d.base = screenshotLike(1800, 1200);
    d.boxUnderBlur = box(QRectF(100, 100, 120, 80), QColor(220, 40, 40));
    // Spans x 80 to 380 and y 80 to 280, enclosing the whole box beneath it, whose near edges lie
    // 20 inside.
    d.blur = mosaic(QRectF(80, 80, 300, 200), MosaicStyle::gaussian, 12);
    d.boxInLoupeSource = box(QRectF(520, 320, 60, 40), QColor(40, 60, 220));
    d.lens = loupe({300, 420}, {160, 160}, 2, {250, -60});
    d.pixelate = mosaic(QRectF(650, 80, 150, 100), MosaicStyle::pixelate, 10);
    SpotlightLayer::Fields spot;
    spot.rect = QRectF(700, 300, 200, 150);
    spot.dimAlpha = 0.5;
    d.spotlight = SpotlightLayer::make(spot);
    TextLayer::Fields t;
    t.position = {100, 450};
    t.text = QStringLiteral("Hello canvas");
    t.color = CodableColor{1, 1, 1, 1};
    t.fontSize = 30;
    t.outlineColor = CodableColor{0.1, 0.1, 0.1, 1};
    d.text = TextLayer::make(t, {ShadowStyle::soft, 1});
    EllipseLayer::Fields e;
    e.rect = QRectF(450, 100, 120, 80);
    e.color = CodableColor{0.1, 0.7, 0.3, 1};
    e.strokeWidth = 6;
    d.ellipse = EllipseLayer::make(e, {ShadowStyle::soft, 1});
    ArrowLayer::Fields a;
    a.start = {600, 500};
    a.end = {800, 430};
    a.color = CodableColor{0.9, 0.1, 0.1, 1};
    a.strokeWidth = 8;
    a.headSize = 30;
    d.topArrow = ArrowLayer::make(a, {ShadowStyle::soft, 1});
    return d;
}

} // namespace vesk::test
