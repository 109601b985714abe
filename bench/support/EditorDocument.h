#pragma once

// The editor benchmarks' document: a 5K desktop screenshot with thirty layers of the
// kinds users put on screenshots.

#include "editor/EditorSnapshot.h"
#include "layers/ArrowLayer.h"

#include <QImage>
#include <QPointF>

#include <memory>

namespace vesk::bench {

// A desktop-like screenshot: panels, windows and rows of "text".
QImage screenshot(int width, int height);

std::shared_ptr<const ArrowLayer> arrowAt(QPointF start, QPointF end);

// 30 layers: 3 Gaussian mosaics of radius 20, 5 boxes and 5 ellipses, 5 outlined texts,
// a spotlight, a loupe and 10 arrows. The last layer is an arrow (the one a drag moves).
LayerList mixedLayers();

// `count` layers: mixedLayers() `copies` times, copy k shifted by origin + k * step, then
// arrows in a row along the bottom until there are `count`.
LayerList manyLayers(int count, int copies, QPointF step, QPointF origin);

} // namespace vesk::bench
