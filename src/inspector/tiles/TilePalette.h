#pragma once

#include "layers/CodableColor.h"

#include <QRectF>
#include <QSizeF>

#include <array>

namespace vesk {

// The background of unselected tiles and buttons of the inspector (and of the video
// effects panel): RGB (0.3, 0.23, 0.15), opaque.
const CodableColor& inspectorTileBackground();
// Red, blue, green and amber, opaque, in this order: the columns of the preset grids and
// the swatches of the colour rows. The same table the editor model's presets use.
const std::array<CodableColor, 4>& quickColorPalette();
// The eight opaque colours of the fill tool's palette grid.
const std::array<CodableColor, 8>& fillPalette();

// Black or white, whichever reads better as a label on `color` (alpha ignored): black when
// the luminance 0.2126 R + 0.7152 G + 0.0722 B is above 0.6.
CodableColor contrastingLabelColor(const CodableColor& color);

// `rect` in the coordinates of an image of `imageSize` mapped into `preview`, both origins
// at the top left; the zero rectangle when the image has no area.
QRectF mapImageRectToPreview(const QRectF& rect, const QRectF& preview, QSizeF imageSize);

} // namespace vesk
