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

// paintedFace, kept by `look` (everything the face depends on besides the widget's size
// and pixel ratio): a tile shown again, or built again for the next tool switch, draws
// the kept image. Translucent strokes and fills over an antialiased shape are handed by
// the raster engine to its worker threads and waited for, which on a busy machine costs
// more than the drawing itself.
QImage keptFace(const QString& look, const QWidget& widget, const std::function<void(QPainter&, QSizeF)>& paint);

} // namespace vesk
