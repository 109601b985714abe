/*
 * Builds the stroke section rows from bindings, each a getter, a setter and a change subscription.
 * A user's change goes from the control to the setter; the property's change notice then runs an
 * update that reads the getter and shows the result. The checkboxes block their signals during
 * that update, so showing a value is not taken for a user's edit. Composite rows nest an editor
 * under a toggle, and both parts follow their own bindings.
 */
#include "inspector/rows/StrokeStyleRows.h"

#include "foundation/Localization.h"
#include "inspector/rows/CalloutAdvancedBody.h"
#include "inspector/rows/ColorControls.h"
#include "inspector/rows/ColorSwatch.h"
#include "inspector/rows/NumericSliderRow.h"
#include "ui/ControlSize.h"
#include "ui/SegmentedPicker.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace vesk {

namespace {

QHBoxLayout* strokeRowLayout(QWidget* owner) {
    auto* layout = new QHBoxLayout(owner);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

// The same fixed width serves as an empty column in HeadColorRow, which keeps its well in line
// with the controls of labelled rows.
QLabel* strokeColumnLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setFont(captionFont(label->font()));
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setFixedWidth(72);
    return label;
}

QCheckBox* strokeCaptionCheckBox(const QString& title, QWidget* parent) {
    auto* box = new QCheckBox(title, parent);
    box->setFont(captionFont(box->font()));
    // A click leaves the keyboard focus where it is; Tab still reaches the box.
    box->setFocusPolicy(Qt::TabFocus);
    return box;
}

} // namespace

// The parameter is moved into m_binding first, so the callbacks must use the member. Each segment
// carries its style as an integer in a QVariant, and the selection handler casts it back;
// refresh() has to use the same integer form to find the segment.
LineStyleRow::LineStyleRow(const QString& label, StyleBinding<ArrowLineStyle> binding, QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)), m_picker(new SegmentedPicker(this)) {
    QHBoxLayout* layout = strokeRowLayout(this);
    layout->addWidget(strokeColumnLabel(label, this));
    std::vector<SegmentedPicker::Item> items;
    for (ArrowLineStyle style : ArrowLineStyles::allCases())
        items.push_back({QVariant(int(style)), SegmentedPicker::Label::text(ArrowLineStyles::displayName(style))});
    m_picker->setItems(std::move(items));
    m_picker->setControlSize(ControlSize::regular);
    layout->addWidget(m_picker, 1);
    connect(m_picker, &SegmentedPicker::selectionChanged, this,
            [this](const QVariant& value) { m_binding.set(ArrowLineStyle(value.toInt())); });
    m_binding.onChange(this, [this] { refresh(); });
    refresh();
}

void LineStyleRow::refresh() { m_picker->setSelection(QVariant(int(m_binding.get()))); }

// Shared body of the enum override rows, working on plain integers so that the template in the
// header only has to convert. The toggle and the value have separate subscriptions, and both run
// the same update.
OverrideRow* overrideRow(const QString& label, const QString& tooltip, const QString& placeholder,
                         StyleBinding<bool> toggle, std::vector<OverrideSegment> segments, std::function<int()> read,
                         std::function<void(int)> write,
                         std::function<QMetaObject::Connection(QObject*, std::function<void()>)> subscribe,
                         QWidget* parent) {
    auto* holder = new QWidget;
    auto* layout = strokeRowLayout(holder);
    auto* picker = new SegmentedPicker(holder);
    // overridePicker() finds the control by this name, so the two strings must stay equal.
    picker->setObjectName(QStringLiteral("overridePicker"));
    std::vector<SegmentedPicker::Item> items;
    for (OverrideSegment& segment : segments)
        items.push_back({QVariant(segment.value), SegmentedPicker::Label::text(std::move(segment.text))});
    picker->setItems(std::move(items));
    picker->setControlSize(ControlSize::small);
    layout->addWidget(picker);
    layout->addStretch(1);
    QObject::connect(picker, &SegmentedPicker::selectionChanged, picker,
                     [write = std::move(write)](const QVariant& value) { write(value.toInt()); });

    // The toggle's functions are copied, not moved, because its subscription is still needed
    // below.
    auto* row = new OverrideRow(label, tooltip, placeholder, holder, toggle.get,
                                [set = toggle.set](bool on) { set(on); }, parent);
    // Captures the row and the picker by pointer, so it can only be made once both exist. It
    // refreshes both parts together: switching the override on may also change the value that the
    // segments have to show.
    const auto update = [row, picker, read = std::move(read)] {
        row->refresh();
        picker->setSelection(QVariant(read()));
    };
    update();
    // An empty subscribe function is accepted; the row then updates on the toggle's changes alone.
    if (subscribe)
        subscribe(row, update);
    toggle.onChange(row, update);
    return row;
}

// Searches all descendants of the row, and gives null if none is a picker with that name.
SegmentedPicker* overridePicker(OverrideRow* row) { return row->findChild<SegmentedPicker*>(QStringLiteral("overridePicker")); }

