/*
 * Composes an export frame directly in 4:2:0. handles() decides whether the settings allow it and
 * must have said yes before a compositor is built, because the constructor and render() rely on
 * its whole, even sizes. The constructor prepares what stays the same across frames: the
 * background colour, the scaled annotation tiles and the picture pools. render() then works in a
 * fixed order: padding, source, annotations and chapter bar at canvas size, scaling to the output,
 * and last the webcam and watermark in output pixels.
 */
#include "export/video/YuvFrameCompositor.h"

#include "export/video/ChapterBarOverlay.h"
#include "export/video/ExportGeometry.h"
#include "export/video/WebcamMaskPreRenderer.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {

namespace {

bool isWhole(double value) { return std::isfinite(value) && value == std::floor(value); }
bool isEven(QSize size) { return size.width() % 2 == 0 && size.height() % 2 == 0 && !size.isEmpty(); }

// Both ends count, so of two regions that meet at one time both are shown at that instant.
bool shows(const AnnotationRegion& region, double t) { return region.startSec <= t && t <= region.endSec; }

} // namespace

// Turns down whatever render() has no step for, and sizes that would put chroma samples off the
// grid. An effect added to the settings needs a check here, or this path would leave it out of the
// frames silently.
bool YuvFrameCompositor::handles(const VideoFrameSettings& s, QSize sourceSize) {
    if (s.geometryFlag || s.showShadow || s.motionBlurAmount > 0 || s.cursorTrailOn || s.clickRipplesOn)
        return false;
    if (std::any_of(s.annotationRegions.begin(), s.annotationRegions.end(),
                    [](const AnnotationRegion& r) { return r.kind == AnnotationKind::spotlight; }))
        return false;
    const ExportCanvas& canvas = s.canvas;
    // Must come before the casts to int below: a fraction would be cut off there, and converting
    // NaN or an infinite value is undefined.
    if (!isWhole(canvas.width) || !isWhole(canvas.height) || !isEven(sourceSize) || !isEven(canvas.renderSize))
        return false;
    const QSize canvasSize(int(canvas.width), int(canvas.height));
    if (!isEven(canvasSize))
        return false;
    if (s.showBackground && canvas.padding > 0) {
        // A square, opaque padding of an even number of whole pixels: the picture's chroma
        // samples stay on the canvas's.
        const double p = canvas.padding;
        if (s.backgroundCornerRadius > 0 || s.backgroundColor.alpha() != 255 || !isWhole(p) || int(p) % 2 != 0)
            return false;
        // The canvas must be exactly the picture plus its margins, as render() places the picture
        // without scaling: 1920 x 1080 with a padding of 40 needs 2000 x 1160.
        return canvasSize == sourceSize + QSize(2 * int(p), 2 * int(p));
    }
    return canvasSize == sourceSize;
}

YuvFrameCompositor::YuvFrameCompositor(SharedFrameSettings settings) : m_settings(std::move(settings)) {
    const VideoFrameSettings& s = *m_settings;
    m_canvasSize = QSize(int(s.canvas.width), int(s.canvas.height));
    // The same condition as in handles(); a padding without a background counts as none. The two
    // must change together.
    m_padding = s.showBackground && s.canvas.padding > 0 ? int(s.canvas.padding) : 0;
    m_background = YuvDrawing::yuvOf(s.backgroundColor);
    m_canvasPool = std::make_unique<media::YuvPicturePool>(m_canvasSize);
    m_renderPool = std::make_unique<media::YuvPicturePool>(s.canvas.renderSize);

    // Each annotation's image scaled into its rectangle once, as the picture compositor
    // draws it there on every frame: same sampling, the fraction of a pixel kept.
    const QSizeF content(m_canvasSize - QSize(2 * m_padding, 2 * m_padding));
    for (const AnnotationRegion& region : s.annotationRegions) {
        const auto found = s.annotationImages.find(region.id);
        if (found == s.annotationImages.end() || found->second.isNull())
            continue;
        const QRectF target = yUpFractionToPixels(region.rect, QRectF(QPointF(0, 0), content));
        // Rounded outwards so that the tile holds each pixel the rectangle touches. Edges at 10.3
        // and 20.6 give pixels 10 to 21, a tile 11 wide, and the image is drawn in it from 0.3,
        // which keeps the soft edge.
        const QPoint from(int(std::floor(target.left())), int(std::floor(target.top())));
        const QPoint to(int(std::ceil(target.right())), int(std::ceil(target.bottom())));
        // At least one pixel each way, since a rectangle without extent would otherwise ask for an
        // empty image.
        QImage tile(QSize(std::max(1, to.x() - from.x()), std::max(1, to.y() - from.y())), QImage::Format_ARGB32_Premultiplied);
        if (tile.isNull())
            continue;
        tile.fill(Qt::transparent);
        {
            QPainter painter(&tile);
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawImage(target.translated(-from), found->second);
        }
        // The region pointer leads into the settings object that m_settings refers to, so its list
        // of regions must not change while the compositor lives. Adding the padding turns content
        // coordinates into canvas ones.
        m_annotations.push_back({&region, std::move(tile), from + QPoint(m_padding, m_padding)});
    }
}

