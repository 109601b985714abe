#pragma once

#include <QObject>

#include <optional>

class QKeyEvent;
class QWidget;

namespace vesk {

class ApplicationCommands;

// The three application monitors of Ctrl+S, Ctrl+C and Ctrl+V as one event filter on the
// application: it sees a key before Qt's shortcut map does (as the ShortcutOverride Qt
// sends first) and before any widget. When a monitor acts it takes both the override
// and the key press, so the menu's shortcut does not run a second time; otherwise both go
// on to the menus and widgets as usual. GUI thread.
class AppShortcutMonitor final : public QObject {
    Q_OBJECT
public:
    enum class Shortcut { save, saveAs, copy, paste };

    // The X keycodes of the keys S, C and V on a US keyboard (the positions <AC02>,
    // <AB03>, <AB04>, the same under the evdev and the older xfree86 key codes): a layout
    // whose letters are not Latin still saves, copies and pastes with the keys there.
    static constexpr quint32 kKeycodeS = 39;
    static constexpr quint32 kKeycodeC = 54;
    static constexpr quint32 kKeycodeV = 55;

    // Installs the filter on the application (and logs that each monitor is in place).
    explicit AppShortcutMonitor(ApplicationCommands& commands, QObject* parent = nullptr);
    ~AppShortcutMonitor() override;

    // The monitor a key is for: Ctrl (with or without Shift for S, alone for C and V) and
    // the key by its meaning, or by its position when the key typed is not a Latin letter.
    // Alt and Meta exclude a key; Caps Lock, Num Lock and the keypad flag do not count.
    static std::optional<Shortcut> match(int key, Qt::KeyboardModifiers modifiers, quint32 nativeScanCode);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Runs the monitor; true when the key is consumed.
    bool act(Shortcut shortcut, QWidget* eventWindow);

    ApplicationCommands& m_commands;
    // What the monitor decided at the override of the key press that follows it.
    struct Decision {
        quint32 scanCode = 0;
        int key = 0;
        bool consumed = false;
    };
    std::optional<Decision> m_pending;
};

} // namespace vesk
