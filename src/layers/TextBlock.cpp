/*
 * Lays a text out once with QTextLayout and keeps the lines as glyph runs, from which it measures,
 * cuts, outlines and draws the text. The layout runs in font units and the scale turns them into
 * block units: run and glyph positions stay in font units, while line boxes, decorations and areas
 * are in block units. For painting, within() copies the block with only the lines and glyphs that
 * meet an area, and draw() paints that copy. Glyph outlines and stroke boxes sit in two caches
 * shared by every block, each behind its own mutex.
 */
#include "layers/TextBlock.h"

#include "layers/LayerPainter.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QPainterPathStroker>
#include <QRawFont>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <utility>

namespace vesk {

namespace {

// Glyph outlines met so far, in font units about each glyph's origin, for every block: an
// outline comes from the font's hinting program, which a text repainted in part again and
// again, or laid out anew at every key typed into it, would otherwise run every time.
// Bounded, as fonts and sizes come and go.
constexpr qsizetype kMostKeptOutlines = 4096;

std::mutex& outlinesMutex() {
    static std::mutex mutex;
    return mutex;
}

// Keyed by font as well as glyph index, since an index means a different glyph in another font.
// Hold outlinesMutex() for as long as the reference or an iterator into it is in use.
QHash<std::pair<QRawFont, quint32>, QPainterPath>& outlines() {
    static QHash<std::pair<QRawFont, quint32>, QPainterPath> paths;
    return paths;
}

// Every line break the layouts of the stored texts honour, as the one separator
// QTextLayout breaks a line at.
QString withLineSeparators(QString text) {
    // The pair goes first: replaced one character at a time, "a\r\nb" would get two separators and
    // so an empty line between a and b.
    text.replace(QStringLiteral("\r\n"), QString(QChar::LineSeparator));
    for (QChar c : {QChar(u'\n'), QChar(u'\r'), QChar(QChar::ParagraphSeparator)})
        text.replace(c, QChar::LineSeparator);
    return text;
}

// A line box that is unlimited for a block without a width.
constexpr double kUnboundedWidth = 1e7;

} // namespace

// Shapes and breaks the text in font units, then stacks the lines downwards from y 0 in block
// units. A missing or non-finite width means no wrapping, so only the separators break lines.
TextBlock::TextBlock(const QString& text, const TextAttributes& attributes, std::optional<double> width)
    : m_attributes(attributes), m_scale(attributes.font.scale) {
    QFont font = attributes.font.font;
    // Tracking comes in block units and the font wants its own, hence the division: 3 at a scale
    // of 1.5 is set as 2. A non-finite value is ignored.
    if (attributes.trackingPt && std::isfinite(*attributes.trackingPt))
        font.setLetterSpacing(QFont::AbsoluteSpacing, *attributes.trackingPt / m_scale);
    const QFontMetricsF metrics(font);
    m_underlinePos = metrics.underlinePos() * m_scale;
    m_strikePos = metrics.strikeOutPos() * m_scale;
    m_lineThickness = std::max(metrics.lineWidth(), 0.5) * m_scale;
    const double leading = std::max(0.0, metrics.leading());
    const double multiple =
        attributes.lineHeightMultiple && *attributes.lineHeightMultiple > 0 ? *attributes.lineHeightMultiple : 1.0;
    const bool wraps = width && std::isfinite(*width);

    QTextLayout layout(withLineSeparators(text), font);
    QTextOption option;
    option.setWrapMode(wraps ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::NoWrap);
    layout.setTextOption(option);
    // The lines are read again after endLayout(), which would otherwise throw most of the shaping
    // away.
    layout.setCacheEnabled(true);
    const double lineWidth = wraps ? std::max(0.0, *width) / m_scale : kUnboundedWidth;
    std::vector<QTextLine> lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before the next createLine(), because it decides how much text
        // this line takes and so where the next one starts.
        line.setLineWidth(lineWidth);
        lines.push_back(line);
    }
    layout.endLayout();

    double widest = 0;
    for (const QTextLine& line : lines)
        widest = std::max(widest, line.horizontalAdvance() * m_scale);
    // Without wrapping, lines align against the widest of them; with wrapping, against the given
    // width, even when every line is shorter. A factor of 0.5 puts a line of 60 in a width of 100
    // at x 20.
    const double alignWidth = wraps ? std::max(0.0, *width) : widest;
    const double factor = TextAligns::lineOffsetFactor(attributes.align);

