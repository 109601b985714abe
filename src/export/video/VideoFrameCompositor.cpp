#include "export/video/VideoFrameCompositor.h"

#include "export/video/ChapterBarOverlay.h"
#include "export/video/WebcamMaskPreRenderer.h"
#include "recording/render/CursorRenderers.h"

#include <QPainter>
#include <QPainterPath>
#include <QLinearGradient>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {

namespace {

constexpr QImage::Format kFormat = QImage::Format_ARGB32_Premultiplied;

cv::Mat matOf(QImage& image) {
    return cv::Mat(image.height(), image.width(), CV_8UC4, image.bits(), static_cast<size_t>(image.bytesPerLine()));
}

cv::Mat constMatOf(const QImage& image) {
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar*>(image.constBits()),
                   static_cast<size_t>(image.bytesPerLine()));
}

QImage blankImage(QSize size) {
    QImage image(size, kFormat);
    image.fill(Qt::transparent);
    return image;
}

QColor colorOf(const CodableColor& rgba, const QColor& fallback) {
    auto channel = [](double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : -1.0; };
    const double r = channel(rgba.r), g = channel(rgba.g), b = channel(rgba.b), a = channel(rgba.a);
    if (r < 0 || g < 0 || b < 0 || a < 0)
        return fallback;
    return QColor::fromRgbF(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b), static_cast<float>(a));
}

// Whole pixels of a rectangle, edges rounded, for fills that must not blend at their edge.
QRect pixelRect(const QRectF& rect) {
    const int left = static_cast<int>(std::lround(rect.left()));
    const int top = static_cast<int>(std::lround(rect.top()));
    const int right = static_cast<int>(std::lround(rect.right()));
    const int bottom = static_cast<int>(std::lround(rect.bottom()));
    return QRect(left, top, std::max(1, right - left), std::max(1, bottom - top));
}

// Outside every spotlight the picture is dimmed once per spotlight, inside one it is
// dimmed by the others only: each pass darkens the content and puts back its own rect.
void drawSpotlights(QImage& content, const VideoFrameSettings& settings, double t, const QRectF& contentRect) {
    for (const AnnotationRegion& region : settings.annotationRegions) {
        if (region.kind != AnnotationKind::spotlight || !(region.startSec <= t && t <= region.endSec))
            continue;
        // Rectangles are fractions of the shown content; here in the content's own pixels.
        const QRectF local = yUpFractionToPixels(region.rect, QRectF(QPointF(0, 0), contentRect.size()));
        const QRect lit = pixelRect(local).intersected(content.rect());
        const QImage before = content.copy(lit);
        QPainter painter(&content);
        painter.fillRect(content.rect(), QColor::fromRgbF(0, 0, 0, static_cast<float>(spotlightDarkness(region.colorRGBA))));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (!lit.isEmpty())
            painter.drawImage(lit.topLeft(), before);
    }
}

// Each image is scaled into its region's rectangle (fractions of the shown content).
void drawAnnotationImages(QImage& content, const VideoFrameSettings& settings, double t) {
    if (settings.annotationImages.empty())
        return;
    QPainter painter(&content);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF area(QPointF(0, 0), QSizeF(content.size()));
    for (const AnnotationRegion& region : settings.annotationRegions) {
        if (region.kind == AnnotationKind::spotlight || !(region.startSec <= t && t <= region.endSec))
            continue;
        const auto found = settings.annotationImages.find(region.id);
        if (found == settings.annotationImages.end() || found->second.isNull())
            continue;
        painter.drawImage(yUpFractionToPixels(region.rect, area), found->second);
    }
}

std::array<double, 4> componentsOf(const CodableColor& color) { return {color.r, color.g, color.b, color.a}; }

void drawCursorEffects(QImage& content, const VideoFrameSettings& s, double t, const QRectF& frameArea) {
    if (s.cursorTrailOn) {
        const auto color = componentsOf(s.cursorTrailColorRGBA);
        if (auto trail = renderCursorTrail(s.cursorPoints, color, t, s.cursorTrailWindowSec, frameArea, s.cursorTrailWidth))
            compositeOver(content, *trail);
    }
    if (s.clickRipplesOn) {
        const auto color = componentsOf(s.clickRippleColorRGBA);
        if (auto ripples =
                renderClickRipples(s.cursorClicks, color, t, s.clickRippleDurationSec, frameArea, s.clickRippleRadiusPx))
            compositeOver(content, *ripples);
    }
}

} // namespace

