/*
 * Builds the style columns of the text and callout tools. Rows read and write the tool styles,
 * while the callout's Font Size goes through SelectedLayerEdits. tcRefreshed() registers a row's
 * refresh() with the section, so one StyleSection::refresh() updates the registered rows in the
 * order they were added. The text section's conditional rows stay built, and a last callback shows
 * or hides them. The callbacks hold plain pointers to the model, the view state and the rows, so
 * these must stay alive as long as the section can refresh.
 */
#include "inspector/view/TextCalloutSections.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/SectionBindings.h"
#include "inspector/SelectedLayerEdits.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/rows/AutoToggleHeader.h"
#include "inspector/rows/CalloutAdvancedBody.h"
#include "inspector/rows/CalloutMenuRows.h"
#include "inspector/rows/CalloutTextColorRow.h"
#include "inspector/rows/CustomizeBlocks.h"
#include "inspector/rows/DisclosureGroup.h"
#include "inspector/rows/FontMenus.h"
#include "inspector/rows/LabeledColorRow.h"
#include "inspector/rows/LineStylePickers.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/ShadowOpacityRows.h"
#include "inspector/rows/StyleToggleRow.h"
#include "inspector/rows/TextBackgroundRow.h"
#include "inspector/view/StyleSections.h"

#include <QSlider>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {

namespace {

// A style section's numeric row: 72 wide label, display scale 1.
NumericRowSpec tcRowSpec(const QString& label, double lower, double upper, double step = 1, int decimals = 0,
                       const QString& unit = {}) {
    // Fills only the fields set here; the others, such as editingChanged, keep their defaults, and
    // a caller that needs them sets them on the returned spec before building the row from it.
    NumericRowSpec spec;
    spec.label = label;
    spec.lower = lower;
    spec.upper = upper;
    spec.step = step;
    spec.decimals = decimals;
    spec.unit = unit;
    return spec;
}

// A leading tcColumn of `rows` with `spacing` between them, as one row of the section.
QWidget* tcColumn(StyleSection* section, int spacing, std::initializer_list<QWidget*> rows, const QString& name = {}) {
    // The rows become children of one box, so the section's column sees a single item and hiding
    // the box hides its rows with it. The object name goes on the box, not on the rows.
    auto* box = new QWidget(section);
    if (!name.isEmpty())
        box->setObjectName(name);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    for (QWidget* row : rows) {
        row->setParent(box);
        layout->addWidget(row);
    }
    section->addWidget(box);
    return box;
}

// Registers the row for refreshing and returns it with its own type, so a call can wrap a factory
// in place. onRefresh() also refreshes the row at once. It does not place the row in the column:
// that still takes addWidget() or tcColumn().
template <typename Row> Row* tcRefreshed(StyleSection* section, Row* row) {
    section->onRefresh([row] { row->refresh(); });
    return row;
}

} // namespace

QString textFontSizeValueText(double fontSize) {
    // trunc() drops the fraction, so 36.5 reads "36 pt". NaN and infinity are still not finite
    // after it and read "0 pt", because converting them to an integer would be undefined.
    const double whole = std::trunc(fontSize);
    return QStringLiteral("%1 pt").arg(std::isfinite(whole) ? QString::number(static_cast<long long>(whole))
                                                           : QStringLiteral("0"));
}

