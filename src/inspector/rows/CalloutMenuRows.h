#pragma once

#include "inspector/CalloutMenus.h"

#include <QToolButton>
#include <QWidget>

#include <array>

class QMenu;

namespace vesk {

class ToolStyleState;

// The face of every callout menu button: the symbol (12 px, in a 16 px column), the title
// in the caption font (shrunk down to 0.8 of its size, then elided), a flexible gap of at
// least 4 and a 9 px "chevron.down" in the secondary colour, across the whole width.
void paintCalloutMenuLabel(QPainter& painter, const QRect& area, const QString& symbol, const QString& title,
                           const QFont& font, const QPalette& palette, double devicePixelRatio);

// One of the four pull-down rows' buttons: a plain full-width button that pops its menu
// up at once. The menu is filled when it opens, from the style as it is then.
class CalloutMenuButton final : public QToolButton {
    Q_OBJECT

public:
    CalloutMenuButton(ToolStyleState* styles, CalloutMenuRow row, QWidget* parent = nullptr);

    CalloutMenuRow row() const { return m_row; }
    CalloutMenuFace face() const;
    // Rebuilds the menu's items now (it is also rebuilt each time it opens).
    void rebuildMenu();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ToolStyleState* m_styles;
    CalloutMenuRow m_row;
    QMenu* m_menu;
};

// The four rows in the order Fill, Outline, Shape, Shadow: a 72 wide caption and the
// button. They show the style as it is, whoever changed it.
class CalloutQuickStyleMenu final : public QWidget {
    Q_OBJECT

public:
    explicit CalloutQuickStyleMenu(ToolStyleState* styles, QWidget* parent = nullptr);
    CalloutMenuButton* button(CalloutMenuRow row) const { return m_buttons[std::size_t(row)]; }

public slots:
    void refresh();

private:
    std::array<CalloutMenuButton*, 4> m_buttons{};
};

CalloutQuickStyleMenu* calloutQuickStyleMenu(ToolStyleState* styles, QWidget* parent = nullptr);

} // namespace vesk
