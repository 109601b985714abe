#pragma once

#include "inspector/SectionBindings.h"
#include "layers/StrokeStyle.h"

#include <QWidget>

#include <optional>
#include <utility>
#include <vector>

class QCheckBox;
class QLabel;

namespace vesk {

class ColorSwatch;
class ColorWell;
class NumericSliderRow;
class OverrideRow;
class SegmentedPicker;

// The rows of the stroke sections (arrow, pen, line). Each is built once with its
// bindings and shows them again in place whenever a bound property announces a change.

// "Style": Solid, Dashed, Dotted in a regular segmented control under a 72 wide label.
// Picking the shown segment writes nothing.
class LineStyleRow final : public QWidget {
    Q_OBJECT

public:
    LineStyleRow(const QString& label, StyleBinding<ArrowLineStyle> binding, QWidget* parent = nullptr);
    SegmentedPicker* picker() const { return m_picker; }
public slots:
    void refresh();

private:
    StyleBinding<ArrowLineStyle> m_binding;
    SegmentedPicker* m_picker;
};

// The override row of an optional enum property (the callout's OverrideRow: label, a
// titleless small checkbox with the tooltip, the placeholder while unset or a small
// segmented control while set). The checkbox writes through `toggle`, which decides what
// switching on stores; the segments write `value` and read an unset value as `absentAs`
// (hidden then anyway). Segment values are the enum's integers.
struct OverrideSegment {
    int value;
    QString text;
};
OverrideRow* overrideRow(const QString& label, const QString& tooltip, const QString& placeholder,
                         StyleBinding<bool> toggle, std::vector<OverrideSegment> segments, std::function<int()> read,
                         std::function<void(int)> write,
                         std::function<QMetaObject::Connection(QObject*, std::function<void()>)> subscribe,
                         QWidget* parent = nullptr);

template <typename E>
OverrideRow* overrideRow(const QString& label, const QString& tooltip, const QString& placeholder,
                         StyleBinding<bool> toggle, StyleBinding<std::optional<E>> value, E absentAs,
                         std::vector<std::pair<E, QString>> segments, QWidget* parent = nullptr) {
    std::vector<OverrideSegment> items;
    for (auto& [e, text] : segments)
        items.push_back({int(e), std::move(text)});
    return overrideRow(
        label, tooltip, placeholder, std::move(toggle), std::move(items),
        [get = value.get, absentAs] { return int(get().value_or(absentAs)); },
        [set = value.set](int picked) { set(std::optional<E>(E(picked))); }, value.subscribe, parent);
}
// The segmented control of a row made by overrideRow.
SegmentedPicker* overridePicker(OverrideRow* row);

// "Line Cap" (Butt, Round, Square; "Auto"; tooltip "Override line cap").
OverrideRow* lineCapOverrideRow(StyleBinding<bool> toggle, StyleBinding<std::optional<LineCap>> cap,
                                QWidget* parent = nullptr);
// "Line Join" (Miter, Round, Bevel; "Auto"; tooltip "Override line join").
OverrideRow* lineJoinOverrideRow(StyleBinding<bool> toggle, StyleBinding<std::optional<LineJoin>> join,
                                 QWidget* parent = nullptr);

// A checkbox titled in the caption font, bound to a flag ("Outline Head", "Smooth Curves").
QCheckBox* boundCheckBox(const QString& title, StyleBinding<bool> binding, QWidget* parent = nullptr);

// A captioned checkbox over an optional property with its editor below, shown only while
// the property is set ("Head Outline Width", "Outline Color", "Head Color").
class CheckboxOverrideRows final : public QWidget {
    Q_OBJECT

public:
    CheckboxOverrideRows(const QString& title, StyleBinding<bool> toggle, QWidget* content, QWidget* parent = nullptr);
    QCheckBox* toggle() const { return m_toggle; }
    QWidget* content() const { return m_content; }
public slots:
    void refresh();

private:
    StyleBinding<bool> m_binding;
    QCheckBox* m_toggle;
    QWidget* m_content;
};

// The head colours offered as swatches: red, yellow, white, black.
std::vector<CodableColor> headColorPalette();

// The colour editor of a head colour override: an empty 72 wide column, a well with
// opacity, and one 16 px swatch per head palette colour.
class HeadColorRow final : public QWidget {
    Q_OBJECT

public:
    HeadColorRow(StyleBinding<CodableColor> binding, QWidget* parent = nullptr);
    ColorWell* well() const { return m_well; }
    ColorSwatch* swatch(int index) const { return m_swatches.at(std::size_t(index)); }
public slots:
    void refresh();

private:
    StyleBinding<CodableColor> m_binding;
    ColorWell* m_well;
    std::vector<ColorSwatch*> m_swatches;
};

// "Head Outline Width" / "Outline Color" / "Head Color" with their editors.
CheckboxOverrideRows* headOutlineWidthRows(StyleBinding<bool> toggle, StyleBinding<double> width,
                                           QWidget* parent = nullptr);
CheckboxOverrideRows* colorOverrideRows(const QString& title, StyleBinding<bool> toggle,
                                        StyleBinding<CodableColor> color, QWidget* parent = nullptr);

} // namespace vesk
