// The video editor's input: the key and mouse monitors, the keys, the menu commands and
// the right-click menu.
#include "video/view/VideoEditorView.h"

#include "editor/canvas/MainWindowPort.h"
#include "editor/canvas/TextInputFocus.h"
#include "foundation/Cfg.h"
#include "foundation/EditorCommandKind.h"
#include "foundation/Localization.h"
#include "foundation/NotificationHub.h"
#include "ui/SystemBeeper.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/VideoPreviewContainerView.h"
#include "video/view/VideoToolOverlayView.h"
#include "video/view/timeline/TimelineEditorView.h"
#include "video/view/timeline/VideoChapterRenameSheet.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>

#include <algorithm>

namespace vesk {
namespace {

// Only these count; Caps Lock and the keypad flag do not.
constexpr Qt::KeyboardModifiers kCountedModifiers =
    Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Masked before any comparison, so that Ctrl+Delete on the keypad, which Qt reports as Control
// plus Keypad, still equals Control alone.
Qt::KeyboardModifiers countedModifiers(const QKeyEvent& event) { return event.modifiers() & kCountedModifiers; }
bool noModifiers(const QKeyEvent& event) { return countedModifiers(event) == Qt::NoModifier; }
// An equality, not a bit test: Ctrl+Shift+C does not count as Ctrl+C.
bool ctrlAlone(const QKeyEvent& event) { return countedModifiers(event) == Qt::ControlModifier; }

// Backspace is the key labelled Delete on the other platform's keyboards; Delete is its
// forward delete.
bool isDeleteKey(const QKeyEvent& event) { return event.key() == Qt::Key_Backspace || event.key() == Qt::Key_Delete; }

// The key's letter whatever the modifiers (Ctrl turns the text into a control character).
QString keyLetter(const QKeyEvent& event) {
    // Qt's codes for A to Z and 0 to 9 equal the characters' own codes, so the code can be used as
    // the letter: Ctrl+B has the key 0x42 and gives "B".
    const int key = event.key();
    if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9))
        return QString(QChar(key));
    // Other keys fall back to the text they typed, which may be empty or a control character.
    return event.text().toUpper();
}

// The tools a bare key may select in this editor. A shortcut that the settings map to a tool
// outside this list is not taken, and the key goes on as if it had no tool.
bool acceptedTool(ToolKind tool) {
    switch (tool) {
    case ToolKind::arrow:
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::text:
    case ToolKind::line:
    case ToolKind::highlighter:
    case ToolKind::callout:
    case ToolKind::selection:
    case ToolKind::spotlight:
    case ToolKind::polygon:
    case ToolKind::chapter: return true;
    default: return false;
    }
}

bool hasTextFocus() { return isTextInput(QApplication::focusWidget()); }

} // namespace

// Sees the application's key presses and left-button events before they are delivered,
// while the editor is shown: so the editor's shortcuts work wherever the focus is in its
// window, and presses on annotations reach the tool overlay whatever lies above it.
class VideoEditorView::EventMonitor final : public QObject {
public:
    // A filter on the application object sees the events of every object in it, other windows
    // included, so the handlers must check for themselves that the receiver belongs to the editor.
    explicit EventMonitor(VideoEditorView& view) : m_view(&view) { qApp->installEventFilter(this); }
    ~EventMonitor() override {
        // The application object may be gone already when the monitor is destroyed at shutdown.
        if (qApp)
            qApp->removeEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Qt hands the same input to the native window object before the widget. Passing over what
        // is not a widget keeps one press from being handled twice.
        if (!m_view || !watched->isWidgetType())
            return false;
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::ShortcutOverride: {
            // A key travels from the focus widget up its parents; it is looked at once,
            // where it is first delivered.
            QWidget* focus = QApplication::focusWidget();
            // With no focus widget the key is delivered to the active window, so that is the first
            // receiver then. Without this test a key that its widgets ignore would be handled
            // again at each parent.
            if (watched != (focus ? focus : QApplication::activeWindow()))
                return false;
            const auto& key = *static_cast<QKeyEvent*>(event);
            // Qt asks first with ShortcutOverride whether someone wants the key. An accepted one
            // comes back as an ordinary KeyPress, and the work is done there; this pass must
            // change nothing, hence the false for `consume`.
            if (event->type() == QEvent::ShortcutOverride) {
                // Claimed here, so a menu shortcut on the same key (Ctrl+B) does not run.
                if (m_view->handleMonitoredKey(watched, key, false))
                    event->accept();
                return false;
            }
            // True stops the delivery, so neither the focus widget nor the editor's own
            // keyPressEvent sees a key taken here.
            return m_view->handleMonitoredKey(watched, key, true);
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::MouseButtonRelease:
            return m_view->handleMonitoredMouse(watched, *static_cast<QMouseEvent*>(event));
        default: return false;
        }
    }

private:
    // Cleared by Qt when the view is destroyed, which eventFilter tests before each use.
    QPointer<VideoEditorView> m_view;
};

