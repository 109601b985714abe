#pragma once

#include "layers/ArrowLayer.h"
#include "layers/StrokeStyle.h"
#include "video/AnnotationRegion.h"

#include <QUuid>

#include <array>
#include <optional>

namespace vesk {

class VideoEditorVM;

// An arrow's look as the preset grid sees it.
struct ArrowStyle {
    CodableColor color;
    ArrowHeadStyle head = ArrowHeadStyle::end;
    ArrowLineStyle line = ArrowLineStyle::solid;
    double width = 0;
};

// The sixteen arrow presets (four colours by four styles), which of them the current
// style is, and applying one to the arrow tool's style or to the selected arrow.
namespace ArrowPresets {

inline constexpr int kCount = 16;
inline constexpr CodableColor kDefaultToolColor{1.0, 0.86, 0.2, 1.0};

struct Row {
    ArrowHeadStyle head;
    ArrowLineStyle line;
    double width;
};

// One per grid column, opaque.
const std::array<CodableColor, 4>& colors();
// One per grid row.
const std::array<Row, 4>& rows();
// Preset i (reading order): colour i mod 4, row i div 4.
ArrowStyle preset(int index);

// The arrow tool's style for the next arrow.
ArrowStyle toolStyle(const VideoEditorVM& vm);
// The look of a stored arrow or line: its colour as stored, its head style (by kind when
// it names none), its line style ("dashed", "dotted", else solid) and its stroke width.
ArrowStyle styleOf(const AnnotationRegion& region);
// What the grid compares with: the selected arrow's current record (its copy once it has
// gone), or the tool's style without one.
ArrowStyle effectiveStyle(const VideoEditorVM& vm, const std::optional<AnnotationRegion>& arrow);

// Matching colours, the same heads and line styles, widths less than 0.5 apart.
bool isSelected(int index, const ArrowStyle& effective);
// The first preset that is selected; none shows the custom tile.
std::optional<int> selectedPreset(const ArrowStyle& effective);

// Without an arrow: the tool's colour (opaque), width, line and head, neither saved nor
// undone. With one: the arrow's four fields in one write, with the autosave and without
// an undo step; false, with nothing written, when the arrow has gone.
bool apply(VideoEditorVM& vm, int index, const std::optional<QUuid>& arrow);

} // namespace ArrowPresets
} // namespace vesk
