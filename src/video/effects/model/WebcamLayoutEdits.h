#pragma once

#include "video/WebcamLayout.h"

#include <QString>

#include <array>
#include <optional>

namespace vesk {

class VideoEditorVM;

// What the Webcam section reads and writes of the webcam layout. Wherever the model holds
// no layout, reading and writing start from the default layout (visible, bottom right, a
// fifth of the width, rounded), as the rest of the editor does.
namespace WebcamLayoutEdits {

enum class Axis { x, y };

template <typename T>
struct MenuItem {
    T value;
    const char* title; // a localisation key
};
const std::array<MenuItem<WebcamLayoutPreset>, 6>& positionItems();
const std::array<MenuItem<WebcamSizePreset>, 4>& sizeItems();
const std::array<MenuItem<WebcamMaskShape>, 3>& maskItems();

WebcamLayout layoutOf(const std::optional<WebcamLayout>& stored);

// The position shown: the preset last chosen, else the one the anchor names.
WebcamLayoutPreset position(const std::optional<WebcamLayout>& stored);
// The layout after choosing `preset`: corners keep x and y; "Center" puts both at 0.5;
// "Custom" keeps them, 0.5 where absent. Both free choices set the anchor to custom.
WebcamLayout withPosition(const std::optional<WebcamLayout>& stored, WebcamLayoutPreset preset);

// The size shown: the preset last chosen, else custom.
WebcamSizePreset size(const std::optional<WebcamLayout>& stored);
// Small, medium and large fix the scale at 0.14, 0.2 and 0.28; custom keeps it.
WebcamLayout withSize(const std::optional<WebcamLayout>& stored, WebcamSizePreset preset);

double coordinate(const std::optional<WebcamLayout>& stored, Axis axis);
WebcamLayout withCoordinate(const std::optional<WebcamLayout>& stored, Axis axis, double value);

// The Scale row shows for a custom or absent size; the X and Y rows for a custom
// position (or, without a preset, a custom anchor).
bool showsScale(const std::optional<WebcamLayout>& stored);
bool showsCoordinates(const std::optional<WebcamLayout>& stored);

// The scale in whole percent, truncated toward zero ("28%" for 0.29).
QString scaleText(double scale);
// "%.2f".
QString coordinateText(double value);

// Stores the whole layout and re-arms the autosave; never an undo step.
void store(VideoEditorVM& vm, const WebcamLayout& layout);

} // namespace WebcamLayoutEdits
} // namespace vesk