void VideoEditorView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events can come again without the monitor having been dropped. The test keeps it to one
    // filter, and keeps a repeated show from pulling the focus away from where the user put it.
    if (!m_monitor) {
        m_monitor = std::make_unique<EventMonitor>(*this);
        setFocus(Qt::OtherFocusReason);
    }
}

void VideoEditorView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Destroying the monitor removes the filter, so a hidden editor takes no keys or presses. The
    // next show installs a new one and takes the focus again.
    m_monitor.reset();
}

// A dialog is a window of its own, so keys typed there fail the last comparison and stay with the
// dialog. A receiver that is not a widget fails as well.
bool VideoEditorView::inSameActiveWindow(QObject* receiver) const {
    auto* widget = qobject_cast<QWidget*>(receiver);
    QWidget* own = window();
    return widget && own && own->isActiveWindow() && widget->window() == own;
}

double VideoEditorView::clampedPlayhead() const {
    // A playhead of 12.4 in a movie of 12.0 seconds gives 12.0, and a duration of 0 gives 0. The
    // order of the arguments matters too: as written, a NaN playhead comes out as 0.
    return std::max(0.0, std::min(m_vm.playheadPosition(), m_vm.duration()));
}

// Hands out a copy of the segment, so a caller can go on using it while it changes the model's
// chapters.
std::optional<ChapterSegment> VideoEditorView::selectedChapter() const {
    const std::optional<RegionRef>& selection = m_vm.selectedRegionId();
    // The kind is compared before the id, so that a selected region of another kind is not taken
    // for a chapter with the same id.
    if (!selection || selection->kind != RegionKind::chapter)
        return std::nullopt;
    for (const ChapterSegment& chapter : m_vm.chapterSegments())
        if (chapter.id == selection->id)
            return chapter;
    // The selection can name a chapter that is no longer in the list; that counts as no chapter
    // selected.
    return std::nullopt;
}

bool VideoEditorView::canSplitChapterAtPlayhead() const {
    const double t = clampedPlayhead();
    const double d = m_vm.duration();
    // Both parts of a split need more than 0.05 seconds: in a 10 second movie the playhead must
    // lie between 0.05 and 9.95. At 0.1 seconds or less no such place exists. Written as a negated
    // condition, so that a NaN duration is refused as well.
    if (!(d > 0.1 && t > 0.05 && t < d - 0.05))
        return false;
    // Without chapters the movie counts as one piece, and the margins checked above are enough for
    // the first split.
    if (m_vm.chapterSegments().empty())
        return true;
    const std::optional<ChapterSegment> chapter = m_vm.chapter(t);
    // The same margin inside the chapter under the playhead: one from 4 to 8 seconds can be split
    // between 4.05 and 7.95. Without a chapter at that time the answer is no.
    return chapter && t > chapter->startSec + 0.05 && t < chapter->endSec - 0.05;
}

void VideoEditorView::selectTool(ToolKind tool) {
    // Choosing a drawing tool drops the selection, so a Delete pressed afterwards finds no region
    // to remove. The selection and chapter tools keep it, as they work with what is selected.
    if (tool != ToolKind::selection && tool != ToolKind::chapter)
        m_vm.setSelectedRegionId(std::nullopt);
    m_vm.setCurrentTool(tool);
}

