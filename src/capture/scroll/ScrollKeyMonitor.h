#pragma once

#include <QObject>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vesk {

// The keys of a running scroll capture.
enum class ScrollShortcut {
    finish,            // Return, keypad Enter
    continueScrolling, // Space
    cancel,            // Escape
};

// The two keyboard monitors of a scroll capture. The local one sees key presses that come
// to this application (an application event filter) and may swallow them. The global one
// sees the presses that go to other applications without taking them from them: XInput 2
// raw key events selected on the root window over a connection of its own, read when that
// connection's socket turns readable; it also reports the process of the window that was
// active when the key was pressed (not when the press was read; nothing when that can no
// longer be told), for the caller's gate. A key counts only without Shift,
// Ctrl, Alt and Meta (Super) held; Caps Lock, Num Lock and the keypad do not matter. GUI
// thread.
class ScrollKeyMonitor : public QObject {
    Q_OBJECT
public:
    // True when the press should go no further.
    using LocalHandler = std::function<bool(ScrollShortcut)>;
    // `frontPid`: the process of the active window; nothing when unknown.
    using GlobalHandler = std::function<void(ScrollShortcut, std::optional<std::int64_t> frontPid)>;

    explicit ScrollKeyMonitor(QObject* parent = nullptr);
    ~ScrollKeyMonitor() override;

    // The shortcut of a key as Qt reports it; nothing for other keys and with a modifier.
    static std::optional<ScrollShortcut> shortcutForKey(int key, Qt::KeyboardModifiers modifiers);
    // The shortcut of an X keysym (the key's unshifted one).
    static std::optional<ScrollShortcut> shortcutForKeysym(std::uint32_t keysym);

    void installLocal(LocalHandler handler);
    void removeLocal();
    bool localInstalled() const { return bool(m_local); }
    // False when the X server offers no raw key events (no X11 display, no XInput 2).
    bool installGlobal(GlobalHandler handler);
    void removeGlobal();
    bool globalInstalled() const { return bool(m_global); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class RawKeys;

    LocalHandler m_local;
    std::unique_ptr<RawKeys> m_global;
};

} // namespace vesk
