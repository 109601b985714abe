/*
 * Draws a tile of the arrow preset grid in layers: the tile paints its plate and outline, a child
 * widget paints the arrow over them, and the custom tile adds a badge child on top. The tile
 * passes the style on to the glyph child and keeps only the selection itself. Both children let
 * mouse events through, so a press anywhere on them reaches the button underneath.
 */
#include "video/effects/ArrowPresetTile.h"

#include "foundation/Localization.h"
#include "video/effects/AnnotationEditors.h"
#include "video/effects/model/VideoMiniArrowGlyph.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {
namespace {

// The "DIY" badge above the glyph, over the whole tile so its corner matches the tile's.
class BadgeLayer final : public QWidget {
public:
    explicit BadgeLayer(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        detail::paintDIYBadge(painter, QRectF(rect()));
    }
};

} // namespace

VideoMiniArrowView::VideoMiniArrowView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VideoMiniArrowView::setArrowStyle(const ArrowStyle& style) {
    m_style = style;
    update();
}

void VideoMiniArrowView::paintEvent(QPaintEvent*) {
    const VideoMiniArrowGlyph glyph = videoMiniArrowGlyph(QSizeF(size()), m_style.head, m_style.line, m_style.width);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color = m_style.color.toQColor();
    QPen pen(color, glyph.penWidth, Qt::SolidLine, Qt::RoundCap, Qt::MiterJoin);
    pen.setMiterLimit(10);
    // Qt counts a dash pattern in pen widths, not points, so the pattern comes from
    // penDashPattern() and not from dashInPoints. Without dashes the pen stays solid.
    if (!glyph.dashInPoints.isEmpty())
        pen.setDashPattern(glyph.penDashPattern());
    painter.setPen(pen);
    painter.drawLine(glyph.shaftStart, glyph.shaftEnd);
    // The heads go over the shaft.
    painter.setPen(Qt::NoPen);
    // With the pen off, the heads are filled to their exact outline and not widened by the shaft's
    // pen.
    painter.setBrush(color);
    if (!glyph.endHead.isEmpty())
        painter.drawPolygon(glyph.endHead);
    if (!glyph.startHead.isEmpty())
        painter.drawPolygon(glyph.startHead);
}

VideoAnnotationArrowPresetTile::VideoAnnotationArrowPresetTile(bool isDIY, QWidget* parent)
    : QAbstractButton(parent), m_diy(isDIY), m_glyph(new VideoMiniArrowView(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Created after the glyph, the badge is the later sibling and so is stacked above it.
    if (isDIY)
        m_badge = new BadgeLayer(this);
    else
        setCursor(Qt::PointingHandCursor);
    setAccessibleName(isDIY ? localized("DIY") : QString());
}

void VideoAnnotationArrowPresetTile::present(const ArrowStyle& style, bool selected) {
    m_selected = selected;
    m_glyph->setArrowStyle(style);
    update();
}

void VideoAnnotationArrowPresetTile::resizeEvent(QResizeEvent* event) {
    QAbstractButton::resizeEvent(event);
    m_glyph->setGeometry(rect().adjusted(4, 4, -4, -4));
    if (m_badge)
        m_badge->setGeometry(rect());
}

void VideoAnnotationArrowPresetTile::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRectF bounds = QRectF(rect());
    const QColor accent = palette().color(QPalette::Highlight);
    detail::paintTilePlate(painter, bounds, m_selected, accent);
    // A stroke is centred on its path, so the path is inset by half the width. At width 2 it runs
    // 1 inside the edge and the stroke covers 0 to 2, with nothing cut off.
    const double width = m_selected ? 2 : 1;
    QPainterPath outline;
    outline.addRoundedRect(bounds.adjusted(width / 2, width / 2, -width / 2, -width / 2), 4, 4);
    painter.strokePath(outline, QPen(m_selected ? accent : QColor::fromRgbF(1, 1, 1, 0.18f), width));
}

} // namespace vesk

#include "moc_ArrowPresetTile.cpp"
