#pragma once

#include "layers/CodableColor.h"
#include "layers/GradientFill.h"

#include <QRectF>
#include <QString>

#include <array>
#include <optional>

namespace vesk {

class VideoEditorVM;

// The crop edge a row of the Canvas section edits.
enum class CropEdge { left, top, right, bottom };

// What the Canvas section reads and writes: the canvas ratio, the wallpaper gradient,
// the crop by its four edges and the motion blur. The crop keeps the model's stored form,
// fractions of the source frame with y growing upward (top = 1 − maxY, bottom = minY);
// turning it into image space is the renderer's business.
namespace CanvasEdits {

struct AspectChoice {
    double tag;
    const char* title; // a localisation key
};
// "Original" (0, stored as none), "1:1", "16:9", "9:16", "4:3".
const std::array<AspectChoice, 5>& aspectChoices();
// The index of the choice the stored ratio selects: none as "Original"; a ratio that is
// none of the tags selects nothing.
std::optional<int> aspectChoiceIndex(std::optional<double> stored);
// What choosing `tag` stores: none for 0.
std::optional<double> aspectValue(double tag);

// The crop's smallest side, as a fraction of the frame.
inline constexpr double kMinimumCropSide = 0.02;

// The inset of `edge` in percent, 0…95; an inset of 95 % or more, or one that is not a
// number, reads 95. No crop reads as the full frame.
double cropInsetPercent(const std::optional<QRectF>& cropRect, CropEdge edge);
// `rect` with x and y in 0…0.98 (a non-number is 0) and each side at least 2 % and
// inside the frame.
QRectF normalizedCrop(const QRectF& rect);
// The crop after the user set `edge` to `percent` (any number; 95 % or more and
// not-a-number both mean 95 %): the opposite edge stays, and with `locked` the other axis
// follows the previous crop's ratio around its middle. Always a crop, normalised.
QRectF setCropInset(const std::optional<QRectF>& cropRect, bool locked, CropEdge edge, double percent);
// `proposed` with the side across `edge` recomputed from `previous`'s width ÷ height and
// centred on `previous`'s middle on that axis.
QRectF lockedCropRect(CropEdge edge, const QRectF& proposed, const QRectF& previous);

// The gradient angle in degrees and back; the text truncates toward zero ("89°").
double angleDegrees(double radians);
double angleRadians(double degrees);
QString angleText(double radians);
// "%.1f".
QString motionText(double amount);

// The writes of the section; each goes through the model's property (and its autosave).
void toggleWallpaper(VideoEditorVM& vm);
// The colour with its alpha forced to 1; nothing while no gradient is set.
void setGradientStart(VideoEditorVM& vm, const CodableColor& color);
void setGradientEnd(VideoEditorVM& vm, const CodableColor& color);
void setGradientAngleDegrees(VideoEditorVM& vm, double degrees);
// On: the full frame when there is no crop (a crop stays); off: no crop.
void setCropEnabled(VideoEditorVM& vm, bool on);
void setCropInset(VideoEditorVM& vm, CropEdge edge, double percent);

} // namespace CanvasEdits
} // namespace vesk
