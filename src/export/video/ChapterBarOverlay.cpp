/*
 * Renders one frame's chapter bar into a transparent image just large enough for the band.
 * renderOverlayImage turns away unusable input, takes size and position from chapterBarRect,
 * translates the export segments into a ChapterBarInput and leaves the drawing to
 * ChapterBarPainter. The height comes from that painter too, so image and band agree up to
 * rounding.
 */
#include "export/video/ChapterBarOverlay.h"

#include "export/video/ChapterBarPainter.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

constexpr double kMinDuration = 0.05;
// A time this close after a chapter's end still counts as inside it: the last frame of
// a movie lands just past its last chapter.
constexpr double kEndTolerance = 0.05;

// NaN would pass through std::clamp, so non-finite values become 0 first; even positive infinity
// gives 0, not 1.
double unit(double v) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : 0.0; }

QColor accentOf(std::span<const double> rgba) {
    if (rgba.size() != 4)
        return QColor::fromRgbF(0, 0.48f, 1);
    return QColor::fromRgbF(static_cast<float>(unit(rgba[0])), static_cast<float>(unit(rgba[1])),
                            static_cast<float>(unit(rgba[2])));
}

std::optional<QUuid> currentChapter(const std::vector<VideoChapterExportSegment>& chapters, double t) {
    for (const VideoChapterExportSegment& c : chapters)
        if (c.startSec <= t && t < c.endSec)
            return c.id;
    // Reached at t = 10.03 when the last chapter ends at 10: the half-open test above misses it,
    // the 0.03 s distance passes. Searching backwards lets the later chapter win.
    for (auto it = chapters.rbegin(); it != chapters.rend(); ++it)
        if (std::abs(t - it->endSec) <= kEndTolerance)
            return it->id;
    return std::nullopt;
}

} // namespace

double chapterBarHeight(VideoChapterDisplayStyle style, double canvasHeight) {
    return ChapterBarPainter::barHeight(style, canvasHeight);
}

QRect chapterBarRect(VideoChapterDisplayStyle style, const QRectF& picture) {
    const int width = std::max(static_cast<int>(std::ceil(picture.width())), 1);
    const int height = std::max(static_cast<int>(std::ceil(chapterBarHeight(style, picture.height()))), 1);
    // Compact over a 600-pixel picture at top 0: 33.6 rounds up to 34 rows, so the top is 566.
    return QRect(static_cast<int>(std::lround(picture.left())), static_cast<int>(std::lround(picture.bottom())) - height,
                 width, height);
}

std::optional<ChapterOverlayImage> renderOverlayImage(const std::vector<VideoChapterExportSegment>& chapters,
                                                      VideoChapterDisplayStyle style, std::span<const double> accentRGBA,
                                                      double t, double duration, const QRectF& picture) {
    // The negated comparisons also reject NaN, before the sizes are cast to int and t is divided
    // by duration.
    if (!(duration > kMinDuration) || chapters.empty() || !(picture.width() > 40 && picture.height() > 40))
        return std::nullopt;
    const QRect placed = chapterBarRect(style, picture);
    const int width = placed.width();
    const int height = placed.height();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    image.fill(Qt::transparent);

    ChapterBarInput input;
    input.style = style;
    input.duration = duration;
    input.progress = std::isfinite(t) ? std::clamp(t / duration, 0.0, 1.0) : 0.0;
    input.accent = accentOf(accentRGBA);
    // Takes the unclamped t, so the end tolerance applies; a NaN t matches no chapter.
    input.currentId = currentChapter(chapters, t);
    input.options.chapterAlphaMultiplies = true;
    input.options.squareMeterFill = true;
    input.options.boldCurrentMarkerTitle = false;
    input.options.drawBandWithoutDuration = false;
    input.options.typesetTitles = true;
    input.chapters.reserve(chapters.size());
    for (const VideoChapterExportSegment& c : chapters)
        input.chapters.push_back({c.id, c.startSec, c.endSec, c.title, c.colorRGBA.toQColor()});
    {
        // The scope ends the painter before the image is moved out below.
        QPainter painter(&image);
        // The picture reaches above the image: only its bottom rows, the band, are drawn.
        ChapterBarPainter::paint(painter, QRectF(0, height - picture.height(), width, picture.height()), input);
    }
    return ChapterOverlayImage{std::move(image), placed.topLeft()};
}

} // namespace vesk
