/*
 * Works out where the editor's canvas and the player lie in a host area. The canvas comes from the
 * export's own geometry in source units; one scale then fits it to the host, and both rectangles
 * are centred and rounded outward to whole pixels. No layout results when the host or the canvas
 * has no usable size.
 */
#include "video/view/PreviewLayout.h"

#include "export/video/ExportGeometry.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// The smallest whole rectangle holding `r`. A hair of floating-point noise (1920 × 0.4 is
// not quite 768) does not make it a pixel larger.
QRect integral(const QRectF& r) {
    constexpr double kNoise = 1e-6;
    const double left = std::floor(r.left() + kNoise);
    const double top = std::floor(r.top() + kNoise);
    const double right = std::ceil(r.right() - kNoise);
    const double bottom = std::ceil(r.bottom() - kNoise);
    return QRect(static_cast<int>(left), static_cast<int>(top), static_cast<int>(std::max(0.0, right - left)),
                 static_cast<int>(std::max(0.0, bottom - top)));
}

bool finiteSize(const ExportCanvas& canvas) { return std::isfinite(canvas.width) && std::isfinite(canvas.height); }

} // namespace

QSizeF previewVideoSize(QSizeF sourceSize) {
    // Also false for NaN, so one bad side replaces both: 0×1080 gives 16×9, while 0.5×200 gives
    // 1×200.
    if (sourceSize.width() > 0 && sourceSize.height() > 0)
        return QSizeF(std::max(1.0, sourceSize.width()), std::max(1.0, sourceSize.height()));
    return QSizeF(16, 9);
}

std::optional<PreviewLayout> previewLayout(const PreviewLayoutInputs& inputs, QSize host) {
    if (!(host.width() > 1 && host.height() > 1))
        return std::nullopt;
    const QSizeF video = inputs.videoSize;
    ExportCanvasInputs canvasInputs;
    canvasInputs.sourceSize = video;
    canvasInputs.showBackground = inputs.showBackground;
    canvasInputs.backgroundPadding = std::max(0.0, inputs.padding); // NaN gives 0 too
    canvasInputs.canvasAspectRatio = inputs.aspectRatio;
    // Sized as a canvas of its own whether or not a ratio is set: whole pixels, at least 1.
    canvasInputs.alwaysOnCanvas = true;
    ExportCanvas canvas = exportCanvas(canvasInputs, std::nullopt);
    // A ratio that makes the size overflow or turn NaN is dropped and the canvas sized once more
    // without it.
    if (!finiteSize(canvas)) {
        canvasInputs.canvasAspectRatio.reset();
        canvas = exportCanvas(canvasInputs, std::nullopt);
    }
    const double W = canvas.width;
    const double H = canvas.height;
    if (!finiteSize(canvas) || !(W > 0) || !(H > 0))
        return std::nullopt;
    // The tighter side decides: 1920×1080 in an 800×301 host gives 301/1080, a canvas 535.1 wide
    // from 132.4 to 667.6, rounded to 132 to 668.
    const double s = std::min(host.width() / W, host.height() / H);
    PreviewLayout layout;
    layout.scale = s;
    const QSizeF canvasSize(W * s, H * s);
    layout.canvas = integral(QRectF(QPointF((host.width() - canvasSize.width()) / 2, (host.height() - canvasSize.height()) / 2),
                                    canvasSize));
    const QSizeF playerSize(video.width() * s, video.height() * s);
    // Relative to the canvas's top-left corner, not the host's, and centred in the already rounded
    // canvas.
    layout.player = integral(QRectF(QPointF((layout.canvas.width() - playerSize.width()) / 2,
                                            (layout.canvas.height() - playerSize.height()) / 2),
                                    playerSize));
    layout.cornerRadius = inputs.showBackground && std::isfinite(inputs.cornerRadius) ? std::max(0.0, s * inputs.cornerRadius) : 0;
    return layout;
}

} // namespace vesk
