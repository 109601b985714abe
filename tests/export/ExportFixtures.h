#pragma once

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

namespace vesk::test {

// A small capture-like image: a colour gradient, a flat panel with dark text and a disc.
// With `transparent`, its top-left quarter is fully transparent and a band across it is
// half transparent (premultiplied, as the editor renders). Carries a text entry that no
// export may store.
inline QImage exportFixture(int width, int height, bool transparent) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        QLinearGradient gradient(0, 0, width, height);
        gradient.setColorAt(0, QColor(30, 90, 200));
        gradient.setColorAt(1, QColor(240, 180, 40));
        p.fillRect(image.rect(), gradient);
        p.fillRect(QRect(width / 8, height / 2, width / 2, height / 3), QColor(236, 236, 240));
        p.setPen(QColor(20, 20, 30));
        p.drawText(QRect(width / 8, height / 2, width / 2, height / 3), Qt::AlignCenter, QStringLiteral("Ab"));
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor(200, 40, 60));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF(width * 0.75, height * 0.3), width * 0.15, height * 0.2);
        if (transparent) {
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.fillRect(QRect(0, 0, width / 2, height / 2), Qt::transparent);
            p.fillRect(QRect(0, height * 3 / 4, width, height / 8), QColor(0, 160, 90, 128));
        }
    }
    image.setText(QStringLiteral("Description"), QStringLiteral("SecretNote"));
    return image;
}

} // namespace vesk::test
