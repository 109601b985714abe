#pragma once

#include "export/video/VideoFrameSettings.h"

#include <QImage>
#include <QRectF>
#include <QSize>

#include <optional>

namespace vesk {

// Draws one output frame from a source frame: crop, spotlights, annotation images, cursor
// effects, motion blur, canvas with background, rounded corners and shadow, chapter bar,
// scaling to the output height, webcam, watermark. The export and the editor's preview both draw through it, so what
// the preview shows is what the export writes. Works only on its settings; any thread,
// several frames at once.
class VideoFrameCompositor {
public:
    explicit VideoFrameCompositor(SharedFrameSettings settings);

    const VideoFrameSettings& settings() const { return *m_settings; }

    // The frame shown at source time `t`, Format_ARGB32_Premultiplied, of the render
    // size; empty places are transparent (black once encoded).
    QImage render(const QImage& source, double t) const;
    // The same scaled to `size` through resampleCanvas (for a preview of another size).
    QImage render(const QImage& source, double t, QSize size) const;
    // With the webcam overlay of the settings showing `webcamFrame` (upright, as decoded);
    // a null frame: the webcam is absent at this time.
    QImage renderWithWebcam(const QImage& source, double t, const QImage& webcamFrame) const;

private:
    QImage compose(const QImage& source, double t, const QImage* webcamFrame) const;

    SharedFrameSettings m_settings;
};

// Frame helpers, y-down Format_ARGB32_Premultiplied throughout.

// The canvas background: the gradient along GradientFill::lineFor of the canvas (colours
// of the wrong shape fall back to `color`), else the plain colour.
QImage makeCanvasBackground(const QColor& color, const std::optional<GradientFill>& gradient, QSize canvas);
// `image` scaled onto `size`: area averaging to shrink, linear interpolation to enlarge.
QImage resampleCanvas(const QImage& image, QSize size);
// A horizontal box blur of 2 * radius + 1 pixels, edges replicated.
QImage motionBlurred(const QImage& image, int radius);
// `image` over its own black shadow: its alpha blurred with a Gaussian of sigma radius / 2,
// no offset. The result is larger by `spread` on every side.
QImage withDropShadow(const QImage& image, double radius, int* spread);
// The darkness of a spotlight: its colour's alpha clamped to 0...1; 0.58 when it is not a
// number or the stored colour is unreadable.
double spotlightDarkness(const std::optional<CodableColor>& color);

} // namespace vesk
