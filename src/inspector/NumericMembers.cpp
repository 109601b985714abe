/*
 * Holds one constant table with a row for each numeric style option and turns a row into what an
 * options panel needs. A row carries its texts, its limits and three accessors, generated by
 * macros, that read, write and watch one ToolStyleState property as an optional double. A panel
 * looks a row up by id, takes spec() for the field's parameters and binding() for the live value,
 * and shownValue() covers the unset case. Bindings keep a pointer to their row, so they depend on
 * the table living as long as the program.
 */
#include "inspector/NumericMembers.h"

#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"

#include <array>
#include <cmath>

namespace vesk {

namespace {

// The accessors of an optional (Auto) property.
#define VESK_OPTIONAL_ACCESS(name, Name) \
    [](const ToolStyleState& s) -> std::optional<double> { return s.name(); }, \
    [](ToolStyleState& s, std::optional<double> v) { s.set##Name(v); }, \
    [](ToolStyleState* s, QObject* context, std::function<void()> changed) { \
        return QObject::connect(s, &ToolStyleState::name##Changed, context, \
                                [changed = std::move(changed)](const std::optional<double>&) { changed(); }); \
    }

// The accessors of a plain property; "unset" writes nothing, since it has no such state.
#define VESK_PLAIN_ACCESS(name, Name) \
    [](const ToolStyleState& s) -> std::optional<double> { return s.name(); }, \
    [](ToolStyleState& s, std::optional<double> v) { \
        if (v) \
            s.set##Name(*v); \
    }, \
    [](ToolStyleState* s, QObject* context, std::function<void()> changed) { \
        return QObject::connect(s, &ToolStyleState::name##Changed, context, \
                                [changed = std::move(changed)](const double&) { changed(); }); \
    }

using Id = NumericMemberId;

// clang-format off
const std::array<NumericMember, 16> kMembers{{
    // id                         name           opt    unit  lower  upper  step  scale dec width on   fallback
    {Id::textOutlineWidth,      "Halo",        true,  "%",  0,     40,    1,    1,    0,  72,   30,  0,   VESK_OPTIONAL_ACCESS(textOutlineWidthPercent, TextOutlineWidthPercent)},
    {Id::textTracking,          "Tracking",    true,  "pt", -2,    15,    1,    1,    0,  72,   0,   0,   VESK_OPTIONAL_ACCESS(textTrackingPt, TextTrackingPt)},
    {Id::textLineHeight,        "Line Height", true,  "x",  0.8,   2.5,   0.1,  1,    1,  72,   1.2, 1.2, VESK_OPTIONAL_ACCESS(textLineHeightMultiple, TextLineHeightMultiple)},
    {Id::textBackgroundCorner,  "BG Corner",   true,  "pt", 0,     40,    1,    1,    0,  72,   6,   0,   VESK_OPTIONAL_ACCESS(textBackgroundCornerRadius, TextBackgroundCornerRadius)},
    {Id::textBackgroundPadding, "BG Padding",  true,  "pt", 0,     24,    1,    1,    0,  72,   8,   8,   VESK_OPTIONAL_ACCESS(textBackgroundPadding, TextBackgroundPadding)},
    {Id::calloutTracking,       "Tracking",    true,  "pt", -2,    15,    1,    1,    0,  72,   0,   0,   VESK_OPTIONAL_ACCESS(calloutTrackingPt, CalloutTrackingPt)},
    {Id::calloutLineHeight,     "Line Height", true,  "x",  0.8,   2.5,   0.1,  1,    1,  72,   1.2, 1.2, VESK_OPTIONAL_ACCESS(calloutLineHeightMultiple, CalloutLineHeightMultiple)},
    {Id::fillTolerance,         "Tolerance",   false, "%",  0,     100,   1,    1,    0,  76,   0,   0,   VESK_PLAIN_ACCESS(fillRegionTolerance, FillRegionTolerance)},
    {Id::fillOpacity,           "Opacity",     false, "%",  0.05,  1,     0.05, 100,  0,  76,   0,   0,   VESK_PLAIN_ACCESS(fillRegionAlpha, FillRegionAlpha)},
    {Id::magnifySize,           "Size",        false, "pt", 60,    320,   10,   1,    0,  48,   0,   0,   VESK_PLAIN_ACCESS(magnifyLensSize, MagnifyLensSize)},
    {Id::magnifyZoom,           "Zoom",        false, "%",  1,     5,     0.25, 100,  0,  48,   0,   0,   VESK_PLAIN_ACCESS(magnifyZoom, MagnifyZoom)},
    {Id::magnifyBorder,         "Border",      false, "pt", 0,     12,    1,    1,    0,  48,   0,   0,   VESK_PLAIN_ACCESS(magnifyBorderWidth, MagnifyBorderWidth)},
    {Id::magnifyCorner,         "Corner",      true,  "pt", 0,     40,    1,    1,    0,  48,   32,  0,   VESK_OPTIONAL_ACCESS(magnifyCornerRadius, MagnifyCornerRadius)},
    {Id::magnifySourceX,        "Source X",    false, "px", -500,  500,   1,    1,    0,  48,   0,   0,   VESK_PLAIN_ACCESS(magnifySourceOffsetX, MagnifySourceOffsetX)},
    {Id::magnifySourceY,        "Source Y",    false, "px", -500,  500,   1,    1,    0,  48,   0,   0,   VESK_PLAIN_ACCESS(magnifySourceOffsetY, MagnifySourceOffsetY)},
    {Id::eraserWidth,           "Width",       false, "pt", 1,     60,    1,    1,    0,  48,   0,   0,   VESK_PLAIN_ACCESS(eraserWidth, EraserWidth)},
}};
// clang-format on

#undef VESK_OPTIONAL_ACCESS
#undef VESK_PLAIN_ACCESS

} // namespace

QString NumericMember::title() const {
    // The colon is added after localisation, so it is not part of the text that is looked up.
    // Width 76 is the only mark of a fill row here: giving another row that width would give it a
    // colon too.
    QString text = localized(name);
    // The fill panel's labels read as a form: "Tolerance:", "Opacity:".
    if (labelWidth == 76)
        text += QLatin1Char(':');
    return text;
}

// Limits and step are passed in stored units, with displayScale beside them for display: Opacity
// stores 0.05 to 1 and has scale 100 with unit "%", so its range reads as 5 to 100.
NumericRowSpec NumericMember::spec() const {
    NumericRowSpec s;
    // An optional row leaves the label empty because its title belongs to the switch header above
    // the slider.
    s.label = optional ? QString() : title();
    s.labelWidth = labelWidth;
    s.lower = lower;
    s.upper = upper;
    s.step = step;
    s.displayScale = displayScale;
    s.decimals = decimals;
    // Read as Latin-1, which fits the ASCII units of the table; a unit outside ASCII would need
    // another conversion.
    s.unit = QString::fromLatin1(unit);
    s.commitWhileTyping = true;
    return s;
}

// The lambdas hold both the style object and the row as raw pointers, so the ToolStyleState must
// outlive the binding. Writing an empty optional unsets an optional row, while the accessor of a
// plain row drops it and the property keeps its value.
StyleBinding<std::optional<double>> NumericMember::binding(ToolStyleState* styles) const {
    const NumericMember* member = this;
    return {
        [styles, member] { return member->read(*styles); },
        [styles, member](const std::optional<double>& value) { member->write(*styles, value); },
        [styles, member](QObject* context, std::function<void()> changed) {
            return member->listen(styles, context, std::move(changed));
        },
    };
}

// The fallback differs from defaultWhenOn: an unset Halo reads 0 here although switching it on
// stores 30, while an unset Line Height reads 1.2, the same value that switching it on stores.
double NumericMember::shownValue(const ToolStyleState& styles) const { return read(styles).value_or(fallback); }

std::span<const NumericMember> numericMembers() { return kMembers; }

// Searches by id, so the table's order need not follow the enum. A new id needs its own row and a
// larger array size, or the lookup ends at the first row.
const NumericMember& numericMember(NumericMemberId id) {
    for (const NumericMember& member : kMembers)
        if (member.id == id)
            return member;
    return kMembers.front(); // unreachable: every id has its row
}

} // namespace vesk
