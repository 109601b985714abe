#pragma once

#include "layers/DrawingLayer.h"

#include <QImage>

#include <string>
#include <vector>

// Layers of all twenty kinds, drawn the way they reach furthest (soft shadows, thick
// strokes and miter joins, turns, text outlines, tails, polygons that leave their
// rectangle), placed over a 300 x 200 base image.
namespace vesk::test {

struct KindSample {
    std::string name;
    LayerPtr layer;
};

std::vector<KindSample> everyKindSamples();

// A 300 x 200 picture with detail for effects to show.
QImage kindSampleBase();

} // namespace vesk::test
