#pragma once

#include "inspector/tiles/TileFaces.h"
#include "layers/CodableColor.h"

#include <QColor>

namespace vesk {

// The inspector is drawn in the dark scheme whatever the desktop's: its accent is the
// Highlight role of our dark palette (Qt 6.4 has no accent role of its own).
QColor inspectorAccentColor();
CodableColor inspectorAccent();
inline TileLook tileLook(bool selected) { return TileLook{selected, inspectorAccent()}; }

} // namespace vesk
