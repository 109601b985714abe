/*
 * Paints one recent style as a clickable square and runs a given action on a click. The tile owns
 * its copy of the style, which sets both the square's colour and, through labelColor(), the
 * symbol's. Each paint builds the shadow from the freshly rendered symbol and draws it beneath.
 */
#include "inspector/panels/RecentTile.h"
#include "inspector/panels/TilePlatePainter.h"

#include "inspector/tiles/TilePalette.h"
#include "inspector/view/InspectorAccent.h"
#include "layers/SymbolCatalog.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

namespace {

// The symbol's shadow: its alpha mask spread by one pixel (a 3 × 3 box blur), in `tint`.
QImage shadowOf(const QImage& symbol, const QColor& tint) {
    // This format guarantees one unpremultiplied 32-bit QRgb per pixel, which the casts of the
    // scan lines below rely on.
    const QImage source = symbol.convertToFormat(QImage::Format_ARGB32);
    QImage shadow(source.size(), QImage::Format_ARGB32);
    shadow.setDevicePixelRatio(symbol.devicePixelRatio());
    const int w = source.width();
    const int h = source.height();
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x) {
            int sum = 0;
            int count = 0;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int sx = x + dx;
                    const int sy = y + dy;
                    // Neighbours outside the image are left out of the sum and of the count, so a
                    // corner averages 4 pixels and not 9, and count is never 0.
                    if (sx < 0 || sy < 0 || sx >= w || sy >= h)
                        continue;
                    sum += qAlpha(reinterpret_cast<const QRgb*>(source.constScanLine(sy))[sx]);
                    ++count;
                }
            // With a tint alpha of 0.3, a pixel amid opaque ones gives 255 * 0.3, cut to 76; one
            // next to a single opaque pixel gives 255 / 9 = 28, then 8.
            const int alpha = int(sum / count * tint.alphaF());
            out[x] = qRgba(tint.red(), tint.green(), tint.blue(), alpha);
        }
    }
    return shadow;
}

} // namespace

RecentTile::RecentTile(ToolStyleSnapshot snapshot, ToolKind tool, std::function<void()> action, QWidget* parent)
    : HoverPlainStyle(QString(), parent), m_snapshot(std::move(snapshot)), m_tool(tool) {
    setFixedSize(sizeHint());
    setFocusPolicy(Qt::TabFocus);
    setToolTip(ToolKinds::displayName(tool));
    setAccessibleName(ToolKinds::displayName(tool));
    // With an empty action nothing is connected, so a click does nothing instead of calling an
    // empty function.
    if (action)
        connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

CodableColor RecentTile::labelColor() const { return contrastingLabelColor(m_snapshot.color); }

void RecentTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(labelOpacity(isDown(), isHovered()));
    QPainterPath square;
    square.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
    p.fillPath(square, m_snapshot.color.toQColor());
    QColor ring(255, 255, 255);
    ring.setAlphaF(0.38f);
    p.setPen(QPen(ring, 1));
    p.drawPath(square);

    const qreal dpr = devicePixelRatioF();
    QImage symbol = SymbolCatalog::render(ToolKinds::symbolName(m_tool), QSize(14, 14) * dpr, labelColor().toQColor());
    if (!symbol.isNull()) {
        symbol.setDevicePixelRatio(dpr);
        const QPointF at((width() - 14) / 2.0, (height() - 14) / 2.0);
        // Both images share one position, so the shadow shows only where the blur reaches past the
        // symbol's edge.
        p.drawImage(at, shadowOf(symbol, QColor::fromRgbF(0, 0, 0, 0.3f)));
        p.drawImage(at, symbol);
    }
    if (hasFocus())
        paintTileFocusRing(p, QRectF(rect()));
}

} // namespace vesk
