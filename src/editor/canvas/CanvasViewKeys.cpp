// The canvas's keys: opening the inline editor, clearing and cycling the selection,
// nudging, the select-all and invert shortcuts, the delete keys (also through the
// application-wide monitor) and the tool letters.

#include "editor/canvas/CanvasView.h"

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasKeyMonitor.h"
#include "editor/canvas/InlineTextEditor.h"
#include "editor/canvas/MainWindowPort.h"
#include "editor/canvas/TextInputFocus.h"
#include "foundation/Cfg.h"

#include <QApplication>
#include <QKeyEvent>

namespace vesk {
namespace {

// Turns keys into selection changes, edits and tool switches on the model. keyPressEvent runs
// keyDownSteps, whose ordered tests return true once a key is consumed; what is left goes to
// QWidget. Delete keys can also come through handleMonitoredKeyDown, and both ways share
// deleteSelectedLayers. Layers may be replaced or removed by an edit, so the branches that change
// them also drop stale hover pointers, then call syncNow.
constexpr Qt::KeyboardModifiers kFour = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Shift, Ctrl, Alt and Meta of an event; the keypad flag and the like do not count.
Qt::KeyboardModifiers fourOf(const QKeyEvent& event) { return event.modifiers() & kFour; }

bool isDeleteKey(const QKeyEvent& event) { return event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete; }

} // namespace

void CanvasView::updateKeyMonitor() {
    // Installed while the canvas is in a window, removed when it leaves one.
    const bool inWindow = window() != this;
    if (inWindow && !m_keyMonitor)
        m_keyMonitor = std::make_unique<CanvasKeyMonitor>(*this);
    else if (!inWindow)
        m_keyMonitor.reset();
}

// Answers without side effects whether the monitor path would take the key; handleMonitoredKeyDown
// acts on this same answer.
bool CanvasView::monitorWouldConsume(const QObject* receiver, const QKeyEvent& event) const {
    if (!isDeleteKey(event))
        return false;
    const auto* widget = qobject_cast<const QWidget*>(receiver);
    QWidget* top = window();
    // The cast gives null for a receiver that is no widget. Requiring the canvas's own active
    // window leaves the delete keys of a dialog or another window alone.
    if (!widget || QApplication::activeWindow() != top || widget->window() != top)
        return false;
    if (isTextInput(QApplication::focusWidget()))
        return false;
    const Qt::KeyboardModifiers mods = fourOf(event);
    // Ctrl with a delete key concerns the library entry, so it is taken even when no layer is
    // selected.
    if (mods == Qt::ControlModifier)
        return true;
    if (mods != Qt::NoModifier || isEditingText())
        return false;
    // A multi-selection counts only with the selection tool, a single selected layer with any
    // tool.
    return (m_vm.currentTool() == ToolKind::selection && !m_vm.multiSelection().empty()) || m_vm.selectedLayer();
}

bool CanvasView::handleMonitoredKeyDown(const QObject* receiver, const QKeyEvent& event) {
    if (!monitorWouldConsume(receiver, event))
        return false;
    // monitorWouldConsume lets through only Ctrl alone or no modifier, so the other branch is the
    // plain delete key.
    if (fourOf(event) == Qt::ControlModifier) {
        if (MainWindowPort* port = mainWindowPort())
            port->deleteCurrentEntry();
    } else {
        deleteSelectedLayers();
    }
    return true;
}

void CanvasView::deleteSelectedLayers() {
    if (isEditingText())
        return;
    if (m_vm.currentTool() == ToolKind::selection && !m_vm.multiSelection().empty()) {
        m_vm.deleteSelection();
    } else if (const LayerPtr selected = m_vm.selectedLayer()) {
        // The local pointer is a copy, so the layer stays alive until the selection is cleared
        // too.
        m_vm.deleteLayer(selected);
        m_vm.setSelectedLayer(nullptr);
    }
    // The hover fields could otherwise keep pointing at a layer that has just been deleted.
    dropHover();
    syncNow();
}

// Qt asks this before delivering Tab as a key press. False means that the focus did not move, and
// the key goes on to keyPressEvent, where cycleSelection takes it.
bool CanvasView::focusNextPrevChild(bool next) {
    // Tab cycles the canvas's selection; the focus chain gets it only when there is
    // nothing to cycle through.
    if (!isEditingText() && !m_vm.layers().empty())
        return false;
    return QWidget::focusNextPrevChild(next);
}

void CanvasView::keyPressEvent(QKeyEvent* event) {
    if (keyDownSteps(*event)) {
        event->accept();
        return;
    }
    // The base implementation ignores the event, which lets it travel on to the parent widget.
    QWidget::keyPressEvent(event);
}

bool CanvasView::keyDownSteps(const QKeyEvent& event) {
    const Qt::KeyboardModifiers mods = fourOf(event);
    const int key = event.key();
    const bool editing = isEditingText();

    // The library entry's delete shortcut, unless a text input has the focus.
    if (isDeleteKey(event) && mods == Qt::ControlModifier && !isTextInput(QApplication::focusWidget())) {
        if (MainWindowPort* port = mainWindowPort())
            port->deleteCurrentEntry();
        // Consumed even without a main window port, so the key cannot fall through to the layer
        // deletion below.
        return true;
    }
    if (!editing) {
        // Key_Enter is the keypad's key; fourOf has removed its keypad flag, so it passes the
        // modifier test as well.
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && mods == Qt::NoModifier) {
            const LayerPtr selected = m_vm.selectedLayer();
            if (selected && selected->kind() == LayerKind::text) {
                m_vm.setArrowKeyMergeSnapshot(std::nullopt);
                auto text = std::static_pointer_cast<const TextLayer>(selected);
                // A key has no click point, so the layer's own position stands in for the one a
                // double-click would pass.
                beginTextEditing(text, true, text->fields().position);
                return true;
            }
            if (selected && selected->kind() == LayerKind::callout) {
                m_vm.setArrowKeyMergeSnapshot(std::nullopt);
                // The last argument tells whether editing began from the selection tool, as in
                // pressEditsText; here the current tool is not switched first.
                beginCalloutEditing(std::static_pointer_cast<const CalloutLayer>(selected), false,
                                    m_vm.currentTool() == ToolKind::selection);
                return true;
            }
        }
        const bool marquee = std::holds_alternative<PointerGesture::Marquee>(m_pointer);
        if (key == Qt::Key_Escape && mods == Qt::NoModifier &&
            (m_vm.selectedLayer() || !m_vm.multiSelection().empty() || marquee)) {
            // Ending the gesture drops the marquee while the mouse button may still be down.
            if (marquee) {
                m_pointer = PointerGesture::None{};
                pointerChanged();
            }
            m_vm.setSelectedLayer(nullptr);
            m_vm.clearMultiSelection();
            m_vm.setPanelTargetArrow(nullptr);
            hideArrowPanel();
            dropHover();
            m_vm.setArrowKeyMergeSnapshot(std::nullopt);
            syncNow();
            return true;
        }
        if (key == Qt::Key_A && mods == Qt::ControlModifier && m_vm.currentTool() == ToolKind::selection) {
            m_vm.selectAllLayers();
            dropHover();
            syncNow();
            return true;
        }
        if (key == Qt::Key_I && mods == (Qt::ControlModifier | Qt::ShiftModifier) && !m_vm.layers().empty()) {
            // Deleting and nudging heed a multi-selection only with the selection tool, so the
            // inverted set needs that tool.
            if (m_vm.currentTool() != ToolKind::selection)
                m_vm.setCurrentTool(ToolKind::selection);
            m_vm.invertLayerSelection();
            dropHover();
            syncNow();
            return true;
        }
    }
    // The same selection test as in monitorWouldConsume; the two must agree, or a delete key would
    // act differently depending on which path it takes.
    const bool deletesSelection =
        isDeleteKey(event) && mods == Qt::NoModifier &&
        ((m_vm.currentTool() == ToolKind::selection && !m_vm.multiSelection().empty()) || m_vm.selectedLayer());
    if (deletesSelection && !editing) {
        deleteSelectedLayers();
        return true;
    }
    if (!editing && !deletesSelection &&
        (key == Qt::Key_Left || key == Qt::Key_Right || key == Qt::Key_Up || key == Qt::Key_Down)) {
        // Shift+Left gives dx = -10 and dy = 0, plain Down gives dx = 0 and dy = 1. Ctrl, Alt and
        // Meta do not change the step.
        const double step = mods.testFlag(Qt::ShiftModifier) ? 10 : 1;
        const double dx = key == Qt::Key_Left ? -step : key == Qt::Key_Right ? step : 0;
        const double dy = key == Qt::Key_Up ? -step : key == Qt::Key_Down ? step : 0;
        if (m_vm.currentTool() == ToolKind::selection && !m_vm.multiSelection().empty()) {
            m_vm.nudgeMultiSelection(dx, dy);
            // Moved layers are copies: a hover on an original is stale.
            const auto& layers = m_vm.layers();
            // Only a hover whose layer is no longer in the list is dropped; one on a layer that
            // was not moved stays.
            if (m_hoveredArrow && std::find(layers.begin(), layers.end(), m_hoveredArrow) == layers.end())
                m_hoveredArrow.reset();
            if (m_hoveredGenericLayer &&
                std::find(layers.begin(), layers.end(), m_hoveredGenericLayer) == layers.end())
                setHoveredGenericLayer(nullptr);
            syncNow();
            return true;
        }
        if (const LayerPtr selected = m_vm.selectedLayer()) {
            m_vm.nudgeSelectedLayer(dx, dy);
            // selected was copied before the nudge, so it still names the original that the hover
            // may hold.
            if (m_hoveredArrow == selected)
                m_hoveredArrow.reset();
            if (m_hoveredGenericLayer == selected)
                setHoveredGenericLayer(nullptr);
            syncNow();
            return true;
        }
    }
    // Shift is allowed because Shift+Tab usually arrives as Backtab; either sign of it cycles
    // backwards.
    if (!editing && !deletesSelection && (key == Qt::Key_Tab || key == Qt::Key_Backtab) &&
        !(mods & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !m_vm.layers().empty())
        return cycleSelection(key == Qt::Key_Backtab || mods.testFlag(Qt::ShiftModifier));

    if (mods == Qt::NoModifier && !event.text().isEmpty()) {
        // Any plain key ends a run of nudges, a tool letter or not. The letter is the
        // one the user's layout types, so other layouts select by what the key shows.
        m_vm.setArrowKeyMergeSnapshot(std::nullopt);
        // The lookup uses upper case, so a typed v is looked up as V.
        if (const auto tool = Cfg::shared().toolForShortcut(event.text().toUpper())) {
            m_vm.setCurrentTool(*tool);
            // Other tools do not act on a multi-selection, so it is not carried over to them.
            if (*tool != ToolKind::selection)
                m_vm.clearMultiSelection();
            syncNow();
            return true;
        }
    }
    return false;
}

bool CanvasView::cycleSelection(bool backwards) {
    LayerList candidates;
    for (const LayerPtr& layer : m_vm.layers())
        if (!layer->isLocked())
            candidates.push_back(layer);
    // With every layer locked the key is still consumed, in keeping with focusNextPrevChild, which
    // withholds Tab whenever layers exist.
    if (candidates.empty())
        return true;
    m_vm.clearMultiSelection();
    // Signed, so that i - 1 can become -1 in the step below without wrapping to a huge value.
    const auto count = std::ptrdiff_t(candidates.size());
    const auto found = std::find(candidates.begin(), candidates.end(), m_vm.selectedLayer());
    // The start when nothing is selected or the selected layer is locked: the last candidate going
    // backwards, the first going forwards.
    std::ptrdiff_t index = backwards ? count - 1 : 0;
    if (found != candidates.end()) {
        const std::ptrdiff_t i = found - candidates.begin();
        // With three candidates, backwards from 0 gives (0 - 1 + 3) % 3 = 2, and forwards from 2
        // gives 3 % 3 = 0. Adding count matters because % keeps a negative sign in C++.
        index = backwards ? (i - 1 + count) % count : (i + 1) % count;
    }
    const LayerPtr next = candidates[std::size_t(index)];
    m_vm.setSelectedLayer(next);
    // Ends the run of nudges, so moves of the next layer are not merged with those of the previous
    // one.
    m_vm.setArrowKeyMergeSnapshot(std::nullopt);
    m_hoveredArrow.reset();
    setHoveredGenericLayer(nullptr);
    // The tool that draws the new selection becomes the current one; an arrow also shows
    // its panel.
    const std::optional<LayerKind> kind = next->kind();
    if (kind == LayerKind::arrow) {
        m_vm.setCurrentTool(ToolKind::arrow);
        showArrowPanel(std::static_pointer_cast<const ArrowLayer>(next));
    } else {
        std::optional<ToolKind> tool;
        // A layer without a kind is treated as a picture and reaches the default, which names no
        // tool.
        switch (kind.value_or(LayerKind::pasteImage)) {
        case LayerKind::text: tool = ToolKind::text; break;
        case LayerKind::callout: tool = ToolKind::callout; break;
        case LayerKind::rect: tool = ToolKind::rect; break;
        case LayerKind::ellipse: tool = ToolKind::ellipse; break;
        case LayerKind::polygon: tool = ToolKind::polygon; break;
        case LayerKind::stamp: tool = ToolKind::stamp; break;
        default: break;
        }
        // A kind without a tool here falls back to the selection tool, whereas adoptToolAndStyle
        // leaves the tool as it is for kinds it does not list.
        if (tool)
            m_vm.setCurrentTool(*tool);
        else if (m_vm.currentTool() != ToolKind::selection)
            m_vm.setCurrentTool(ToolKind::selection);
        // The panel may still belong to an arrow selected earlier in the cycle.
        m_vm.setPanelTargetArrow(nullptr);
        hideArrowPanel();
    }
    syncNow();
    return true;
}

} // namespace vesk
