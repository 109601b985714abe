#pragma once

#include <QPointer>
#include <QWidget>

#include <functional>

namespace vesk {

// The top-level window of a picker session. It sees every key press meant for it or its
// children before they do, so that Ctrl+F, Return and Escape act on the picker whatever
// has the focus, and reports its own closing (the window manager's close button) to the
// session later, once the event that closed it is over.
class SourcePickerPanel : public QWidget {
    Q_OBJECT
public:
    enum class KeyAction { none, commandF, returnKey, escapeKey };
    // Ctrl (with any others) + F; Return, keypad Enter or Escape without Ctrl, Alt or
    // Meta (Shift allowed, the keypad flag ignored); nothing else.
    static KeyAction keyAction(int key, Qt::KeyboardModifiers modifiers);

    explicit SourcePickerPanel(QWidget* parent = nullptr);
    ~SourcePickerPanel() override;

    // A key that selects a callback is used up even when the callback is not set.
    std::function<void()> onCommandF;
    std::function<void()> onReturnKey;
    std::function<void()> onEscapeKey;
    // Called through the event queue after the panel closed, with the panel (gone by
    // then, perhaps) and its X window number at the close.
    std::function<void(QPointer<SourcePickerPanel>, quint64 windowNumber)> onWillClose;

    // Kept above other windows while on; an ordinary window, raised when shown, while off.
    // The same widget is shown again where it was.
    void setFloating(bool floating);
    // The X window number the panel has, or had when it last showed (0: never shown).
    quint64 windowNumber() const;

    // Shows the panel and brings it forward; once mapped, it goes onto every virtual desktop.
    void present();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void joinAllDesktops();

    quint64 m_joinedWindow = 0;
    quint64 m_lastWindowNumber = 0;
};

} // namespace vesk
