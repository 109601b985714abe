/*
 * Adds a tinted, rounded background to the plain button and inherits its hover tracking, label
 * measuring and label drawing. The hover flag and isDown() fade only the background here.
 */
#include "ui/HoverProminentStyle.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

HoverProminentStyle::HoverProminentStyle(const QString& text, const QColor& tintColor, QWidget* parent)
    : HoverPlainStyle(text, parent), m_tintColor(tintColor) {}

double HoverProminentStyle::fillOpacity(bool pressed, bool hovered) {
    if (pressed)
        return 0.8;
    return hovered ? 0.9 : 1.0;
}

void HoverProminentStyle::setTintColor(const QColor& color) {
    m_tintColor = color;
    update();
}

QSize HoverProminentStyle::sizeHint() const {
    return labelSize() + QSize(2 * kHorizontalPadding, 2 * kVerticalPadding);
}

void HoverProminentStyle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath background;
    background.addRoundedRect(QRectF(rect()), kCornerRadius, kCornerRadius);
    painter.setOpacity(fillOpacity(isDown(), isHovered()));
    painter.fillPath(background, m_tintColor);
    // Back to full opacity, or the white label would fade along with the fill.
    painter.setOpacity(1);
    // Takes off the same padding that sizeHint added, so at the hinted size the remaining area is
    // exactly labelSize().
    paintLabel(painter, rect().adjusted(kHorizontalPadding, kVerticalPadding, -kHorizontalPadding, -kVerticalPadding), Qt::white);
}

} // namespace vesk

#include "moc_HoverProminentStyle.cpp"
