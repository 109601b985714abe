#pragma once

#include "layers/TextStyle.h"

#include <QColor>
#include <QGlyphRun>
#include <QList>
#include <QPainterPath>
#include <QRawFont>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPainter;
class QPainterPathStroker;

namespace vesk {

class LayerPainter;

// Everything that shapes a block of text of a text-bearing layer.
struct TextAttributes {
    LayoutFont font;
    // Extra advance after every character, in image units.
    std::optional<double> trackingPt;
    TextAlign align = TextAlign::left;
    // Multiplies the natural line height; the extra room goes above each line's glyphs.
    std::optional<double> lineHeightMultiple;
    // Decorations drawn with the text; absent draws none.
    std::optional<TextLineStyle> underline;
    std::optional<TextLineStyle> strike;
};

// The attributes a text-bearing layer's fields give its text (text and callout layers
// store them under the same names): the font by the font rule, tracking, alignment, line
// height, and an underline and a strikethrough (single unless styled) when switched on.
template <class Fields>
TextAttributes textAttributesOf(const Fields& f) {
    TextAttributes attributes;
    attributes.font = resolveTextFont(f.fontSize, f.fontWeight, f.fontFamily, f.italic);
    attributes.trackingPt = f.trackingPt;
    attributes.align = f.align;
    attributes.lineHeightMultiple = f.lineHeightMultiple;
    if (f.underline)
        attributes.underline = f.underlineStyle.value_or(TextLineStyle::single);
    if (f.strike)
        attributes.strike = f.strikeStyle.value_or(TextLineStyle::single);
    return attributes;
}

// A block of text laid out once and then measured and drawn in image units, origin at the
// block's top-left corner. Lines break at line breaks (\n, \r, \r\n, U+2028, U+2029) and,
// when the block has a width, between words (inside a word when a word alone is wider);
// each line is aligned within the block's width, or within the widest line when the block
// has none. A line is as tall as its fonts' ascent, descent and leading, times the line
// height multiple.
class TextBlock {
public:
    TextBlock(const QString& text, const TextAttributes& attributes, std::optional<double> width = std::nullopt);

    // Widest line's advance (trailing blanks included) by the summed line heights.
    QSizeF size() const { return m_size; }
    int lineCount() const { return static_cast<int>(m_lines.size()); }
    // How many lines from the top fit whole into `height` (TextKit shows no partial line).
    int linesFitting(double height) const;

    // The glyph outlines of the first `lineLimit` lines (all when absent), non-zero
    // winding, in block coordinates. Decorations are not part of it.
    QPainterPath glyphPath(std::optional<int> lineLimit = std::nullopt) const;
    // A rectangle holding every mark `draw` can make, in block coordinates.
    QRectF inkBounds() const;

    // One glyph as laid out: its font, its index there and its position in the font's
    // units (what decides how it is drawn, given the block's scale), and a rectangle in
    // block coordinates holding every mark its fill makes.
    struct Glyph {
        QRawFont font;
        quint32 index = 0;
        QPointF position;
        QRectF box;
    };
    std::vector<Glyph> glyphs() const;
    // The image units of one unit of the fonts the glyphs are laid out in.
    double scale() const { return m_scale; }
    // The rectangle (block coordinates) that the glyph's outline covers when stroked by
    // `stroker` in block units, as the stroke of glyphPath() strokes it. Kept per font,
    // glyph, scale and stroke, as stroking an outline is costly and typing asks for the
    // same glyphs again and again.
    QRectF strokeBox(const Glyph& glyph, const QPainterPathStroker& stroker) const;
    // The underlines and strikethroughs `draw` makes with decorations, block coordinates.
    std::vector<QRectF> decorations() const;

    // The first `lineLimit` lines (all when absent), less the lines and glyphs whose ink
    // cannot reach `area` (block coordinates): drawn, or turned into glyph outlines, it
    // marks the same pixels inside `area` as the whole block, at a cost in proportion to
    // what lands there. Size and ink bounds stay those of the whole block.
    TextBlock within(const QRectF& area, std::optional<int> lineLimit = std::nullopt) const;
    // The same, keeping of all lines the glyphs whose `marks` (block coordinates, given
    // a glyph of glyphs()) meet `area`, and the lines whose decorations do: for a block
    // drawn with more than its glyphs' fill, such as an outline, whose reach `marks`
    // tells glyph by glyph.
    TextBlock within(const QRectF& area, const std::function<QRectF(const Glyph&)>& marks) const;
    // False for a block that `within` left something out of.
    bool isWhole() const { return m_whole; }

    // Draws the first `lineLimit` lines at `origin` in `color`, with their underline and
    // strikethrough when `decorations` is set.
    void draw(QPainter& painter, QPointF origin, const QColor& color, bool decorations,
              std::optional<int> lineLimit = std::nullopt) const;
    // The same as one operation of a layer's painter, covering the block's ink; only the
    // lines and glyphs that can reach what the painter can still change are drawn.
    void paint(LayerPainter& painter, QPointF origin, const QColor& color, bool decorations,
               std::optional<int> lineLimit = std::nullopt) const;

private:
    struct Line {
        QList<QGlyphRun> runs;  // laid out in the whole-pixel font's units
        double x = 0;           // left edge after alignment, image units
        double top = 0;
        double baseline = 0;
        double height = 0;
        double inkWidth = 0;    // the width decorations span
        double inkTop = 0;      // top and bottom of the glyphs' line box, however the
        double inkBottom = 0;   // line height squeezes or stretches the line
    };

    // How far any glyph's ink may reach past its line box or its advance.
    double inkReach() const { return 0.5 * m_attributes.font.size + 2; }

    std::vector<QRectF> decorationRects(const Line& line) const;
    // Calls `each` with every glyph of `line` as glyphs() gives it, and the run and index
    // it has there.
    void forEachGlyph(const Line& line, const std::function<void(const Glyph&, qsizetype run, qsizetype index)>& each) const;
    // A glyph's outline in font units about its origin, kept for every block.
    static QPainterPath outlineOf(const QRawFont& font, quint32 glyph);

    TextAttributes m_attributes;
    double m_scale = 1;
    std::vector<Line> m_lines;
    QSizeF m_size;
    QRectF m_inkBounds;
    bool m_whole = true;
    // Decoration metrics of the main font, image units.
    double m_underlinePos = 0;
    double m_strikePos = 0;
    double m_lineThickness = 1;
};

} // namespace vesk
