#include "app/tray/TrayMenu.h"

#include "ui/SymbolIcon.h"

#include <QEvent>
#include <QKeyEvent>

namespace vesk {

namespace {
constexpr const char* kThemeIconProperty = "veskThemeIcon";
constexpr const char* kSymbolProperty = "veskSymbol";
} // namespace

QAction* TrayMenu::addKeyedAction(const QString& title, const QString& key, const QString& themeIcon,
                                  const QString& symbol) {
    // The text after a tab is shown in the shortcut column.
    QAction* action = addAction(key.isEmpty() ? title : title + QLatin1Char('\t') + key.toUpper());
    action->setData(key);
    action->setProperty(kThemeIconProperty, themeIcon);
    action->setProperty(kSymbolProperty, symbol);
    applyIcon(action);
    return action;
}

void TrayMenu::applyIcon(QAction* action) const {
    const QString themeIcon = action->property(kThemeIconProperty).toString();
    const QString symbol = action->property(kSymbolProperty).toString();
    if (themeIcon.isEmpty() && symbol.isEmpty())
        return;
    // Drawn icons, never glyphs: a picture in the title needs a font that has it.
    const QIcon own = symbol.isEmpty() ? QIcon() : symbolIcon(symbol, palette());
    action->setIcon(themeIcon.isEmpty() ? own : QIcon::fromTheme(themeIcon, own));
}

void TrayMenu::changeEvent(QEvent* event) {
    QMenu::changeEvent(event);
    // Our own symbols follow the text colour of the appearance in use.
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ApplicationPaletteChange)
        for (QAction* action : actions())
            applyIcon(action);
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