    double top = 0;
    for (QTextLine& line : lines) {
        Line laid;
        // The multiple scales the whole line box, but descent and leading keep their size below
        // the baseline, so the change all falls above the glyphs. At scale 1 with ascent 10,
        // descent 3, leading 1 and multiple 1.5, the height is 21 and the baseline lies 17 below
        // the top.
        laid.height = (line.ascent() + line.descent() + leading) * m_scale * multiple;
        laid.top = top;
        laid.baseline = top + laid.height - (line.descent() + leading) * m_scale;
        const double advance = line.horizontalAdvance() * m_scale;
        laid.x = factor * (alignWidth - advance);
        laid.inkWidth = line.naturalTextWidth() * m_scale;
        // With a multiple below 1 the glyphs stick out of their line box: the same line at 0.5 is
        // 7 high with its baseline at 3, so its ink starts at -7. within() tests these limits
        // rather than the box.
        laid.inkTop = std::min(laid.top, laid.baseline - line.ascent() * m_scale);
        laid.inkBottom = std::max(laid.top + laid.height, laid.baseline + line.descent() * m_scale);
        // QTextLine is placed by its top edge, so the ascent is taken off the baseline. This must
        // come before glyphRuns(), whose positions include the line's place; the runs can then be
        // drawn from the block's origin.
        line.setPosition(QPointF(laid.x / m_scale, laid.baseline / m_scale - line.ascent()));
        laid.runs = line.glyphRuns();
        top += laid.height;
        m_lines.push_back(std::move(laid));
    }
    // The width is the widest line's advance, not the wrapping width.
    m_size = QSizeF(widest, top);
    const double reach = inkReach();
    QRectF ink(QPointF(0, 0), m_size);
    for (const Line& line : m_lines)
        ink |= QRectF(line.x, line.top, std::max(line.inkWidth, 0.0), line.height);
    m_inkBounds = ink.adjusted(-reach, -reach, reach, reach);
}

// Cuts the block to the first lines within the limit that meet the area, and long lines to their
// glyphs there. What is kept stays at its place, and the copy keeps the size and ink bounds of
// this block.
TextBlock TextBlock::within(const QRectF& area, std::optional<int> lineLimit) const {
    TextBlock part(*this);
    part.m_lines.clear();
    // No limit means all lines; a negative one counts as zero, and one beyond the end is cut to
    // the number of lines.
    const std::size_t count = lineLimit ? std::min<std::size_t>(std::max(0, *lineLimit), m_lines.size()) : m_lines.size();
    part.m_whole = count == m_lines.size();
    const double reach = inkReach();
    // Glyph boxes, in font units about each glyph's origin, of the glyphs looked at; grown
    // by the reach of any ink (a slant the font engine adds, antialiasing).
    QHash<quint32, QRectF> boxes;
    const double boxReach = reach / m_scale;
    for (std::size_t i = 0; i < count; ++i) {
        const Line& line = m_lines[i];
        const double left = line.x - reach;
        const double right = line.x + std::max(line.inkWidth, 0.0) + reach;
        if (line.inkBottom + reach < area.top() || line.inkTop - reach > area.bottom() || right < area.left() ||
            left > area.right()) {
            part.m_whole = false;
            continue;
        }
        Line kept = line;
        // Glyphs are measured only for a line that crosses the left or right edge; one that fits
        // between them keeps its runs as they are.
        if (left < area.left() || right > area.right()) {
            // Part of the line lies outside: keep the glyphs whose ink meets the area.
            const QRectF inUnits(area.x() / m_scale, area.y() / m_scale, area.width() / m_scale,
                                 area.height() / m_scale);
            kept.runs.clear();
            for (const QGlyphRun& run : line.runs) {
                const QRawFont font = run.rawFont();
                const QList<quint32> glyphs = run.glyphIndexes();
                const QList<QPointF> positions = run.positions();
                QList<quint32> keptGlyphs;
                QList<QPointF> keptPositions;
                for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g) {
                    auto box = boxes.constFind(glyphs[g]);
                    if (box == boxes.constEnd())
                        box = boxes.insert(glyphs[g], font.boundingRect(glyphs[g]).adjusted(-boxReach, -boxReach, boxReach, boxReach));
                    if (box->translated(positions[g]).intersects(inUnits)) {
                        keptGlyphs.push_back(glyphs[g]);
                        keptPositions.push_back(positions[g]);
                    }
                }
                if (keptGlyphs.size() != glyphs.size())
                    part.m_whole = false;
                if (keptGlyphs.isEmpty())
                    continue;
                QGlyphRun shown = run;
                shown.setGlyphIndexes(keptGlyphs);
                shown.setPositions(keptPositions);
                kept.runs.push_back(shown);
            }
        }
        // A line left without runs is still kept, since its underline or strike is built from its
        // position and ink width and may cross the area.
        part.m_lines.push_back(std::move(kept));
    }
    return part;
}