void VideoEditorView::togglePlaybackFromKeyboard() {
    // Starting is left to the model. Pausing is spelled out below: first the published state, then
    // the movie and, when there is one, the webcam movie, so that the two stop together. The
    // playback bar's button does the same; keep them alike.
    if (!m_vm.isPlaybackPlaying()) {
        m_vm.togglePlayback();
        return;
    }
    m_vm.setIsPlaybackPlaying(false);
    m_vm.player().pause();
    if (media::IPlayer* webcam = m_vm.webcamPlayer())
        webcam->pause();
}

void VideoEditorView::endDrags() {
    if (m_toolOverlayView)
        m_toolOverlayView->endDrag();
    if (m_timelineView)
        m_timelineView->endDrag();
}

void VideoEditorView::copyCurrentMedia() {
    MainWindowPort* port = mainWindowPort();
    // No main window and a refused copy end the same way, with a beep and a notification, so the
    // user hears of both.
    if (port && port->copyCurrentMedia())
        return;
    appBeeper().beep();
    NotificationHub::shared().post(QStringLiteral("vesk.copyUnavailable"));
}

// Removes the whole entry through the main window, unlike deleteSelectedRegion, which takes away
// one region of the edit. Without a main window nothing is deleted, but the drags are ended all
// the same.
void VideoEditorView::deleteCurrentEntry() {
    endDrags();
    if (MainWindowPort* port = mainWindowPort())
        port->deleteCurrentEntry();
}

// Stricter than the other keys, which need just the same active window: here the focus must be on
// the editor or inside it. A button elsewhere in the window, such as in a side panel, can thus
// still be pressed with Space.
bool VideoEditorView::isPlaybackSpace(QObject* receiver, const QKeyEvent& event) const {
    if (event.key() != Qt::Key_Space || !noModifiers(event) || !inSameActiveWindow(receiver))
        return false;
    if (QApplication::activeModalWidget() || !isVisible() || hasTextFocus())
        return false;
    QWidget* focus = QApplication::focusWidget();
    return focus && (focus == this || isAncestorOf(focus));
}

bool VideoEditorView::isSplitChapterKey(const QKeyEvent& event) const {
    // The letter is not fixed here: the settings name the command for it, and the key counts when
    // that command is the chapter split. Ctrl must be the one modifier held.
    return ctrlAlone(event) && Cfg::shared().commandForShortcut(keyLetter(event)) == EditorCommandKind::splitChapter;
}

std::optional<ToolKind> VideoEditorView::toolForKey(const QKeyEvent& event) const {
    // Arrow and function keys type no text and cannot stand for a tool. Shift counts as a
    // modifier, so Shift+R selects nothing.
    if (!noModifiers(event) || event.text().isEmpty())
        return std::nullopt;
    // Upper case on both sides of the lookup: "r", or "R" typed with Caps Lock on, find the same
    // tool.
    const std::optional<ToolKind> tool = Cfg::shared().toolForShortcut(event.text().toUpper());
    if (!tool || !acceptedTool(*tool))
        return std::nullopt;
    return tool;
}

// Runs twice for one press, first with `consume` false and then with true, and both runs must
// reach the same answer. Anything that changes state therefore belongs under `consume`, while the
// conditions and the returned value must not depend on it.
bool VideoEditorView::handleMonitoredKey(QObject* receiver, const QKeyEvent& event, bool consume) {
    if (isPlaybackSpace(receiver, event)) {
        // Holding Space down toggles once: the repeats are swallowed.
        if (consume && !event.isAutoRepeat())
            togglePlaybackFromKeyboard();
        return true;
    }
    // Checked after Space, which has its own stricter test. From here on a text field that has the
    // focus keeps its keys, so typing a letter does not switch tools.
    if (!inSameActiveWindow(receiver) || hasTextFocus())
        return false;
    if (isDeleteKey(event) && ctrlAlone(event)) {
        if (consume)
            deleteCurrentEntry();
        return true;
    }
    // Without a selected region the plain key is not claimed here, so it can still do its work in
    // the widget that has the focus.
    if (isDeleteKey(event) && noModifiers(event) && m_vm.selectedRegionId()) {
        if (consume) {
            endDrags();
            m_vm.deleteSelectedRegion();
        }
        return true;
    }
    if (isSplitChapterKey(event)) {
        // From the keyboard a refused split is silent; the menu's beeps.
        if (consume) {
            endDrags();
            m_vm.splitChapter(clampedPlayhead(), false);
        }
        return true;
    }
    if (const std::optional<ToolKind> tool = toolForKey(event)) {
        if (consume)
            selectTool(*tool);
        return true;
    }
    // Ctrl+C has no branch above: it goes on to the focused widget, and keyPressEvent copies the
    // movie if the key then reaches the editor.
    return false;
}

