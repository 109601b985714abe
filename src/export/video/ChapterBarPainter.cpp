#include "export/video/ChapterBarPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBoundaryFinder>

#include <algorithm>
#include <cmath>
#include <deque>
#include <utility>

namespace vesk::ChapterBarPainter {

namespace {

// Chapters closer together than this in time are not drawn apart: a movie this short has
// no room for chapters.
constexpr double kMinDuration = 0.05;

struct StyleMetrics {
    double k;
    double lo;
    double hi;
    double bandAlpha;
    double separatorAlpha;
    QFont::Weight titleWeight;
};

StyleMetrics metrics(VideoChapterDisplayStyle style) {
    switch (style) {
    case VideoChapterDisplayStyle::titles: return {0.084, 42, 58, 0.62, 0.36, QFont::DemiBold};
    case VideoChapterDisplayStyle::compact: return {0.056, 28, 38, 0.54, 0.30, QFont::DemiBold};
    case VideoChapterDisplayStyle::markers: return {0.052, 26, 36, 0.35, 0.58, QFont::Medium};
    case VideoChapterDisplayStyle::underline: return {0.072, 36, 48, 0.42, 0.24, QFont::DemiBold};
    case VideoChapterDisplayStyle::pill: return {0.076, 38, 52, 0.42, 0.24, QFont::DemiBold};
    case VideoChapterDisplayStyle::meter: return {0.066, 34, 46, 0.44, 0.20, QFont::DemiBold};
    }
    return {0.084, 42, 58, 0.62, 0.36, QFont::DemiBold};
}

double clampTo(double x, double lo, double hi) { return std::max(lo, std::min(x, hi)); }

QColor black(double alpha) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha)); }
QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)); }
QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(std::clamp(alpha, 0.0, 1.0)));
    return color;
}

// A rectangle given by its distance from the band's lower edge, in the band's y-up sense
// ("minY" of the bar's geometry is its visually lower edge).
QRectF fromBottom(const QRectF& band, double x, double up, double width, double height) {
    return QRectF(x, band.bottom() - up - height, width, height);
}

class Bar {
public:
    Bar(QPainter& painter, const ChapterBarInput& input, std::optional<QRectF> exposed)
        : m_p(painter), m_in(input), m_exposed(exposed) {}

    // Whether something spanning [x0, x1] can show in the exposed columns; antialiased
    // edges and glyphs reach a few pixels past their geometry.
    bool reaches(double x0, double x1) const {
        return !m_exposed || (x1 >= m_exposed->left() - 4 && x0 <= m_exposed->right() + 4);
    }

    bool hasDuration() const { return m_in.duration > kMinDuration && std::isfinite(m_in.duration); }
    double progress() const { return std::isnan(m_in.progress) ? 0.0 : std::clamp(m_in.progress, 0.0, 1.0); }

    QRectF segmentRect(const ChapterBarChapter& c, const QRectF& area) const {
        const double d = m_in.duration;
        const double s = clampTo(c.startSec, 0, d);
        const double e = clampTo(c.endSec, 0, d);
        const double x0 = area.left() + area.width() * s / d;
        const double x1 = area.left() + area.width() * e / d;
        return QRectF(x0, area.top(), std::max(x1 - x0, 0.0), area.height());
    }

    bool isCurrent(const ChapterBarChapter& c) const { return m_in.currentId && *m_in.currentId == c.id; }

    void fillSegments(const QRectF& area) {
        if (!hasDuration() || m_in.chapters.empty() || !(area.width() > 1 && area.height() > 1))
            return;
        for (const ChapterBarChapter& c : m_in.chapters) {
            const QRectF s = segmentRect(c, area);
            if (!(s.width() > 1) || !reaches(s.left(), s.right()))
                continue;
            const double alpha = isCurrent(c) ? 0.38 : 0.24;
            const double own = m_in.options.chapterAlphaMultiplies ? c.color.alphaF() : 1.0;
            m_p.fillRect(s, withAlpha(c.color, alpha * own));
        }
    }

    void drawSeparators(const QRectF& area, double alpha) {
        if (!hasDuration())
            return;
        const QColor colour = white(alpha);
        for (const ChapterBarChapter& c : m_in.chapters) {
            if (!(c.startSec > 0.001))
                continue;
            const double x = area.left() + area.width() * c.startSec / m_in.duration;
            if (area.left() + 1 < x && x < area.right() - 1 && reaches(x - 0.5, x + 0.5))
                m_p.fillRect(QRectF(x - 0.5, area.top(), 1, area.height()), colour);
        }
    }

