#pragma once

#include "video/WebcamLayout.h"

#include <QRect>
#include <QRectF>
#include <QSize>
#include <QSizeF>

#include <cstdint>
#include <optional>

namespace vesk {

// Sizes of the exported picture, shared by the export, the effects panel's estimates and
// the webcam pass. Pure; any thread.

// A whole, even pixel count: rounded half away from zero, at least 2, odd raised by 1.
double evenPixelLength(double value);

// The shown part of a source of `sourceSize` (sides made absolute and at least 1): the
// crop's origin clamped to 0...0.98, its size to 0.02...(1 - origin).
QSizeF croppedSourceSize(const std::optional<QRectF>& cropRect, QSizeF sourceSize);

// `baseSize` scaled to `resolutionHeight` (1 counts as 2; none or 0 keeps the size), each
// side through evenPixelLength.
QSizeF exportRenderSize(std::optional<int> resolutionHeight, QSizeF baseSize);

// A rectangle stored in fractions of `content`, measured from its lower-left corner
// (the project file's y-up form), in the y-down pixels of `content`. Width and height
// are at least one pixel.
QRectF yUpFractionToPixels(const QRectF& rect, const QRectF& content);

// The crop in frame pixels (y-down): the clamped crop of `extent`, made integral; the
// whole extent without a crop.
QRect cropPixelRect(const std::optional<QRectF>& cropRect, const QRect& extent);

// What the canvas depends on.
struct ExportCanvasInputs {
    QSizeF sourceSize; // upright
    bool showBackground = false;
    double backgroundPadding = 0;
    bool showShadow = false;
    double shadowIntensity = 0;
    std::optional<double> canvasAspectRatio;
    std::optional<QRectF> cropRect;
    bool hasGradient = false;
    double motionBlurAmount = 0;
    // Sizes the canvas as the geometry settings do even without one (the webcam pass).
    bool alwaysOnCanvas = false;

    // An aspect ratio, a crop, a gradient or motion blur: the frame is placed on a canvas
    // of its own rather than padded.
    bool geometryFlag() const {
        return alwaysOnCanvas || canvasAspectRatio.has_value() || cropRect.has_value() || hasGradient || motionBlurAmount > 0;
    }
};

// The picture before scaling to the output height, and where the content sits on it.
struct ExportCanvas {
    double width = 1;
    double height = 1;
    double padding = 0;
    double shadowMargin = 0;
    double shadowRadius = 0;
    QSizeF contentSize;
    QPointF contentOffset; // from the canvas's top-left
    QSize renderSize;      // even
};

ExportCanvas exportCanvas(const ExportCanvasInputs& inputs, std::optional<int> outputHeight);

// The size the effects panel shows: none for a source whose width or height is not above
// 1; the output height counts only when it is an allowed one.
std::optional<QSizeF> exportDimensions(const ExportCanvasInputs& inputs, std::optional<int> resolutionHeight);

// The webcam overlay on a W x H canvas, y-up (origin at the bottom left), made integral.
QRectF webcamOverlayRect(const WebcamLayout& layout, double canvasWidth, double canvasHeight);

// What the export writes: a key frame at least every 250 frames, sound at 192 kb/s.
inline constexpr int kExportKeyFrameInterval = 250;
inline constexpr int kExportAudioBitRate = 192000;

// What the export's encoder wrote for a few stretches of an edit, each encoded on its
// own as the export encodes (ExportSizeSampler): the key frame each stretch begins with,
// and the frames after it.
struct ExportEncodeSample {
    int fps = 30;                     // the export's frame rate
    int stretches = 0;
    std::int64_t firstFrameBytes = 0; // of all stretches together
    std::int64_t otherFrames = 0;
    std::int64_t otherBytes = 0;
    bool operator==(const ExportEncodeSample&) const = default;
};

// The estimate the effects panel shows beside its export settings.
struct ExportSizeEstimateInputs {
    QSizeF canvas;             // exportDimensions
    double length = 0;         // output seconds
    std::optional<int> fps;    // stored rate
    double sourceFrameRate = 0;
    bool audio = false;
    // What the encoder wrote for this edit; none before it was measured.
    std::optional<ExportEncodeSample> sample;
};
// The allowed rate nearest to a source rate (ties keep the lower one); none for a rate
// that is not finite or not above 1.
std::optional<int> nearestAllowedFrameRate(double sourceRate);
// The movie's size: the sampled frames' bytes spread over every frame of the output (a
// key frame every 250 frames as the export asks for them, the sampled rate of the frames
// between), the sound at its bit rate and the container's index. None without a sample
// or for an output the other inputs rule out (no size, no length, no usable rate).
std::optional<std::int64_t> estimatedExportFileSize(const ExportSizeEstimateInputs& inputs);

} // namespace vesk
