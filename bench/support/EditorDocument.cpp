/*
 * Builds a synthetic desktop image and lists of layers with fixed geometry to lay over it.
 * manyLayers repeats the list from mixedLayers, and both take their arrows from arrowAt, so arrows
 * share one style. Only the image uses random numbers, and their seed is fixed.
 */
#include "support/EditorDocument.h"

#include "layers/EllipseLayer.h"
#include "layers/MagnifyLayer.h"
#include "layers/MosaicLayer.h"
#include "layers/RectLayer.h"
#include "layers/SpotlightLayer.h"
#include "layers/TextLayer.h"

#include <QPainter>
#include <QRandomGenerator>

namespace vesk::bench {
namespace {

CodableColor color(double r, double g, double b, double a = 1) { return CodableColor{r, g, b, a}; }

} // namespace

// A desktop-like screenshot: panels, windows and rows of "text".
QImage screenshot(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(236, 238, 242));
    QPainter p(&image);
    QRandomGenerator random(11);
    for (int i = 0; i < 40; ++i) {
        // bounded() needs a positive range, so the image must be wider than 400 and taller than
        // 300. A window is at most 1199 x 899 and may run over the right or bottom edge, where the
        // painter clips it.
        const QRect window(random.bounded(width - 400), random.bounded(height - 300), 300 + random.bounded(900),
                           200 + random.bounded(700));
        p.fillRect(window, QColor::fromHsv(random.bounded(360), 40, 250));
        for (int y = window.top() + 30; y < window.bottom() - 10; y += 18)
            for (int x = window.left() + 12; x < window.right() - 40;) {
                // Words are 10 to 59 wide. The loop checks only where a word starts, so one that
                // starts just before the margin can end up to 18 pixels beyond the window's right
                // edge.
                const int word = 10 + random.bounded(50);
                p.fillRect(x, y, word, 9, QColor(40, 40, 50));
                x += word + 7;
            }
    }
    return image;
}

std::shared_ptr<const ArrowLayer> arrowAt(QPointF start, QPointF end) {
    ArrowLayer::Fields f;
    f.start = start;
    f.end = end;
    f.color = color(0.9, 0.1, 0.1);
    f.strokeWidth = 8;
    f.headSize = 30;
    return ArrowLayer::make(f, {ShadowStyle::soft, 1});
}

LayerList mixedLayers() {
    LayerList layers;
    for (int i = 0; i < 3; ++i) {
        MosaicLayer::Fields f;
        // The mosaics step down to the right, with corners at (300, 400), (1700, 700) and (3100,
        // 1000).
        f.rect = QRectF(300 + i * 1400, 400 + i * 300, 900, 500);
        f.style = MosaicStyle::gaussian;
        f.intensity = 20;
        layers.push_back(MosaicLayer::make(f));
    }
    for (int i = 0; i < 5; ++i) {
        RectLayer::Fields r;
        r.rect = QRectF(200 + i * 900, 1700, 700, 400);
        r.color = color(0.1, 0.4, 0.9);
        r.strokeWidth = 6;
        layers.push_back(RectLayer::make(r, {ShadowStyle::soft, 1}));
        EllipseLayer::Fields e;
        e.rect = QRectF(400 + i * 900, 2200, 500, 300);
        e.color = color(0.1, 0.7, 0.3);
        e.strokeWidth = 6;
        layers.push_back(EllipseLayer::make(e, {ShadowStyle::soft, 1}));
    }
    for (int i = 0; i < 5; ++i) {
        TextLayer::Fields t;
        // Texts alternate between two heights: y is 150 for even i and 1400 for odd i.
        t.position = QPointF(250 + i * 950, 150 + (i % 2) * 1250);
        t.text = QStringLiteral("Step %1: click Save").arg(i + 1);
        t.color = color(1, 1, 1);
        t.fontSize = 64;
        t.outlineColor = color(0.1, 0.1, 0.1);
        t.fontWeight = TextFontWeight::bold;
        layers.push_back(TextLayer::make(t, {ShadowStyle::soft, 1}));
    }
    SpotlightLayer::Fields s;
    s.rect = QRectF(3600, 1800, 900, 600);
    s.dimAlpha = 0.5;
    layers.push_back(SpotlightLayer::make(s));
    MagnifyLayer::Fields m;
    m.center = QPointF(4200, 600);
    m.size = QSizeF(500, 500);
    m.zoomLevel = 2;
    m.borderColor = color(1, 1, 1);
    m.borderWidth = 6;
    m.sourceOffset = QSizeF(-600, 200);
    layers.push_back(MagnifyLayer::make(m, {ShadowStyle::soft, 1}));
    // These stay last, because the final layer has to be an arrow. Their ends cycle through y
    // 2300, 2100 and 1900.
    for (int i = 0; i < 10; ++i)
        layers.push_back(arrowAt(QPointF(200 + i * 480, 2700), QPointF(500 + i * 480, 2300 - (i % 3) * 200)));
    return layers;
}

LayerList manyLayers(int count, int copies, QPointF step, QPointF origin) {
    LayerList layers;
    // Copy 0 is moved by the origin alone; with a step of (10, 0), copy 2 is moved by a further
    // 20.
    for (int copy = 0; copy < copies; ++copy) {
        for (const LayerPtr& layer : mixedLayers())
            layers.push_back(layer->offsetBy(copy * step.x() + origin.x(), copy * step.y() + origin.y()));
    }
    // Only fills up and never trims: a count of 100 with 3 copies adds 10 arrows to the 90 layers,
    // while a count of 50 leaves all 90. The origin does not move these arrows.
    for (int i = 0; layers.size() < static_cast<std::size_t>(count); ++i)
        layers.push_back(arrowAt(QPointF(100 + i * 150, 1900), QPointF(200 + i * 150, 1500)));
    return layers;
}

} // namespace vesk::bench
