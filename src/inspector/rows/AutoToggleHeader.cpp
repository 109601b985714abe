/*
 * Turns entries of the numeric member table into rows bound to the tool styles. The entry supplies
 * the range, title, default and accessors, the row reads and writes through them, and the change
 * signal calls the row's refresh(). The row is also the context of that subscription.
 */
#include "inspector/rows/AutoToggleHeader.h"

#include "editor/ToolStyleState.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"

namespace vesk {

OptionalNumericRow* autoToggleHeader(const NumericMember& member, ToolStyleState* styles, QWidget* parent) {
    const StyleBinding<std::optional<double>> bound = member.binding(styles);
    NumericRowSpec spec = member.spec();
    spec.label = member.title(); // the header's name; the slider row under it has a blank column
    const double defaultWhenOn = member.defaultWhenOn;
    // The default is captured by value and stored when the switch goes on; the fallback is what
    // the slider reads while nothing is set.
    OptionalNumericRow::Binding binding{bound.get, bound.set, [defaultWhenOn] { return defaultWhenOn; },
                                        member.fallback};
    auto* row = new OptionalNumericRow(std::move(spec), std::move(binding), OptionalNumericRow::Layout::panel, {},
                                       parent);
    bound.onChange(row, [row] { row->refresh(); });
    return row;
}

NumericSliderRow* numericMemberRow(const NumericMember& member, ToolStyleState* styles, QWidget* parent) {
    // The lambdas outlive this call, so they capture a pointer to the table entry, not the local
    // reference.
    const NumericMember* m = &member;
    auto* row = new NumericSliderRow(
        member.spec(), [m, styles] { return m->shownValue(*styles); },
        [m, styles](double value) { m->write(*styles, value); }, parent);
    member.listen(styles, row, [row] { row->refresh(); });
    return row;
}

// Defines one builder per optional member; `id` must name a NumericMemberId.
#define VESK_MEMBER_BUILDER(builder, id) \
    OptionalNumericRow* builder(ToolStyleState* styles, QWidget* parent) { \
        return autoToggleHeader(numericMember(NumericMemberId::id), styles, parent); \
    }
VESK_MEMBER_BUILDER(textOutlineWidthRow, textOutlineWidth)
VESK_MEMBER_BUILDER(textTrackingRow, textTracking)
VESK_MEMBER_BUILDER(textLineHeightRow, textLineHeight)
VESK_MEMBER_BUILDER(textBackgroundCornerRow, textBackgroundCorner)
VESK_MEMBER_BUILDER(textBackgroundPaddingRow, textBackgroundPadding)
VESK_MEMBER_BUILDER(calloutTrackingRow, calloutTracking)
VESK_MEMBER_BUILDER(calloutLineHeightRow, calloutLineHeight)
#undef VESK_MEMBER_BUILDER

} // namespace vesk
