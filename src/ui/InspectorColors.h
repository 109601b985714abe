#pragma once

#include <QColor>

namespace vesk {

// The inspector pane's own brown, drawn behind everything in it whatever the appearance.
inline const QColor& inspectorPaneBackground() {
    static const QColor color = QColor::fromRgbF(0.38f, 0.29f, 0.19f);
    return color;
}

// The darker brown of unselected tiles and buttons inside the pane.
inline const QColor& inspectorTileBackground() {
    static const QColor color = QColor::fromRgbF(0.30f, 0.23f, 0.15f);
    return color;
}

} // namespace vesk
