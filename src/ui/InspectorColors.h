#pragma once

#include <QColor>

namespace vesk {

// The inspector pane's own brown, drawn behind everything in it whatever the appearance.
// The darker brown of its unselected tiles is inspectorTileBackground (inspector/tiles).
inline const QColor& inspectorPaneBackground() {
    static const QColor color = QColor::fromRgbF(0.38f, 0.29f, 0.19f);
    return color;
}

// The pane's secondary text (hints, captions, units) and its disabled text: about 6 : 1
// and 5 : 1 on the brown, so that even the thin strokes of a small "%" read.
inline QColor inspectorSecondaryText() { return QColor(220, 220, 220); }
inline QColor inspectorDisabledText() { return QColor(200, 200, 200); }

} // namespace vesk
