#pragma once

#include <QImage>
#include <QSize>
#include <QTransform>

#include <cstdint>

namespace vesk::media {

// How a decoded video frame is turned to stand upright, from the display matrix a movie
// may carry for its video track (phones record portrait video as landscape frames plus
// a rotation). Only quarter turns and a mirror image are applied; a matrix of another
// angle is snapped to the nearest quarter turn.
struct DisplayOrientation {
    // Clockwise quarter turns applied after the mirror: 0..3.
    int quarterTurns = 0;
    // Mirrored left to right before turning.
    bool mirrored = false;

    // From FFmpeg's 3x3 display matrix (16.16 fixed point, row-major); null means upright.
    static DisplayOrientation fromDisplayMatrix(const std::int32_t* matrix);

    bool isIdentity() const { return quarterTurns == 0 && !mirrored; }
    bool swapsAxes() const { return quarterTurns % 2 == 1; }

    // The size of a decoded frame of `decoded` size once turned.
    QSize uprightSize(QSize decoded) const { return swapsAxes() ? decoded.transposed() : decoded; }
    // The decoded size that turns into `upright`.
    QSize decodedSize(QSize upright) const { return swapsAxes() ? upright.transposed() : upright; }

    // The turned image; exact (no resampling), since only quarter turns and mirrors occur.
    QImage apply(const QImage& decoded) const;
    QTransform transform() const;
};

} // namespace vesk::media
