#pragma once

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QKeyEvent;
class QWidget;

namespace vesk {

// What a key press asks of the library navigation: a step to the newer (-1) or older
// (+1) entry, or the entry at an index of the list.
struct HistoryNavigation {
    enum class Kind { step, index };
    Kind kind = Kind::step;
    int value = 0;
    bool operator==(const HistoryNavigation&) const = default;
};

// Ctrl+Alt+Left and Ctrl+Alt+Right step through the library; Ctrl+1 to Ctrl+9 open the
// first nine entries. Digits count by what the key types and, where the layout's digit
// keys type something else, by the key's place on the keyboard (X key codes 10 to 18 are
// the keys 1 to 9 of the top row). Only the four modifiers Shift, Ctrl, Alt and Meta
// count; the keypad flag does not.
std::optional<HistoryNavigation> historyNavigationFor(const QKeyEvent& event);

// The index Ctrl+digit opens: by the digit the key types (0 opens nothing), else by key
// position; none for anything but exactly Ctrl.
std::optional<int> historyIndexFor(const QKeyEvent& event);

// Sees every key press of the application before it is delivered and runs the library
// navigation when it is for `window`, the active window, and no text input has the focus
// (a text field keeps these keys). The key is consumed whatever the navigation did.
class HistoryNavigationMonitor final : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const HistoryNavigation&)>;

    // Installs itself on the application; removed when destroyed.
    HistoryNavigationMonitor(QWidget& window, Handler handler);
    ~HistoryNavigationMonitor() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    std::optional<HistoryNavigation> navigationFor(QObject* watched, const QKeyEvent& event) const;

    QPointer<QWidget> m_window;
    Handler m_handler;
};

} // namespace vesk
