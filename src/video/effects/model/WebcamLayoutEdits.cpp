/*
 * Turns the webcam section's choices into new layouts and reads the shown values back from a
 * stored one. The functions that make a layout work on a copy and leave the model alone; only
 * store() writes to it. An edit therefore takes the stored layout, passes it through one of the
 * with functions and hands the result to store(). Presets are kept beside the anchor, coordinates
 * and scale they set, and the reading functions look at the preset first.
 */
#include "video/effects/model/WebcamLayoutEdits.h"

#include "video/model/VideoEditorVM.h"

#include <algorithm>
#include <cmath>

namespace vesk::WebcamLayoutEdits {

const std::array<MenuItem<WebcamLayoutPreset>, 6>& positionItems() {
    static const std::array<MenuItem<WebcamLayoutPreset>, 6> items{{
        {WebcamLayoutPreset::topLeft, "Top Left"},
        {WebcamLayoutPreset::topRight, "Top Right"},
        {WebcamLayoutPreset::bottomLeft, "Bottom Left"},
        {WebcamLayoutPreset::bottomRight, "Bottom Right"},
        {WebcamLayoutPreset::center, "Center"},
        {WebcamLayoutPreset::custom, "Custom"},
    }};
    return items;
}

const std::array<MenuItem<WebcamSizePreset>, 4>& sizeItems() {
    static const std::array<MenuItem<WebcamSizePreset>, 4> items{{
        {WebcamSizePreset::small, "Small"},
        {WebcamSizePreset::medium, "Medium"},
        {WebcamSizePreset::large, "Large"},
        {WebcamSizePreset::custom, "Custom"},
    }};
    return items;
}

const std::array<MenuItem<WebcamMaskShape>, 3>& maskItems() {
    static const std::array<MenuItem<WebcamMaskShape>, 3> items{{
        {WebcamMaskShape::rounded, "Rounded"},
        {WebcamMaskShape::rect, "Rect"},
        {WebcamMaskShape::circle, "Circle"},
    }};
    return items;
}

WebcamLayout layoutOf(const std::optional<WebcamLayout>& stored) {
    return stored.value_or(WebcamLayout::defaultLayout());
}

// The preset has to win over the anchor: "Center" is stored with a custom anchor, so the anchor
// alone would read as "Custom".
WebcamLayoutPreset position(const std::optional<WebcamLayout>& stored) {
    const WebcamLayout layout = layoutOf(stored);
    if (layout.layoutPreset)
        return *layout.layoutPreset;
    switch (layout.anchor) {
    case WebcamAnchor::topLeft: return WebcamLayoutPreset::topLeft;
    case WebcamAnchor::topRight: return WebcamLayoutPreset::topRight;
    case WebcamAnchor::bottomLeft: return WebcamLayoutPreset::bottomLeft;
    case WebcamAnchor::bottomRight: return WebcamLayoutPreset::bottomRight;
    case WebcamAnchor::custom: return WebcamLayoutPreset::custom;
    }
    return WebcamLayoutPreset::bottomRight;
}

// Corners leave x and y in place, so a custom x of 0.3 survives a visit to "Top Left" and returns
// with "Custom". A visit to "Center" overwrites it with 0.5.
WebcamLayout withPosition(const std::optional<WebcamLayout>& stored, WebcamLayoutPreset preset) {
    WebcamLayout layout = layoutOf(stored);
    layout.layoutPreset = preset;
    switch (preset) {
    case WebcamLayoutPreset::topLeft: layout.anchor = WebcamAnchor::topLeft; break;
    case WebcamLayoutPreset::topRight: layout.anchor = WebcamAnchor::topRight; break;
    case WebcamLayoutPreset::bottomLeft: layout.anchor = WebcamAnchor::bottomLeft; break;
    case WebcamLayoutPreset::bottomRight: layout.anchor = WebcamAnchor::bottomRight; break;
    case WebcamLayoutPreset::center:
        layout.anchor = WebcamAnchor::custom;
        layout.x = 0.5;
        layout.y = 0.5;
        break;
    case WebcamLayoutPreset::custom:
        layout.anchor = WebcamAnchor::custom;
        layout.x = layout.x.value_or(0.5);
        layout.y = layout.y.value_or(0.5);
        break;
    }
    return layout;
}

// Reads the stored value and not the default layout, so without a stored layout the size is custom
// whatever preset the default carries.
WebcamSizePreset size(const std::optional<WebcamLayout>& stored) {
    return stored && stored->sizePreset ? *stored->sizePreset : WebcamSizePreset::custom;
}

WebcamLayout withSize(const std::optional<WebcamLayout>& stored, WebcamSizePreset preset) {
    WebcamLayout layout = layoutOf(stored);
    layout.sizePreset = preset;
    switch (preset) {
    case WebcamSizePreset::small: layout.scale = 0.14; break;
    case WebcamSizePreset::medium: layout.scale = 0.2; break;
    case WebcamSizePreset::large: layout.scale = 0.28; break;
    // Keeps the current scale as the starting point: going from medium to custom stays at 0.2.
    case WebcamSizePreset::custom: break;
    }
    return layout;
}

// An absent layout and an absent coordinate both read as 0.5, the same value withPosition() fills
// in for "Custom".
double coordinate(const std::optional<WebcamLayout>& stored, Axis axis) {
    if (!stored)
        return 0.5;
    return (axis == Axis::x ? stored->x : stored->y).value_or(0.5);
}

// Replaces one coordinate as given, without limiting its range; the other coordinate, the anchor
// and the presets stay as they were.
WebcamLayout withCoordinate(const std::optional<WebcamLayout>& stored, Axis axis, double value) {
    WebcamLayout layout = layoutOf(stored);
    (axis == Axis::x ? layout.x : layout.y) = value;
    return layout;
}

bool showsScale(const std::optional<WebcamLayout>& stored) { return size(stored) == WebcamSizePreset::custom; }

// Follows the same precedence as position(), so the rows stay hidden for "Center" although its
// anchor is custom.
bool showsCoordinates(const std::optional<WebcamLayout>& stored) {
    const WebcamLayout layout = layoutOf(stored);
    if (layout.layoutPreset)
        return *layout.layoutPreset == WebcamLayoutPreset::custom;
    return layout.anchor == WebcamAnchor::custom;
}

QString scaleText(double scale) {
    // 0.29 * 100 comes out just under 29 in binary floating point, which is why truncation gives
    // 28.
    const double percent = std::trunc(scale * 100);
    // The clamp keeps the conversion to qint64 in range, where a larger double would be undefined
    // behaviour. NaN and infinity show as 0%, including a finite scale whose product with 100
    // overflows.
    return QStringLiteral("%1%").arg(std::isfinite(percent) ? qint64(std::clamp(percent, -1e15, 1e15)) : 0);
}

// Rounds to two decimals, unlike the truncating scaleText(): 0.256 becomes "0.26".
QString coordinateText(double value) { return QString::asprintf("%.2f", value); }

void store(VideoEditorVM& vm, const WebcamLayout& layout) {
    vm.setWebcamLayout(layout);
    vm.scheduleAutosave();
}

} // namespace vesk::WebcamLayoutEdits
