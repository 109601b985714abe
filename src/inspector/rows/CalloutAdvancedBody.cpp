/*
 * Builds the advanced controls of the callout tool and keeps them in step with the tool styles.
 * Controls write straight to ToolStyleState or through the callout write helpers; its change
 * signals then lead to refresh(), which reads every value back into the widgets. Optional styles
 * get an override row that shows either a placeholder or the control. The open or closed state of
 * the groups lives in ToolOptionsState, not in the widgets. The group for the selected callout
 * follows the editor's selection instead of the styles.
 */
#include "inspector/rows/CalloutAdvancedBody.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/CalloutStyleWrites.h"
#include "inspector/SectionBindings.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/rows/AutoToggleHeader.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/DisclosureGroup.h"
#include "inspector/rows/LabeledColorRow.h"
#include "inspector/rows/LineStylePickers.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "inspector/rows/SelectedCalloutRows.h"
#include "inspector/rows/StyleToggleRow.h"
#include "inspector/tiles/TilePalette.h"
#include "inspector/view/InspectorAccent.h"
#include "layers/CalloutLayer.h"
#include "ui/ChoiceButton.h"
#include "ui/ControlSize.h"
#include "ui/EyedropperButton.h"
#include "ui/SegmentedPicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <typeinfo>

namespace vesk {

namespace {

// The fixed 72 px matches the label width given to the numeric rows, so the controls of stacked
// rows start at the same x. `parent` must not be null, since its font is the base of the caption
// font.
QLabel* advancedCaption(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(captionFont(parent->font()));
    label->setFixedWidth(72);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QHBoxLayout* advancedRow(QWidget* row, int spacing = 6) {
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return layout;
}

QVBoxLayout* advancedGroupColumn(QWidget* group) {
    auto* column = new QVBoxLayout(group);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    return column;
}

// The segmented choices of the style carry the stored raw values.
SegmentedPicker* advancedTextPicker(const std::vector<std::pair<QString, QString>>& segments, QWidget* parent) {
    // `parent` may be null: the tail line picker is built that way and is adopted by its
    // OverrideRow later.
    auto* picker = new SegmentedPicker(parent);
    picker->setControlSize(ControlSize::small);
    std::vector<SegmentedPicker::Item> items;
    for (const auto& [raw, text] : segments)
        items.push_back(SegmentedPicker::item(raw, SegmentedPicker::Label::text(text)));
    picker->setItems(std::move(items));
    // The segment buttons are looked up only after setItems() has been given the items. Each
    // becomes reachable with Tab but does not take the focus on a click.
    for (int i = 0; i < int(segments.size()); ++i)
        if (QAbstractButton* segment = picker->segment(i))
            segment->setFocusPolicy(Qt::TabFocus);
    return picker;
}

// The typeid comparison matches the exact class, so a layer of a class derived from CalloutLayer
// does not count. The null test comes first because typeid on a dereferenced null pointer throws.
bool advancedShowsSelected(const EditorVM& vm) {
    const LayerPtr& layer = vm.selectedLayer();
    return layer && typeid(*layer) == typeid(CalloutLayer);
}

} // namespace

// ----- TailStyleSegment ----------------------------------------------------------------

TailStyleSegment::TailStyleSegment(CalloutTailStyle style, std::function<bool()> chosen, QWidget* parent)
    : QAbstractButton(parent), m_style(style), m_chosen(std::move(chosen)) {
    // The segment is given a callback for its chosen state, not a checked flag, so it has nothing
    // to synchronise: a repaint is enough after the style changes. Text and font are set here
    // because sizeHint() measures them.
    setText(CalloutTailStyles::displayName(style));
    setFont(captionFont(font()));
    setFocusPolicy(Qt::TabFocus);
    setCursor(Qt::PointingHandCursor);
}

// The extra 16 and 8 are the insets of paintEvent(), 8 px left and right and 4 px above and below.
// Text 30 wide and 14 high gives a hint of 46 by 22. Change both places together or the text gets
// cut.
QSize TailStyleSegment::sizeHint() const {
    const QFontMetrics metrics(font());
    return {metrics.horizontalAdvance(text()) + 16, metrics.height() + 8};
}

void TailStyleSegment::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The chosen style as the pane's segmented controls show theirs: filled light blue with
    // dark text, well apart from the faint others.
    QColor background = palette().color(QPalette::PlaceholderText);
    // The alpha is set before the chosen fill replaces the colour, so it thins only the background
    // of segments that are not chosen.
    background.setAlphaF(0.12);
    if (isChosen())
        background = ChoiceButton::chosenFill(palette());
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(QRectF(rect()), 4, 4);
    QColor text = isChosen() ? ChoiceButton::chosenInk(palette()) : palette().color(QPalette::ButtonText);
    // Pressing fades the text alone; the background keeps telling which style is stored.
    if (isDown())
        text.setAlphaF(0.6);
    painter.setPen(text);
    painter.drawText(rect().adjusted(8, 4, -8, -4), Qt::AlignCenter, this->text());
}

// ----- OverrideRow ---------------------------------------------------------------------

OverrideRow::OverrideRow(const QString& label, const QString& help, const QString& placeholder, QWidget* valueControl,
                         std::function<bool()> isSet, std::function<void(bool)> setOn, QWidget* parent)
    : QWidget(parent), m_isSet(std::move(isSet)), m_setOn(std::move(setOn)), m_toggle(new QCheckBox(this)),
      m_placeholder(new QLabel(placeholder, this)), m_spacer(new QWidget(this)), m_value(valueControl) {
    QHBoxLayout* row = advancedRow(this);
    row->addWidget(advancedCaption(label, this));
    m_toggle->setToolTip(help);
    m_toggle->setFont(controlFont(font(), ControlSize::small));
    m_toggle->setFocusPolicy(Qt::TabFocus);
    row->addWidget(m_toggle);
    m_placeholder->setFont(captionFont(font()));
    m_placeholder->setForegroundRole(QPalette::PlaceholderText);
    row->addWidget(m_placeholder);
    // Spacer and value control share the stretch factor 1 and are never shown together, so
    // whichever is visible takes the rest of the row and the checkbox stays in place.
    m_spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    row->addWidget(m_spacer, 1);
    // The row takes ownership of the control, which callers may build without a parent. Whether it
    // shows is decided by refresh() alone.
    m_value->setParent(this);
    row->addWidget(m_value, 1);
    connect(m_toggle, &QCheckBox::toggled, this, [this](bool on) {
        if (m_setOn)
            m_setOn(on);
        // Reads the state back after the write, so the checkbox and the visible half follow what
        // was really stored, not what was clicked.
        refresh();
    });
    refresh();
}

void OverrideRow::refresh() {
    // A row without an `isSet` callback counts as unset and shows its placeholder.
    const bool set = m_isSet && m_isSet();
    {
        // setChecked() would emit toggled(), and the handler would then write to the style as if
        // the user had clicked. The inner scope ends the block right after the change, so later
        // clicks get through again.
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(set);
    }
    m_placeholder->setVisible(!set);
    m_spacer->setVisible(!set);
    m_value->setVisible(set);
}

// ----- CalloutAdvancedBody -------------------------------------------------------------

CalloutAdvancedBody::CalloutAdvancedBody(EditorVM& vm, ToolOptionsState& state, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_state(state) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    ToolStyleState* styles = vm.styles();

    auto* fillOutline = new QWidget(this);
    auto* fillOutlineColumn = new QVBoxLayout(fillOutline);
    fillOutlineColumn->setContentsMargins(0, 0, 0, 0);
    fillOutlineColumn->setSpacing(6);
    fillOutlineColumn->addWidget(buildFillRow());
    m_outline = labeledColorRow(localized("Outline"), VESK_STYLE_BINDING(styles, calloutOutlineColor, CalloutOutlineColor),
                                nullptr, fillOutline);
    fillOutlineColumn->addWidget(m_outline);
    column->addWidget(fillOutline);

    column->addWidget(buildGradientRow());
    column->addWidget(buildTextGroup());
    column->addWidget(buildTailGroup());

    // The padding is a plain value from 0 to 24 pt, always set, so it needs no override switch.
    // The lambdas capture the styles pointer and read at call time, which lets refresh() pick up a
    // new value.
    m_padding = new NumericSliderRow({localized("Padding"), 72, 0, 24, 1, 1, 0, QStringLiteral("pt"), {}, true},
                                     [styles] { return styles->calloutPadding(); },
                                     [styles](double value) { styles->setCalloutPadding(value); }, this);
    column->addWidget(m_padding);
    // Opacity is stored as a fraction from 0.1 to 1.0 and scaled by 100 for the percent unit, so
    // 0.35 reads as 35 %. The lower bound keeps a callout from being made fully transparent here.
    m_opacity = new NumericSliderRow({localized("Opacity"), 72, 0.1, 1.0, 0.05, 100, 0, QStringLiteral("%"), {}, true},
                                     [styles] { return styles->calloutOpacity(); },
                                     [styles](double value) { styles->setCalloutOpacity(value); }, this);
    column->addWidget(m_opacity);

    // The corner radius is optional. Its third function supplies the value stored when the
    // override is switched on, and asks for the shape at that moment, so each shape starts from
    // its own default radius.
    m_corner = new OptionalNumericRow(
        {localized("Corner"), 72, 0, 80, 1, 1, 0, QStringLiteral("pt"), {}, true},
        {[styles] { return styles->calloutCornerRadius(); },
         [styles](std::optional<double> value) { styles->setCalloutCornerRadius(value); },
         [styles] { return calloutDefaultCornerRadius(styles->calloutShape()); }, 0},
        OptionalNumericRow::Layout::inlineRow, localized("Override corner radius"), this);
    column->addWidget(m_corner);

    ToolOptionsState* view = &state;
    m_selectedRows = new SelectedCalloutRows(vm, state);
    // The flag is read and written in ToolOptionsState, so a body built anew on the same state
    // finds the group as it was left.
    m_selectedGroup = new DisclosureGroup(
        localized("Selected Callout"), [view] { return view->calloutAdvancedSelectedExpanded; },
        [view](bool on) { view->calloutAdvancedSelectedExpanded = on; }, m_selectedRows, this);
    column->addWidget(m_selectedGroup);

    // One full refresh serves all these signals because the controls depend on each other's
    // values: the stroke colour feeds the fill swatches and also the tail well while no tail
    // colour is set, and the outline style feeds the tail line picker in the same way. The
    // tracking and line height rows are missing from the list because autoToggleHeader()
    // subscribes them itself.
    const auto all = [this] { refresh(); };
    connect(styles, &ToolStyleState::calloutPaddingChanged, this, all);
    connect(styles, &ToolStyleState::calloutOpacityChanged, this, all);
    connect(styles, &ToolStyleState::calloutTailSizeChanged, this, all);
    connect(styles, &ToolStyleState::calloutCornerRadiusChanged, this, all);
    connect(styles, &ToolStyleState::strokeColorChanged, this, all);
    connect(styles, &ToolStyleState::calloutGradientChanged, this, all);
    connect(styles, &ToolStyleState::calloutUnderlineChanged, this, all);
    connect(styles, &ToolStyleState::calloutStrikeChanged, this, all);
    connect(styles, &ToolStyleState::calloutTailStyleChanged, this, all);
    connect(styles, &ToolStyleState::calloutTailAnchorChanged, this, all);
    connect(styles, &ToolStyleState::calloutTailColorChanged, this, all);
    connect(styles, &ToolStyleState::calloutTailLineStyleChanged, this, all);
    connect(styles, &ToolStyleState::calloutOutlineStyleChanged, this, all);
    // The selection swaps many times during a Rotate drag: only the group's presence
    // follows it here; its rows show the new copy by themselves.
    const auto selection = [this] { m_selectedGroup->setVisible(advancedShowsSelected(m_vm)); };
    connect(&vm, &EditorVM::selectedLayerChanged, this, selection);
    connect(&vm, &EditorVM::layersChanged, this, selection);
    // Must stay after all the build calls, since refresh() uses the member widgets without null
    // checks.
    refresh();
}

// The callout's fill is the stroke colour of the styles. Swatches, well and eyedropper all write
// it through pickCalloutFillColor(), so a pick has the same effect whichever control it comes
// from.
QWidget* CalloutAdvancedBody::buildFillRow() {
    ToolStyleState* styles = m_vm.styles();
    auto* row = new QWidget(this);
    QHBoxLayout* layout = advancedRow(row);
    layout->addWidget(advancedCaption(localized("Fill"), row));
    // The palette is indexed by swatch slot and so must hold at least as many colours as
    // m_swatches. Each click handler keeps its own copy of the colour.
    for (std::size_t i = 0; i < m_swatches.size(); ++i) {
        const CodableColor color = quickColorPalette()[i];
        auto* swatch = new SwatchButton(color, SwatchButton::Face::color, row);
        swatch->setFocusPolicy(Qt::TabFocus);
        connect(swatch, &QAbstractButton::clicked, this, [styles, color] { pickCalloutFillColor(*styles, color); });
        layout->addWidget(swatch);
        m_swatches[i] = swatch;
    }
    // The well shows the colour as opaque even when the stored one has an alpha below 1; the
    // stored value is not changed by showing it.
    m_fillWell = new ColorWell([styles] { return styles->strokeColor().withAlpha(1); },
                               [styles](const CodableColor& c) { pickCalloutFillColor(*styles, c); },
                               [] { return false; }, 32, row);
    m_fillWell->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(m_fillWell);
    auto* dropper = eyedropperButton({[styles] { return toSRGBColor(styles->strokeColor()); },
                                      [styles](const SRGBColor& c) { pickCalloutFillColor(*styles, toCodableColor(c)); }},
                                     false, row);
    dropper->setFocusPolicy(Qt::TabFocus);
    layout->addWidget(dropper);
    layout->addStretch(1);
    return row;
}

QWidget* CalloutAdvancedBody::buildGradientRow() {
    ToolStyleState* styles = m_vm.styles();
    m_gradientRow = new QWidget(this);
    QHBoxLayout* layout = advancedRow(m_gradientRow);
    layout->addWidget(advancedCaption(localized("Gradient"), m_gradientRow));
    // While no gradient is set (the row is hidden then) the wells read the default's.
    const auto start = [styles] {
        return styles->calloutGradient().value_or(GradientFill::defaultGradient()).startColor;
    };
    const auto end = [styles] { return styles->calloutGradient().value_or(GradientFill::defaultGradient()).endColor; };
    // The `start` and `end` lambdas are copied into the controls and evaluate the gradient on each
    // call, so a well needs only a repaint to show a new colour. Well and eyedropper of one end
    // share the same setter.
    m_startWell = new ColorWell([start] { return start().withAlpha(1); },
                                [styles](const CodableColor& c) { setCalloutGradientStartColor(*styles, c); },
                                [] { return false; }, 40, m_gradientRow);
    layout->addWidget(m_startWell);
    layout->addWidget(eyedropperButton(
        {[start] { return toSRGBColor(start()); },
         [styles](const SRGBColor& c) { setCalloutGradientStartColor(*styles, toCodableColor(c)); }},
        false, m_gradientRow));
    m_endWell = new ColorWell([end] { return end().withAlpha(1); },
                              [styles](const CodableColor& c) { setCalloutGradientEndColor(*styles, c); },
                              [] { return false; }, 40, m_gradientRow);
    layout->addWidget(m_endWell);
    layout->addWidget(eyedropperButton(
        {[end] { return toSRGBColor(end()); },
         [styles](const SRGBColor& c) { setCalloutGradientEndColor(*styles, toCodableColor(c)); }},
        false, m_gradientRow));
    // The row has an empty label of width 0, because the Gradient caption already names it. It
    // works in degrees from 0 to 360, and the two helpers stand between these and the stored
    // gradient.
    m_angle = new NumericSliderRow({{}, 0, 0, 360, 1, 1, 0, QStringLiteral("°"), {}, true},
                                   [styles] { return calloutGradientAngleDegrees(*styles); },
                                   [styles](double degrees) { setCalloutGradientAngleDegrees(*styles, degrees); },
                                   m_gradientRow);
    m_angle->setUnitColumnFixed(false);
    layout->addWidget(m_angle, 1);
    for (ColorWell* well : {m_startWell, m_endWell})
        well->setFocusPolicy(Qt::TabFocus);
    return m_gradientRow;
}

QWidget* CalloutAdvancedBody::buildTextGroup() {
    ToolStyleState* styles = m_vm.styles();
    // Built without a parent because it is handed to the DisclosureGroup below, while the rows
    // inside take it as their own parent.
    auto* content = new QWidget;
    QVBoxLayout* column = advancedGroupColumn(content);
    column->addWidget(calloutStyleToggleRow(styles, content));
    // Both pickers are always in the column. refresh() shows each one only while its underline or
    // strikethrough is switched on, so turning the style off hides the picker but does not touch
    // the chosen line style.
    m_underlineStyle =
        underlineStylePicker(VESK_STYLE_BINDING(styles, calloutUnderlineStyle, CalloutUnderlineStyle), content);
    column->addWidget(m_underlineStyle);
    m_strikeStyle =
        strikethroughStylePicker(VESK_STYLE_BINDING(styles, calloutStrikeStyle, CalloutStrikeStyle), content);
    column->addWidget(m_strikeStyle);
    column->addWidget(calloutTrackingRow(styles, content));
    column->addWidget(calloutLineHeightRow(styles, content));
    ToolOptionsState* view = &m_state;
    m_textGroup = new DisclosureGroup(
        localized("Text"), [view] { return view->calloutAdvancedTextExpanded; },
        [view](bool on) { view->calloutAdvancedTextExpanded = on; }, content, this);
    return m_textGroup;
}

QWidget* CalloutAdvancedBody::buildTailGroup() {
    ToolStyleState* styles = m_vm.styles();
    auto* content = new QWidget;
    QVBoxLayout* column = advancedGroupColumn(content);

    auto* styleRow = new QWidget(content);
    QHBoxLayout* segments = advancedRow(styleRow, 4);
    segments->addWidget(advancedCaption(localized("Tail"), styleRow));
    for (CalloutTailStyle style : CalloutTailStyles::allCases()) {
        // The style is captured by value, as the loop variable is gone when the callback runs. The
        // click only writes the style; the segments are repainted by refresh(), which is connected
        // to calloutTailStyleChanged.
        auto* segment =
            new TailStyleSegment(style, [styles, style] { return styles->calloutTailStyle() == style; }, styleRow);
        connect(segment, &QAbstractButton::clicked, this, [styles, style] { styles->setCalloutTailStyle(style); });
        segments->addWidget(segment);
        // The enum value is the array index, so the styles must number from 0 without gaps and fit
        // m_tailSegments. refresh() walks the whole array, so every slot has to be filled here.
        m_tailSegments[std::size_t(style)] = segment;
    }
    segments->addStretch(1);
    column->addWidget(styleRow);

    // The style's anchor keeps "auto" as a value of its own; only a layer stores none.
    // Five choices take the column's whole width, under their caption: beside it they
    // would be cut short in the pane.
    auto* anchorRow = new QWidget(content);
    auto* anchor = new QVBoxLayout(anchorRow);
    anchor->setContentsMargins(0, 0, 0, 0);
    anchor->setSpacing(4);
    anchor->addWidget(advancedCaption(localized("Anchor"), anchorRow));
    std::vector<std::pair<QString, QString>> anchors;
    const std::pair<CalloutTailAnchor, const char*> names[] = {
        {CalloutTailAnchor::automatic, "Auto"}, {CalloutTailAnchor::top, "Top"}, {CalloutTailAnchor::right, "Right"},
        {CalloutTailAnchor::bottom, "Bottom"}, {CalloutTailAnchor::left, "Left"}};
    // The raw value is the segment's key and the localized text only its label, so the stored
    // choice does not depend on the interface language.
    for (const auto& [value, text] : names)
        anchors.emplace_back(CalloutTailAnchors::toRaw(value), localized(text));
    m_tailAnchor = advancedTextPicker(anchors, anchorRow);
    connect(m_tailAnchor, &SegmentedPicker::selectionChanged, this, [styles](const QVariant& value) {
        // A string that names no anchor gives an empty result and leaves the style as it was.
        if (const auto picked = CalloutTailAnchors::fromRaw(value.toString()))
            styles->setCalloutTailAnchor(*picked);
    });
    anchor->addWidget(m_tailAnchor);
    column->addWidget(anchorRow);

    auto* colorControl = new QWidget;
    QHBoxLayout* colorLayout = advancedRow(colorControl);
    // While no tail colour is set the well reads the body's colour, the same one the "Body"
    // placeholder stands for. A pick is stored with alpha 1, whatever alpha the well hands over.
    m_tailColorWell = new ColorWell(
        [styles] { return styles->calloutTailColor().value_or(styles->strokeColor()).withAlpha(1); },
        [styles](const CodableColor& c) { styles->setCalloutTailColor(c.withAlpha(1)); }, [] { return false; }, 32,
        colorControl);
    m_tailColorWell->setFocusPolicy(Qt::TabFocus);
    colorLayout->addWidget(m_tailColorWell);
    colorLayout->addStretch(1);
    // The checkbox asks only whether a colour is stored. Switching goes through the override
    // helper, while the well inside writes the colour directly.
    m_tailColor = new OverrideRow(
        localized("Tail color"), localized("Override tail color"), localized("Body"), colorControl,
        [styles] { return styles->calloutTailColor().has_value(); },
        [styles](bool on) { setCalloutTailColorOverride(*styles, on); }, content);
    column->addWidget(m_tailColor);

    // Switching on stores a first size that depends on the current tail style, from then on the
    // slider covers 2 to 64 pt. Switching off stores no value.
    m_tailSize = new OptionalNumericRow(
        {localized("Tail size"), 72, 2, 64, 1, 1, 0, QStringLiteral("pt"), {}, true},
        {[styles] { return styles->calloutTailSize(); },
         [styles](std::optional<double> value) { styles->setCalloutTailSize(value); },
         [styles] { return calloutFirstTailSize(styles->calloutTailStyle()); }, 0},
        OptionalNumericRow::Layout::inlineRow, localized("Override tail size"), content);
    column->addWidget(m_tailSize);

    std::vector<std::pair<QString, QString>> lines;
    for (ArrowLineStyle style : ArrowLineStyles::allCases())
        lines.emplace_back(ArrowLineStyles::toRaw(style), ArrowLineStyles::displayName(style));
    // Made without a parent, as OverrideRow adopts it a few lines below.
    m_tailLinePicker = advancedTextPicker(lines, nullptr);
    connect(m_tailLinePicker, &SegmentedPicker::selectionChanged, this, [styles](const QVariant& value) {
        if (const auto picked = ArrowLineStyles::fromRaw(value.toString()))
            styles->setCalloutTailLineStyle(*picked);
    });
    m_tailLine = new OverrideRow(
        localized("Tail line"), localized("Override tail line style"), localized("Follow body"), m_tailLinePicker,
        [styles] { return styles->calloutTailLineStyle().has_value(); },
        [styles](bool on) { setCalloutTailLineOverride(*styles, on); }, content);
    column->addWidget(m_tailLine);

    ToolOptionsState* view = &m_state;
    m_tailGroup = new DisclosureGroup(
        localized("Tail"), [view] { return view->calloutAdvancedTailExpanded; },
        [view](bool on) { view->calloutAdvancedTailExpanded = on; }, content, this);
    return m_tailGroup;
}

// Copies the styles into the widgets. The value rows and wells read through their own getters and
// need just a refresh or repaint; visibility and picker selections are pushed from here. It has to
// stay cheap, because every connected signal runs all of it.
void CalloutAdvancedBody::refresh() {
    const ToolStyleState& styles = *m_vm.styles();
    for (SwatchButton* swatch : m_swatches)
        swatch->setMarked(isCalloutFillSwatchSelected(styles, swatch->color()));
    m_fillWell->update();
    // Hiding the whole row also hides the wells, which would otherwise present the default
    // gradient as if it were set.
    m_gradientRow->setVisible(styles.calloutGradient().has_value());
    m_startWell->update();
    m_endWell->update();
    m_angle->refresh();
    m_underlineStyle->setVisible(styles.calloutUnderline());
    m_strikeStyle->setVisible(styles.calloutStrike());
    for (TailStyleSegment* segment : m_tailSegments)
        segment->update();
    m_tailAnchor->setSelection(CalloutTailAnchors::toRaw(styles.calloutTailAnchor()));
    m_tailColor->refresh();
    m_tailColorWell->update();
    m_tailSize->refresh();
    m_tailLine->refresh();
    // With no tail line style of its own the tail follows the body, so the picker is preset to the
    // outline style. When the override is switched on, the picker already has a selection to start
    // from.
    m_tailLinePicker->setSelection(
        ArrowLineStyles::toRaw(styles.calloutTailLineStyle().value_or(styles.calloutOutlineStyle())));
    m_padding->refresh();
    m_opacity->refresh();
    m_corner->refresh();
    // Repeats the check of the selection handler, so the first refresh in the constructor sets the
    // group's visibility too.
    m_selectedGroup->setVisible(advancedShowsSelected(m_vm));
}

// The body keeps references to `vm` and `state`, and its lambdas keep the raw styles pointer, so
// all three must outlive the widget. With a parent given, Qt deletes the body along with it.
CalloutAdvancedBody* calloutAdvancedBody(EditorVM& vm, ToolOptionsState& state, QWidget* parent) {
    return new CalloutAdvancedBody(vm, state, parent);
}

} // namespace vesk
