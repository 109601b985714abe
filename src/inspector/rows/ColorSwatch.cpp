/*
 * Paints round colour swatches and wraps them in a small button. The button's paint event picks a
 * free painting function by its face, and the no-background face starts from the plain circle, so
 * both share one outline. The button itself adds the hover and press opacity and the focus ring.
 */
#include "inspector/rows/ColorSwatch.h"

#include "layers/SymbolCatalog.h"

#include <QPainter>

namespace vesk {

void colorSwatchCircle(QPainter& painter, const QRectF& box, const CodableColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the ring inside the box: a
    // 16 px box gives a 15 px circle whose stroke ends exactly at 0 and 16.
    const QRectF circle = box.adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color.toQColor());
    painter.drawEllipse(circle);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(QColor(0, 0, 0, 77), 1));
    painter.drawEllipse(circle);
    painter.restore();
}

void noBackgroundSwatch(QPainter& painter, const QRectF& box) {
    colorSwatchCircle(painter, box, {1, 1, 1, 1});
    const QSize size(14, 14);
    // Rendered in device pixels but drawn into a 14 × 14 logical rectangle below: at a ratio of 2
    // the image is 28 × 28 and stays sharp.
    const QImage slash = SymbolCatalog::render(QStringLiteral("slash.circle"), size * painter.device()->devicePixelRatio(),
                                               QColor::fromRgbF(1, 0, 0, 0.8f));
    if (slash.isNull())
        return;
    const QPointF corner(box.center().x() - size.width() / 2.0, box.center().y() - size.height() / 2.0);
    painter.drawImage(QRectF(corner, QSizeF(size)), slash);
}

ColorSwatch::ColorSwatch(CodableColor color, Face face, QWidget* parent)
    : HoverPlainStyle({}, parent), m_color(color), m_face(face) {
    setFixedSize(16, 16);
    setFocusPolicy(Qt::TabFocus);
}

void ColorSwatch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setOpacity(labelOpacity(isDown(), isHovered()));
    const QRectF box(0, 0, 16, 16);
    if (m_face == Face::noBackground)
        noBackgroundSwatch(painter, box);
    else
        colorSwatchCircle(painter, box, m_color);
    // Drawn last so that the focus ring covers the black outline; the 0.75 inset is half of its
    // 1.5 px pen.
    if (hasFocus()) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(box.adjusted(0.75, 0.75, -0.75, -0.75));
    }
}

ColorSwatch* colorCircleButton(const CodableColor& color, std::function<void()> action, QWidget* parent) {
    auto* button = new ColorSwatch(color, ColorSwatch::Face::color, parent);
    QObject::connect(button, &QAbstractButton::clicked, button, [action = std::move(action)] {
        if (action)
            action();
    });
    return button;
}

} // namespace vesk
