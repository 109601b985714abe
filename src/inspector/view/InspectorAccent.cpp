#include "inspector/view/InspectorAccent.h"

#include "ui/FusionAppearance.h"

namespace vesk {

QColor inspectorAccentColor() {
    static const QColor accent = FusionAppearance::darkPalette().color(QPalette::Active, QPalette::Highlight);
    return accent;
}

QImage paintedFace(const QWidget& widget, const std::function<void(QPainter&, QSizeF)>& paint) {
    const double ratio = widget.devicePixelRatioF();
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QSizeF(widget.size()));
    return image;
}

CodableColor inspectorAccent() { return CodableColor::fromQColor(inspectorAccentColor()); }

} // namespace vesk