int TextBlock::linesFitting(double height) const {
    int count = 0;
    for (const Line& line : m_lines) {
        if (line.top + line.height > height + 0.5)
            break;
        ++count;
    }
    return count;
}

QPainterPath TextBlock::glyphPath(std::optional<int> lineLimit) const {
    QPainterPath path;
    // With the winding rule, glyphs that overlap, as tight tracking can make them, fill as one
    // shape; the default odd-even rule would leave holes where they cross.
    path.setFillRule(Qt::WindingFill);
    const std::size_t count = lineLimit ? std::min<std::size_t>(std::max(0, *lineLimit), m_lines.size()) : m_lines.size();
    for (std::size_t i = 0; i < count; ++i)
        for (const QGlyphRun& run : m_lines[i].runs) {
            const QRawFont font = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype g = 0; g < glyphs.size() && g < positions.size(); ++g)
                path.addPath(outlineOf(font, glyphs[g]).translated(positions[g]));
        }
    // Outlines and positions are both in font units, so one scaling at the end brings the whole
    // path to block units.
    return QTransform::fromScale(m_scale, m_scale).map(path);
}

QPainterPath TextBlock::outlineOf(const QRawFont& font, quint32 glyph) {
    const std::lock_guard lock(outlinesMutex());
    auto& paths = outlines();
    auto outline = paths.constFind({font, glyph});
    if (outline == paths.constEnd()) {
        // A full cache is emptied before the insertion, so the new entry survives. Paths handed
        // out earlier are copies and stay valid.
        if (paths.size() >= kMostKeptOutlines)
            paths.clear();
        outline = paths.insert({font, glyph}, font.pathForGlyph(glyph));
    }
    return *outline;
}

// Visits a line's glyphs run by run, passing each one's box in block units but its position in
// font units. The two indexes let the caller sort glyphs back into their runs.
void TextBlock::forEachGlyph(const Line& line,
                             const std::function<void(const Glyph&, qsizetype run, qsizetype index)>& each) const {
    // A glyph's fill lies within its metrics' box and its outline (which holds a slant the
    // font engine adds), give or take antialiasing and hinting, which move it by well
    // under two pixels of the font's own size.
    const double room = 2 / m_scale;
    for (qsizetype r = 0; r < line.runs.size(); ++r) {
        const QGlyphRun& run = line.runs[r];
        const QRawFont font = run.rawFont();
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        // Kept for one run only, as the same index in a run of another font is another glyph.
        QHash<quint32, QRectF> boxes;
        for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g) {
            auto box = boxes.constFind(indexes[g]);
            if (box == boxes.constEnd()) {
                QRectF own = font.boundingRect(indexes[g]);
                // The control points enclose the curves, so this box can be too large but not too
                // small, and needs no search for the curves' extremes.
                const QRectF outline = outlineOf(font, indexes[g]).controlPointRect();
                if (!outline.isEmpty())
                    own = own.isEmpty() ? outline : (own | outline);
                box = boxes.insert(indexes[g], own.adjusted(-room, -room, room, room));
            }
            const QRectF at = box->translated(positions[g]);
            each({font, indexes[g], positions[g],
                  QRectF(at.x() * m_scale, at.y() * m_scale, at.width() * m_scale, at.height() * m_scale)},
                 r, g);
        }
    }
}

std::vector<TextBlock::Glyph> TextBlock::glyphs() const {
    std::vector<Glyph> out;
    for (const Line& line : m_lines)
        forEachGlyph(line, [&](const Glyph& glyph, qsizetype, qsizetype) { out.push_back(glyph); });
    return out;
}

