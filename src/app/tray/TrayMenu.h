#pragma once

#include <QMenu>

namespace vesk {

// The tray's menu: a plain key (no modifier) chooses the item that lists it while the menu
// is open, as the keys shown beside the items promise. The key is kept in the action's
// data. Shortcuts would not do: the menu's actions must not answer keys while it is closed.
class TrayMenu : public QMenu {
    Q_OBJECT
public:
    using QMenu::QMenu;

    // Adds an item whose plain `key` chooses it while the menu is open. Its icon is the
    // icon theme's `themeIcon`, else our `symbol` drawn in the menu's text colour.
    QAction* addKeyedAction(const QString& title, const QString& key, const QString& themeIcon = {},
                            const QString& symbol = {});
    // The item that `key` chooses, if any.
    QAction* actionForKey(const QString& key) const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyIcon(QAction* action) const;
};

} // namespace vesk
