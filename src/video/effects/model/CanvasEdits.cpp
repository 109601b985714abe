/*
 * Turns the stored canvas values into what the controls show, and the user's input back into
 * values fit to store. The crop goes through one path: the old crop is normalised, one edge is
 * moved, the other axis follows if the ratio is locked, and the result is normalised again. The
 * functions that take the view model read its current value, change a copy and hand the whole
 * value back to a setter. The crop arithmetic itself needs no view model.
 */
#include "video/effects/model/CanvasEdits.h"

#include "video/model/VideoEditorVM.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk::CanvasEdits {
namespace {

// The largest inset leaves 0.05 of the frame, more than kMinimumCropSide, so on a full frame the
// inset limit is reached first.
constexpr double kMaximumInset = 0.95;
const QRectF kFullFrame(0, 0, 1, 1);

double finiteOrZero(double value) { return std::isfinite(value) ? value : 0; }

} // namespace

const std::array<AspectChoice, 5>& aspectChoices() {
    static const std::array<AspectChoice, 5> choices{{
        {0, "Original"},
        {1.0, "1:1"},
        {16.0 / 9.0, "16:9"},
        {0.5625, "9:16"},
        {4.0 / 3.0, "4:3"},
    }};
    return choices;
}

std::optional<int> aspectChoiceIndex(std::optional<double> stored) {
    const double value = stored.value_or(0);
    const auto& choices = aspectChoices();
    // The comparison is exact, so a stored 16.0 / 9.0 selects "16:9" but 1.78 selects nothing.
    // Changing how a tag is computed could stop stored ratios from matching.
    for (std::size_t i = 0; i < choices.size(); ++i)
        if (choices[i].tag == value)
            return int(i);
    return std::nullopt;
}

std::optional<double> aspectValue(double tag) {
    if (tag == 0 || !std::isfinite(tag))
        return std::nullopt;
    return tag;
}

double cropInsetPercent(const std::optional<QRectF>& cropRect, CropEdge edge) {
    const QRectF r = cropRect.value_or(kFullFrame);
    double inset = 0;
    switch (edge) {
    case CropEdge::left: inset = r.x(); break;
    // With y growing upward, the top inset is what remains above y + height: a crop with y 0.1 and
    // height 0.7 reads 20 % at the top and 10 % at the bottom.
    case CropEdge::top: inset = 1 - (r.y() + r.height()); break;
    case CropEdge::right: inset = 1 - (r.x() + r.width()); break;
    case CropEdge::bottom: inset = r.y(); break;
    }
    // NaN needs its own test, because it fails every ordered comparison and std::max below would
    // pass it on.
    if (std::isnan(inset) || inset >= kMaximumInset)
        return kMaximumInset * 100;
    return std::max(inset, 0.0) * 100;
}

QRectF normalizedCrop(const QRectF& rect) {
    // The origin is settled before the sides, since each side is limited to what is left beyond
    // it: x 0.9 with width 0.5 gives width 0.1. Stopping x at 0.98 leaves room for the smallest
    // side.
    const double x = std::clamp(finiteOrZero(rect.x()), 0.0, 1 - kMinimumCropSide);
    const double y = std::clamp(finiteOrZero(rect.y()), 0.0, 1 - kMinimumCropSide);
    // A side that is not a number takes what is left of the frame.
    const double rawWidth = std::isnan(rect.width()) ? 1 : std::abs(rect.width());
    // A negative side counts by its size without moving the origin, and an infinite one is cut to
    // the rest of the frame.
    const double rawHeight = std::isnan(rect.height()) ? 1 : std::abs(rect.height());
    const double width = std::max(std::min(rawWidth, 1 - x), kMinimumCropSide);
    const double height = std::max(std::min(rawHeight, 1 - y), kMinimumCropSide);
    return {x, y, width, height};
}

QRectF lockedCropRect(CropEdge edge, const QRectF& proposed, const QRectF& previous) {
    // The inner minimum prevents a division by zero here, and the outer one keeps the ratio above
    // zero for the division below.
    const double ratio = std::max(previous.width() / std::max(previous.height(), kMinimumCropSide), kMinimumCropSide);
    QRectF result = proposed;
    if (edge == CropEdge::left || edge == CropEdge::right) {
        // A full-frame crop has ratio 1, so a proposed width of 0.5 gives height 0.5 and y 0.25.
        // The limits win over the ratio: from 0.2 by 0.8, a width of 0.5 asks for height 2 and
        // gets 1.
        const double height = std::clamp(proposed.width() / ratio, kMinimumCropSide, 1.0);
        const double y = std::max(0.0, std::min(previous.y() + previous.height() / 2 - height / 2, 1 - height));
        // QRectF::setY keeps the bottom edge and so changes the height; the height must be set
        // after it.
        result.setY(y);
        result.setHeight(height);
    } else {
        const double width = std::clamp(proposed.height() * ratio, kMinimumCropSide, 1.0);
        const double x = std::max(0.0, std::min(previous.x() + previous.width() / 2 - width / 2, 1 - width));
        // setX likewise keeps the right edge and changes the width, so the width comes last.
        result.setX(x);
        result.setWidth(width);
    }
    return result;
}

