/*
 * Works out the sizes and rectangles of an export and predicts its file size. The canvas starts
 * from the cropped source, grows by padding or shadow margin and perhaps to an aspect ratio, and
 * is then scaled to a render size with even sides. Stored rectangles are fractions whose y counts
 * up, so the crop is flipped on its way to pixels, while the webcam rectangle is returned still
 * y-up. The size estimate extrapolates from a sample encode. The functions keep no state.
 */
#include "export/video/ExportGeometry.h"

#include "export/video/VideoExportTimeMap.h"
#include "foundation/InputLimits.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {

namespace {

// The MP4 index of a movie the export writes, measured on its files: per video frame a
// size, a decoding-time and a composition-time entry and its share of the chunk table;
// per audio packet a size; and the headers.
constexpr double kIndexBytesPerFrame = 12;
constexpr double kIndexBytesPerAudioPacket = 5;
constexpr double kContainerBytes = 4096;

// Negative sides lose their sign, and NaN becomes 1 because std::max keeps its first argument when
// the comparison fails. Callers can therefore divide by either side.
QSizeF atLeastOne(QSizeF size) {
    return QSizeF(std::max(1.0, std::abs(size.width())), std::max(1.0, std::abs(size.height())));
}

// The crop clamped so that the content is never empty: fractions, y-up.
QRectF clampedCrop(const QRectF& crop) {
    // Stopping the origin at 0.98 leaves at least 0.02 for the size, so the bounds of the clamps
    // below never cross. An x of 0.99 with width 0.5 becomes 0.98 and 0.02.
    const double x = std::clamp(crop.x(), 0.0, 0.98);
    const double y = std::clamp(crop.y(), 0.0, 0.98);
    const double w = std::clamp(crop.width(), 0.02, 1.0 - x);
    const double h = std::clamp(crop.height(), 0.02, 1.0 - y);
    return QRectF(x, y, w, h);
}

} // namespace

// Rounds to a whole number, then up to an even one, never below 2: 1080.4 gives 1080, 1080.5 gives
// 1082.
double evenPixelLength(double value) {
    double rounded = std::round(value); // halves away from zero
    // Written as a negation so that NaN also ends up as 2.
    if (!(rounded >= 2))
        return 2;
    if (std::fmod(rounded, 2.0) != 0)
        rounded += 1;
    return rounded;
}

QSizeF croppedSourceSize(const std::optional<QRectF>& cropRect, QSizeF sourceSize) {
    const QSizeF size = atLeastOne(sourceSize);
    if (!cropRect)
        return size;
    const QRectF crop = clampedCrop(*cropRect);
    return QSizeF(std::max(1.0, size.width() * crop.width()), std::max(1.0, size.height() * crop.height()));
}

QSizeF exportRenderSize(std::optional<int> resolutionHeight, QSizeF baseSize) {
    QSizeF size = atLeastOne(baseSize);
    if (resolutionHeight && *resolutionHeight > 0) {
        // A height of 1 would be raised to 2 at the end anyway; doing it first lets the width
        // scale by the same factor.
        const double h = *resolutionHeight == 1 ? 2 : *resolutionHeight;
        // The width follows the height to keep the proportions: 1920 x 1080 at height 720 gives
        // 1280 x 720.
        size = QSizeF(size.width() * h / size.height(), h);
    }
    return QSizeF(evenPixelLength(size.width()), evenPixelLength(size.height()));
}

// Example: in content 1000 tall at top 0, y 0.1 and height 0.2 give a height of 200 and a top of
// 1000 - 100 - 200 = 700.
QRectF yUpFractionToPixels(const QRectF& rect, const QRectF& content) {
    const double width = std::max(content.width() * rect.width(), 1.0);
    const double height = std::max(content.height() * rect.height(), 1.0);
    const double left = content.left() + rect.x() * content.width();
    // The stored y counts up from the content's lower edge.
    const double top = content.top() + content.height() - rect.y() * content.height() - height;
    return QRectF(left, top, width, height);
}

QRect cropPixelRect(const std::optional<QRectF>& cropRect, const QRect& extent) {
    if (!cropRect)
        return extent;
    const QRectF pixels = yUpFractionToPixels(clampedCrop(*cropRect), QRectF(extent));
    // Edges round outwards, so a partly covered pixel is kept; the intersection then drops
    // whatever that pushed past the extent.
    const int left = static_cast<int>(std::floor(pixels.left()));
    const int top = static_cast<int>(std::floor(pixels.top()));
    const int right = static_cast<int>(std::ceil(pixels.left() + pixels.width()));
    const int bottom = static_cast<int>(std::ceil(pixels.top() + pixels.height()));
    return QRect(left, top, right - left, bottom - top).intersected(extent);
}

