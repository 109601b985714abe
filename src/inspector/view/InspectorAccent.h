#pragma once

#include "inspector/tiles/TileFaces.h"
#include "layers/CodableColor.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QWidget>

#include <functional>

namespace vesk {

// The inspector is drawn in the dark scheme whatever the desktop's: its accent is the
// Highlight role of our dark palette (Qt 6.4 has no accent role of its own).
QColor inspectorAccentColor();
CodableColor inspectorAccent();
inline TileLook tileLook(bool selected) { return TileLook{selected, inspectorAccent()}; }

// The layer drawing context composites into images of its own: widgets hand it an image
// at their device pixel ratio and show that, as the canvas shows its layers.
QImage paintedFace(const QWidget& widget, const std::function<void(QPainter&, QSizeF)>& paint);

} // namespace vesk