// Naming the enum explicitly selects the header's template, which turns the pairs into integer
// segments. An unset cap reads as round through value_or, so the picker has a valid selection even
// while the row shows "Auto". Picking Butt stores an optional holding LineCap::butt.
OverrideRow* lineCapOverrideRow(StyleBinding<bool> toggle, StyleBinding<std::optional<LineCap>> cap, QWidget* parent) {
    return overrideRow<LineCap>(localized("Line Cap"), localized("Override line cap"), localized("Auto"),
                                std::move(toggle), std::move(cap), LineCap::round,
                                {{LineCap::butt, localized("Butt")},
                                 {LineCap::round, localized("Round")},
                                 {LineCap::square, localized("Square")}},
                                parent);
}

// Takes the same path as the line cap: an empty join selects Round in the picker without storing
// it.
OverrideRow* lineJoinOverrideRow(StyleBinding<bool> toggle, StyleBinding<std::optional<LineJoin>> join,
                                 QWidget* parent) {
    return overrideRow<LineJoin>(localized("Line Join"), localized("Override line join"), localized("Auto"),
                                 std::move(toggle), std::move(join), LineJoin::round,
                                 {{LineJoin::miter, localized("Miter")},
                                  {LineJoin::round, localized("Round")},
                                  {LineJoin::bevel, localized("Bevel")}},
                                 parent);
}

QCheckBox* boundCheckBox(const QString& title, StyleBinding<bool> binding, QWidget* parent) {
    QCheckBox* box = strokeCaptionCheckBox(title, parent);
    // Set before the connection is made, so building the box does not write the value back.
    box->setChecked(binding.get());
    QObject::connect(box, &QAbstractButton::toggled, box, [set = binding.set](bool on) { set(on); });
    binding.onChange(box, [box, get = binding.get] {
        // The new value comes from the binding itself. Without the blocker setChecked() would emit
        // toggled and send it to the setter again.
        const QSignalBlocker block(box);
        box->setChecked(get());
    });
    return box;
}

CheckboxOverrideRows::CheckboxOverrideRows(const QString& title, StyleBinding<bool> toggle, QWidget* content,
                                           QWidget* parent)
    : QWidget(parent), m_binding(std::move(toggle)), m_toggle(strokeCaptionCheckBox(title, this)), m_content(content) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(m_toggle);
    // Takes ownership of the content, which must not be null. setParent() also hides a widget, so
    // the refresh() at the end is what makes it visible when the override is on.
    content->setParent(this);
    column->addWidget(content);
    connect(m_toggle, &QAbstractButton::toggled, this, [this](bool on) {
        m_binding.set(on);
        // Reads the flag again instead of relying on `on`: if the setter leaves the property
        // unchanged, the box returns to the stored state.
        refresh();
    });
    m_binding.onChange(this, [this] { refresh(); });
    refresh();
}

void CheckboxOverrideRows::refresh() {
    const bool on = m_binding.get();
    {
        // Limited to this scope and to the checkbox. Unblocked, setChecked() would emit toggled,
        // whose handler writes the flag and calls refresh() again.
        const QSignalBlocker block(m_toggle);
        m_toggle->setChecked(on);
    }
    m_content->setVisible(on);
}

std::vector<CodableColor> headColorPalette() {
    return {{0.93, 0.27, 0.27, 1}, {1, 0.8, 0.1, 1}, {1, 1, 1, 1}, {0, 0, 0, 1}};
}

HeadColorRow::HeadColorRow(StyleBinding<CodableColor> binding, QWidget* parent)
    : QWidget(parent), m_binding(std::move(binding)) {
    QHBoxLayout* layout = strokeRowLayout(this);
    layout->setAlignment(Qt::AlignVCenter);
    layout->addWidget(strokeColumnLabel(QString(), this));
    m_well = new ColorWell(m_binding.get, [set = m_binding.set](const CodableColor& c) { set(c); },
                           [] { return true; }, 32, this);
    layout->addWidget(m_well);
    // The palette is a temporary that is gone after the loop, so each handler captures its colour
    // by value.
    for (const CodableColor& color : headColorPalette()) {
        ColorSwatch* swatch = colorCircleButton(color, [set = m_binding.set, color] { set(color); }, this);
        layout->addWidget(swatch);
        m_swatches.push_back(swatch);
    }
    layout->addStretch(1);
    m_binding.onChange(this, [this] { refresh(); });
}

// The swatches show no selection here, so the well is the only part that depends on the current
// colour.
void HeadColorRow::refresh() { m_well->update(); }

CheckboxOverrideRows* headOutlineWidthRows(StyleBinding<bool> toggle, StyleBinding<double> width, QWidget* parent) {
    // Shows a width stored above 20 (switched on at a stroke width of 30) as it is; the
    // slider rests at its end until a new value is chosen.
    auto* row = new NumericSliderRow({QString(), 72, 0.5, 20, 0.5, 1, 1, QStringLiteral("pt"), {}, true}, width.get,
                                     [set = width.set](double value) { set(value); });
    width.onChange(row, [row] { row->refresh(); });
    // The slider row was created without a parent; CheckboxOverrideRows adopts it and deletes it
    // with itself.
    return new CheckboxOverrideRows(localized("Head Outline Width"), std::move(toggle), row, parent);
}

CheckboxOverrideRows* colorOverrideRows(const QString& title, StyleBinding<bool> toggle,
                                        StyleBinding<CodableColor> color, QWidget* parent) {
    return new CheckboxOverrideRows(title, std::move(toggle), new HeadColorRow(std::move(color)), parent);
}

} // namespace vesk
