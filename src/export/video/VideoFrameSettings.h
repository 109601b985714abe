#pragma once

#include "export/video/ExportGeometry.h"
#include "export/video/VideoChapterExportSegment.h"
#include "export/video/VideoExportTimeMap.h"
#include "layers/CodableColor.h"
#include "layers/GradientFill.h"
#include "video/AnnotationRegion.h"
#include "recording/render/CursorSample.h"
#include "video/VideoChapterDisplayStyle.h"
#include "video/VideoVocabularies.h"

#include <QColor>
#include <QImage>
#include <QRect>

#include <QHashFunctions>
#include <QUuid>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vesk {

struct QUuidHash {
    std::size_t operator()(const QUuid& id) const noexcept { return qHash(id); }
};
// The picture of each annotation region, drawn once per export, by region id.
using AnnotationImages = std::unordered_map<QUuid, QImage, QUuidHash>;

// Where and how the webcam movie is laid over the frames. The frames it shows come with
// each source frame; the rest is fixed for the export.
struct WebcamOverlay {
    // Render pixels, y-down.
    QRect rect;
    WebcamMaskShape shape = WebcamMaskShape::rounded;
    // The shape's mask as alpha at the rectangle's size (none for `rect`).
    QImage maskAlpha;
};

// Everything the frames of one export need, captured once from the editor when the
// export starts (and for each preview from the editor's current state): the compositor
// never reads the editor, so edits made while an export runs do not reach its frames.
// Immutable once made; shared as std::shared_ptr<const VideoFrameSettings>.
struct VideoFrameSettings {
    // Crop in fractions of the source frame, y-up as the project stores it.
    std::optional<QRectF> cropRect;
    // The annotation regions in list order: spotlights dim the picture, the other kinds
    // show their image of `annotationImages`.
    std::vector<AnnotationRegion> annotationRegions;
    AnnotationImages annotationImages;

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
    // The burned-in chapter bar: empty when hidden or without chapters.
    std::vector<VideoChapterExportSegment> chapters;
    VideoChapterDisplayStyle chapterStyle = VideoChapterDisplayStyle::titles;
    // Laid over each frame after the scaling to the output height, under the watermark.
    std::optional<WebcamOverlay> webcam;
    // Drawn over every frame at `watermarkRect` (render pixels, y-down), above the
    // chapter bar; null for none.
    QImage watermark;
    QRect watermarkRect;
};

using SharedFrameSettings = std::shared_ptr<const VideoFrameSettings>;

} // namespace vesk
