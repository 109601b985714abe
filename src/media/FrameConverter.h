#pragma once

#include "foundation/Error.h"
#include "media/MediaHandles.h"

#include <QImage>
#include <QSize>

#include <vector>

namespace vesk::media {

// Turns decoded video frames into 32-bit images (QImage::Format_RGB32, the bytes B, G,
// R, 255 in memory) of a chosen size with libswscale: one pass for the colour
// conversion and the scaling, with the area filter (the averaging that suits shrinking
// screen content). The YUV matrix and range come from the frame's own tags; untagged
// frames use BT.709 from 720 lines up and BT.601 below, as players do. The scaler is
// kept between frames of the same shape.
class FrameConverter {
public:
    FrameConverter();
    ~FrameConverter();
    FrameConverter(const FrameConverter&) = delete;
    FrameConverter& operator=(const FrameConverter&) = delete;

    // `frame` scaled to `size` (never empty).
    Result<QImage> convert(const AVFrame* frame, QSize size);

    // Playback speed over the last bit of precision: libswscale's vector converter for
    // frames shown at their own size, which rounds once more and repeats chroma samples
    // instead of filtering them (about four times faster at 1080p; no visible change).
    void setFast(bool fast) { m_fast = fast; }

private:
    // A kept image of `size` that nobody else holds any more, or a new one kept from
    // now on; null when memory ran out. Written through while only we hold it.
    QImage* recycledImage(QSize size);

    SwsContextPtr m_context;
    bool m_fast = false;
    // The images handed out lately: one that came back (its other holders let it go)
    // is written again, so playback does not fault in megabytes of fresh pages a frame.
    std::vector<QImage> m_recent;
};

// A QImage of `size` in Format_RGB32 whose rows start on 64-byte boundaries, the
// alignment libswscale's vector code wants.
QImage makeAlignedImage(QSize size, QImage::Format format = QImage::Format_RGB32);

} // namespace vesk::media
