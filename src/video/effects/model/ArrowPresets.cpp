/*
 * Crosses a table of four colours with a table of four head, line and width rows, so one index
 * from 0 to 15 names a preset for both reading and writing. To mark the grid, effectiveStyle takes
 * the look of the selected arrow or of the tool, and selectedPreset compares it with the presets
 * in turn. apply goes the other way and writes a preset's four values to the tool or, through
 * AnnotationEdits::write, to the stored arrow.
 */
#include "video/effects/model/ArrowPresets.h"

#include "video/effects/model/AnnotationEdits.h"
#include "video/effects/model/PanelFunctions.h"
#include "video/model/VideoEditorVM.h"

#include <cmath>

namespace vesk::ArrowPresets {

const std::array<CodableColor, 4>& colors() {
    static const std::array<CodableColor, 4> list{
        CodableColor{0.93, 0.27, 0.27, 1},
        CodableColor{0.22, 0.56, 0.96, 1},
        CodableColor{0.20, 0.78, 0.35, 1},
        CodableColor{1.0, 0.74, 0.0, 1},
    };
    return list;
}

const std::array<Row, 4>& rows() {
    static const std::array<Row, 4> list{
        Row{ArrowHeadStyle::end, ArrowLineStyle::solid, 10},
        Row{ArrowHeadStyle::both, ArrowLineStyle::solid, 10},
        Row{ArrowHeadStyle::start, ArrowLineStyle::dashed, 8},
        Row{ArrowHeadStyle::none, ArrowLineStyle::dotted, 6},
    };
    return list;
}

ArrowStyle preset(int index) {
    // Index 6 gives row 1 and column 2: green, heads at both ends, solid, 10 wide. at() throws for
    // an index outside 0…15: 16 fails on the row, and -1 passes the row (-1 / 4 is 0) but fails on
    // the colour.
    const Row& row = rows().at(static_cast<std::size_t>(index / 4));
    return {colors().at(static_cast<std::size_t>(index % 4)), row.head, row.line, row.width};
}

ArrowStyle toolStyle(const VideoEditorVM& vm) {
    return {vm.annotationToolColorRGBA(), vm.annotationToolArrowHeadStyle(), vm.annotationToolLineStyle(),
            vm.annotationToolLineWidth()};
}

ArrowStyle styleOf(const AnnotationRegion& region) {
    // An arrow's stroke width is kept in fontSize, the field apply writes it to.
    return {annotationColor(region), region.arrowHeadStyle(), AnnotationEdits::lineStyleOf(region), region.fontSize};
}

ArrowStyle effectiveStyle(const VideoEditorVM& vm, const std::optional<AnnotationRegion>& arrow) {
    return arrow ? styleOf(AnnotationEdits::current(vm, *arrow)) : toolStyle(vm);
}

bool isSelected(int index, const ArrowStyle& effective) {
    const ArrowStyle candidate = preset(index);
    // A width of 9.6 still matches a preset of 10, while 10.5 does not. The first two rows differ
    // in nothing but the head, so the head must be compared too.
    return colorsMatchInSRGB(candidate.color, effective.color) && candidate.head == effective.head &&
           candidate.line == effective.line && std::abs(candidate.width - effective.width) < 0.5;
}

std::optional<int> selectedPreset(const ArrowStyle& effective) {
    for (int i = 0; i < kCount; ++i)
        if (isSelected(i, effective))
            return i;
    return std::nullopt;
}

bool apply(VideoEditorVM& vm, int index, const std::optional<QUuid>& arrow) {
    const ArrowStyle chosen = preset(index);
    const CodableColor color = opaqueRGBAComponents(chosen.color);
    if (!arrow) {
        vm.setAnnotationToolColorRGBA(color);
        vm.setAnnotationToolLineWidth(chosen.width);
        vm.setAnnotationToolLineStyle(chosen.line);
        vm.setAnnotationToolArrowHeadStyle(chosen.head);
        return true;
    }
    return AnnotationEdits::write(vm, *arrow, [&](AnnotationRegion& r) {
        r.colorRGBA = color;
        r.fontSize = chosen.width;
        r.lineStyleRaw = ArrowLineStyles::toRaw(chosen.line);
        r.arrowHeadStyleRaw = ArrowHeadStyles::toRaw(chosen.head);
    });
}

} // namespace vesk::ArrowPresets
