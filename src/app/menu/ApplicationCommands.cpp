/*
 * Carries out Save, Copy and Paste for the menu and the key monitor, working on the main window's
 * model, its canvas or the focused text widget. The shouldHandle tests decide from the event's
 * window, the active window and the visible main window whether a key belongs here; the perform
 * methods then do the work and return whether they found something to act on. Windows and canvas
 * are asked for through callbacks at each call, so no pointer to them is kept that could go stale.
 * Copy prefers the media of a main window in context, while paste prefers focused text.
 */
#include "app/menu/ApplicationCommands.h"

#include "app/model/MainWindowVM.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/TextInputFocus.h"
#include "export/view/ImageSavePanel.h"
#include "foundation/AppLogger.h"
#include "foundation/Beeper.h"
#include "foundation/NotificationHub.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QTextEdit>

namespace vesk {
namespace {

QString classNameOf(const QObject* object) {
    return object ? QString::fromLatin1(object->metaObject()->className()) : QStringLiteral("nil");
}

// The widget that takes keys in `window`: the application's focus widget while the
// window is active, else the one the window would give the focus back to.
QWidget* firstResponderOf(QWidget* window) {
    if (!window)
        return nullptr;
    if (QWidget* focus = QApplication::focusWidget(); focus && focus->window() == window)
        return focus;
    return window->focusWidget();
}

bool anyFilePanelShowing() {
    // The list of top-level widgets includes hidden ones, so visibility is tested as well; a
    // dialog that is merely kept around does not block saving.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible() && ApplicationCommands::isFilePanel(window))
            return true;
    return false;
}

} // namespace

ApplicationCommands::ApplicationCommands(MainWindowVM& model, Windows windows, Beeper& beeper)
    : m_model(model), m_windows(std::move(windows)), m_beeper(beeper) {}

// A hidden main window counts as none here, and so does an unset callback. isMainWindowInContext
// does its own lookup and does not ask for visibility.
QWidget* ApplicationCommands::visibleMainWindow() const {
    QWidget* window = m_windows.mainWindow ? m_windows.mainWindow() : nullptr;
    return window && window->isVisible() ? window : nullptr;
}

bool ApplicationCommands::isFilePanel(const QWidget* window) {
    // Tests the type alone; callers check visibility themselves. A null window fails both casts
    // and gives false.
    return qobject_cast<const QFileDialog*>(window) || qobject_cast<const ImageSavePanel*>(window);
}

// ----- Save ----------------------------------------------------------------------------------

bool ApplicationCommands::performSave(bool saveAs, const QString& source) {
    const MainWindowMode mode = m_model.mode();
    // The result says only that the mode allowed a save and the model was asked. It does not say
    // that a file was written.
    if (mode != MainWindowMode::image && mode != MainWindowMode::video)
        return false;
    if (saveAs) {
        m_model.saveAs();
        AppLogger::log(QStringLiteral("[Cmd+S] ") + source + QStringLiteral(" Saving the current item to an external location"),
                       LogLevel::info);
    } else {
        m_model.save();
        AppLogger::log(QStringLiteral("[Cmd+S] ") + source + QStringLiteral(" Current edit saved"), LogLevel::info);
    }
    return true;
}

bool ApplicationCommands::shouldHandleSaveShortcut(QWidget* eventWindow) const {
    // An open or save panel keeps its own keys.
    if (anyFilePanelShowing())
        return false;
    QWidget* main = visibleMainWindow();
    // A key that came without a window is credited to the visible main window, whichever window is
    // active.
    if (!eventWindow && main)
        return true;
    QWidget* window = eventWindow ? eventWindow : QApplication::activeWindow();
    if (!window || !window->isVisible() || isFilePanel(window) || !main)
        return false;
    // A key from another window of ours still saves while the main window is the active one. If
    // that other window is itself active, the save is refused.
    return window == main || QApplication::activeWindow() == main;
}

// ----- Copy ----------------------------------------------------------------------------------

bool ApplicationCommands::performCopy(const QString& source) {
    // The context is tested first, so that media is not copied ahead of a text selection in some
    // other window.
    if (isMainWindowInContext() && m_model.copyCurrentMedia()) {
        AppLogger::log(QStringLiteral("[Cmd+C] ") + source + QStringLiteral(" copied current media (main-window context)"),
                       LogLevel::info);
        return true;
    }
    if (copyFocusedTextSelection()) {
        AppLogger::log(QStringLiteral("[Cmd+C] ") + source + QStringLiteral(" copied selected text"), LogLevel::info);
        return true;
    }
    // Reached when the main window is out of context or its media copy failed. A failure that was
    // already reported is not tried again, which would report it twice.
    if (!m_model.copyFailureReported() && m_model.copyCurrentMedia()) {
        AppLogger::log(QStringLiteral("[Cmd+C] ") + source + QStringLiteral(" copied current media (fallback)"), LogLevel::info);
        return true;
    }
    NotificationHub::shared().post(QString::fromLatin1(Notifications::kCopyUnavailable));
    return false;
}

void ApplicationCommands::menuCopy() {
    if (!performCopy(QStringLiteral("menu")))
        AppLogger::log(QStringLiteral("[Cmd+C] Menu copy: no media or focused text available"), LogLevel::warning);
}

bool ApplicationCommands::shouldHandleCopyShortcut(QWidget* eventWindow) const {
    if (!eventWindow && visibleMainWindow())
        return true;
    // Only the key's own window is checked for being a file panel. Save is stricter and gives way
    // to a file panel visible anywhere.
    QWidget* window = eventWindow ? eventWindow : QApplication::activeWindow();
    // Every window of ours counts, not only the main window.
    return window && window->isVisible() && !isFilePanel(window);
}

bool ApplicationCommands::isMainWindowInContext() const {
    QWidget* main = m_windows.mainWindow ? m_windows.mainWindow() : nullptr;
    if (!main)
        return false;
    const QWidget* focus = QApplication::focusWidget();
    return QApplication::activeWindow() == main || (focus && focus->window() == main);
}

bool ApplicationCommands::copyFocusedTextSelection() {
    QWidget* focus = QApplication::focusWidget();
    // An editable combo box holds the focus on behalf of its inner line edit, so the edit is used
    // in its place. A combo box without one matches none of the casts below.
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit())
        focus = combo->lineEdit();
    // Without a selection the method falls through to false, which lets performCopy go on to the
    // media.
    if (auto* line = qobject_cast<QLineEdit*>(focus); line && line->hasSelectedText()) {
        line->copy();
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus); text && text->textCursor().hasSelection()) {
        text->copy();
        return true;
    }
    // QPlainTextEdit does not derive from QTextEdit, so it needs a cast of its own.
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus); text && text->textCursor().hasSelection()) {
        text->copy();
        return true;
    }
    return false;
}

