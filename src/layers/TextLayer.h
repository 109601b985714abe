#pragma once

#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/FillCache.h"
#include "layers/TextBlock.h"
#include "layers/TextStyle.h"

#include <QPainterPath>
#include <QPainterPathStroker>

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace vesk {

// Free text: a block of text, possibly of several lines, whose box has its top-left corner
// at `position`, with optional outline around the glyphs and a rounded background box.
class TextLayer final : public DrawingLayer {
public:
    struct Fields {
        QPointF position;            // top-left corner of the box
        QString text;                // may hold line breaks, may be empty
        CodableColor color;          // glyph fill
        double fontSize = 24;        // points (image units)
        CodableColor outlineColor;   // alpha 0.01 or less: no outline
        TextFontWeight fontWeight = TextFontWeight::regular;
        QString fontFamily;          // empty: the desktop's font
        bool underline = false;
        bool strike = false;
        bool italic = false;
        TextAlign align = TextAlign::left;
        CodableColor backgroundColor = CodableColor::clear(); // alpha 0.01 or less: no box
        std::optional<double> backgroundCornerRadius;         // unset: 6
        std::optional<double> outlineWidthPercent;            // of fontSize; unset: 30; sign ignored
        std::optional<double> trackingPt;                     // extra advance after every character
        std::optional<double> lineHeightMultiple;
        std::optional<double> backgroundPadding;              // only while the box is visible
        std::optional<TextLineStyle> underlineStyle;          // unset: single
        std::optional<TextLineStyle> strikeStyle;             // unset: single
    };

    TextLayer(Fields fields, Base base = {});
    static std::shared_ptr<const TextLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::text; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // The font by the font rule of text-bearing layers.
    const LayoutFont& font() const;
    // The box: the measured text (one blank when the text is empty) plus the padding on
    // both sides.
    QSizeF textSize() const;

    bool hasVisibleBackground() const { return m_fields.backgroundColor.a > 0.01; }
    // The absolute outline percentage (30 when unset).
    double outlinePercent() const;
    bool drawsOutline() const;
    // Horizontal and vertical padding between the box edge and the text.
    QSizeF padding() const;
    // The corner radius of the background box, limited to half its shorter side.
    double backgroundRadius() const;

    // A piece of what the layer draws: a rectangle (image units) that holds every mark it
    // makes, drop shadow aside, and a fingerprint of everything that decides them.
    struct Piece {
        QRectF rect;
        std::uint64_t fingerprint = 0;
    };
    // The layer in pieces (its box, each glyph with its outline, the decorations). Two
    // text layers draw the same pixels everywhere but within the rectangles of the pieces
    // only one of them has, grown by the reach of their shadow: a text being typed
    // repaints the glyphs that changed instead of the whole text.
    std::vector<Piece> pieces() const;

private:
    // Laid out once, when first needed.
    struct Layout {
        LayoutFont font;
        TextBlock block;
        QSizeF textSize;
        QPointF textOrigin;
    };
    const Layout& layout() const;
    // The area the outline's stroke pass covers; empty without an outline.
    const QPainterPath& outlineStroke() const;
    // The same for the glyphs of `block` (a part of the layout's block).
    QPainterPath strokeOf(const TextBlock& block) const;
    // Where an outlined glyph of the layout can mark (block coordinates).
    QRectF outlineMarks(const TextBlock::Glyph& glyph) const;
    // Sets `stroker` to stroke the outline `width` wide.
    static void setUpOutlineStroker(QPainterPathStroker& stroker, double width);

    Fields m_fields;
    mutable std::once_flag m_layoutOnce;
    mutable std::unique_ptr<const Layout> m_layout;
    mutable std::once_flag m_strokeOnce;
    mutable QPainterPath m_outlineStroke;
    // The filled stroke as last drawn: filling the whole stroke outline is most of the
    // cost of an outlined text.
    mutable FillCache m_strokePixels;
};

} // namespace vesk