    void drawTitles(const QRectF& area, double fontSize, QFont::Weight weight, bool boldCurrent = true) {
        if (!hasDuration() || m_in.chapters.empty() || !(area.width() > 1 && area.height() > 1))
            return;
        for (const ChapterBarChapter& c : m_in.chapters) {
            const QRectF s = segmentRect(c, area);
            if (!(s.width() > 1) || !reaches(s.left(), s.right()))
                continue;
            const double inset = std::min(std::max(0.0, 0.12 * s.width()), 8.0);
            const double z = std::max(8.0, std::min(0.34 * s.width(), fontSize));
            const double v = std::max(0.0, (s.height() - z - 5) / 2);
            const QRectF t = s.adjusted(inset, v, -inset, -v);
            // A segment too narrow for a single letter shows no title; measuring it
            // would only cost time on long chapter lists.
            if (!(t.width() > 2 && t.height() > 2) || c.title.isEmpty())
                continue;
            const bool current = isCurrent(c);
            if (m_in.options.typesetTitles) {
                drawTypesetTitle(c.title, t, z, current);
                continue;
            }
            const TitleFont& font = titleFont(std::max(1, static_cast<int>(std::lround(z))),
                                              current && boldCurrent ? QFont::Bold : weight);
            // Not even the ellipsis fits: nothing readable to draw. On a long chapter list
            // most segments are this narrow, and measuring each title would cost more
            // than the picture under the bar.
            if (t.width() < font.ellipsisWidth)
                continue;
            const QString text = font.metrics.elidedText(c.title, Qt::ElideRight, t.width());
            if (text.isEmpty())
                continue;
            m_p.setFont(font.font);
            m_p.setPen(black(0.72));
            m_p.drawText(t.translated(0, 1), Qt::AlignCenter | Qt::TextSingleLine, text);
            m_p.setPen(white(current ? 1.0 : 0.84));
            m_p.drawText(t, Qt::AlignCenter | Qt::TextSingleLine, text);
        }
    }

    // The export's title: bold for the current chapter (medium in `markers`), white over
    // a shadow one pixel lower, centred on the text rectangle by its own metrics.
    void drawTypesetTitle(const QString& title, const QRectF& t, double z, bool current) {
        const bool bold = current && m_in.style != VideoChapterDisplayStyle::markers;
        const TitleFont& font = typesetFont(std::max(7, static_cast<int>(std::lround(z))), bold ? QFont::Bold : QFont::Medium);
        if (t.width() < font.ellipsisWidth)
            return; // not even the token fits: the title would spill into its neighbours
        const std::optional<QString> text = truncatedTitle(title, font.font, t.width());
        if (!text || text->isEmpty())
            return;
        const double w = font.metrics.horizontalAdvance(*text);
        const double a = font.metrics.ascent();
        const double d = font.metrics.descent();
        const QPointF baseline(t.left() + std::max(0.0, (t.width() - w) / 2), t.center().y() + (a - d) / 2);
        m_p.setFont(font.font);
        m_p.setPen(black(0.72));
        m_p.drawText(baseline + QPointF(0, 1), *text);
        m_p.setPen(white(current ? 1.0 : 0.84));
        m_p.drawText(baseline, *text);
    }

    void drawPlaybackOverlay(const QRectF& area, double radius) {
        if (!(area.width() > 1 && area.height() > 0))
            return;
        const double p = progress();
        const double x = area.left() + area.width() * p;
        const double l = std::max(area.left(), std::min(x - 1, area.right() - 2));
        const std::pair<QRectF, QColor> fills[] = {
            {p > 0 ? QRectF(area.left(), area.top(), x - area.left(), area.height()) : QRectF(),
             withAlpha(m_in.accent, 0.34)},
            {p < 1 ? QRectF(x, area.top(), area.right() - x, area.height()) : QRectF(), black(0.42)},
            {QRectF(l + 2, area.top(), 1, area.height()), black(0.5)},
            {QRectF(l, area.top(), 2, area.height()), white(0.95)},
        };
        if (!(radius > 0)) {
            for (const auto& [rect, colour] : fills)
                if (!rect.isEmpty())
                    m_p.fillRect(rect, colour);
            return;
        }
        // Inside rounded ends each fill is the outline within its rectangle (an
        // antialiased clip to the outline would send every fill under it through the slow
        // path).
        QPainterPath outline;
        outline.addRoundedRect(area, radius, radius);
        for (const auto& [rect, colour] : fills)
            if (!rect.isEmpty())
                fillWithin(outline, rect, colour);
    }

