#pragma once

#include <QWidget>

class QPushButton;

namespace vesk {

class EditorVM;
class NumericSliderRow;
class SegmentedPicker;
class ToolOptionsState;

// The rows that change the selected callout itself: Rotate (a drag is one undo step, a
// typed value is one undo step committed on Return or on leaving the field), Add Tail and
// Remove Last Tail, and the tails' Anchor ("Auto" stores none on the layer). Each edit
// swaps in a changed copy and selects it. The rows are built once and show the selected
// callout again in place on every change of the selection or the layers, so a Rotate
// drag that swaps the callout many times keeps its slider under the pointer.
class SelectedCalloutRows final : public QWidget {
    Q_OBJECT

public:
    SelectedCalloutRows(EditorVM& vm, ToolOptionsState& state, QWidget* parent = nullptr);

    NumericSliderRow* rotateRow() const { return m_rotate; }
    QPushButton* addTailButton() const { return m_addTail; }
    QPushButton* removeTailButton() const { return m_removeTail; }
    SegmentedPicker* anchorPicker() const { return m_anchor; }

public slots:
    void refresh();

private:
    EditorVM& m_vm;
    NumericSliderRow* m_rotate;
    QPushButton* m_addTail;
    QPushButton* m_removeTail;
    SegmentedPicker* m_anchor;
};

} // namespace vesk
