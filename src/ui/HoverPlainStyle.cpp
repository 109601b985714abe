/*
 * Draws a button that is nothing but its icon and text, faded according to the pointer. Enter and
 * leave events go through updateHover, which stores the flag that paintEvent later combines with
 * isDown() to choose an opacity. labelSize is the one measure behind both the size hint and the
 * painting, so the two agree on spacing.
 */
#include "ui/HoverPlainStyle.h"

#include <QEnterEvent>
#include <QPainter>

namespace vesk {

namespace {
constexpr int kIconTextSpacing = 4;
}

HoverPlainStyle::HoverPlainStyle(const QString& text, QWidget* parent) : QAbstractButton(parent) {
    setText(text);
    setAttribute(Qt::WA_Hover);
}

double HoverPlainStyle::labelOpacity(bool pressed, bool hovered) {
    if (pressed)
        return 0.6;
    return hovered ? 0.8 : 1.0;
}

void HoverPlainStyle::updateHover(bool hovered) {
    m_hovered = hovered;
    if (hovered)
        setCursor(Qt::PointingHandCursor);
    else
        unsetCursor();
    // The opacity is worked out only while painting, so a changed flag shows nothing until a
    // repaint is scheduled.
    update();
}

void HoverPlainStyle::enterEvent(QEnterEvent* event) {
    updateHover(true);
    QAbstractButton::enterEvent(event);
}

void HoverPlainStyle::leaveEvent(QEvent* event) {
    updateHover(false);
    QAbstractButton::leaveEvent(event);
}

QSize HoverPlainStyle::labelSize() const {
    const bool hasIcon = !icon().isNull();
    const bool hasText = !text().isEmpty();
    const QSize textSize = hasText ? fontMetrics().size(Qt::TextShowMnemonic, text()) : QSize();
    const QSize iconSize = hasIcon ? this->iconSize() : QSize();
    const int spacing = hasIcon && hasText ? kIconTextSpacing : 0;
    return {iconSize.width() + spacing + textSize.width(), std::max(iconSize.height(), textSize.height())};
}

// With neither icon nor text the two invalid sizes add up to -2 by -1, which is raised here to 1
// by 1.
QSize HoverPlainStyle::sizeHint() const { return labelSize().expandedTo(QSize(1, 1)); }

void HoverPlainStyle::paintLabel(QPainter& painter, const QRect& area, const QColor& color) const {
    const QSize size = labelSize();
    QRect box(QPoint(0, 0), size);
    box.moveCenter(area.center());
    int x = box.left();
    if (!icon().isNull()) {
        const QSize is = iconSize();
        const QRect iconRect(x, box.center().y() - is.height() / 2, is.width(), is.height());
        icon().paint(&painter, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        x += is.width() + (text().isEmpty() ? 0 : kIconTextSpacing);
    }
    if (!text().isEmpty()) {
        painter.setPen(color);
        painter.setFont(font());
        // QRect::right() is the last pixel inside, hence the + 1: a box from 10 with width 50 ends
        // at 59, and after a 16 pixel icon and the spacing x is 30, leaving 30 for the text.
        painter.drawText(QRect(x, box.top(), box.right() - x + 1, box.height()), Qt::AlignVCenter | Qt::TextShowMnemonic, text());
    }
}

void HoverPlainStyle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setOpacity(labelOpacity(isDown(), m_hovered));
    paintLabel(painter, rect(), palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
}

} // namespace vesk

#include "moc_HoverPlainStyle.cpp"