media::YuvPicture YuvFrameCompositor::render(const media::YuvPicture& source, double t, const QImage* webcamFrame) const {
    const VideoFrameSettings& s = *m_settings;
    const bool annotated =
        std::any_of(m_annotations.begin(), m_annotations.end(), [t](const PlacedImage& p) { return shows(*p.region, t); });
    const bool barred = !s.chapters.empty();

    // Stands for the source's own picture until something has to be drawn; the check on frame()
    // further down depends on that. With no step needed the source is returned as it came.
    media::YuvPicture canvas = source;
    if (m_padding > 0 || annotated || barred) {
        canvas = m_canvasPool->take();
        // A picture the pool could not provide is returned as null, and the caller has to check
        // for it.
        if (canvas.isNull())
            return canvas;
        if (m_padding > 0) {
            const int w = m_canvasSize.width(), h = m_canvasSize.height(), p = m_padding;
            // Two full-width bands and two side bands between them. Together with the copied
            // source they cover the whole canvas, so nothing of the pooled picture's earlier
            // content shows through.
            YuvDrawing::fill(canvas, QRect(0, 0, w, p), m_background);
            YuvDrawing::fill(canvas, QRect(0, h - p, w, p), m_background);
            YuvDrawing::fill(canvas, QRect(0, p, p, h - 2 * p), m_background);
            YuvDrawing::fill(canvas, QRect(w - p, p, p, h - 2 * p), m_background);
        }
        YuvDrawing::copy(source, canvas, QPoint(m_padding, m_padding));
        // Drawn in the order of the settings, so a later annotation covers an earlier one.
        for (const PlacedImage& placed : m_annotations)
            if (shows(*placed.region, t))
                YuvDrawing::blendOver(canvas, placed.tile, placed.at);
        if (barred) {
            const std::array<double, 4> accent{s.accentColor.redF(), s.accentColor.greenF(), s.accentColor.blueF(), 1.0};
            const QRectF shown(s.canvas.contentOffset, s.canvas.contentSize);
            if (auto bar = renderOverlayImage(s.chapters, s.chapterStyle, accent, t, s.duration, shown))
                YuvDrawing::blendOver(canvas, bar->image, bar->topLeft);
        }
    }

    media::YuvPicture frame = canvas;
    if (s.outputHeightSet && s.canvas.renderSize != m_canvasSize) {
        frame = m_renderPool->take();
        if (frame.isNull())
            return frame;
        YuvDrawing::resize(canvas, frame);
    }
    const bool webcam = s.webcam && webcamFrame && !webcamFrame->isNull() && !s.webcam->rect.isEmpty();
    const bool watermark = !s.watermark.isNull();
    // Needed only if neither the canvas nor the scaling step has replaced the source.
    if ((webcam || watermark) && frame.frame() == source.frame()) {
        // The source is only read (the decoder's own picture, or one its reader keeps):
        // drawn on, it becomes a copy.
        media::YuvPicture copy = m_renderPool->take();
        if (copy.isNull())
            return copy;
        YuvDrawing::copy(frame, copy, QPoint(0, 0));
        frame = std::move(copy);
    }
    // Laid on after the scaling, so cam.rect is in output pixels and the webcam is not resampled a
    // second time. The watermark follows and lies on top of it.
    if (webcam) {
        const WebcamOverlay& cam = *s.webcam;
        YuvDrawing::blendOver(frame, WebcamMaskPreRenderer::maskedPicture(*webcamFrame, cam.rect.size(), cam.shape, cam.maskAlpha),
                              cam.rect.topLeft());
    }
    if (watermark) {
        // The conditional yields a temporary QImage in both cases, and the reference keeps it
        // alive to the end of the block. A mark of another size is scaled again for each frame.
        const QImage& mark = s.watermark.size() == s.watermarkRect.size()
                                 ? s.watermark
                                 : s.watermark.scaled(s.watermarkRect.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        YuvDrawing::blendOver(frame, mark, s.watermarkRect.topLeft());
    }
    return frame;
}

} // namespace vesk