    // `outline` filled inside `rect`. The rectangle clips whole pixels, as the bar's
    // plain fills snap to them, and the outline is the same whole path whatever the
    // rectangle: its far end comes out the same pixels wherever the rectangle cuts it,
    // which lets the overlay keep pictures of the bar at both ends of playback. (Cutting
    // the outline itself would flatten its curves differently for every cut.) A
    // rectangle that only grazes the outline covers no pixel and draws nothing.
    void fillWithin(const QPainterPath& outline, const QRectF& rect, const QColor& colour) {
        const QRectF overlap = rect.intersected(outline.boundingRect());
        if (!(overlap.width() > 1e-3 && overlap.height() > 1e-3))
            return;
        m_p.save();
        m_p.setClipRect(rect, Qt::IntersectClip);
        smoothFill(outline, colour);
        m_p.restore();
    }

    // The accent fill of a track from its left end to the progress, inside `outline`
    // when the track has one.
    void fillProgress(const QRectF& track, const QPainterPath* outline) {
        const QRectF played(track.left(), track.top(), progress() * track.width(), track.height());
        if (!outline) {
            m_p.fillRect(played.intersected(track), withAlpha(m_in.accent, 0.95));
            return;
        }
        fillWithin(*outline, played, withAlpha(m_in.accent, 0.95));
    }

    void roundedFill(const QRectF& r, double radius, const QColor& colour) {
        QPainterPath path;
        path.addRoundedRect(r, radius, radius);
        smoothFill(path, colour);
    }

    // Curved outlines are antialiased; the bar's many plain rectangles are not (see paint).
    void smoothFill(const QPainterPath& path, const QColor& colour) {
        m_p.setRenderHint(QPainter::Antialiasing, true);
        m_p.fillPath(path, colour);
        m_p.setRenderHint(QPainter::Antialiasing, false);
    }

