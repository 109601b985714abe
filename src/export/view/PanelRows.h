#pragma once

#include <QString>

class QBoxLayout;
class QLabel;
class QLayout;
class QWidget;

namespace vesk::panelrows {

// The pieces the option panes of export and image information are built from: a caption
// label column 72 wide, values in the caption face and in the secondary (dimmed) text
// colour.

inline constexpr int kLabelWidth = 72;

// The row label: caption face, 72 wide and `height` high, text at the leading edge.
QLabel* rowLabel(const QString& text, QWidget* parent, int height = 20);
// A value text in the caption face and the secondary colour.
QLabel* secondaryLabel(const QString& text, QWidget* parent);
// Shows `label`'s text in the secondary colour (`opacity` 1) or dimmed below it (less
// than 1), readable in either.
void setSecondaryOpacity(QLabel* label, double opacity);

} // namespace vesk::panelrows
