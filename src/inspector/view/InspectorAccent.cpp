/*
 * Provides the inspector's accent colour and renders tile faces into images at a widget's pixel
 * ratio. A kept face is looked up first and painted on a miss; the accent and the cache are
 * statics shared by all callers.
 */
#include "inspector/view/InspectorAccent.h"

#include "ui/FusionAppearance.h"

#include <QCache>

#include <algorithm>

namespace vesk {

QColor inspectorAccentColor() {
    static const QColor accent = FusionAppearance::darkPalette().color(QPalette::Active, QPalette::Highlight);
    return accent;
}

QImage paintedFace(const QWidget& widget, const std::function<void(QPainter&, QSizeF)>& paint) {
    const double ratio = widget.devicePixelRatioF();
    // The image has device pixels, while the callback gets the widget's logical size; the ratio
    // set below joins the two.
    QImage image((QSizeF(widget.size()) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    paint(painter, QSizeF(widget.size()));
    return image;
}

QImage keptFace(const QString& look, const QWidget& widget, const std::function<void(QPainter&, QSizeF)>& paint) {
    // A few hundred small tiles at most; faces of the GUI thread only.
    static QCache<QString, QImage> faces(8 * 1024);
    const QString key = look + QLatin1Char('\n') + QString::number(widget.width()) + QLatin1Char('x') +
                        QString::number(widget.height()) + QLatin1Char('@') +
                        QString::number(widget.devicePixelRatioF());
    if (const QImage* face = faces.object(key))
        return *face;
    QImage face = paintedFace(widget, paint);
    // Costs are in KiB, at least 1, against a limit of 8 MiB: 120 × 76 pixels cost 35. The cache
    // owns its copy and may drop it at once, so the local image is returned.
    if (!face.isNull())
        faces.insert(key, new QImage(face), std::max<qsizetype>(1, face.sizeInBytes() / 1024));
    return face;
}

CodableColor inspectorAccent() { return CodableColor::fromQColor(inspectorAccentColor()); }

} // namespace vesk
