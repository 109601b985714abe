#pragma once

#include <QColor>

namespace vesk {

// The inspector pane's own brown, drawn behind everything in it whatever the appearance.
// The darker brown of its unselected tiles is inspectorTileBackground (inspector/tiles).
inline const QColor& inspectorPaneBackground() {
    static const QColor color = QColor::fromRgbF(0.38f, 0.29f, 0.19f);
    return color;
}

} // namespace vesk
