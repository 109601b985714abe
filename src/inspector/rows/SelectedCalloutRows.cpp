/*
 * Shows and edits the selected callout through the SelectedLayerEdits functions. The widgets keep
 * no copy of the callout: an edit goes to the model, and the editor's selection and layer signals
 * lead to refresh(), which reads the selection anew. Since the rows outlive any one selection,
 * refresh() also copes with no callout being selected. The editor and the options state are held
 * by reference or pointer and must outlive the widget.
 */
#include "inspector/rows/SelectedCalloutRows.h"

#include "editor/EditorVM.h"
#include "foundation/Localization.h"
#include "inspector/SelectedLayerEdits.h"
#include "inspector/ToolOptionsState.h"
#include "inspector/rows/NumericSliderRow.h"
#include "ui/ControlSize.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <typeinfo>

namespace vesk {

namespace {

// The exact type match is what makes the static_cast valid; an empty selection, another layer kind
// or a class derived from CalloutLayer gives null. The pointer is borrowed from the selection,
// which an edit replaces with a changed copy, so use it at once and don't store it.
const CalloutLayer* rowsSelectedCallout(const EditorVM& vm) {
    const LayerPtr& layer = vm.selectedLayer();
    return layer && typeid(*layer) == typeid(CalloutLayer) ? static_cast<const CalloutLayer*>(layer.get()) : nullptr;
}

QHBoxLayout* selectedRowLayout() {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    return row;
}

} // namespace

SelectedCalloutRows::SelectedCalloutRows(EditorVM& vm, ToolOptionsState& state, QWidget* parent)
    : QWidget(parent), m_vm(vm) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 0);
    column->setSpacing(8);
    EditorVM* model = &vm;
    ToolOptionsState* view = &state;

    // The callback gets true on press and false on release, bracketing the setter calls of a drag
    // so that they form one undo step. The slider counts whole degrees from −180, so 90° is index
    // 270.
    NumericRowSpec rotate{localized("Rotate"), 72, -180, 180, 1, 1, 0, QStringLiteral("°"),
                          [model, view](bool editing) {
                              SelectedLayerEdits::calloutSliderEditingChanged(*model, *view, editing);
                          }};
    // Leaving the field also ends editing. Without this flag, tabbing through an angle of 12.4,
    // shown as "12", would write 12 and add an undo step though nothing was typed.
    rotate.commitOnlyTypedText = true;
    m_rotate = new NumericSliderRow(
        rotate, [model] { return SelectedLayerEdits::selectedCalloutRotationDegrees(*model); },
        [model, view](double degrees) { SelectedLayerEdits::setSelectedCalloutRotationDegrees(*model, *view, degrees); },
        this);
    column->addWidget(m_rotate);

    auto* tails = selectedRowLayout();
    m_addTail = new QPushButton(localized("Add Tail"), this);
    m_removeTail = new QPushButton(localized("Remove Last Tail"), this);
    for (QPushButton* button : {m_addTail, m_removeTail}) {
        button->setFont(controlFont(font(), ControlSize::small));
        tails->addWidget(button);
    }
    tails->addStretch(1);
    column->addLayout(tails);
    connect(m_addTail, &QPushButton::clicked, this, [model] { SelectedLayerEdits::addTailToSelectedCallout(*model); });
    connect(m_removeTail, &QPushButton::clicked, this,
            [model] { SelectedLayerEdits::removeLastTailOfSelectedCallout(*model); });

    // Five choices take the column's whole width, under their caption: beside it they
    // would be cut short in the pane.
    auto* anchorRow = new QVBoxLayout;
    anchorRow->setContentsMargins(0, 0, 0, 0);
    anchorRow->setSpacing(4);
    auto* caption = new QLabel(localized("Anchor"), this);
    caption->setFont(captionFont(font()));
    anchorRow->addWidget(caption);
    m_anchor = new SegmentedPicker(this);
    m_anchor->setControlSize(ControlSize::small);
    using Label = SegmentedPicker::Label;
    const std::pair<CalloutTailAnchor, const char*> segments[] = {
        {CalloutTailAnchor::automatic, "Auto"}, {CalloutTailAnchor::top, "Top"}, {CalloutTailAnchor::right, "Right"},
        {CalloutTailAnchor::bottom, "Bottom"}, {CalloutTailAnchor::left, "Left"}};
    std::vector<SegmentedPicker::Item> items;
    // The raw string is the item's value and comes back through selectionChanged, so the
    // translated text plays no part in what is stored.
    for (const auto& [anchor, text] : segments)
        items.push_back(SegmentedPicker::item(CalloutTailAnchors::toRaw(anchor), Label::text(localized(text))));
    m_anchor->setItems(std::move(items));
    // Clicking a segment leaves the keyboard focus where it is, while Tab still reaches it. The 5
    // must match the number of entries in segments, or an added one keeps its default focus
    // policy.
    for (int i = 0; i < 5; ++i)
        if (QAbstractButton* segment = m_anchor->segment(i))
            segment->setFocusPolicy(Qt::TabFocus);
    anchorRow->addWidget(m_anchor);
    column->addLayout(anchorRow);
    // A value that fromRaw doesn't recognise changes nothing.
    connect(m_anchor, &SegmentedPicker::selectionChanged, this, [model](const QVariant& value) {
        if (const std::optional<CalloutTailAnchor> anchor = CalloutTailAnchors::fromRaw(value.toString()))
            SelectedLayerEdits::setSelectedCalloutAnchor(*model, *anchor);
    });

    connect(&vm, &EditorVM::selectedLayerChanged, this, &SelectedCalloutRows::refresh);
    connect(&vm, &EditorVM::layersChanged, this, &SelectedCalloutRows::refresh);
    refresh();
}

// This can run in the middle of a Rotate drag or while an angle is being typed: the rotate row
// leaves a pressed slider and a focused, modified field alone.
void SelectedCalloutRows::refresh() {
    const CalloutLayer* callout = rowsSelectedCallout(m_vm);
    m_rotate->refresh();
    m_removeTail->setEnabled(callout && !callout->fields().tails.empty());
    // A callout that stores no anchor and a missing callout both show "Auto".
    const CalloutTailAnchor anchor =
        callout ? callout->fields().tailAnchor.value_or(CalloutTailAnchor::automatic) : CalloutTailAnchor::automatic;
    m_anchor->setSelection(CalloutTailAnchors::toRaw(anchor));
}

} // namespace vesk