// The second stage for keys. While the editor is shown the monitor sees a press first, and one it
// takes does not arrive here; this handles what it let through and what children passed up to
// their parent. The shared branches must act as in handleMonitoredKey, or a key would behave
// differently depending on its way.
void VideoEditorView::keyPressEvent(QKeyEvent* event) {
    const bool textFocus = hasTextFocus();
    if (ctrlAlone(*event) && event->key() == Qt::Key_C && !textFocus) {
        copyCurrentMedia();
        return;
    }
    if (isDeleteKey(*event) && ctrlAlone(*event) && !textFocus) {
        deleteCurrentEntry();
        return;
    }
    if (isDeleteKey(*event) && noModifiers(*event) && m_vm.selectedRegionId()) {
        endDrags();
        m_vm.deleteSelectedRegion();
        return;
    }
    if (isPlaybackSpace(this, *event)) {
        if (!event->isAutoRepeat())
            togglePlaybackFromKeyboard();
        return;
    }
    if (isSplitChapterKey(*event) && !textFocus) {
        endDrags();
        m_vm.splitChapter(clampedPlayhead(), false);
        return;
    }
    if (const std::optional<ToolKind> tool = toolForKey(*event)) {
        selectTool(*tool);
        return;
    }
    // The base class ignores the key, which lets it travel on to the parent widgets.
    QWidget::keyPressEvent(event);
}

bool VideoEditorView::handleMonitoredMouse(QObject* receiver, QMouseEvent& event) {
    VideoToolOverlayView* overlay = m_toolOverlayView;
    auto* widget = qobject_cast<QWidget*>(receiver);
    // Besides an editor that cannot be seen, this leaves out presses under a modal dialog and
    // those in other windows, such as menus and popups over the movie.
    if (!overlay || !widget || !isVisible() || QApplication::activeModalWidget() || !window()->isActiveWindow() ||
        widget->window() != window())
        return false;
    // The event's own position is relative to the receiver, which can be any widget in the window.
    // The global one can be mapped to both the host and the overlay.
    const QPointF global = event.globalPosition();
    switch (event.type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        if (event.button() != Qt::LeftButton)
            return false;
        const QPoint inHost = m_previewHostView->mapFromGlobal(global).toPoint();
        // A press on the movie or around it gives the editor the keys (Space and the
        // shortcuts), whatever takes the press itself.
        if (m_previewHostView->rect().contains(inHost) && !hasFocus())
            setFocus(Qt::MouseFocusReason);
        // The host decides which view a press at this point belongs to. If it is not the overlay,
        // the press is delivered as usual, though the editor may have taken the focus just above.
        if (m_previewHostView->mouseTarget(inHost) != overlay)
            return false;
        // The last argument is the click count: 2 for a double click, 1 for a single press.
        overlay->handleMouseDown(overlay->mapFromGlobal(global), event.type() == QEvent::MouseButtonDblClick ? 2 : 1);
        return true;
    }
    case QEvent::MouseMove:
        // Moves and the release follow the drag, not the place under the pointer. A drag that
        // leaves the movie goes on, and the overlay can get points outside its own rectangle.
        if (!(event.buttons() & Qt::LeftButton) || !overlay->isDragging())
            return false;
        overlay->handleMouseDragged(overlay->mapFromGlobal(global));
        return true;
    case QEvent::MouseButtonRelease:
        // A release that ends no overlay drag must reach its receiver, or a button pressed there
        // would stay down.
        if (event.button() != Qt::LeftButton || !overlay->isDragging())
            return false;
        overlay->handleMouseUp();
        return true;
    default: return false;
    }
}

