#pragma once

#include "inspector/SectionBindings.h"
#include "inspector/rows/NumericField.h"

#include <optional>
#include <span>

namespace vesk {

class ToolStyleState;

// Every numeric row of the text, callout, fill, magnify and eraser options.
enum class NumericMemberId {
    textOutlineWidth,
    textTracking,
    textLineHeight,
    textBackgroundCorner,
    textBackgroundPadding,
    calloutTracking,
    calloutLineHeight,
    fillTolerance,
    fillOpacity,
    magnifySize,
    magnifyZoom,
    magnifyBorder,
    magnifyCorner,
    magnifySourceX,
    magnifySourceY,
    eraserWidth,
};

// One numeric row as data: what it shows, the grid typed values snap to, and the property
// it edits. An optional member is a style that may be unset ("Auto"): its row is a switch
// header over a slider row that shows only while a value is set.
struct NumericMember {
    NumericMemberId id;
    const char* name; // English text of the header or label; localised when shown
    bool optional;
    const char* unit;
    double lower;
    double upper;
    double step;
    double displayScale;
    int decimals;
    int labelWidth;
    double defaultWhenOn; // what switching an optional style on stores
    double fallback;      // what the slider of an optional style reads while unset
    std::optional<double> (*read)(const ToolStyleState&);
    void (*write)(ToolStyleState&, std::optional<double>); // a plain row ignores "unset"
    QMetaObject::Connection (*listen)(ToolStyleState*, QObject*, std::function<void()>);

    // The shown name: localised, with the fill panel's ":" after it.
    QString title() const;
    // The slider row's parameters; every member writes its style as the user types.
    NumericRowSpec spec() const;
    // The property as an optional value (a plain property is never unset). The binding
    // refers to this member: call it on the table's own rows (numericMember()), never on
    // a copy.
    StyleBinding<std::optional<double>> binding(ToolStyleState* styles) const;
    // The value the slider shows: the property, or the fallback while it is unset.
    double shownValue(const ToolStyleState& styles) const;
};

std::span<const NumericMember> numericMembers();
const NumericMember& numericMember(NumericMemberId id);

} // namespace vesk
