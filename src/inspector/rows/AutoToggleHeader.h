#pragma once

#include "inspector/NumericMembers.h"

class QWidget;

namespace vesk {

class NumericSliderRow;
class OptionalNumericRow;
class ToolStyleState;

// The pair of an optional style: the "Auto" switch header (the name in a 72 wide column,
// "Auto" while unset, the switch) over the numeric row, shown only while a value is set.
// Switching on stores the member's default, off stores unset; the slider reads the
// member's fallback while unset. It is the panel layout of OptionalNumericRow, so the
// inspector has one kind of switch header.
OptionalNumericRow* autoToggleHeader(const NumericMember& member, ToolStyleState* styles, QWidget* parent = nullptr);

// A plain member's row, bound to its property and refreshed by its change signal. Both
// builders keep a reference to `member`, which must be a row of the table.
NumericSliderRow* numericMemberRow(const NumericMember& member, ToolStyleState* styles, QWidget* parent = nullptr);

OptionalNumericRow* textOutlineWidthRow(ToolStyleState* styles, QWidget* parent = nullptr);
OptionalNumericRow* textTrackingRow(ToolStyleState* styles, QWidget* parent = nullptr);
OptionalNumericRow* textLineHeightRow(ToolStyleState* styles, QWidget* parent = nullptr);
OptionalNumericRow* textBackgroundCornerRow(ToolStyleState* styles, QWidget* parent = nullptr);
OptionalNumericRow* textBackgroundPaddingRow(ToolStyleState* styles, QWidget* parent = nullptr);
OptionalNumericRow* calloutTrackingRow(ToolStyleState* styles, QWidget* parent = nullptr);
OptionalNumericRow* calloutLineHeightRow(ToolStyleState* styles, QWidget* parent = nullptr);

} // namespace vesk