    void paint(const QRectF& picture) {
        const VideoChapterDisplayStyle style = m_in.style;
        const StyleMetrics m = metrics(style);
        const QRectF band = bandRect(style, picture);
        const double bh = band.height();
        m_p.fillRect(band, black(m.bandAlpha));
        switch (style) {
        case VideoChapterDisplayStyle::titles:
        case VideoChapterDisplayStyle::compact: {
            const double font = style == VideoChapterDisplayStyle::titles ? clampTo(0.48 * bh, 14, 26)
                                                                          : clampTo(0.46 * bh, 11, 16);
            fillSegments(band);
            drawSeparators(band, m.separatorAlpha);
            drawPlaybackOverlay(band, 0);
            drawTitles(band, font, m.titleWeight);
            break;
        }
        case VideoChapterDisplayStyle::markers: {
            const double th = std::max(0.34 * bh, 6.0);
            const QRectF track = fromBottom(band, band.left(), 0, band.width(), th);
            m_p.fillRect(track, white(0.24));
            if (progress() > 0)
                fillProgress(track, nullptr);
            drawSeparators(band, m.separatorAlpha);
            const QRectF labels = fromBottom(band, band.left(), th + 3, band.width(), bh - th - 3);
            fillSegments(labels);
            drawPlaybackOverlay(band, 0);
            drawTitles(labels, clampTo(0.40 * bh, 10, 15), m.titleWeight, m_in.options.boldCurrentMarkerTitle);
            break;
        }
        case VideoChapterDisplayStyle::underline: {
            drawSeparators(band, m.separatorAlpha);
            const double th = std::max(0.12 * bh, 4.0);
            const QRectF track = fromBottom(band, band.left(), 0, band.width(), th);
            m_p.fillRect(track, white(0.24));
            if (progress() > 0)
                fillProgress(track, nullptr);
            const QRectF labels = fromBottom(band, band.left(), th, band.width(), bh - th);
            fillSegments(labels);
            drawPlaybackOverlay(band, 0);
            drawTitles(labels, clampTo(0.44 * bh, 13, 22), m.titleWeight);
            break;
        }
        case VideoChapterDisplayStyle::pill: {
            const double inset = std::max(0.14 * bh, 5.0);
            const QRectF pill = band.adjusted(0, inset, 0, -inset);
            const double radius = pill.height() / 2;
            QPainterPath outline;
            outline.addRoundedRect(pill, radius, radius);
            smoothFill(outline, black(0.46));
            fillProgress(pill, &outline);
            drawSeparators(pill, m.separatorAlpha);
            fillSegments(pill);
            drawPlaybackOverlay(pill, radius);
            m_p.save();
            m_p.setRenderHint(QPainter::Antialiasing, true);
            m_p.setBrush(Qt::NoBrush);
            m_p.setPen(QPen(white(0.18), 1));
            m_p.drawPath(outline);
            m_p.restore();
            drawTitles(pill, clampTo(0.52 * pill.height(), 12, 20), m.titleWeight);
            break;
        }
        case VideoChapterDisplayStyle::meter: {
            drawSeparators(band, m.separatorAlpha);
            const double f = clampTo(0.36 * bh, 11, 17);
            const double rh = clampTo(0.3 * bh, 8, 14);
            const QRectF row = fromBottom(band, band.left(), 6, std::max(band.width(), 1.0), rh);
            const QRectF labels = fromBottom(band, band.left(), 6 + rh + 4, band.width(), 6 + f);
            fillSegments(labels);
            const MeterCells cells = meterCells(row.width());
            const double p = progress();
            for (int i = 0; i < cells.count; ++i) {
                const QRectF cell(row.left() + i * (cells.width + 4), row.top(), cells.width, row.height());
                if (!reaches(cell.left(), cell.right()))
                    continue;
                roundedFill(cell, 2, black(0.34));
                const double q = std::clamp(cells.count * p - i, 0.0, 1.0);
                if (q > 0) {
                    const QRectF played(cell.left(), cell.top(), q * cells.width, cell.height());
                    if (m_in.options.squareMeterFill)
                        m_p.fillRect(played, withAlpha(m_in.accent, 0.95));
                    else
                        roundedFill(played, 2, withAlpha(m_in.accent, 0.95));
                }
            }
            drawPlaybackOverlay(band, 0);
            drawTitles(labels, f, m.titleWeight);
            break;
        }
        }
    }

private:
    struct TitleFont {
        int pixelSize;
        QFont::Weight weight;
        QFont font;
        QFontMetricsF metrics;
        double ellipsisWidth;
    };
    // Titles of one bar share a few sizes and two weights; each is resolved once per paint.
    const TitleFont& titleFont(int pixelSize, QFont::Weight weight) {
        for (const TitleFont& f : m_fonts)
            if (f.pixelSize == pixelSize && f.weight == weight)
                return f;
        QFont font;
        font.setPixelSize(pixelSize);
        font.setWeight(weight);
        QFontMetricsF metrics(font);
        const double ellipsis = metrics.horizontalAdvance(QChar(0x2026));
        m_fonts.push_back(TitleFont{pixelSize, weight, font, metrics, ellipsis});
        return m_fonts.back();
    }

    const TitleFont& typesetFont(int pixelSize, QFont::Weight weight) {
        for (const TitleFont& f : m_typesetFonts)
            if (f.pixelSize == pixelSize && f.weight == weight)
                return f;
        QFont font;
        font.setFamilies({QString::fromLatin1(kTitleFamily)});
        font.setPixelSize(pixelSize);
        font.setWeight(weight);
        font.setKerning(true);
        QFontMetricsF metrics(font);
        const double token = metrics.horizontalAdvance(QStringLiteral("..."));
        m_typesetFonts.push_back(TitleFont{pixelSize, weight, font, metrics, token});
        return m_typesetFonts.back();
    }

    QPainter& m_p;
    const ChapterBarInput& m_in;
    std::optional<QRectF> m_exposed;
    std::deque<TitleFont> m_typesetFonts;
    std::deque<TitleFont> m_fonts;
};

} // namespace