ExportCanvas exportCanvas(const ExportCanvasInputs& inputs, std::optional<int> outputHeight) {
    ExportCanvas canvas;
    const QSizeF source = atLeastOne(inputs.sourceSize);
    canvas.padding = inputs.showBackground ? inputs.backgroundPadding : 0;
    // The shadow needs room of its own only when no background padding surrounds the content.
    canvas.shadowMargin = inputs.showShadow && !inputs.showBackground ? inputs.shadowIntensity * 20 : 0;
    canvas.shadowRadius = inputs.shadowIntensity * 10;
    // Both margins count twice, once for each opposite side.
    const double grow = 2 * canvas.padding + 2 * canvas.shadowMargin;
    canvas.contentSize = croppedSourceSize(inputs.cropRect, source);
    if (inputs.geometryFlag()) {
        const double cw = std::max(1.0, canvas.contentSize.width() + grow);
        const double ch = std::max(1.0, canvas.contentSize.height() + grow);
        const std::optional<double> ratio = inputs.canvasAspectRatio;
        if (ratio && std::isfinite(*ratio) && *ratio > 0) {
            // Only one side is stretched to reach the ratio, so the content always fits. A 1000 x
            // 1000 box at ratio 2 becomes 2000 x 1000, at ratio 0.5 it becomes 1000 x 2000.
            if (*ratio > cw / ch) {
                canvas.width = std::ceil(*ratio * ch);
                canvas.height = std::ceil(ch);
            } else {
                canvas.width = std::ceil(cw);
                canvas.height = std::ceil(cw / *ratio);
            }
        } else {
            canvas.width = std::ceil(cw);
            canvas.height = std::ceil(ch);
        }
    } else {
        // Here the canvas comes from the uncropped source, and the aspect ratio is not consulted.
        canvas.width = source.width() + grow;
        canvas.height = source.height() + grow;
    }
    // Centres the content, which also shares out evenly the space added for the aspect ratio.
    canvas.contentOffset = QPointF((canvas.width - canvas.contentSize.width()) / 2,
                                   (canvas.height - canvas.contentSize.height()) / 2);
    // Only renderSize is scaled to the output height; the other canvas fields stay in source
    // pixels.
    const QSizeF render = exportRenderSize(outputHeight, QSizeF(canvas.width, canvas.height));
    canvas.renderSize = QSize(static_cast<int>(render.width()), static_cast<int>(render.height()));
    return canvas;
}

std::optional<QSizeF> exportDimensions(const ExportCanvasInputs& inputs, std::optional<int> resolutionHeight) {
    // The negated tests turn away NaN along with sides of 1 or less.
    if (!(inputs.sourceSize.width() > 1) || !(inputs.sourceSize.height() > 1))
        return std::nullopt;
    const ExportCanvas canvas = exportCanvas(inputs, std::nullopt);
    const QSizeF base(std::max(1.0, std::abs(canvas.width)), std::max(1.0, std::abs(canvas.height)));
    // A height that is not allowed falls back to the canvas's own size instead of failing.
    return exportRenderSize(isAllowedExportHeight(resolutionHeight) ? resolutionHeight : std::nullopt, base);
}

