/*
 * Builds the option rows that the effect-tool panels stack, working over bindings handed in or
 * directly over the EditorVM. A change made by the user runs from the control through a setter
 * into the model, and refresh() reads the model again to show the result, so the rows keep no
 * value of their own. The two picker rows and the dim colour rows subscribe to model changes
 * themselves. The corner rows make no such connection here and rely on their owner calling
 * refresh().
 */
#include "inspector/panels/EffectRows.h"

#include "editor/EditorVM.h"
#include "editor/ToolStyleState.h"
#include "foundation/Localization.h"
#include "inspector/EffectPanelWrites.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/ColorSwatch.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "ui/ControlSize.h"
#include "ui/SegmentedPicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {
namespace {

// Passing the owner installs the layout on it, so callers just add widgets; an owner that already
// has a layout cannot be passed.
QHBoxLayout* effectRowLayout(QWidget* owner) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

// A positive width pins the label so the controls of stacked rows start at the same x; 0 leaves it
// at its natural width. The font derives from the parent's, so the parent must not be null.
QLabel* columnLabel(const QString& text, int width, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(captionFont(parent->font()));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (width > 0)
        label->setFixedWidth(width);
    return label;
}

// The pickers carry the raw enum values; neither enum is a Qt meta type.
template <typename E> QVariant raw(E value) { return QVariant(static_cast<int>(value)); }

} // namespace

// Colours the text through a palette role instead of a fixed colour, so the hint follows palette
// changes. The parent is dereferenced for its font and must not be null.
QLabel* panelHint(const QString& text, QWidget* parent) {
    auto* hint = new QLabel(text, parent);
    hint->setWordWrap(true);
    hint->setFont(captionFont(parent->font()));
    hint->setForegroundRole(QPalette::PlaceholderText);
    hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return hint;
}

// The binding's getter is called unchecked, already from this constructor, so it has to work by
// then. An empty setter is allowed: the pick is then simply not stored.
EffectShapeRow::EffectShapeRow(StyleBinding<MosaicShape> binding, QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)), m_picker(new SegmentedPicker(this)) {
    QHBoxLayout* layout = effectRowLayout(this);
    layout->addWidget(columnLabel(localized("Shape"), 48, this));
    using Label = SegmentedPicker::Label;
    // Each item carries its enum value, so the order here is only the order on screen and can
    // change without altering what a pick stores.
    m_picker->setItems({
        {raw(MosaicShape::rect), Label::symbol(QStringLiteral("rectangle"))},
        {raw(MosaicShape::roundedRect), Label::symbol(QStringLiteral("rectangle.roundedtop"))},
        {raw(MosaicShape::ellipse), Label::symbol(QStringLiteral("circle"))},
    });
    m_picker->setControlSize(ControlSize::regular);
    layout->addWidget(m_picker, 1);
    connect(m_picker, &SegmentedPicker::selectionChanged, this, [this](const QVariant& value) {
        if (m_binding.set)
            m_binding.set(static_cast<MosaicShape>(value.toInt()));
    });
    m_binding.onChange(this, [this] { refresh(); });
    refresh();
}

void EffectShapeRow::refresh() { m_picker->setSelection(raw(m_binding.get())); }

// Makes the same round trip as EffectShapeRow, with text segments instead of symbols.
BorderStyleRow::BorderStyleRow(StyleBinding<ArrowLineStyle> binding, int labelWidth, QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)), m_picker(new SegmentedPicker(this)) {
    QHBoxLayout* layout = effectRowLayout(this);
    layout->addWidget(columnLabel(localized("Style"), labelWidth, this));
    using Label = SegmentedPicker::Label;
    std::vector<SegmentedPicker::Item> items;
    // The styles are spelled out, so a value added to ArrowLineStyle stays out of the picker until
    // it is listed here too.
    for (ArrowLineStyle style : {ArrowLineStyle::solid, ArrowLineStyle::dashed, ArrowLineStyle::dotted})
        items.push_back({raw(style), Label::text(ArrowLineStyles::displayName(style))});
    m_picker->setItems(std::move(items));
    m_picker->setControlSize(ControlSize::small);
    layout->addWidget(m_picker, 1);
    connect(m_picker, &SegmentedPicker::selectionChanged, this, [this](const QVariant& value) {
        if (m_binding.set)
            m_binding.set(static_cast<ArrowLineStyle>(value.toInt()));
    });
    m_binding.onChange(this, [this] { refresh(); });
    refresh();
}

void BorderStyleRow::refresh() { m_picker->setSelection(raw(m_binding.get())); }

// Both setters end in the one `set`. The slider can't unset the radius: dragging to 0 stores an
// optional holding 0, which still counts as set, and only the switch's off can clear it.
CornerRadiusRows::Binding CornerRadiusRows::plain(std::function<std::optional<double>()> get,
                                                  std::function<void(std::optional<double>)> set, double firstValue) {
    return {
        get,
        [set, firstValue](bool on) { set(cornerSwitchValue(on, firstValue)); },
        [set](double radius) { set(radius); },
    };
}

