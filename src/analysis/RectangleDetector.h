#pragma once

#include <QImage>
#include <QRectF>

#include <vector>

namespace vesk {

// Finds the rectangles of an image (the outlines of buttons, fields, icons and pictures)
// with OpenCV: edges (Canny, plus an adaptive threshold for flat controls whose fill
// barely differs from the window), contours, and polygons of four corners that are
// convex and nearly square-cornered. Debian offers no other rectangle detector, and
// OpenCV's contour tools do this job well on rendered interfaces.
namespace RectangleDetector {

struct Settings {
    float minimumConfidence = 0.38f;
    double minimumSize = 0.008;      // shorter side, as a share of the image's shorter side
    int maximumObservations = 160;
    double quadratureTolerance = 25; // degrees a corner may differ from a right angle
};

struct Observation {
    QRectF normalizedBox; // unit square, origin at the bottom left
    // The share of the outline that lies on strong edges.
    float confidence = 0;
};

// Best first. Any thread.
std::vector<Observation> detect(const QImage& image, const Settings& settings);

} // namespace RectangleDetector
} // namespace vesk