// Cuts by the rectangle that `marks` says each glyph covers, for effects that reach beyond the
// plain fill. An empty rectangle intersects nothing, so a glyph given one is dropped and the part
// no longer counts as whole.
TextBlock TextBlock::within(const QRectF& area, const std::function<QRectF(const Glyph&)>& marks) const {
    TextBlock part(*this);
    part.m_lines.clear();
    for (const Line& line : m_lines) {
        Line kept = line;
        kept.runs.clear();
        // One list for each run, because a run carries a single font and its kept glyphs must go
        // back into it.
        std::vector<QList<quint32>> glyphs(std::size_t(line.runs.size()));
        std::vector<QList<QPointF>> positions(std::size_t(line.runs.size()));
        forEachGlyph(line, [&](const Glyph& glyph, qsizetype run, qsizetype) {
            if (marks(glyph).intersects(area)) {
                glyphs[std::size_t(run)].push_back(glyph.index);
                positions[std::size_t(run)].push_back(glyph.position);
            } else {
                part.m_whole = false;
            }
        });
        for (qsizetype r = 0; r < line.runs.size(); ++r) {
            if (glyphs[std::size_t(r)].isEmpty())
                continue;
            QGlyphRun shown = line.runs[r];
            if (glyphs[std::size_t(r)].size() != shown.glyphIndexes().size()) {
                shown.setGlyphIndexes(glyphs[std::size_t(r)]);
                shown.setPositions(positions[std::size_t(r)]);
            }
            kept.runs.push_back(shown);
        }
        // Decorations are tested apart from the glyphs: an underline can cross the area below a
        // gap between words, where no glyph does. The extra unit leaves room for antialiased
        // edges.
        bool decorated = false;
        for (const QRectF& rect : decorationRects(line))
            decorated = decorated || rect.adjusted(-1, -1, 1, 1).intersects(area);
        if (kept.runs.isEmpty() && !decorated) {
            part.m_whole = false;
            continue;
        }
        part.m_lines.push_back(std::move(kept));
    }
    return part;
}

namespace {

// Stroked glyph outlines' boxes, for every block: typing lays out the same glyphs again
// at every key. Bounded, as fonts, sizes and strokes come and go.
struct StrokeKey {
    QRawFont font;
    quint32 glyph = 0;
    // Part of the key because the stroke is made after scaling: a pen of width 4 around an outline
    // at scale 2 is not twice the same pen around it at scale 1.
    double scale = 1;
    double width = 0;
    double miterLimit = 0;
    double curveThreshold = 0;
    int cap = 0;
    int join = 0;
    bool operator==(const StrokeKey& o) const {
        return font == o.font && glyph == o.glyph && scale == o.scale && width == o.width && miterLimit == o.miterLimit &&
               curveThreshold == o.curveThreshold && cap == o.cap && join == o.join;
    }
};

// Must hash no field that operator== leaves out, or equal keys could miss each other. QHash finds
// it by argument lookup, so it stays in the key's namespace.
size_t qHash(const StrokeKey& key, size_t seed = 0) {
    return qHashMulti(seed, key.font, key.glyph, key.scale, key.width, key.miterLimit, key.curveThreshold, key.cap,
                      key.join);
}

constexpr qsizetype kMostKeptStrokeBoxes = 8192;

std::mutex& strokeBoxesMutex() {
    static std::mutex mutex;
    return mutex;
}

QHash<StrokeKey, QRectF>& strokeBoxes() {
    static QHash<StrokeKey, QRectF> boxes;
    return boxes;
}

} // namespace

// Gives the box, in block units, of a glyph's outline stroked with the given stroker, at the
// glyph's place in the block. It is cached about the glyph's origin, so a repeated letter is
// stroked once.
QRectF TextBlock::strokeBox(const Glyph& glyph, const QPainterPathStroker& stroker) const {
    const StrokeKey key{glyph.font,           glyph.index,          m_scale,           stroker.width(),
                        stroker.miterLimit(), stroker.curveThreshold(), int(stroker.capStyle()), int(stroker.joinStyle())};
    std::optional<QRectF> box;
    {
        const std::lock_guard lock(strokeBoxesMutex());
        const auto kept = strokeBoxes().constFind(key);
        if (kept != strokeBoxes().constEnd())
            box = *kept;
    }
    // The lock is released while stroking, so other threads can go on and outlineOf() takes its
    // own mutex without this one held. Two threads may both work out the same box; the later
    // insertion replaces an equal one.
    if (!box) {
        // Stroked as glyphPath() gives the outline, at the block's scale, about the
        // glyph's origin: only the translation to its place differs, which moves the
        // stroke by it give or take rounding far below a pixel.
        const QPainterPath outline = QTransform::fromScale(m_scale, m_scale).map(outlineOf(glyph.font, glyph.index));
        // A glyph without an outline, such as a space, is stored as an empty box too, so it is
        // found on the next request.
        box = outline.isEmpty() ? QRectF() : stroker.createStroke(outline).controlPointRect();
        const std::lock_guard lock(strokeBoxesMutex());
        if (strokeBoxes().size() >= kMostKeptStrokeBoxes)
            strokeBoxes().clear();
        strokeBoxes().insert(key, *box);
    }
    if (box->isEmpty())
        return {};
    const double room = 0.5;
    // The position is in font units, the box already scaled: at a scale of 1.5, a glyph at (10,
    // 20) moves its box by (15, 30).
    return box->translated(glyph.position * m_scale).adjusted(-room, -room, room, room);
}

