/*
 * Answers what the interface shows for a tool: its name, default shortcut letter and symbol, plus
 * the toolbar's button groups and background. The first three are read from one constant table, in
 * which a tool's enumeration value is its row number. Adding or moving a tool therefore means
 * changing the enumeration and the table together.
 */
#include "foundation/ToolKind.h"

#include "foundation/Localization.h"

namespace vesk::ToolKinds {
namespace {

// Plain C strings keep the table a compile-time constant; QStrings are made when a caller asks.
struct ToolInfo {
    const char* displayName;
    const char* shortcut; // nullptr: none
    const char* symbol;
};

// Indexed by the enumeration's order.
constexpr std::array<ToolInfo, 22> kInfo{{
    {"Arrow", "A", "arrow.down.left"},
    {"Rect", "R", "rectangle"},
    {"Ellipse", "O", "circle"},
    {"Text", "T", "character"},
    {"Blur", "M", "drop.fill"},
    {"Blur", nullptr, "drop"},
    {"Crop", nullptr, "crop"},
    {"Line", "L", "line.diagonal"},
    {"Pen", "P", "scribble"},
    {"Highlight", "H", "highlighter"},
    {"Callout", "K", "bubble.left"},
    {"Step", "N", "list.number"},
    {"Stamp", "I", "checkmark.seal"},
    {"Select", "V", "cursorarrow.and.square.on.square.dashed"},
    {"Fill", "F", "paintbrush.fill"},
    {"Eraser", "E", "eraser"},
    {"Cut Out", nullptr, "scissors"},
    {"Magnify", "G", "magnifyingglass"},
    {"Simplify", nullptr, "rectangle.on.rectangle.slash"},
    {"Spotlight", nullptr, "light.max"},
    {"Polygon", nullptr, "hexagon"},
    {"Chapter", nullptr, "list.bullet.rectangle"},
}};

// The cast is the row number: ToolKind::mosaic is 4 and so reads the fifth row, "Blur" with "M".
// There is no range check, so the value must be a real enumerator.
const ToolInfo& info(ToolKind tool) { return kInfo[static_cast<std::size_t>(tool)]; }

} // namespace

QString displayName(ToolKind tool) { return localized(info(tool).displayName); }

// A null pointer in the row becomes an absent value, not an empty string.
std::optional<QString> defaultShortcut(ToolKind tool) {
    if (const char* letter = info(tool).shortcut)
        return QString::fromLatin1(letter);
    return std::nullopt;
}

QString symbolName(ToolKind tool) { return QString::fromLatin1(info(tool).symbol); }

const std::array<ToolKind, 3>& toolbarFirstGroup() {
    static const std::array<ToolKind, 3> group{ToolKind::arrow, ToolKind::text, ToolKind::callout};
    return group;
}

// Together with the first group this covers 15 of the 22 tools; rect, ellipse, blur, crop, line,
// polygon and chapter are in neither.
const std::array<ToolKind, 12>& toolbarSecondGroup() {
    static const std::array<ToolKind, 12> group{
        ToolKind::selection, ToolKind::stamp, ToolKind::fill, ToolKind::pen,
        ToolKind::highlighter, ToolKind::step, ToolKind::mosaic, ToolKind::eraser,
        ToolKind::cutout, ToolKind::magnify, ToolKind::simplify, ToolKind::spotlight};
    return group;
}

const QColor& toolbarBackground() {
    static const QColor colour = QColor::fromRgbF(0.38f, 0.29f, 0.19f, 1.0f);
    return colour;
}

} // namespace vesk::ToolKinds
