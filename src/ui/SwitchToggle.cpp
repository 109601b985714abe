/*
 * Paints a switch over QCheckBox, which keeps the checked state, input handling and signals. The
 * size given at construction fixes the dimensions in sizeHint, and paintEvent derives the track
 * and knob from them.
 */
#include "ui/SwitchToggle.h"

#include <QPainter>
#include <QPainterPath>

namespace vesk {

SwitchToggle::SwitchToggle(const QString& label, ControlSize size, QWidget* parent)
    : QCheckBox(parent), m_size(size) {
    setToolTip(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize SwitchToggle::sizeHint() const {
    switch (m_size) {
    case ControlSize::mini:
        return {26, 15};
    case ControlSize::small:
        return {32, 18};
    case ControlSize::regular:
        break;
    }
    return {38, 22};
}

// The whole widget takes clicks; QCheckBox itself would accept only the area of its own indicator
// and label, which are not drawn here.
bool SwitchToggle::hitButton(const QPoint& position) const { return rect().contains(position); }

void SwitchToggle::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QSizeF size = sizeHint();
    // The half-pixel inset keeps the outline inside the widget: the small size gives a track of 31
    // by 17, centred vertically in a taller widget.
    const QRectF track(QPointF(0.5, (height() - size.height()) / 2 + 0.5), size - QSizeF(1, 1));
    const qreal radius = track.height() / 2;
    const QPalette& colors = palette();
    QColor fill = isChecked() ? colors.color(QPalette::Highlight) : colors.color(QPalette::Mid);
    if (!isEnabled())
        fill.setAlphaF(0.4f);
    painter.setPen(QPen(colors.color(QPalette::Shadow), 0.5));
    painter.setBrush(fill);
    painter.drawRoundedRect(track, radius, radius);
    const qreal knob = track.height() - 3;
    // The knob stays 1.5 clear of the track's edge: at the small size it is 14 wide and starts at
    // 2 when off, 16 when on.
    const qreal x = isChecked() ? track.right() - 1.5 - knob : track.left() + 1.5;
    painter.setPen(Qt::NoPen);
    painter.setBrush(isEnabled() ? QColor(Qt::white) : QColor(200, 200, 200));
    painter.drawEllipse(QRectF(x, track.top() + 1.5, knob, knob));
    if (hasFocus()) {
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(colors.color(QPalette::Highlight).lighter(130), 1.5));
        painter.drawRoundedRect(track.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
    }
}

} // namespace vesk

#include "moc_SwitchToggle.cpp"
