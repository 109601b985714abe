/*
 * Paints known texts into an image and records where their ink falls, so that tests can compare
 * results with both. Drawing and measuring use logical pixels; the painter's transform scales the
 * drawing, while the measured boxes are scaled by hand.
 */
#include "OcrFixtures.h"

#include <QFontMetricsF>
#include <QPainter>

namespace vesk::test {

DrawnPanel drawPanel(QSize logicalSize, const std::vector<PanelText>& texts, const QString& family, int pixelSize,
                     double scale, bool dark) {
    DrawnPanel panel;
    panel.image = QImage((QSizeF(logicalSize) * scale).toSize(), QImage::Format_RGB32);
    panel.image.fill(dark ? QColor(30, 30, 34) : QColor(250, 250, 250));
    QPainter painter(&panel.image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(scale, scale);
    QFont font(family);
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(dark ? QColor(230, 230, 230) : QColor(20, 20, 20));
    const QFontMetricsF metrics(font);
    for (const PanelText& text : texts) {
        painter.drawText(text.at, text.text);
        const QRectF ink = metrics.tightBoundingRect(text.text).translated(text.at);
        // toAlignedRect() rounds outwards, so the box covers partly inked pixels: edges 10.3 and
        // 20.6 become 10 and 21.
        panel.texts.push_back({text.text, QRectF(ink.topLeft() * scale, ink.size() * scale).toAlignedRect()});
    }
    return panel;
}

} // namespace vesk::test
