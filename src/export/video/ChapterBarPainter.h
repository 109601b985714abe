#pragma once

#include "video/VideoChapterDisplayStyle.h"

#include <QColor>
#include <QFont>
#include <QRectF>
#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

class QPainter;

namespace vesk {

// One chapter as the bar shows it, resolved by the caller: times on the movie's timeline,
// the title to print and the chapter's own colour.
struct ChapterBarChapter {
    QUuid id;
    double startSec = 0;
    double endSec = 0;
    QString title;
    QColor color;
};

// Everything the chapter bar is drawn from. It holds nothing of the editor model, so the
// overlay over the player and the export's burned-in bar draw the same bar from the same
// numbers.
struct ChapterBarInput {
    // Active chapters in start order.
    std::vector<ChapterBarChapter> chapters;
    std::optional<QUuid> currentId;
    // Playhead over duration, 0…1 (clamped again here).
    double progress = 0;
    // The movie's duration; chapter positions are fractions of it.
    double duration = 0;
    VideoChapterDisplayStyle style = VideoChapterDisplayStyle::titles;
    QColor accent;

    // The burned-in bar's differences from the one over the player.
    struct Options {
        // Chapter fills take the chapter colour's own alpha times the segment alpha,
        // rather than replacing it.
        bool chapterAlphaMultiplies = false;
        // The played part of a meter cell is a plain rectangle.
        bool squareMeterFill = false;
        // In `markers` the current title is bold like in the other styles.
        bool boldCurrentMarkerTitle = true;
        // The band and playback overlay are drawn even for a movie too short for chapters.
        bool drawBandWithoutDuration = true;
        // Titles set in the export's own fonts (a bold and a medium face of one family),
        // cut with three full stops measured in that font and placed on their baseline, so
        // that a movie looks the same whatever the desktop's font settings are.
        bool typesetTitles = false;
    } options;
};

// The chapter bar along the bottom edge (the visually lower one) of a picture, in one of
// the six styles. Plain rectangle fills and at most one title per chapter; nothing cached
// (the overlay over the player keeps pictures of its own).
namespace ChapterBarPainter {

// The bar's height for a style over a picture `pictureHeight` tall (never more than it).
double barHeight(VideoChapterDisplayStyle style, double pictureHeight);

// The band the bar fills inside `picture`.
QRectF bandRect(VideoChapterDisplayStyle style, const QRectF& picture);

// The cells of the `meter` style on a row `rowWidth` wide: their count and width.
struct MeterCells {
    int count = 0;
    double width = 0;
};
MeterCells meterCells(double rowWidth);

// The family the typeset titles ask for; the application font stands in where it is
// not installed.
inline constexpr const char* kTitleFamily = "Inter";
// `text` cut at its end, on a character boundary, so that it and the token "..." fit in
// `width`; the text itself when it fits, none when not even the token fits.
std::optional<QString> truncatedTitle(const QString& text, const QFont& font, double width);

// The columns of the bar that depend on `progress`: the edge of the played part, the
// playhead mark over it and, in `meter`, the cell being filled. Left of them the bar is
// drawn as at progress 1, right of them as at progress 0, so a caller that keeps the bar
// at both ends need draw only these columns afresh as the playhead moves. The rectangle
// spans the band's height; the caller widens it for antialiased edges.
QRectF progressColumns(VideoChapterDisplayStyle style, const QRectF& picture, double progress);

// The columns of the bar that the chapters named `id` draw in: their segments, where the
// current chapter's fill and title differ from the others'. The rectangle spans the
// band's height; the caller widens it for antialiased edges and glyphs. Empty when no
// chapter has that id or the movie has no length.
QRectF chapterColumns(VideoChapterDisplayStyle style, const QRectF& picture, const ChapterBarInput& input,
                      const QUuid& id);

// Paints the bar over `picture` in the painter's coordinates. Nothing for a picture of 40
// or less either way, or without chapters.
void paint(QPainter& painter, const QRectF& picture, const ChapterBarInput& input);
// The same, leaving out the parts that cannot reach the columns of `exposed`; the caller
// clips to them. Pixels inside those columns are as the whole bar's.
void paint(QPainter& painter, const QRectF& picture, const ChapterBarInput& input, const QRectF& exposed);

} // namespace ChapterBarPainter

} // namespace vesk
