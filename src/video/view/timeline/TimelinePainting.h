#pragma once

#include <QBrush>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace vesk {

inline QColor withAlpha(const QColor& color, double alpha) {
    QColor c = color;
    c.setAlphaF(static_cast<float>(alpha));
    return c;
}

inline QColor whiteLevel(double level, double alpha = 1) {
    return QColor::fromRgbF(static_cast<float>(level), static_cast<float>(level), static_cast<float>(level),
                            static_cast<float>(alpha));
}

// What the timeline's spans and chrome share in painting.
namespace TimelinePainting {

inline constexpr double kCornerRadius = 4;

// The system font at `pixelSize` (the timeline measures in pixels, not points).
QFont systemFont(double pixelSize, QFont::Weight weight);
// The same with digits of one width, so that changing numbers do not jitter.
QFont monospacedDigitFont(double pixelSize, QFont::Weight weight);
// The span's rounded background, with the white selection border when selected and, for
// `grip` above 0, grips of that width in `gripColour` at both ends.
void fillSpan(QPainter& painter, const QRectF& bounds, const QColor& fill, bool selected, double grip = 0,
              const QColor& gripColour = {});
// The start of `text` that can show in `width`: a long text is cut long before layout
// instead of being laid out whole on every paint.
QString visiblePrefix(const QString& text, const QFontMetricsF& metrics, double width);
// Diagonal lines rising to the right on screen, `pitch` points apart along x and each
// crossing `height` points, as a brush: fill a rectangle or a path of that height with it
// after moving its origin (QBrush::setTransform) to where a line meets the bottom edge,
// rounded to the pixel. One small tile painted once stands in for a path of many
// antialiased lines, which Qt's raster engine rasterises into thousands of spans and hands
// to its thread pool on every paint.
QBrush hatchBrush(double height, double pitch, const QColor& colour, double lineWidth);
// One line, cut at the tail with an ellipsis where it does not fit.
void drawTitle(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour,
               Qt::Alignment alignment);

} // namespace TimelinePainting

} // namespace vesk