// Adapts the single optional setter of OptionalNumericRow to the binding's two setters. The
// closures read m_binding through `this`, because the parameter has already been moved from.
CornerRadiusRows::CornerRadiusRows(Binding binding, bool fixedLabel, QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    OptionalNumericRow::Binding rows{
        [this] { return m_binding.get ? m_binding.get() : std::nullopt; },
        [this](std::optional<double> value) {
            // The row stores the switch's first value while the radius is unset (only the
            // switch is showing then) and every later value as the slider's or field's.
            const bool wasSet = m_binding.get && m_binding.get().has_value();
            // Starting unset, switching on delivers 0, which is dropped in favour of
            // setOverride(true); dragging to 12 then calls setRadius(12), and switching off
            // delivers no value and calls setOverride(false). wasSet is read before any setter
            // runs, since the setters change what the getter returns.
            if (!value) {
                if (m_binding.setOverride)
                    m_binding.setOverride(false);
            } else if (!wasSet) {
                if (m_binding.setOverride)
                    m_binding.setOverride(true);
            } else if (m_binding.setRadius) {
                m_binding.setRadius(*value);
            }
        },
        // What the switch asks for is decided by setOverride; this only tells the row
        // that it is switching on.
        [] { return 0.0; },
        0,
    };
    // The fields are filled by position, so reordering NumericRowSpec would shift these numbers
    // without necessarily failing to compile.
    NumericRowSpec spec{localized("Corner"), 48, 0, 40, 1, 1, 0, QStringLiteral("pt"), {}};
    spec.commitWhileTyping = true;
    m_rows = new OptionalNumericRow(spec, std::move(rows), OptionalNumericRow::Layout::panel, {}, this);
    if (!fixedLabel)
        if (QLabel* title = m_rows->titleLabel()) {
            // A fixed width is a minimum and a maximum set to the same value, so both must be
            // released before the title can take its own width.
            title->setMinimumWidth(0);
            title->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    layout->addWidget(m_rows);
}

void CornerRadiusRows::refresh() { m_rows->refresh(); }

DimColorRows::DimColorRows(EditorVM& vm, QWidget* parent) : QWidget(parent), m_vm(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(0, 0, 0, 0);
    // The label starts the 48 wide column but may run past it: the switch sits at the far
    // end, and a clipped "Dim Colo" would read as a fault.
    QLabel* title = columnLabel(localized("Dim Color"), 0, this);
    title->setMinimumWidth(48);
    header->addWidget(title);
    header->addStretch(1);
    auto* toggle = new QCheckBox(this);
    toggle->setFont(controlFont(font(), ControlSize::mini));
    toggle->setFocusPolicy(Qt::TabFocus);
    toggle->setAccessibleName(localized("Dim Color"));
    m_toggle = toggle;
    header->addWidget(m_toggle);
    column->addLayout(header);

    m_colorRow = new QWidget(this);
    QHBoxLayout* row = effectRowLayout(m_colorRow);
    // With the 6 spacing, the 48 wide blank makes the well start at x = 54, level with the
    // controls of the rows that have a fixed label.
    auto* blank = new QWidget(m_colorRow);
    blank->setFixedWidth(48);
    row->addWidget(blank);
    // The closures below copy this pointer, so the EditorVM has to outlive the row.
    EditorVM* model = &vm;
    m_well = new ColorWell([model] { return dimColorWellColor(*model); },
                           [model](const CodableColor& c) { setDimColorFromWell(*model, c); }, [] { return false; }, 32,
                           m_colorRow);
    m_well->setFocusPolicy(Qt::TabFocus);
    row->addWidget(m_well);
    // Swatches are stored in the order of kDimColorPresets, so preset(i) is the swatch of entry i;
    // an index past the end throws from at().
    for (const CodableColor& preset : kDimColorPresets) {
        ColorSwatch* swatch = colorCircleButton(preset, [model, preset] { pickDimColorPreset(*model, preset); }, m_colorRow);
        row->addWidget(swatch);
        m_presets.push_back(swatch);
    }
    row->addStretch(1);
    column->addWidget(m_colorRow);

    // toggled also fires when code calls setChecked, not just on a click, which is why refresh()
    // blocks the switch's signals.
    connect(m_toggle, &QAbstractButton::toggled, this, [this](bool on) { setDimColorOn(m_vm, on); });
    connect(vm.styles(), &ToolStyleState::spotlightDimColorChanged, this, &DimColorRows::refresh);
    refresh();
}

void DimColorRows::refresh() {
    const bool on = isDimColorOn(m_vm);
    {
        // Without the blocker, showing a changed state would call setDimColorOn and write to the
        // model as if the user had clicked. The scope ends before the visibility change, so later
        // clicks get through.
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(on);
    }
    m_colorRow->setVisible(on);
    // The well fetches its colour through the getter it was built with, so a repaint is enough to
    // show a new one.
    m_well->update();
}

} // namespace vesk
