/*
 * Small drawing helpers and two simple widgets for the feedback views. The helpers keep no state:
 * they derive fonts, colours, pixmaps and fitted text from their arguments. FeedbackSpinner
 * advances an angle on a timer that showEvent starts and hideEvent stops, and paintEvent turns
 * that angle into an arc. RoundedBox picks its fill and outline afresh at each paint, so its
 * setters just store a colour and ask for a repaint.
 */
#include "support/views/FeedbackLook.h"

#include "layers/SymbolCatalog.h"

#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {
namespace feedback_look {

QFont sizedFont(const QFont& base, int pixelSize, QFont::Weight weight) {
    QFont f = base;
    f.setPixelSize(pixelSize);
    f.setWeight(weight);
    return f;
}

// Multiplies the alpha already there instead of replacing it: a colour at alpha 0.5 with opacity
// 0.25 ends at 0.125.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(float(color.alphaF() * opacity));
    return color;
}

QPixmap symbol(const QString& name, int size, const QColor& color, qreal devicePixelRatio) {
    const qreal ratio = std::max<qreal>(1, devicePixelRatio);
    // Rounded up so that a fractional ratio does not lose a pixel: size 11 at ratio 1.25 is 13.75,
    // rendered as 14 pixels. Setting the ratio on the pixmap then brings it back to about 11
    // logical pixels.
    const int pixels = int(std::ceil(size * ratio));
    QPixmap pixmap = QPixmap::fromImage(SymbolCatalog::render(name, QSize(pixels, pixels), color));
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

QIcon symbolIcon(const QString& name, int size, const QColor& color) {
    QIcon icon;
    for (const qreal ratio : {1.0, 2.0}) {
        const QPixmap pixmap = symbol(name, size, color, ratio);
        icon.addPixmap(pixmap, QIcon::Normal);
        // Without its own Disabled pixmap, the icon would be greyed by the style when the button
        // is disabled.
        icon.addPixmap(pixmap, QIcon::Disabled);
    }
    return icon;
}

void fillRounded(QPainter& painter, const QRectF& rect, qreal radius, const QColor& color) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    painter.fillPath(path, color);
}

QString oneLine(const QString& text, const QFontMetrics& metrics, int width) {
    // No more than a row can ever show is laid out: a 10,000-character title costs a row no
    // more than a short one.
    constexpr qsizetype kMaxLaidOut = 512;
    // A 600-character text becomes 512 characters plus an ellipsis, so the cut shows even when
    // those 512 fit in `width`.
    QString line = text.left(kMaxLaidOut);
    for (QChar& c : line)
        if (c == u'\n' || c == u'\r' || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            c = u' ';
    if (text.size() > kMaxLaidOut)
        line += QChar(0x2026);
    return metrics.elidedText(line, Qt::ElideRight, width);
}

} // namespace feedback_look

FeedbackSpinner::FeedbackSpinner(int diameter, QWidget* parent) : QWidget(parent), m_diameter(diameter), m_timer(new QTimer(this)) {
    setFixedSize(diameter, diameter);
    m_timer->setInterval(50);
    connect(m_timer, &QTimer::timeout, this, [this] {
        // 30 degrees every 50 ms makes a full turn in 12 ticks, or 600 ms.
        m_angle = (m_angle + 30) % 360;
        update();
    });
}

QSize FeedbackSpinner::sizeHint() const { return {m_diameter, m_diameter}; }

void FeedbackSpinner::showEvent(QShowEvent*) { m_timer->start(); }
void FeedbackSpinner::hideEvent(QHideEvent*) { m_timer->stop(); }

void FeedbackSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(1.5, m_diameter / 8.0);
    // The pen is centred on the outline, so the box shrinks by half its width to keep the stroke
    // inside the widget: a diameter of 20 gives a 2.5 pen and a 1.25 inset.
    const QRectF box = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    const QColor color = feedback_look::secondary(palette());
    painter.setPen(QPen(feedback_look::withOpacity(color, 0.25), pen));
    painter.drawEllipse(box);
    painter.setPen(QPen(color, pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arc angles counter-clockwise in sixteenths of a degree; the negated start makes
    // the 100-degree arc turn clockwise.
    painter.drawArc(box, -m_angle * 16, 100 * 16);
}

RoundedBox::RoundedBox(QPalette::ColorRole role, qreal radius, QWidget* parent) : QWidget(parent), m_role(role), m_radius(radius) {}

void RoundedBox::setFixedColor(const QColor& color) {
    m_fixed = color;
    update();
}

void RoundedBox::setStroke(const QColor& color) {
    m_stroke = color;
    update();
}

void RoundedBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // An invalid fixed colour means the palette role applies, looked up here so that it follows
    // palette changes.
    const QColor color = m_fixed.isValid() ? m_fixed : palette().color(m_role);
    // With a stroke, the half-pixel inset puts the 1-pixel line on whole pixels and inside the
    // widget.
    const QRectF box = m_stroke.isValid() ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
    if (m_radius <= 0)
        painter.fillRect(rect(), color);
    else
        feedback_look::fillRounded(painter, box, m_radius, color);
    if (m_stroke.isValid()) {
        painter.setPen(QPen(m_stroke, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box, m_radius, m_radius);
    }
}

// The spinner belongs to the holder, and the holder to `parent`; with a null parent the caller
// owns the holder.
QWidget* makeCenteredSpinner(QWidget* parent) {
    auto* holder = new QWidget(parent);
    auto* layout = new QVBoxLayout(holder);
    layout->addStretch(1);
    layout->addWidget(new FeedbackSpinner(FeedbackSpinner::kRegular, holder), 0, Qt::AlignCenter);
    layout->addStretch(1);
    return holder;
}

} // namespace vesk