double spotlightDarkness(const std::optional<CodableColor>& color) {
    return color && std::isfinite(color->a) ? std::clamp(color->a, 0.0, 1.0) : 0.58;
}

QImage makeCanvasBackground(const QColor& color, const std::optional<GradientFill>& gradient, QSize canvas) {
    QImage image = blankImage(canvas);
    QPainter painter(&image);
    const QRectF rect(QPointF(0, 0), QSizeF(canvas));
    if (gradient) {
        const QLineF line = gradient->lineFor(rect);
        QLinearGradient fill(line.p1(), line.p2());
        fill.setColorAt(0, colorOf(gradient->startColor, color));
        fill.setColorAt(1, colorOf(gradient->endColor, color));
        fill.setSpread(QGradient::PadSpread);
        painter.fillRect(rect, fill);
    } else {
        painter.fillRect(rect, color);
    }
    return image;
}

QImage resampleCanvas(const QImage& image, QSize size) {
    if (image.isNull() || size.isEmpty() || image.size() == size)
        return image;
    QImage source = image.format() == kFormat ? image : image.convertToFormat(kFormat);
    QImage out(size, kFormat);
    cv::Mat dst = matOf(out);
    const bool shrinking = size.width() < source.width() || size.height() < source.height();
    cv::resize(constMatOf(source), dst, cv::Size(size.width(), size.height()), 0, 0,
               shrinking ? cv::INTER_AREA : cv::INTER_LINEAR);
    return out;
}

QImage motionBlurred(const QImage& image, int radius) {
    if (radius <= 0 || image.isNull())
        return image;
    QImage out(image.size(), kFormat);
    cv::Mat dst = matOf(out);
    cv::blur(constMatOf(image), dst, cv::Size(2 * radius + 1, 1), cv::Point(-1, -1), cv::BORDER_REPLICATE);
    return out;
}

QImage withDropShadow(const QImage& image, double radius, int* spread) {
    const double sigma = std::max(radius, 0.0) / 2;
    const int pad = sigma > 0 ? static_cast<int>(std::ceil(3 * sigma)) : 0;
    if (spread)
        *spread = pad;
    const QSize size(image.width() + 2 * pad, image.height() + 2 * pad);
    cv::Mat alpha = cv::Mat::zeros(size.height(), size.width(), CV_8UC1);
    const cv::Mat source = constMatOf(image);
    cv::Mat channels[4];
    cv::split(source, channels);
    channels[3].copyTo(alpha(cv::Rect(pad, pad, image.width(), image.height()))); // BGRA in memory: alpha last
    if (sigma > 0)
        cv::GaussianBlur(alpha, alpha, cv::Size(0, 0), sigma, sigma, cv::BORDER_CONSTANT);
    // Black with the blurred alpha: premultiplied, its colour channels stay zero.
    QImage out(size, kFormat);
    cv::Mat dst = matOf(out);
    const cv::Mat zero = cv::Mat::zeros(size.height(), size.width(), CV_8UC1);
    const cv::Mat planes[4] = {zero, zero, zero, alpha};
    cv::merge(planes, 4, dst);
    QPainter painter(&out);
    painter.drawImage(pad, pad, image);
    return out;
}

VideoFrameCompositor::VideoFrameCompositor(SharedFrameSettings settings) : m_settings(std::move(settings)) {}

QImage VideoFrameCompositor::render(const QImage& source, double t) const { return compose(source, t, nullptr); }

QImage VideoFrameCompositor::renderWithWebcam(const QImage& source, double t, const QImage& webcamFrame) const {
    return compose(source, t, &webcamFrame);
}

QImage VideoFrameCompositor::render(const QImage& source, double t, QSize size) const {
    return resampleCanvas(render(source, t), size);
}