// ----- Paste ---------------------------------------------------------------------------------

bool ApplicationCommands::performPaste(const QString& source) {
    // Text comes first, so a picture on the clipboard is not put on the canvas while the user is
    // in a text field.
    if (pasteIntoFocusedText()) {
        AppLogger::log(QStringLiteral("[Cmd+V] ") + source + QStringLiteral(" pasted into focused text"), LogLevel::info);
        return true;
    }
    CanvasView* canvas = m_windows.canvas ? m_windows.canvas() : nullptr;
    if (!isMainWindowInContext() || !canvas)
        return false;
    const QMimeData* data = QApplication::clipboard()->mimeData();
    // The clipboard may offer no data at all; that and data without a readable picture both end as
    // an empty optional and a false result.
    const std::optional<QImage> image = data ? CanvasView::readPasteboardImage(*data) : std::nullopt;
    if (!image)
        return false;
    canvas->insertPastedImage(*image);
    AppLogger::log(QStringLiteral("[Cmd+V] ") + source + QStringLiteral(" pasted image into current canvas"), LogLevel::info);
    return true;
}

void ApplicationCommands::menuPaste() {
    if (performPaste(QStringLiteral("menu")))
        return;
    m_beeper.beep();
    AppLogger::log(QStringLiteral("[Cmd+V] Menu paste: no image or text target available"), LogLevel::warning);
}

bool ApplicationCommands::pasteIntoFocusedText() {
    QWidget* focus = QApplication::focusWidget();
    if (auto* combo = qobject_cast<QComboBox*>(focus); combo && combo->lineEdit())
        focus = combo->lineEdit();
    // Having the focus is enough, unlike in the copy. The result is true even if the clipboard
    // holds nothing the widget can take, and performPaste then leaves the canvas alone.
    if (auto* line = qobject_cast<QLineEdit*>(focus)) {
        line->paste();
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(focus)) {
        text->paste();
        return true;
    }
    if (auto* text = qobject_cast<QPlainTextEdit*>(focus)) {
        text->paste();
        return true;
    }
    return false;
}

bool ApplicationCommands::shouldHandlePasteShortcut(QWidget* eventWindow) const {
    // Starts from the copy rule, which rules out hidden windows and file panels, then adds the
    // need for a visible main window, since the canvas is there.
    if (!shouldHandleCopyShortcut(eventWindow))
        return false;
    QWidget* main = visibleMainWindow();
    if (!main)
        return false;
    // This can be null: a key without a window passes the copy rule through the visible main
    // window even when no window of ours is active. firstResponderOf then answers null.
    QWidget* window = eventWindow ? eventWindow : QApplication::activeWindow();
    // Text keeps its own paste.
    if (isTextInput(firstResponderOf(window)))
        return false;
    return !eventWindow || eventWindow == main || QApplication::activeWindow() == main;
}

QString ApplicationCommands::windowDescription(QWidget* eventWindow) {
    QWidget* window = eventWindow ? eventWindow : QApplication::activeWindow();
    return QStringLiteral("win=") + classNameOf(window) + QStringLiteral(" firstResponder=") + classNameOf(firstResponderOf(window));
}

} // namespace vesk
