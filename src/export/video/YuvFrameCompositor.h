#pragma once

#include "export/video/VideoFrameSettings.h"
#include "export/video/YuvDrawing.h"
#include "media/YuvPicture.h"

#include <QImage>
#include <QPoint>

#include <memory>
#include <vector>

namespace vesk {

// The export's frames drawn straight on the decoder's 4:2:0 pictures, for the settings
// that only place the whole picture and lay images over it: a plain padding, annotation
// images, the chapter bar, the scaling to the output height, the webcam and the
// watermark. The frames are those of VideoFrameCompositor turned into 4:2:0 by the
// encoder's conversion, to within a step of rounding, without the two conversions and
// the four-byte canvas in between, which cost an export more than the pictures' own
// decoding. Works only on its settings; any thread, several frames at once.
class YuvFrameCompositor {
public:
    // Whether frames of `settings` from pictures of `sourceSize` can be drawn here.
    static bool handles(const VideoFrameSettings& settings, QSize sourceSize);

    explicit YuvFrameCompositor(SharedFrameSettings settings);

    // The frame shown at source time `t` from `source` (of the size handles was asked
    // about), of the render size. `webcamFrame`: the webcam's picture (upright, as
    // decoded), null or empty where the webcam is absent. A frame with nothing to draw
    // is `source` itself.
    media::YuvPicture render(const media::YuvPicture& source, double t, const QImage* webcamFrame = nullptr) const;

private:
    struct PlacedImage {
        const AnnotationRegion* region = nullptr;
        QImage tile; // premultiplied, the region's image scaled into its rectangle
        QPoint at;   // on the canvas
    };

    SharedFrameSettings m_settings;
    QSize m_canvasSize;
    int m_padding = 0;
    YuvDrawing::Yuv m_background;
    std::vector<PlacedImage> m_annotations;
    std::unique_ptr<media::YuvPicturePool> m_canvasPool;
    std::unique_ptr<media::YuvPicturePool> m_renderPool;
};

} // namespace vesk
