#pragma once

#include "export/pixels/ImageOutputScale.h"
#include "layers/DrawingLayer.h"

#include <QImage>
#include <QRectF>
#include <QUuid>

#include <vector>

namespace vesk {

// The annotation layers of an image, bottom to top.
using LayerList = std::vector<LayerPtr>;
// A layer's identity: the object itself, never its content.
using LayerId = const DrawingLayer*;

inline LayerId layerId(const LayerPtr& layer) { return layer.get(); }

// One step of the editor's undo history: the document as it was. It shares the image
// (implicitly shared QImage) and the layer objects with the model, so taking one copies
// no pixels and no layers. Selection, tool and styles are not part of it, and neither is
// the lock flag that layers change in place.
struct EditorSnapshot {
    QImage baseImage;
    QUuid baseIdentity;
    LayerList layers;
    QRectF canvasRect;
    ImageOutputScale outputScale;
};

} // namespace vesk
