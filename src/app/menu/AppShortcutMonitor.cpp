/*
 * Turns Ctrl+S, Ctrl+Shift+S, Ctrl+C and Ctrl+V pressed in the application's widgets into calls on
 * a shared commands object. Key events reach eventFilter, match names the shortcut, and act asks
 * whether the window qualifies before it runs the command. The answer given at the override is
 * kept in m_pending and reused for the key press that follows, so one press runs a command once.
 * The commands are held by reference and must outlive the monitor.
 */
#include "app/menu/AppShortcutMonitor.h"

#include "app/menu/ApplicationCommands.h"
#include "foundation/AppLogger.h"

#include <QApplication>
#include <QKeyEvent>
#include <QWidget>

namespace vesk {
namespace {

constexpr Qt::KeyboardModifiers kFour = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

bool isLatinLetter(int key) { return key >= Qt::Key_A && key <= Qt::Key_Z; }

// The letter by meaning, or, for a key that types no Latin letter, by position.
bool isKey(int key, quint32 scanCode, int letter, quint32 keycode) {
    if (key == letter)
        return true;
    // On a Cyrillic layout the key at position 39 types a non-Latin letter, so the position
    // decides and it counts as S. On Dvorak the same position types O, a Latin letter, so it does
    // not.
    return !isLatinLetter(key) && scanCode == keycode;
}

} // namespace

AppShortcutMonitor::AppShortcutMonitor(ApplicationCommands& commands, QObject* parent)
    : QObject(parent), m_commands(commands) {
    qApp->installEventFilter(this);
    AppLogger::log(QStringLiteral("[Cmd+S] App-level shortcut monitor installed"), LogLevel::info);
    AppLogger::log(QStringLiteral("[Cmd+C] app-level monitor installed"), LogLevel::info);
    AppLogger::log(QStringLiteral("[Cmd+V] app-level monitor installed"), LogLevel::info);
}

AppShortcutMonitor::~AppShortcutMonitor() {
    // qApp is null once the application object is gone, and there is then no filter left to
    // remove.
    if (qApp)
        qApp->removeEventFilter(this);
}

std::optional<AppShortcutMonitor::Shortcut> AppShortcutMonitor::match(int key, Qt::KeyboardModifiers modifiers,
                                                                      quint32 nativeScanCode) {
    const Qt::KeyboardModifiers four = modifiers & kFour;
    // S is settled completely in this block, because it alone may carry Shift; the test below
    // demands Ctrl by itself. The comparisons are exact, so Ctrl+Alt+S leaves two bits set and
    // matches neither case.
    if (isKey(key, nativeScanCode, Qt::Key_S, kKeycodeS)) {
        if (four == Qt::ControlModifier)
            return Shortcut::save;
        if (four == (Qt::ControlModifier | Qt::ShiftModifier))
            return Shortcut::saveAs;
        return std::nullopt;
    }
    if (four != Qt::ControlModifier)
        return std::nullopt;
    if (isKey(key, nativeScanCode, Qt::Key_C, kKeycodeC))
        return Shortcut::copy;
    if (isKey(key, nativeScanCode, Qt::Key_V, kKeycodeV))
        return Shortcut::paste;
    return std::nullopt;
}

bool AppShortcutMonitor::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    // A key event travels from the focus widget up through its parents; it is looked at
    // once, where it is first delivered.
    if (!watched->isWidgetType())
        return false;
    QWidget* focus = QApplication::focusWidget();
    // With no focus widget the active window stands in. When both are null nothing matches, since
    // `watched` is a real object.
    if (watched != (focus ? focus : QApplication::activeWindow()))
        return false;
    auto* key = static_cast<QKeyEvent*>(event);
    const std::optional<Shortcut> shortcut = match(key->key(), key->modifiers(), key->nativeScanCode());
    if (!shortcut) {
        // A different key ends the wait for the earlier press, so an old decision cannot answer
        // for it.
        m_pending.reset();
        return false;
    }

    if (type == QEvent::KeyPress && m_pending && m_pending->scanCode == key->nativeScanCode() && m_pending->key == key->key()) {
        // Decided at the override: the key press follows that decision.
        const bool consumed = m_pending->consumed;
        m_pending.reset();
        return consumed;
    }
    const bool consumed = act(*shortcut, static_cast<QWidget*>(watched)->window());
    if (type == QEvent::ShortcutOverride) {
        // A refusal is recorded too: the key press then returns false at once instead of trying
        // the command and logging its warning again.
        m_pending = Decision{key->nativeScanCode(), key->key(), consumed};
        // Accepted, the override keeps the shortcut map away from the key.
        if (consumed)
            event->accept();
    }
    return consumed;
}

bool AppShortcutMonitor::act(Shortcut shortcut, QWidget* eventWindow) {
    switch (shortcut) {
    case Shortcut::save:
    case Shortcut::saveAs:
        if (!m_commands.shouldHandleSaveShortcut(eventWindow))
            return false;
        if (m_commands.performSave(shortcut == Shortcut::saveAs, QStringLiteral("monitor")))
            return true;
        AppLogger::log(QStringLiteral("[Cmd+S] Save shortcut detected, but no target found ") +
                           ApplicationCommands::windowDescription(eventWindow),
                       LogLevel::warning);
        return false;
    case Shortcut::copy:
        if (!m_commands.shouldHandleCopyShortcut(eventWindow))
            return false;
        if (!m_commands.performCopy(QStringLiteral("monitor"))) {
            AppLogger::log(QStringLiteral("[Cmd+C] monitor consumed but nothing copied ") +
                               ApplicationCommands::windowDescription(eventWindow),
                           LogLevel::warning);
        }
        // Consumed even when nothing was copied: performCopy has then already posted its notice,
        // and a key that went on could set off another attempt. Save and paste let the key go on
        // in that case.
        return true;
    case Shortcut::paste:
        if (!m_commands.shouldHandlePasteShortcut(eventWindow))
            return false;
        if (m_commands.performPaste(QStringLiteral("monitor")))
            return true;
        AppLogger::log(QStringLiteral("[Cmd+V] monitor saw paste but no image target ") +
                           ApplicationCommands::windowDescription(eventWindow),
                       LogLevel::warning);
        return false;
    }
    return false;
}

} // namespace vesk

#include "moc_AppShortcutMonitor.cpp"