StyleSection* textStyleSection(EditorVM& vm, QWidget* parent) {
    ToolStyleState* s = vm.styles();
    auto* section = new StyleSection(ToolKind::text, 8, parent);
    section->setObjectName(QStringLiteral("textStyleSection"));

    CustomizeBlock* customize =
        customizeBlock(vm, localized("Font Size"), VESK_STYLE_BINDING(s, fontSize, FontSize), 10, 120, 2, section);
    customize->setObjectName(QStringLiteral("textCustomizeBlock"));
    section->addWidget(customize);
    // The block's value text: the size with its fraction dropped (24.9 reads "24 pt").
    section->onRefresh([customize, s] {
        // The numeric row is asked for on each refresh and may be null, in which case there is no
        // slider to give a tool tip.
        if (NumericSliderRow* row = customize->numericRow())
            row->slider()->setToolTip(textFontSizeValueText(s->fontSize()));
    });

    LabeledColorRow* outline =
        tcRefreshed(section, labeledColorRow(localized("Outline"), VESK_STYLE_BINDING(s, textOutlineColor, TextOutlineColor),
                                           nullptr, section));
    outline->setObjectName(QStringLiteral("textOutlineRow"));
    section->addWidget(outline);
    // The spacing of 2 applies between rows of the box, so it has no effect while the box holds a
    // single row.
    tcColumn(section, 2, {tcRefreshed(section, textOutlineWidthRow(s, section))}, QStringLiteral("textOutlineWidthRow"));
    tcColumn(section, 2, {tcRefreshed(section, textTrackingRow(s, section))}, QStringLiteral("textTrackingRow"));
    tcColumn(section, 2, {tcRefreshed(section, textLineHeightRow(s, section))}, QStringLiteral("textLineHeightRow"));
    LabeledColorRow* background = tcRefreshed(section, textBackgroundRow(s, nullptr, section));
    background->setObjectName(QStringLiteral("textBackgroundRow"));
    section->addWidget(background);
    // The box is kept, not the row inside it: hiding the box takes it out of the column's layout,
    // and the rows below move up.
    QWidget* corner =
        tcColumn(section, 2, {tcRefreshed(section, textBackgroundCornerRow(s, section))}, QStringLiteral("textBackgroundCornerRow"));
    QWidget* padding = tcColumn(section, 2, {tcRefreshed(section, textBackgroundPaddingRow(s, section))},
                              QStringLiteral("textBackgroundPaddingRow"));
    FontWeightMenu* weight =
        tcRefreshed(section, fontWeightMenu(VESK_STYLE_BINDING(s, textFontWeight, TextFontWeight), section));
    weight->setObjectName(QStringLiteral("textFontWeightMenu"));
    section->addWidget(weight);
    FontFamilyMenu* family =
        tcRefreshed(section, fontFamilyMenu(VESK_STYLE_BINDING(s, textFontFamily, TextFontFamily), section));
    family->setObjectName(QStringLiteral("textFontFamilyMenu"));
    section->addWidget(family);
    StyleToggleRow* toggles = tcRefreshed(section, textStyleToggleRow(s, section));
    toggles->setObjectName(QStringLiteral("textStyleToggleRow"));
    section->addWidget(toggles);
    LineStylePicker* underline =
        tcRefreshed(section, underlineStylePicker(VESK_STYLE_BINDING(s, textUnderlineStyle, TextUnderlineStyle), section));
    underline->setObjectName(QStringLiteral("textUnderlineStylePicker"));
    section->addWidget(underline);
    LineStylePicker* strike =
        tcRefreshed(section, strikethroughStylePicker(VESK_STYLE_BINDING(s, textStrikeStyle, TextStrikeStyle), section));
    strike->setObjectName(QStringLiteral("textStrikeStylePicker"));
    section->addWidget(strike);
    ShadowOpacityRows* opacity = tcRefreshed(
        section, opacityRow(VESK_STYLE_BINDING(s, textShadow, TextShadow), VESK_STYLE_BINDING(s, textOpacity, TextOpacity),
                            section));
    tcColumn(section, 4, {opacity}, QStringLiteral("textOpacityRows"));

    // Registered after the rows' own callbacks, so it runs last in each refresh, and once right
    // now to set the first visibility. A background alpha of 0.5 shows the corner and padding rows
    // and 0.005 hides them, while each line style picker follows its own toggle. Hiding a row
    // leaves its stored value alone, so the value is still there when the row returns.
    section->onRefresh([s, corner, padding, underline, strike] {
        // A background shows only above 1 % alpha; below it its rows would edit nothing
        // visible.
        const bool background = s->textBackgroundColor().a > 0.01;
        corner->setVisible(background);
        padding->setVisible(background);
        underline->setVisible(s->textUnderline());
        strike->setVisible(s->textStrike());
    });
    return section;
}

