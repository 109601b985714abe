#pragma once

#include "foundation/EditorCommandKind.h"
#include "foundation/ToolKind.h"

#include <QKeyCombination>
#include <QKeySequence>
#include <QKeySequenceEdit>
#include <QLineEdit>
#include <QPointer>

#include <functional>
#include <optional>

namespace vesk {

class Cfg;

// The one-key field of an editor tool on the shortcuts page. Every edit the user makes is
// cleaned to one key and stored at once; a key another tool uses is refused with the
// window-modal conflict alert and the field shows the tool's key again once it is closed.
// Text set by the program (the page shows the stored key) is not taken as an edit.
class ShortcutField : public QLineEdit {
    Q_OBJECT
public:
    ShortcutField(ToolKind tool, Cfg& cfg, QWidget* parent = nullptr);
    ToolKind tool() const { return m_tool; }

private:
    void onEdited(const QString& text);

    ToolKind m_tool;
    QPointer<Cfg> m_cfg;
};

// The one-key field of an editor command; commands are not checked against the tools.
class CommandShortcutField : public QLineEdit {
    Q_OBJECT
public:
    CommandShortcutField(EditorCommandKind command, Cfg& cfg, QWidget* parent = nullptr);
    EditorCommandKind command() const { return m_command; }

private:
    void onEdited(const QString& text);

    EditorCommandKind m_command;
    QPointer<Cfg> m_cfg;
};

// Records one key combination for a global hot key. Only the first combination of a
// sequence counts: a global key is one chord. Escape leaves the keys as they were,
// Backspace or Delete alone asks for them to be cleared.
class HotkeyRecorder : public QKeySequenceEdit {
    Q_OBJECT
public:
    explicit HotkeyRecorder(QWidget* parent = nullptr);
    // What the recorder shows when it is not recording: the stored keys, or nothing.
    void showKeys(std::optional<QKeyCombination> keys);

signals:
    void recorded(QKeyCombination keys);
    void clearRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Escape, Backspace and Delete; true when the key was one of them.
    bool handleEditingKey(QKeyEvent* event);

    QKeySequence m_shown;
};

// Opens the window-modal "Shortcut conflict" alert over `over`'s window; `closed` runs when
// it is answered, however it is closed, unless `context` is gone by then.
void openShortcutConflictAlert(QWidget* over, const QString& key, const QString& holder, QObject* context,
                               std::function<void()> closed);

} // namespace vesk
