#include "media/DisplayOrientation.h"

#include <cstdlib>

namespace vesk::media {

DisplayOrientation DisplayOrientation::fromDisplayMatrix(const std::int32_t* matrix) {
    if (!matrix)
        return {};
    // The 2x2 part maps a decoded point (x, y) to the displayed one:
    // x' = a·x + c·y, y' = b·x + d·y, in image coordinates (y down).
    const double a = matrix[0], b = matrix[1], c = matrix[3], d = matrix[4];
    // Snap to the nearest axis-aligned map: either (a, d) or (b, c) carry it.
    int sa = 0, sb = 0, sc = 0, sd = 0;
    if (std::abs(a) + std::abs(d) >= std::abs(b) + std::abs(c)) {
        sa = a < 0 ? -1 : 1;
        sd = d < 0 ? -1 : 1;
    } else {
        sb = b < 0 ? -1 : 1;
        sc = c < 0 ? -1 : 1;
    }
    DisplayOrientation orientation;
    orientation.mirrored = (sa * sd - sb * sc) < 0;
    // Remove the mirror (x -> -x, which negates a and b), leaving a pure rotation.
    if (orientation.mirrored) {
        sa = -sa;
        sb = -sb;
    }
    // Clockwise on screen (y down): 90° maps (1, 0) to (0, 1), so a = 0, b = 1.
    if (sa == 1)
        orientation.quarterTurns = 0;
    else if (sb == 1)
        orientation.quarterTurns = 1;
    else if (sa == -1)
        orientation.quarterTurns = 2;
    else
        orientation.quarterTurns = 3;
    return orientation;
}

QTransform DisplayOrientation::transform() const {
    QTransform t;
    t.rotate(90.0 * quarterTurns);
    if (mirrored)
        t.scale(-1, 1);
    return t;
}

QImage DisplayOrientation::apply(const QImage& decoded) const {
    if (isIdentity())
        return decoded;
    // QImage::transformed moves the result to the origin and uses exact pixel copies
    // for these transforms.
    return decoded.transformed(transform());
}

} // namespace vesk::media