QImage VideoFrameCompositor::compose(const QImage& source, double t, const QImage* webcamFrame) const {
    const VideoFrameSettings& s = *m_settings;
    const ExportCanvas& canvas = s.canvas;
    // The source clamped to its extent and cropped: everything below works in the
    // content's own pixels, edges replicated where a filter reaches past them.
    const QRect contentRect = cropPixelRect(s.cropRect, source.rect());
    // Converted only when something draws on it or reads its alpha: the decoder's opaque
    // frame laid on the canvas as it came is a copy of rows, not a blend, and a whole frame
    // is not copied at all.
    const bool drawnOn = s.showShadow || s.motionBlurAmount > 0 || s.cursorTrailOn || s.clickRipplesOn ||
                         std::any_of(s.annotationRegions.begin(), s.annotationRegions.end(),
                                     [t](const AnnotationRegion& r) { return r.startSec <= t && t <= r.endSec; });
    const bool wholeFrame = contentRect == source.rect();
    QImage content = drawnOn ? (wholeFrame ? source : source.copy(contentRect)).convertToFormat(kFormat)
                             : (wholeFrame ? source : source.copy(contentRect));
    if (drawnOn) {
        drawSpotlights(content, s, t, contentRect);
        drawAnnotationImages(content, s, t);
        // The trail and ripples follow the pointer over the shown part of the source.
        const QRectF contentArea(QPointF(-contentRect.x(), -contentRect.y()), QSizeF(source.size()));
        drawCursorEffects(content, s, t, contentArea);
        if (s.motionBlurAmount > 0)
            content = motionBlurred(content, static_cast<int>(std::lround(s.motionBlurAmount * 10)));
    }

    const QSize canvasSize(static_cast<int>(std::ceil(canvas.width)), static_cast<int>(std::ceil(canvas.height)));
    // An opaque, square-cornered padding of whole pixels covers every pixel of the canvas:
    // it needs no clearing first.
    const bool plainPadding = !s.geometryFlag && s.showBackground && canvas.padding > 0 && !(s.backgroundCornerRadius > 0) &&
                              s.backgroundColor.alpha() == 255 && canvasSize.width() == canvas.width &&
                              canvasSize.height() == canvas.height;
    QImage picture = plainPadding ? QImage(canvasSize, kFormat) : blankImage(canvasSize);
    {
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing);
        int spread = 0;
        QImage placed = s.showShadow ? withDropShadow(content, canvas.shadowRadius, &spread) : content;
        if (s.geometryFlag) {
            // Filled whether or not the background is shown: the canvas has no empty part.
            painter.drawImage(0, 0, makeCanvasBackground(s.backgroundColor, s.gradient, canvasSize));
            const QPointF at((canvas.width - content.width()) / 2, (canvas.height - content.height()) / 2);
            painter.drawImage(QPointF(std::round(at.x()) - spread, std::round(at.y()) - spread), placed);
        } else if (s.showBackground && canvas.padding > 0) {
            const QRectF whole(QPointF(0, 0), QSizeF(canvas.width, canvas.height));
            if (s.backgroundCornerRadius > 0) {
                QPainterPath rounded;
                rounded.addRoundedRect(whole, s.backgroundCornerRadius, s.backgroundCornerRadius);
                painter.fillPath(rounded, s.backgroundColor);
            } else {
                painter.fillRect(whole, s.backgroundColor);
            }
            const double p = std::round(canvas.padding);
            painter.drawImage(QPointF(p - spread, p - spread), placed);
        } else {
            const double m = std::round(canvas.shadowMargin);
            painter.drawImage(QPointF(m - spread, m - spread), placed);
        }
    }
    if (!s.chapters.empty()) {
        const std::array<double, 4> accent{s.accentColor.redF(), s.accentColor.greenF(), s.accentColor.blueF(), 1.0};
        const QRectF shown(canvas.contentOffset, canvas.contentSize);
        if (auto bar = renderOverlayImage(s.chapters, s.chapterStyle, accent, t, s.duration, shown)) {
            QPainter painter(&picture);
            painter.drawImage(bar->topLeft, bar->image);
        }
    }

    QImage frame = s.outputHeightSet ? resampleCanvas(picture, canvas.renderSize) : picture;
    if (frame.size() != canvas.renderSize) {
        // An odd canvas gains an empty line at its top (the render size is even).
        QImage even = blankImage(canvas.renderSize);
        QPainter painter(&even);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.drawImage(0, canvas.renderSize.height() - frame.height(), frame);
        frame = even;
    }
    if (s.webcam && webcamFrame && !webcamFrame->isNull() && !s.webcam->rect.isEmpty()) {
        // Laid over the finished picture where the final frame has it, so the picture
        // under it is not resampled again.
        const WebcamOverlay& cam = *s.webcam;
        QPainter painter(&frame);
        painter.drawImage(cam.rect.topLeft(),
                          WebcamMaskPreRenderer::maskedPicture(*webcamFrame, cam.rect.size(), cam.shape, cam.maskAlpha));
    }
    if (!s.watermark.isNull()) {
        QPainter painter(&frame);
        painter.drawImage(s.watermarkRect, s.watermark);
    }
    return frame;
}

} // namespace vesk