std::optional<QString> truncatedTitle(const QString& text, const QFont& font, double width) {
    const QFontMetricsF metrics(font);
    if (metrics.horizontalAdvance(text) <= width)
        return text;
    const QString token = QStringLiteral("...");
    if (metrics.horizontalAdvance(token) > width)
        return std::nullopt;
    // Cut only between whole characters, so that a combining mark never stays without
    // its base; the longest prefix that fits is found by bisection over those places.
    std::vector<int> cuts;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    for (qsizetype at = finder.toNextBoundary(); at > 0 && at < text.size(); at = finder.toNextBoundary())
        cuts.push_back(static_cast<int>(at));
    std::size_t lo = 0, hi = cuts.size(); // cuts[0 .. lo) fit
    while (lo < hi) {
        const std::size_t mid = (lo + hi) / 2;
        if (metrics.horizontalAdvance(text.left(cuts[mid]) + token) <= width)
            lo = mid + 1;
        else
            hi = mid;
    }
    return (lo == 0 ? QString() : text.left(cuts[lo - 1])) + token;
}

double barHeight(VideoChapterDisplayStyle style, double pictureHeight) {
    const StyleMetrics m = metrics(style);
    const double h = std::max(pictureHeight, 1.0);
    return std::min(h, clampTo(m.k * h, m.lo, m.hi));
}

QRectF bandRect(VideoChapterDisplayStyle style, const QRectF& picture) {
    const double height = std::min(picture.height(), barHeight(style, picture.height()));
    return QRectF(picture.left(), picture.bottom() - height, picture.width(), height);
}

MeterCells meterCells(double rowWidth) {
    const int n = static_cast<int>(std::clamp(std::floor(rowWidth / 16), 8.0, 28.0));
    return {n, std::max((rowWidth - 4.0 * (n - 1)) / n, 4.0)};
}

QRectF progressColumns(VideoChapterDisplayStyle style, const QRectF& picture, double progress) {
    const QRectF band = bandRect(style, picture);
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // The played fills end at x (the pill's track has the band's ends too); the mark
    // covers [l, l + 3).
    const double x = band.left() + band.width() * p;
    const double l = std::max(band.left(), std::min(x - 1, band.right() - 2));
    double left = std::min(x, l);
    double right = std::max(x, l + 3);
    if (style == VideoChapterDisplayStyle::meter) {
        const double rowWidth = std::max(band.width(), 1.0);
        const MeterCells cells = meterCells(rowWidth);
        const int i = std::clamp(static_cast<int>(std::floor(cells.count * p)), 0, cells.count - 1);
        const double cellLeft = band.left() + i * (cells.width + 4);
        left = std::min(left, cellLeft);
        right = std::max(right, cellLeft + cells.width);
    }
    return QRectF(left, band.top(), right - left, band.height());
}

QRectF chapterColumns(VideoChapterDisplayStyle style, const QRectF& picture, const ChapterBarInput& input,
                      const QUuid& id) {
    const double d = input.duration;
    if (!(d > kMinDuration) || !std::isfinite(d))
        return {};
    // Every style lays its segments out over the band's width.
    const QRectF band = bandRect(style, picture);
    QRectF columns;
    for (const ChapterBarChapter& c : input.chapters) {
        if (c.id != id)
            continue;
        const double x0 = band.left() + band.width() * clampTo(c.startSec, 0, d) / d;
        const double x1 = band.left() + band.width() * clampTo(c.endSec, 0, d) / d;
        columns = columns.united(QRectF(x0, band.top(), std::max(x1 - x0, 0.0), band.height()));
    }
    return columns;
}

namespace {

void paintBar(QPainter& painter, const QRectF& picture, const ChapterBarInput& input, std::optional<QRectF> exposed) {
    if (!(picture.width() > 40 && picture.height() > 40) || input.chapters.empty())
        return;
    Bar bar(painter, input, exposed);
    if (!input.options.drawBandWithoutDuration && !bar.hasDuration())
        return;
    painter.save();
    // The bar is mostly axis-aligned rectangles: filled without antialiasing they snap to
    // whole pixels and tile without seams, and each fill stays one span per row, which
    // keeps hundreds of chapter fills per frame cheap.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    painter.setPen(Qt::NoPen);
    bar.paint(picture);
    painter.restore();
}

} // namespace

void paint(QPainter& painter, const QRectF& picture, const ChapterBarInput& input) {
    paintBar(painter, picture, input, std::nullopt);
}

void paint(QPainter& painter, const QRectF& picture, const ChapterBarInput& input, const QRectF& exposed) {
    paintBar(painter, picture, input, exposed);
}

} // namespace vesk::ChapterBarPainter
