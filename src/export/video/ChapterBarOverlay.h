#pragma once

#include "export/video/VideoChapterExportSegment.h"
#include "video/VideoChapterDisplayStyle.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <optional>
#include <span>
#include <vector>

namespace vesk {

// The chapter bar burned into an exported movie: the bar the editor shows over the player,
// drawn for one output frame into an image of its own. Pure; any thread.

// The bar's height over a picture `canvasHeight` pixels tall: the style's share of the
// height kept between its limits, never taller than the picture (at least 1).
double chapterBarHeight(VideoChapterDisplayStyle style, double canvasHeight);

// Where the bar lies in the composed image when drawn along the bottom edge of `picture`:
// its height is that of the picture's, rounded up to whole rows.
QRect chapterBarRect(VideoChapterDisplayStyle style, const QRectF& picture);

// The bar image and where its top-left corner goes in the composed image.
struct ChapterOverlayImage {
    QImage image; // Format_ARGB32_Premultiplied
    QPoint topLeft;
};

// The bar for source time `t` of a movie `duration` seconds long, along the bottom edge of
// `picture` (y-down pixels of the image being composed). None without chapters, for a
// movie of 0.05 s or less, or for a picture of 40 pixels or less either way. The current
// chapter is the one holding `t`, else the last one ending within 0.05 s of it.
// `accentRGBA` gives the played fills' colour (its alpha is not used); a list that is not
// four long stands for blue (0, 0.48, 1).
std::optional<ChapterOverlayImage> renderOverlayImage(const std::vector<VideoChapterExportSegment>& chapters,
                                                      VideoChapterDisplayStyle style, std::span<const double> accentRGBA,
                                                      double t, double duration, const QRectF& picture);

} // namespace vesk
