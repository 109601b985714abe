#pragma once

#include "layers/DrawingLayer.h"

#include <QImage>
#include <QString>

#include <string>
#include <vector>

// One layer of every kind, once with every optional value set and unusual values, once
// with every optional value unset, and a field-by-field comparison of two layers of the
// same kind.
namespace vesk::test {

struct LayerSample {
    std::string name;
    QString tag;
    LayerPtr layer;
    // EXPECTs that every field, the shadow and the opacity of `a` and `b` agree.
    void (*expectSame)(const DrawingLayer& a, const DrawingLayer& b);
};

std::vector<LayerSample> layerSamples();

// An opaque picture with a few colours, for pasted images and masks.
QImage samplePicture(int width, int height);
// An 8-bit grey mask: a filled disc on 0.
QImage sampleMask(int width, int height);

} // namespace vesk::test
