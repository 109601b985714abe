#pragma once

#include "foundation/RawValueTable.h"

#include <QColor>
#include <QString>

#include <array>
#include <optional>

namespace vesk {

// The tools of the image editor. The raw value is the persistent key of a tool wherever
// one is stored or logged. It lives in the foundation rather than with the layers because
// the settings store resolves keyboard shortcuts through it.
enum class ToolKind {
    arrow, rect, ellipse, text, mosaic, blur, crop, line, pen, highlighter, callout,
    step, stamp, selection, fill, eraser, cutout, magnify, simplify, spotlight, polygon, chapter,
};

inline constexpr RawValueTable<ToolKind, 22> kToolKinds{{{
    {ToolKind::arrow, "arrow"}, {ToolKind::rect, "rect"}, {ToolKind::ellipse, "ellipse"},
    {ToolKind::text, "text"}, {ToolKind::mosaic, "mosaic"}, {ToolKind::blur, "blur"},
    {ToolKind::crop, "crop"}, {ToolKind::line, "line"}, {ToolKind::pen, "pen"},
    {ToolKind::highlighter, "highlighter"}, {ToolKind::callout, "callout"}, {ToolKind::step, "step"},
    {ToolKind::stamp, "stamp"}, {ToolKind::selection, "selection"}, {ToolKind::fill, "fill"},
    {ToolKind::eraser, "eraser"}, {ToolKind::cutout, "cutout"}, {ToolKind::magnify, "magnify"},
    {ToolKind::simplify, "simplify"}, {ToolKind::spotlight, "spotlight"}, {ToolKind::polygon, "polygon"},
    {ToolKind::chapter, "chapter"},
}}};

namespace ToolKinds {
inline QString toRaw(ToolKind tool) { return kToolKinds.toRaw(tool); }
inline std::optional<ToolKind> fromRaw(QStringView raw) { return kToolKinds.fromRaw(raw); }
inline std::array<ToolKind, 22> allCases() { return kToolKinds.allCases(); }

// The English name, through the localisation lookup.
QString displayName(ToolKind tool);
// The letter that selects the tool when the user has not overridden it; absent for the
// tools without one.
std::optional<QString> defaultShortcut(ToolKind tool);
// The symbol name the toolbar and inspector show (resolved by the symbol catalogue).
QString symbolName(ToolKind tool);

// The two groups of tool buttons of the main toolbar.
const std::array<ToolKind, 3>& toolbarFirstGroup();
const std::array<ToolKind, 12>& toolbarSecondGroup();
// The background colour of the main toolbar.
const QColor& toolbarBackground();
} // namespace ToolKinds

} // namespace vesk
