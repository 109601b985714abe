#pragma once

#include "layers/CalloutStyle.h"
#include "layers/CodableColor.h"
#include "layers/DrawingLayer.h"
#include "layers/GradientFill.h"
#include "layers/StrokeStyle.h"
#include "layers/TextBlock.h"
#include "layers/TextStyle.h"

#include <QPainterPath>

#include <array>
#include <memory>
#include <mutex>
#include <span>
#include <vector>

namespace vesk {

class LayerPainter;
struct StrokeSpec;

// The speech-bubble annotation: text inside a shaped body, filled with a colour or a
// gradient, optionally outlined, with tails pointing at things in the image. Body and
// tails are stored unturned; the whole callout is drawn turned by `rotation` about the
// centre of `rect`. Without explicit tails (and with a tail style) the callout draws one
// implicit tail in a strip under its body.
class CalloutLayer final : public DrawingLayer {
public:
    struct Fields {
        QRectF rect;                  // the body plus the implicit tail's strip, unturned
        std::vector<QPointF> tails;   // tail tips, unturned; empty: the implicit tail
        QString text;
        CodableColor color;           // body fill, implicit tail, explicit tails without tailColor
        double fontSize = 24;
        std::optional<CodableColor> outlineColor; // unset: no outline
        double outlineWidth = 0;      // 0 or less: no outline
        CodableColor textColor;
        TextFontWeight fontWeight = TextFontWeight::regular;
        QString fontFamily;           // empty: the desktop's font
        bool underline = false;
        bool strike = false;
        bool italic = false;
        std::optional<double> trackingPt;
        std::optional<double> lineHeightMultiple;
        std::optional<TextLineStyle> underlineStyle; // unset: single
        std::optional<TextLineStyle> strikeStyle;    // unset: single
        TextAlign align = TextAlign::center;
        CalloutShape shape = CalloutShape::speechBubble;
        CalloutTailStyle tailStyle = CalloutTailStyle::triangle;
        double rotation = 0;          // radians about the centre of rect
        double padding = 0;           // largest inset of the text from the body's text area
        ArrowLineStyle outlineStyle = ArrowLineStyle::solid;
        std::optional<GradientFill> gradient;      // replaces color for the body
        std::optional<double> cornerRadius;        // unset: the shape's default
        std::optional<CodableColor> tailColor;     // unset: color
        std::optional<double> tailSize;            // unset: derived from rect
        std::optional<ArrowLineStyle> tailLineStyle; // unset: outlineStyle
        std::optional<LineCap> tailLineCap;        // kept and stored; drawing does not read it
        std::optional<CalloutTailAnchor> tailAnchor; // unset acts as automatic; never holds automatic
    };

    // The edge of the body a tail leaves from.
    enum class TailEdge { top, right, bottom, left };
    struct TailAnchor {
        TailEdge edge = TailEdge::top;
        QPointF point;
    };
    // An anchor on a rounded corner: the corner circle and the arc the anchor may use.
    struct CornerArc {
        TailAnchor anchor;
        QPointF centre;
        double radius = 0;
        double angle = 0;       // of the anchor, image coordinates (0 right, π/2 down)
        double rangeStart = 0;
        double rangeEnd = 0;
    };
    // Where a text is drawn in a body, and how.
    struct TextPlacement {
        QRectF rect;
        TextAttributes attributes;
    };

    // Stores an automatic tail anchor as unset.
    CalloutLayer(Fields fields, Base base = {});
    static std::shared_ptr<const CalloutLayer> make(Fields fields, Base base = {});

    const Fields& fields() const { return m_fields; }

    std::optional<LayerKind> kind() const override { return LayerKind::callout; }
    void draw(QPainter& painter, const QImage& baseImage) const override;
    QRectF bounds() const override;
    bool hitTest(QPointF point) const override;
    LayerPtr offsetBy(double dx, double dy) const override;
    LayerPtr oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const override;

    // Body and text.
    const LayoutFont& font() const;
    TextAttributes textAttributes() const;
    bool usesImplicitTail() const;
    QRectF bodyRect() const;
    double effectiveCornerRadius() const;
    QPainterPath bodyPath(const QRectF& rect) const;
    TextPlacement textRect(const QString& text, const QRectF& body) const;
    static QRectF contentRect(CalloutShape shape, const QRectF& rect);
    static QPainterPath arrowRightPath(const QRectF& rect);
    static QPainterPath cloudPath(const QRectF& rect);
    static double suggestedFontSize(CalloutShape shape, const QRectF& rect, double padding);

    // Tails, in the unturned frame.
    double effectiveTailSize() const;   // width of arrow tails
    double triangleHalfWidth() const;   // T
    TailAnchor tailAnchorPoint(QPointF tip) const;
    std::optional<CornerArc> cornerArcAnchor(QPointF tip) const;
    static TailAnchor nearestEdgePoint(const QRectF& rect, QPointF tip);
    std::optional<std::array<QPointF, 3>> cornerTriangle(QPointF tip) const;
    // First base point, tip, second base point; absent when the tail has no shape.
    std::optional<std::array<QPointF, 3>> triangleTailPoints(QPointF tip) const;
    // The outline of the tail to `tip` by the tail style: three points for a triangle,
    // seven for an arrow, none when the tail has no shape or the style is none.
    std::vector<QPointF> tailOutline(QPointF tip) const;
    // The implicit tail: a triangle under the middle of the body, its tip 2 left of it.
    std::array<QPointF, 3> implicitTailPoints() const;
    bool hitsTail(QPointF tip, QPointF point) const;
    static QPainterPath polygonPath(std::span<const QPointF> points);
    void drawTail(LayerPainter& painter, QPointF tip) const;

    // The stroke of outlines: dashed 8 on 5 off; dotted 2 on 4 off with round caps.
    static void applyOutlineDash(ArrowLineStyle style, StrokeSpec& stroke);

private:
    // Laid out once, when first needed.
    struct Layout {
        TextAttributes attributes;
        QRectF body;
        QRectF textRect;
        std::optional<TextBlock> block; // absent for an empty text
    };
    // A placed text and the block measured in its frame (absent for an empty text).
    struct PlacedText {
        TextPlacement placement;
        std::optional<TextBlock> block;
    };
    const Layout& layout() const;
    double shorterSide() const;
    PlacedText placeText(const QString& text, const QRectF& body, TextAttributes attributes) const;
    // Inside the triangle or on its edges.
    static bool triangleContains(const std::array<QPointF, 3>& triangle, QPointF point);
    void drawText(LayerPainter& painter) const;

    Fields m_fields;
    mutable std::once_flag m_layoutOnce;
    mutable std::unique_ptr<const Layout> m_layout;
};

} // namespace vesk
