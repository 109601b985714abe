#pragma once

#include "export/video/ExportGeometry.h"
#include "export/video/VideoExportTimeMap.h"
#include "layers/CodableColor.h"
#include "layers/GradientFill.h"
#include "video/AnnotationRegion.h"
#include "recording/render/CursorSample.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <memory>
#include <optional>
#include <vector>

namespace vesk {

// Everything the frames of one export need, captured once from the editor when the
// export starts (and for each preview from the editor's current state): the compositor
// never reads the editor, so edits made while an export runs do not reach its frames.
// Immutable once made; shared as std::shared_ptr<const VideoFrameSettings>.
struct VideoFrameSettings {
    // Crop in fractions of the source frame, y-up as the project stores it.
    std::optional<QRectF> cropRect;
    // Spotlight regions (the kind the compositor draws itself), in list order.
    std::vector<AnnotationRegion> annotationRegions;

    bool cursorTrailOn = false; // only with at least one sample
    std::vector<CursorSample> cursorPoints; // in time order
    double cursorTrailWindowSec = 0;
    double cursorTrailWidth = 0;
    CodableColor cursorTrailColorRGBA;
    bool clickRipplesOn = false; // only with at least one click
    std::vector<CursorSample> cursorClicks;
    double clickRippleDurationSec = 0;
    double clickRippleRadiusPx = 0;
    CodableColor clickRippleColorRGBA;

    double motionBlurAmount = 0;
    bool geometryFlag = false;
    ExportCanvas canvas;
    QColor backgroundColor = Qt::black;
    std::optional<GradientFill> gradient;
    bool showBackground = false;
    double backgroundCornerRadius = 0;
    bool showShadow = false;
    // The movie's length in source seconds.
    double duration = 0;
    // The application's accent colour, read on the GUI thread.
    QColor accentColor;
    bool outputHeightSet = false;
    // Drawn over every frame at `watermarkRect` (render pixels, y-down); null for none.
    QImage watermark;
    QRect watermarkRect;
};

using SharedFrameSettings = std::shared_ptr<const VideoFrameSettings>;

} // namespace vesk
