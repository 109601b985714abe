#include "video/view/timeline/TimelinePainting.h"

#include <QFontDatabase>
#include <QPainterPath>

#include <algorithm>

namespace vesk::TimelinePainting {

QFont systemFont(double pixelSize, QFont::Weight weight) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(std::max(1, qRound(pixelSize)));
    font.setWeight(weight);
    return font;
}

QFont monospacedDigitFont(double pixelSize, QFont::Weight weight) {
    // The desktop's sans fonts (DejaVu, Noto, Cantarell) already give digits one width.
    return systemFont(pixelSize, weight);
}

void fillSpan(QPainter& painter, const QRectF& bounds, const QColor& fill, bool selected) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPainterPath path;
    path.addRoundedRect(bounds, kCornerRadius, kCornerRadius);
    painter.fillPath(path, fill);
    if (selected) {
        // The border lies inside the bounds, as a layer's border does.
        QPainterPath inner;
        inner.addRoundedRect(bounds.adjusted(1, 1, -1, -1), kCornerRadius - 1, kCornerRadius - 1);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(inner);
    }
    painter.restore();
}

QString visiblePrefix(const QString& text, const QFontMetricsF& metrics, double width) {
    // No glyph is narrower than a quarter of the font's average width here; a generous
    // bound keeps what shows and drops the rest.
    const double perChar = std::max(metrics.averageCharWidth() * 0.25, 1.0);
    const qsizetype keep = static_cast<qsizetype>(std::clamp(width / perChar + 4, 8.0, 4096.0));
    if (text.size() <= keep)
        return text;
    qsizetype cut = keep;
    // Never split a surrogate pair.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

void drawTitle(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
               Qt::Alignment alignment) {
    if (rect.width() <= 0 || rect.height() <= 0 || text.isEmpty())
        return;
    const QFontMetricsF metrics(font);
    const QString shown = metrics.elidedText(visiblePrefix(text, metrics, rect.width()), Qt::ElideRight, rect.width());
    painter.save();
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, alignment | Qt::AlignVCenter | Qt::TextSingleLine, shown);
    painter.restore();
}

} // namespace vesk::TimelinePainting