// Places the webcam picture in canvas pixels with y counting up. On a 1920 x 1080 canvas, the
// medium size with a non-circular mask is 384 x 288, and the top right corner puts its origin at
// (1520, 776).
QRectF webcamOverlayRect(const WebcamLayout& layout, double canvasWidth, double canvasHeight) {
    double f = layout.scale;
    // A size preset overrides the stored scale, except custom, which keeps it.
    if (layout.sizePreset) {
        switch (*layout.sizePreset) {
        case WebcamSizePreset::small: f = 0.14; break;
        case WebcamSizePreset::medium: f = 0.2; break;
        case WebcamSizePreset::large: f = 0.28; break;
        case WebcamSizePreset::custom: break;
        }
    }
    f = f < 1 ? std::max(f, 0.05) : 1.0; // NaN fails the test and becomes 1
    const double W = canvasWidth;
    const double H = canvasHeight;
    const double w = f * W;
    // A circle needs a square box; other masks get a 4:3 one.
    const double h = layout.maskShape == WebcamMaskShape::circle ? w : 0.75 * w;
    constexpr double kMargin = 16;
    QPointF origin;
    auto custom = [&] {
        // The stored x and y give the centre as canvas fractions, so half the size is taken off; a
        // missing value means the middle.
        return QPointF(layout.x.value_or(0.5) * W - w * 0.5, layout.y.value_or(0.5) * H - h * 0.5);
    };
    auto corner = [&](bool left, bool top) {
        return QPointF(left ? kMargin : W - w - kMargin, top ? H - h - kMargin : kMargin);
    };
    // The layout preset wins over the anchor, which is read only when no preset is set.
    if (layout.layoutPreset) {
        switch (*layout.layoutPreset) {
        case WebcamLayoutPreset::topLeft: origin = corner(true, true); break;
        case WebcamLayoutPreset::topRight: origin = corner(false, true); break;
        case WebcamLayoutPreset::bottomLeft: origin = corner(true, false); break;
        case WebcamLayoutPreset::bottomRight: origin = corner(false, false); break;
        case WebcamLayoutPreset::center: origin = QPointF((W - w) * 0.5, (H - h) * 0.5); break;
        case WebcamLayoutPreset::custom: origin = custom(); break;
        }
    } else {
        switch (layout.anchor) {
        case WebcamAnchor::topLeft: origin = corner(true, true); break;
        case WebcamAnchor::topRight: origin = corner(false, true); break;
        case WebcamAnchor::bottomLeft: origin = corner(true, false); break;
        case WebcamAnchor::bottomRight: origin = corner(false, false); break;
        case WebcamAnchor::custom: origin = custom(); break;
        }
    }
    // CGRectIntegral: the smallest whole rectangle holding this one.
    const double left = std::floor(origin.x());
    const double bottom = std::floor(origin.y());
    const double right = std::ceil(origin.x() + w);
    const double top = std::ceil(origin.y() + h);
    // With y counting up, the rectangle's y is its lower edge, though QRectF calls it top.
    return QRectF(left, bottom, right - left, top - bottom);
}

std::optional<int> nearestAllowedFrameRate(double sourceRate) {
    if (!std::isfinite(sourceRate) || !(sourceRate > 1))
        return std::nullopt;
    static constexpr std::array kRates{5, 10, 15, 24, 30, 60};
    int best = kRates.front();
    // The strict comparison keeps the lower rate on a tie: 45 gives 30, while 29.97 gives 30 and
    // 120 gives 60.
    for (int rate : kRates)
        if (std::abs(rate - sourceRate) < std::abs(best - sourceRate))
            best = rate;
    return best;
}

std::optional<std::int64_t> estimatedExportFileSize(const ExportSizeEstimateInputs& inputs) {
    if (!checkedPixelSize(inputs.canvas.width(), inputs.canvas.height()))
        return std::nullopt;
    if (!std::isfinite(inputs.length) || !(inputs.length > 0))
        return std::nullopt;
    if (!isAllowedExportFps(inputs.fps) && !nearestAllowedFrameRate(inputs.sourceFrameRate))
        return std::nullopt;
    const std::optional<ExportEncodeSample>& sample = inputs.sample;
    // Both counts are divisors below, so a sample lacking either kind of frame gives no estimate.
    if (!sample || sample->stretches <= 0 || sample->otherFrames <= 0 || sample->fps <= 0)
        return std::nullopt;
    // Measured: a key frame costs what the stretches' first frames cost, every other frame
    // what the frames after them cost on average.
    const double frames = static_cast<double>(ExportFrameClock::make(sample->fps, inputs.length).frameCount());
    // Rounded up because a last, partial interval still opens with a key frame.
    const double keyFrames = std::ceil(frames / kExportKeyFrameInterval);
    const double keyBytes = static_cast<double>(sample->firstFrameBytes) / sample->stretches;
    const double otherBytes = static_cast<double>(sample->otherBytes) / static_cast<double>(sample->otherFrames);
    double bytes = keyFrames * keyBytes + std::max(frames - keyFrames, 0.0) * otherBytes;
    // AAC at its constant rate, in packets of 1024 samples at 48 kHz.
    const double audioPackets = inputs.audio ? std::ceil(inputs.length * 48000 / 1024) : 0;
    if (inputs.audio)
        bytes += kExportAudioBitRate / 8.0 * inputs.length;
    // The index: a size, a time and a place for every sample, a few kilobytes besides.
    bytes += frames * kIndexBytesPerFrame + audioPackets * kIndexBytesPerAudioPacket + kContainerBytes;
    // Checked before rounding, since llround has no defined result for infinity or NaN.
    if (!std::isfinite(bytes) || !(bytes > 0))
        return std::nullopt;
    return std::llround(bytes);
}

} // namespace vesk
