/*
 * Draws a webcam frame into an overlay box and cuts it to the box's shape, and builds the errors
 * for when that fails. makeMaskImage paints the shape white on black, maskAlpha turns that grey
 * into alpha, and maskedPicture multiplies the covered frame by it. The mask can be made once and
 * handed to maskedPicture for many frames. Nothing here keeps state between calls.
 */
#include "export/video/WebcamMaskPreRenderer.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vesk::WebcamMaskPreRenderer {

namespace {

QString fixedText(RenderError error) {
    switch (error) {
    case RenderError::cannotCreateReader: return QStringLiteral("Could not open the webcam recording: ");
    case RenderError::readerFailed: return QStringLiteral("Reading the webcam recording failed: ");
    case RenderError::missingVideoTrack: return QStringLiteral("The webcam recording has no video track");
    case RenderError::cancelled: return QStringLiteral("The webcam mask render was cancelled");
    }
    return {};
}

bool hasPayload(RenderError error) {
    return error == RenderError::cannotCreateReader || error == RenderError::readerFailed;
}

int wholeSide(double v) {
    const double r = std::isfinite(v) ? std::round(v) : 0; // halves away from zero
    return r < 2 ? 1 : static_cast<int>(r);
}

} // namespace

// The code is the enum's position plus one, so cannotCreateReader is 1 and cancelled is 4.
// Reordering the enum changes the codes; is() must keep the same offset. A payload given for an
// error that takes none is dropped.
Error makeError(RenderError error, const QString& payload) {
    QString text = fixedText(error);
    if (hasPayload(error))
        text += payload.isEmpty() ? QStringLiteral("unknown error") : payload;
    return Error(QString::fromLatin1(kErrorDomain), static_cast<int>(error) + 1, text);
}

bool is(const Error& error, RenderError code) {
    return error.domain == QLatin1String(kErrorDomain) && error.code == static_cast<int>(code) + 1;
}

QImage makeMaskImage(WebcamMaskShape shape, QSizeF size, double roundedRadius) {
    const int w = wholeSide(size.width());
    const int h = wholeSide(size.height());
    QImage mask(w, h, QImage::Format_Grayscale8);
    if (mask.isNull())
        return {};
    // A new QImage holds undefined bytes, and the shapes below paint only their inside.
    mask.fill(Qt::black);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    const QRectF whole(0, 0, w, h);
    switch (shape) {
    case WebcamMaskShape::circle: painter.drawEllipse(whole); break;
    case WebcamMaskShape::rect: painter.fillRect(whole, Qt::white); break;
    case WebcamMaskShape::rounded: {
        // A radius that is not finite counts as 0. On a 200 x 100 mask a radius of 80 becomes 50,
        // which makes the short ends half circles.
        const double r = std::min(std::max(std::isfinite(roundedRadius) ? roundedRadius : 0.0, 0.0), std::min(w, h) * 0.5);
        QPainterPath path;
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(whole, r, r);
        painter.drawPath(path);
        break;
    }
    }
    return mask;
}

QImage maskAlpha(const QImage& mask) {
    if (mask.isNull())
        return {};
    const QImage grey = mask.convertToFormat(QImage::Format_Grayscale8);
    QImage alpha(grey.size(), QImage::Format_Alpha8);
    // Copied line by line and only for the width, because scan lines are padded. White (255)
    // becomes fully opaque and the antialiased greys become partial alpha.
    for (int y = 0; y < grey.height(); ++y)
        std::copy_n(grey.constScanLine(y), grey.width(), alpha.scanLine(y));
    return alpha;
}

QTransform fitTransform(QSizeF imageSize, const QRectF& target) {
    if (!(imageSize.width() > 0 && imageSize.height() > 0))
        return {};
    // The larger ratio covers the target, the smaller would leave bars. A 640 x 480 picture on a
    // 200 x 200 target gets max(0.3125, 0.4167), is 266.7 wide, and starts at dx = -33.3 with dy =
    // 0.
    const double s = std::max(target.width() / imageSize.width(), target.height() / imageSize.height());
    const double dx = target.center().x() - imageSize.width() * s / 2;
    const double dy = target.center().y() - imageSize.height() * s / 2;
    return QTransform(s, 0, 0, s, dx, dy);
}

QImage maskedPicture(const QImage& frame, QSize size, WebcamMaskShape shape, const QImage& alpha) {
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    out.fill(Qt::transparent);
    if (frame.isNull() || size.isEmpty())
        return out;
    QPainter painter(&out);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF whole(QPointF(0, 0), QSizeF(size));
    if (shape == WebcamMaskShape::rect) {
        // Stretched, not cut: the whole picture the camera saw stays in the box.
        painter.drawImage(whole, frame);
        return out;
    }
    painter.setTransform(fitTransform(QSizeF(frame.size()), whole));
    painter.drawImage(0, 0, frame);
    // The mask is in the box's coordinates, not the frame's, so the covering transform must go
    // before it is drawn.
    painter.resetTransform();
    if (!alpha.isNull()) {
        // DestinationIn keeps the picture already drawn, multiplied by the alpha of what is drawn
        // now. With a null alpha the covered picture stays uncut.
        painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        painter.drawImage(whole, alpha);
    }
    return out;
}

int decodeWidth(QSize natural, QSize size) {
    if (natural.isEmpty() || size.isEmpty())
        return 0;
    const double s = std::max(double(size.width()) / natural.width(), double(size.height()) / natural.height());
    // Rounded up so that the decoded frame does not fall short of the box. For 1280 x 720 and a
    // 200 x 200 box the scale is 0.2778 and the width 356, about 200.3 high.
    return std::min(natural.width(), static_cast<int>(std::ceil(natural.width() * s)));
}

} // namespace vesk::WebcamMaskPreRenderer
