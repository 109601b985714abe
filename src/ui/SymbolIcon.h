#pragma once

#include <QIcon>
#include <QPalette>
#include <QSize>
#include <QString>

namespace vesk {

// A symbol of the SymbolCatalog as a button icon, drawn in `palette`'s button text colour
// (and its disabled colour for a disabled button), sharp at scale 1 and 2. A null icon
// for a symbol that cannot be drawn.
QIcon symbolIcon(const QString& name, const QPalette& palette, QSize size = QSize(16, 16));

} // namespace vesk
