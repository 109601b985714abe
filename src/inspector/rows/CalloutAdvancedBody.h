#pragma once

#include "layers/CalloutStyle.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <functional>

class QCheckBox;
class QLabel;

namespace vesk {

class ColorWell;
class DisclosureGroup;
class EditorVM;
class LabeledColorRow;
class LineStylePicker;
class NumericSliderRow;
class OptionalNumericRow;
class SegmentedPicker;
class SelectedCalloutRows;
class SwatchButton;
class ToolOptionsState;

// One tail style of the "Tail" row: its name in the caption font on a rounded chip, the
// accent at 30 % while it is the style's, else the secondary colour at 12 %.
class TailStyleSegment final : public QAbstractButton {
    Q_OBJECT

public:
    TailStyleSegment(CalloutTailStyle style, std::function<bool()> chosen, QWidget* parent = nullptr);
    CalloutTailStyle style() const { return m_style; }
    bool isChosen() const { return m_chosen && m_chosen(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CalloutTailStyle m_style;
    std::function<bool()> m_chosen;
};

// A row that either follows the body (or an automatic value) or holds a value of its
// own: caption, a small switch with a help text, then the placeholder while it follows
// or the value control while it is set.
class OverrideRow final : public QWidget {
    Q_OBJECT

public:
    OverrideRow(const QString& label, const QString& help, const QString& placeholder, QWidget* valueControl,
                std::function<bool()> isSet, std::function<void(bool)> setOn, QWidget* parent = nullptr);
    QCheckBox* toggle() const { return m_toggle; }
    QLabel* placeholder() const { return m_placeholder; }
    QWidget* valueControl() const { return m_value; }

public slots:
    void refresh();

private:
    std::function<bool()> m_isSet;
    std::function<void(bool)> m_setOn;
    QCheckBox* m_toggle;
    QLabel* m_placeholder;
    QWidget* m_spacer;
    QWidget* m_value;
};

// The content of the callout section's "Advanced" group: the Fill and Outline colour
// rows, the Gradient row (while the body has a gradient), the "Text" and "Tail" groups,
// Padding, Opacity, Corner, and the "Selected Callout" group while a callout is selected.
// Everything but the last edits the callout tool style. It is built once: the rows that
// come and go are shown or hidden, and every group keeps its expansion in the options
// body's view state.
class CalloutAdvancedBody final : public QWidget {
    Q_OBJECT

public:
    CalloutAdvancedBody(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);

    SwatchButton* fillSwatch(int index) const { return m_swatches[std::size_t(index)]; }
    ColorWell* fillWell() const { return m_fillWell; }
    LabeledColorRow* outlineRow() const { return m_outline; }
    QWidget* gradientRow() const { return m_gradientRow; }
    ColorWell* gradientStartWell() const { return m_startWell; }
    ColorWell* gradientEndWell() const { return m_endWell; }
    NumericSliderRow* gradientAngleRow() const { return m_angle; }
    DisclosureGroup* textGroup() const { return m_textGroup; }
    LineStylePicker* underlineStyleRow() const { return m_underlineStyle; }
    LineStylePicker* strikeStyleRow() const { return m_strikeStyle; }
    DisclosureGroup* tailGroup() const { return m_tailGroup; }
    TailStyleSegment* tailStyleSegment(CalloutTailStyle style) const { return m_tailSegments[std::size_t(style)]; }
    SegmentedPicker* tailAnchorPicker() const { return m_tailAnchor; }
    OverrideRow* tailColorRow() const { return m_tailColor; }
    OptionalNumericRow* tailSizeRow() const { return m_tailSize; }
    OverrideRow* tailLineRow() const { return m_tailLine; }
    SegmentedPicker* tailLinePicker() const { return m_tailLinePicker; }
    NumericSliderRow* paddingRow() const { return m_padding; }
    NumericSliderRow* opacityRow() const { return m_opacity; }
    OptionalNumericRow* cornerRow() const { return m_corner; }
    DisclosureGroup* selectedGroup() const { return m_selectedGroup; }
    SelectedCalloutRows* selectedRows() const { return m_selectedRows; }

public slots:
    void refresh();

private:
    QWidget* buildFillRow();
    QWidget* buildGradientRow();
    QWidget* buildTextGroup();
    QWidget* buildTailGroup();

    EditorVM& m_vm;
    ToolOptionsState& m_state;
    std::array<SwatchButton*, 4> m_swatches{};
    ColorWell* m_fillWell = nullptr;
    LabeledColorRow* m_outline = nullptr;
    QWidget* m_gradientRow = nullptr;
    ColorWell* m_startWell = nullptr;
    ColorWell* m_endWell = nullptr;
    NumericSliderRow* m_angle = nullptr;
    DisclosureGroup* m_textGroup = nullptr;
    LineStylePicker* m_underlineStyle = nullptr;
    LineStylePicker* m_strikeStyle = nullptr;
    DisclosureGroup* m_tailGroup = nullptr;
    std::array<TailStyleSegment*, 3> m_tailSegments{};
    SegmentedPicker* m_tailAnchor = nullptr;
    OverrideRow* m_tailColor = nullptr;
    ColorWell* m_tailColorWell = nullptr;
    OptionalNumericRow* m_tailSize = nullptr;
    OverrideRow* m_tailLine = nullptr;
    SegmentedPicker* m_tailLinePicker = nullptr;
    NumericSliderRow* m_padding = nullptr;
    NumericSliderRow* m_opacity = nullptr;
    OptionalNumericRow* m_corner = nullptr;
    DisclosureGroup* m_selectedGroup = nullptr;
    SelectedCalloutRows* m_selectedRows = nullptr;
};

CalloutAdvancedBody* calloutAdvancedBody(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);

} // namespace vesk