QRectF setCropInset(const std::optional<QRectF>& cropRect, bool locked, CropEdge edge, double percent) {
    // Normalising first means that the edge arithmetic below works with finite numbers and a crop
    // inside the frame.
    const QRectF previous = normalizedCrop(cropRect.value_or(kFullFrame));
    const double x0 = previous.x(), y0 = previous.y(), w0 = previous.width(), h0 = previous.height();
    const double inset = std::isnan(percent) || percent >= kMaximumInset * 100 ? kMaximumInset
                                                                                : std::max(percent, 0.0) / 100;
    QRectF moved = previous;
    switch (edge) {
    case CropEdge::left: {
        // The right edge x0 + w0 stays, and the left edge stops 0.02 short of it: with x 0.2 and
        // width 0.3, an inset of 60 % gives x 0.48 and width 0.02.
        const double x = std::min(x0 + w0 - kMinimumCropSide, inset);
        moved = QRectF(x, y0, (x0 + w0) - x, h0);
        break;
    }
    // The origin stays and the width alone changes: from x 0.2, an inset of 10 % gives width 0.7.
    case CropEdge::right: moved.setWidth(std::max(1 - x0 - inset, kMinimumCropSide)); break;
    // Bottom is the low y side, so it moves the origin as left does, while top changes the height
    // alone.
    case CropEdge::bottom: {
        const double y = std::min(y0 + h0 - kMinimumCropSide, inset);
        moved = QRectF(x0, y, w0, (y0 + h0) - y);
        break;
    }
    case CropEdge::top: moved.setHeight(std::max(1 - y0 - inset, kMinimumCropSide)); break;
    }
    if (locked)
        moved = lockedCropRect(edge, moved, previous);
    return normalizedCrop(moved);
}

double angleDegrees(double radians) { return radians * 180 / std::numbers::pi; }
double angleRadians(double degrees) { return degrees * std::numbers::pi / 180; }

QString angleText(double radians) {
    const double degrees = std::trunc(angleDegrees(radians));
    // Converting a double outside the integer's range is undefined in C++, so the value is clamped
    // before the cast and a non-finite angle shows as 0.
    const long long whole = std::isfinite(degrees) ? static_cast<long long>(std::clamp(degrees, -1e15, 1e15)) : 0;
    return QStringLiteral("%1°").arg(whole);
}

QString motionText(double amount) { return QString::asprintf("%.1f", amount); }

// Turning the wallpaper off discards the gradient; turning it on again starts from the default,
// not from the colours used before.
void toggleWallpaper(VideoEditorVM& vm) {
    if (vm.wallpaperGradient())
        vm.setWallpaperGradient(std::nullopt);
    else
        vm.setWallpaperGradient(GradientFill::defaultGradient());
}

void setGradientStart(VideoEditorVM& vm, const CodableColor& color) {
    std::optional<GradientFill> gradient = vm.wallpaperGradient();
    if (!gradient)
        return;
    gradient->startColor = color.withAlpha(1);
    vm.setWallpaperGradient(gradient);
}

void setGradientEnd(VideoEditorVM& vm, const CodableColor& color) {
    std::optional<GradientFill> gradient = vm.wallpaperGradient();
    if (!gradient)
        return;
    gradient->endColor = color.withAlpha(1);
    vm.setWallpaperGradient(gradient);
}

void setGradientAngleDegrees(VideoEditorVM& vm, double degrees) {
    std::optional<GradientFill> gradient = vm.wallpaperGradient();
    // A non-finite angle is ignored and the stored one stays.
    if (!gradient || !std::isfinite(degrees))
        return;
    gradient->angle = angleRadians(degrees);
    vm.setWallpaperGradient(gradient);
}

void setCropEnabled(VideoEditorVM& vm, bool on) {
    if (!on)
        vm.setCropRect(std::nullopt);
    else if (!vm.cropRect())
        vm.setCropRect(kFullFrame);
}

void setCropInset(VideoEditorVM& vm, CropEdge edge, double percent) {
    // Setting an inset while there is no crop stores one, measured from the full frame.
    vm.setCropRect(setCropInset(vm.cropRect(), vm.cropAspectLocked(), edge, percent));
}

} // namespace vesk::CanvasEdits