// Says which commands belong to the editor whatever its state; validate then tells whether one can
// run now. A command added here also needs a case in perform, or it is accepted and does nothing.
bool VideoEditorView::handles(EditorCommand command) const {
    switch (command) {
    case EditorCommand::undo:
    case EditorCommand::redo:
    case EditorCommand::copy:
    case EditorCommand::deleteSelection:
    case EditorCommand::renameChapter:
    case EditorCommand::splitChapter:
    case EditorCommand::deleteChapterMarker:
    case EditorCommand::saveDocumentAs:
    case EditorCommand::addTrimRegion:
    case EditorCommand::addSpeedRegion:
    case EditorCommand::clearAllEdits:
    case EditorCommand::extractFrameForOCR:
    case EditorCommand::exportVideo:
    case EditorCommand::showInFolder: return true;
    default: return false;
    }
}

bool VideoEditorView::validate(EditorCommand command) const {
    switch (command) {
    case EditorCommand::undo: return !m_vm.undoStack().empty();
    case EditorCommand::redo: return !m_vm.redoStack().empty();
    case EditorCommand::deleteSelection: return m_vm.selectedRegionId().has_value();
    case EditorCommand::renameChapter: return selectedChapter().has_value();
    case EditorCommand::splitChapter: return canSplitChapterAtPlayhead();
    case EditorCommand::deleteChapterMarker: {
        const std::optional<ChapterSegment> chapter = selectedChapter();
        // The selected chapter must exist before the model is asked about its id; the model has
        // the last word on whether its marker may go.
        return chapter && m_vm.canDeleteChapterMarker(chapter->id);
    }
    case EditorCommand::addTrimRegion:
    case EditorCommand::addSpeedRegion:
    case EditorCommand::clearAllEdits:
    case EditorCommand::extractFrameForOCR:
    case EditorCommand::exportVideo:
    case EditorCommand::showInFolder: return panelAction(command) != nullptr;
    // Copy and Save As land here and stay enabled; a copy that fails is reported when it is tried.
    default: return true;
    }
}

// Does not ask validate first, so each case copes with having nothing to work on: the chapter
// commands beep, Save As without a main window and a panel command without an action do nothing.
void VideoEditorView::perform(EditorCommand command) {
    switch (command) {
    case EditorCommand::undo:
        endDrags();
        m_vm.undo();
        break;
    case EditorCommand::redo:
        endDrags();
        m_vm.redo();
        break;
    case EditorCommand::copy: copyCurrentMedia(); break;
    case EditorCommand::deleteSelection:
        endDrags();
        m_vm.deleteSelectedRegion();
        break;
    case EditorCommand::renameChapter:
        if (const std::optional<ChapterSegment> chapter = selectedChapter()) {
            endDrags();
            VideoChapterRenameSheet::present(*chapter, m_vm, window());
        } else {
            appBeeper().beep();
        }
        break;
    case EditorCommand::splitChapter:
        endDrags();
        // The playhead is read after the drags have ended, so a position they settle is the one
        // that is split. True asks for the beep on a refusal, where the keys pass false.
        m_vm.splitChapter(clampedPlayhead(), true);
        break;
    case EditorCommand::deleteChapterMarker:
        if (const std::optional<ChapterSegment> chapter = selectedChapter()) {
            endDrags();
            m_vm.deleteChapterMarker(chapter->id); // beeps itself when it refuses
        } else {
            appBeeper().beep();
        }
        break;
    case EditorCommand::saveDocumentAs:
        if (MainWindowPort* port = mainWindowPort())
            port->saveAsCurrentMedia();
        break;
    case EditorCommand::addTrimRegion:
    case EditorCommand::addSpeedRegion:
    case EditorCommand::clearAllEdits:
    case EditorCommand::extractFrameForOCR:
    case EditorCommand::exportVideo:
    case EditorCommand::showInFolder: runPanelAction(panelAction(command)); break;
    default: break;
    }
}

