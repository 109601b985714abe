/*
 * Draws the tray pictures from an SVG mark in the resources. normal() picks the mark that suits
 * the palette, while recording() and capturing() use the mark as a stencil for one colour and fall
 * back to normal() when it cannot be loaded.
 */
#include "app/tray/StatusBarIcons.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPalette>
#include <QSvgRenderer>

namespace vesk::StatusBarIcons {

namespace {

// Large enough for any tray size; the tray scales it down.
constexpr int kPixelSize = 64;

QIcon iconOf(const QImage& image) { return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image)); }

} // namespace

bool paletteIsDark() { return QGuiApplication::palette().color(QPalette::Window).lightness() < 128; }

QImage mark(bool darkPanel, int pixelSize) {
    QSvgRenderer renderer(darkPanel ? QStringLiteral(":/tray/StatusBarIconDark.svg") : QStringLiteral(":/tray/StatusBarIcon.svg"));
    if (!renderer.isValid())
        return {};
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it must be cleared before the mark is drawn over it.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, QRectF(0, 0, pixelSize, pixelSize));
    return image;
}

QImage tinted(const QImage& mark, const QColor& color) {
    if (mark.isNull())
        return {};
    QImage image(mark.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(color);
    QPainter painter(&image);
    // DestinationIn keeps the colour in proportion to the mark's alpha: full where the mark is
    // opaque, half at an alpha of one half, none outside it. The mark's own colours do not matter,
    // so the callers take the light-panel mark under any palette.
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, mark);
    return image;
}

QIcon normal() { return iconOf(mark(paletteIsDark(), kPixelSize)); }

QIcon recording() {
    // The green of a running recording.
    const QImage image = tinted(mark(false, kPixelSize), QColor(52, 199, 89));
    return image.isNull() ? normal() : iconOf(image);
}

QIcon capturing() {
    const QImage image = tinted(mark(false, kPixelSize), QColor::fromRgbF(0.38f, 0.29f, 0.19f));
    return image.isNull() ? normal() : iconOf(image);
}

} // namespace vesk::StatusBarIcons
