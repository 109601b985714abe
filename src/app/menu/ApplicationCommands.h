#pragma once

#include <QString>

#include <functional>

class QWidget;

namespace vesk {

class Beeper;
class CanvasView;
class MainWindowVM;

// The application-wide commands behind the main menu and the Ctrl+S, Ctrl+C and Ctrl+V
// monitors: Save and Save As of what the main window shows, Copy of its media or of the
// text selected in any of our windows, and Paste into a focused text or of a picture into
// the canvas. Each tells whether it acted; the callers decide what else happens (the
// menu logs or beeps, a monitor lets the key go on). `source` names the caller in the log
// lines ("menu", "monitor"). GUI thread.
class ApplicationCommands {
public:
    struct Windows {
        // The main window while it exists (never made by asking); null otherwise.
        std::function<QWidget*()> mainWindow;
        // The image canvas the main window shows; null without one.
        std::function<CanvasView*()> canvas;
    };

    ApplicationCommands(MainWindowVM& model, Windows windows, Beeper& beeper);

    // Save As (`saveAs`) or Save of the image or recording on screen; false in the other
    // modes.
    bool performSave(bool saveAs, const QString& source);
    // The main window's media when it is in context, else the selected text of the focused
    // widget, else the media unless its copy already reported a failure. False, with
    // "vesk.copyUnavailable" posted, when nothing was copied.
    bool performCopy(const QString& source);
    bool performPaste(const QString& source);

    // The menu's Copy and Paste: what the monitors do, with the menu's own word when
    // nothing happened (and a beep for Paste).
    void menuCopy();
    void menuPaste();

    // Whether each monitor acts for a key delivered to a widget of `eventWindow` (null
    // when the key came with no window).
    bool shouldHandleSaveShortcut(QWidget* eventWindow) const;
    bool shouldHandleCopyShortcut(QWidget* eventWindow) const;
    bool shouldHandlePasteShortcut(QWidget* eventWindow) const;

    // The main window is the active window, or holds the focus.
    bool isMainWindowInContext() const;
    // Copies the selection of the focused text widget; false without one.
    bool copyFocusedTextSelection();
    // Pastes into the focused text widget; false when none has the focus.
    bool pasteIntoFocusedText();

    // " win=<class> firstResponder=<class>" for a key of `eventWindow`: our class names of
    // the window (else the active window) and of its focus widget, "nil" for none.
    static QString windowDescription(QWidget* eventWindow);
    // A visible open or save panel of ours exists.
    static bool isFilePanel(const QWidget* window);

    MainWindowVM& model() const { return m_model; }

private:
    QWidget* visibleMainWindow() const;

    MainWindowVM& m_model;
    Windows m_windows;
    Beeper& m_beeper;
};

} // namespace vesk