void VideoEditorView::setPanelActions(VideoPanelActions actions) {
    // The set is replaced whole and never changed in place. Pointers handed out by panelAction
    // point into the old set, so they must not be kept across this call.
    m_actions = std::make_shared<const VideoPanelActions>(std::move(actions));
    if (m_toolbar)
        m_toolbar->refresh();
    if (m_timelineView)
        m_timelineView->setPanelActions(m_actions);
}

const std::function<void()>* VideoEditorView::panelAction(std::function<void()> VideoPanelActions::*member) const {
    // A missing set and an empty function give the same null, so a caller needs one test and can
    // then call what it got.
    if (!m_actions || !(m_actions.get()->*member))
        return nullptr;
    return &(m_actions.get()->*member);
}

// The mapping is used by both validate and perform, so a menu command is enabled exactly when it
// has something to run.
const std::function<void()>* VideoEditorView::panelAction(EditorCommand command) const {
    switch (command) {
    case EditorCommand::addTrimRegion: return panelAction(&VideoPanelActions::addTrim);
    case EditorCommand::addSpeedRegion: return panelAction(&VideoPanelActions::addSpeed);
    case EditorCommand::clearAllEdits: return panelAction(&VideoPanelActions::clearAll);
    case EditorCommand::extractFrameForOCR: return panelAction(&VideoPanelActions::ocrFrame);
    case EditorCommand::exportVideo: return panelAction(&VideoPanelActions::exportVideo);
    case EditorCommand::showInFolder: return panelAction(&VideoPanelActions::showInFinder);
    default: return nullptr;
    }
}

const std::function<void()>* VideoEditorView::toolbarAction(VideoEditorToolbar::Button button) const {
    using Button = VideoEditorToolbar::Button;
    // No default, so that a compiler with switch warnings points out a button added without an
    // action. Copying the movie is a button here but no panel command above: the menu's copy goes
    // to the main window instead.
    switch (button) {
    case Button::addTrim: return panelAction(&VideoPanelActions::addTrim);
    case Button::addSpeed: return panelAction(&VideoPanelActions::addSpeed);
    case Button::clearAll: return panelAction(&VideoPanelActions::clearAll);
    case Button::ocrFrame: return panelAction(&VideoPanelActions::ocrFrame);
    case Button::copyVideo: return panelAction(&VideoPanelActions::copyVideo);
    case Button::exportVideo: return panelAction(&VideoPanelActions::exportVideo);
    case Button::showInFolder: return panelAction(&VideoPanelActions::showInFinder);
    }
    return nullptr;
}

void VideoEditorView::runPanelAction(const std::function<void()>* action) {
    // A missing action leaves a drag under way alone, as no command is going to change the model.
    if (!action)
        return;
    // A command that edits the model lands after the drag that was under way; the copy
    // of the function outlives a command that ends the editor.
    endDrags();
    const std::function<void()> run = *action;
    run();
}

std::unique_ptr<QMenu> VideoEditorView::contextMenu() {
    // Made without a parent: the caller owns the menu, and the menu owns its action.
    auto menu = std::make_unique<QMenu>();
    QAction* saveAs = menu->addAction(localized("Save As..."));
    connect(saveAs, &QAction::triggered, this, [self = QPointer<VideoEditorView>(this)] {
        if (self)
            self->perform(EditorCommand::saveDocumentAs);
    });
    return menu;
}

void VideoEditorView::contextMenuEvent(QContextMenuEvent* event) {
    // The timeline's rows bring their own menus.
    if (m_timelineView && m_timelineView->geometry().contains(event->pos())) {
        // Accepted although nothing is shown, so that the event does not travel on and open a
        // parent's menu.
        event->accept();
        return;
    }
    std::unique_ptr<QMenu> menu = contextMenu();
    // Blocks in an event loop of its own until the menu closes, and a chosen action runs during
    // it. The local pointer keeps the menu alive for that time.
    menu->exec(event->globalPos());
    event->accept();
}

} // namespace vesk
