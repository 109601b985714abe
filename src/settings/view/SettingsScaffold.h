#pragma once

#include <QColor>
#include <QPalette>
#include <QString>

#include <functional>

class QLabel;
class QWidget;

namespace vesk {

class ActionButton;
class SwitchToggle;

// The building blocks every settings page uses.

// Secondary texts (captions, dates, hints): the palette's placeholder text colour.
QColor settingsSecondaryColor(const QPalette& palette);
// Green and red of results, readable on the palette's window colour.
QColor settingsSuccessColor(const QPalette& palette);
QColor settingsFailureColor(const QPalette& palette);
// Orange of states that need the user's attention (a paused watermark, a missing
// permission), readable on the palette's window colour.
QColor settingsWarningColor(const QPalette& palette);
// The green behind white text (badges, the green button): dark enough for the text in
// either appearance.
QColor settingsFilledGreen();
// Whether the palette is a dark one.
bool isDarkPalette(const QPalette& palette);

// A row's label: plain text at 13 pt, at least 130 px wide, keeping its width.
QLabel* makeRowLabel(const QString& text, const QColor& color);
// `content` inset 16 px at the sides and by `top` and `bottom`.
QWidget* padded(QWidget* content, int top = 10, int bottom = 10);
// `page` on a vertically scrolling page, inset by `top`, `bottom` and `sides`; a short page
// sits at the top, a long one scrolls.
QWidget* makeScrollPage(QWidget* page, int top = 8, int bottom = 8, int sides = 8);
// A label and a small switch; `toggled` runs with the new state on each user change. The
// switch's tooltip and accessible name are `help` when given, else the title.
QWidget* makeSwitchRow(const QString& title, bool isOn, std::function<void(bool)> toggled,
                       const QString& help = {}, SwitchToggle** switchOut = nullptr);
// An icon-only action button for a symbol, with `title` as tooltip and accessible name; no
// icon when the symbol cannot be drawn.
ActionButton* makeSymbolButton(const QString& symbolName, const QString& title, std::function<void()> handler);

} // namespace vesk
