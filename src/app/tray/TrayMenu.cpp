#include "app/tray/TrayMenu.h"

#include <QKeyEvent>

namespace vesk {

QAction* TrayMenu::addKeyedAction(const QString& title, const QString& key) {
    // The text after a tab is shown in the shortcut column.
    QAction* action = addAction(key.isEmpty() ? title : title + QLatin1Char('\t') + key.toUpper());
    action->setData(key);
    return action;
}

QAction* TrayMenu::actionForKey(const QString& key) const {
    if (key.isEmpty())
        return nullptr;
    for (QAction* action : actions()) {
        if (action->isEnabled() && action->isVisible() && action->data().toString().compare(key, Qt::CaseInsensitive) == 0)
            return action;
    }
    return nullptr;
}

void TrayMenu::keyPressEvent(QKeyEvent* event) {
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    if (modifiers == Qt::NoModifier) {
        if (QAction* action = actionForKey(event->text())) {
            // Close first, as a click does, so the chosen command starts with the menu gone.
            hide();
            action->trigger();
            return;
        }
    }
    QMenu::keyPressEvent(event);
}

} // namespace vesk

#include "moc_TrayMenu.cpp"