std::vector<QRectF> TextBlock::decorations() const {
    std::vector<QRectF> out;
    for (const Line& line : m_lines)
        for (const QRectF& rect : decorationRects(line))
            out.push_back(rect);
    return out;
}

QRectF TextBlock::inkBounds() const {
    // Glyphs reach past their advances (slants, accents, swashes) by well under a size.
    return m_inkBounds;
}

// Works from the line's box alone, so a line whose glyphs were cut away keeps its full
// decorations. A line without ink width has none.
std::vector<QRectF> TextBlock::decorationRects(const Line& line) const {
    std::vector<QRectF> rects;
    const double t = m_lineThickness;
    const double w = line.inkWidth;
    if (w <= 0)
        return rects;
    if (m_attributes.underline) {
        const double top = line.baseline + m_underlinePos;
        switch (*m_attributes.underline) {
        case TextLineStyle::single: rects.emplace_back(line.x, top, w, t); break;
        case TextLineStyle::thick: rects.emplace_back(line.x, top, w, 2 * t); break;
        // Two bars with a gap of one thickness: with a thickness of 2 and a top of 100, they cover
        // 100 to 102 and 104 to 106.
        case TextLineStyle::doubleLine:
            rects.emplace_back(line.x, top, w, t);
            rects.emplace_back(line.x, top + 2 * t, w, t);
            break;
        }
    }
    if (m_attributes.strike) {
        // Strikes are centred on this height, y growing downwards. With a thickness of 2 and a
        // middle of 50, a thick one covers 48 to 52 and a double one 47 to 49 and 51 to 53.
        const double middle = line.baseline - m_strikePos;
        switch (*m_attributes.strike) {
        case TextLineStyle::single: rects.emplace_back(line.x, middle - t / 2, w, t); break;
        case TextLineStyle::thick: rects.emplace_back(line.x, middle - t, w, 2 * t); break;
        case TextLineStyle::doubleLine:
            rects.emplace_back(line.x, middle - 1.5 * t, w, t);
            rects.emplace_back(line.x, middle + 0.5 * t, w, t);
            break;
        }
    }
    return rects;
}

void TextBlock::draw(QPainter& painter, QPointF origin, const QColor& color, bool decorations,
                     std::optional<int> lineLimit) const {
    const std::size_t count = lineLimit ? std::min<std::size_t>(std::max(0, *lineLimit), m_lines.size()) : m_lines.size();
    painter.save();
    painter.translate(origin);
    // Decorations come first, so glyphs are drawn over them, and before the scaling below, since
    // their rectangles are already in block units and would be scaled twice.
    if (decorations)
        for (std::size_t i = 0; i < count; ++i)
            for (const QRectF& rect : decorationRects(m_lines[i]))
                painter.fillRect(rect, color);
    painter.scale(m_scale, m_scale);
    // drawGlyphRun() takes its colour from the pen, not the brush.
    painter.setPen(color);
    for (std::size_t i = 0; i < count; ++i)
        for (const QGlyphRun& run : m_lines[i].runs)
            painter.drawGlyphRun(QPointF(0, 0), run);
    painter.restore();
}

void TextBlock::paint(LayerPainter& painter, QPointF origin, const QColor& color, bool decorations,
                      std::optional<int> lineLimit) const {
    // The drawn area is moved into the block's own coordinates before cutting. The line limit is
    // used up here, so draw() gets none.
    const TextBlock shown = within(painter.drawnArea().translated(-origin), lineLimit);
    // The bounds passed are those of the whole block, whatever was cut. The callback refers to
    // locals, so it must not be kept beyond this call.
    painter.paint(inkBounds().translated(origin), [&](QPainter& p) { shown.draw(p, origin, color, decorations); });
}

} // namespace vesk