StyleSection* calloutStyleSection(EditorVM& vm, ToolOptionsState& state, QWidget* parent) {
    ToolStyleState* s = vm.styles();
    auto* section = new StyleSection(ToolKind::callout, 8, parent);
    section->setObjectName(QStringLiteral("calloutStyleSection"));

    QWidget* quick = tcColumn(section, 6, {tcRefreshed(section, calloutQuickStyleMenu(s, section))},
                            QStringLiteral("calloutQuickStyleColumn"));
    // Has to follow tcColumn(), which sets the margins of the box to zero; this keeps 8 free on
    // the right.
    quick->layout()->setContentsMargins(0, 0, 8, 0);
    FontFamilyMenu* family =
        tcRefreshed(section, fontFamilyMenu(VESK_STYLE_BINDING(s, calloutFontFamily, CalloutFontFamily), section));
    family->setObjectName(QStringLiteral("calloutFontFamilyMenu"));
    section->addWidget(family);
    LabeledColorRow* textColor = tcRefreshed(section, calloutTextColorRow(s, nullptr, section));
    textColor->setObjectName(QStringLiteral("calloutTextColorRow"));
    section->addWidget(textColor);
    FontWeightMenu* weight =
        tcRefreshed(section, fontWeightMenu(VESK_STYLE_BINDING(s, calloutFontWeight, CalloutFontWeight), section));
    weight->setObjectName(QStringLiteral("calloutFontWeightMenu"));
    section->addWidget(weight);

    // The callbacks below run long after this function has returned, so they hold pointers to the
    // model and the view state by value.
    EditorVM* model = &vm;
    ToolOptionsState* view = &state;
    NumericRowSpec fontSpec = tcRowSpec(localized("Font Size"), 10, 120, 2, 0, QStringLiteral("pt"));
    // The selected callout resizes with the row: one drag, one undo step; a typed size
    // is its own step.
    fontSpec.editingChanged = [model, view](bool editing) {
        SelectedLayerEdits::calloutSliderEditingChanged(*model, *view, editing);
    };
    fontSpec.commitOnlyTypedText = true;
    // The value is read through SelectedLayerEdits rather than straight from the tool styles. The
    // setter and editingChanged get the same model and view state, which is how the start and end
    // of a drag and the sizes set in between can belong together.
    auto* fontSize = tcRefreshed(
        section, new NumericSliderRow(
                     fontSpec, [model] { return SelectedLayerEdits::calloutFontSizeValue(*model); },
                     [model, view](double size) { SelectedLayerEdits::setCalloutFontSize(*model, *view, size); }, section));
    fontSize->setObjectName(QStringLiteral("calloutFontSizeRow"));
    section->addWidget(fontSize);

    // Writes straight to the tool style and sets no editingChanged, unlike the Font Size row. The
    // one decimal lets a half step such as 2.5 be read.
    auto* outlineWidth = tcRefreshed(
        section, new NumericSliderRow(tcRowSpec(localized("Outline width"), 0, 10, 0.5, 1, QStringLiteral("pt")),
                                      [s] { return s->calloutOutlineWidth(); },
                                      [s](double width) { s->setCalloutOutlineWidth(width); }, section));
    outlineWidth->setObjectName(QStringLiteral("calloutOutlineWidthRow"));
    section->addWidget(outlineWidth);

    CalloutAdvancedBody* advancedBody = tcRefreshed(section, calloutAdvancedBody(vm, state, section));
    // The open flag lives in the view state and not in the group, so the group comes back as it
    // was left when the section is built again after a tool change.
    auto* advanced = new DisclosureGroup(
        localized("Advanced"), [view] { return view->calloutAdvancedExpanded; },
        [view](bool open) { view->calloutAdvancedExpanded = open; }, advancedBody, section);
    advanced->setObjectName(QStringLiteral("calloutAdvancedGroup"));
    advanced->setContentsMargins(0, 0, 8, 0);
    // The group is registered after its body, so on each refresh the body is brought up to date
    // first.
    section->addWidget(tcRefreshed(section, advanced));
    return section;
}

} // namespace vesk
