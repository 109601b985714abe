#include "layers/TextLayer.h"

#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"

#include <QPainterPathStroker>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <type_traits>

namespace vesk {
namespace {

constexpr double kDefaultOutlinePercent = 30;
constexpr double kDefaultCornerRadius = 6;

// The rings of offset copies that thicken the outline evenly around the glyphs: radius
// as a share of the outline width, and how many copies go round.
struct Ring {
    double share;
    int copies;
};
constexpr std::array<Ring, 4> kRings{{{1.0, 24}, {0.72, 20}, {0.45, 16}, {0.22, 12}}};

bool isVisibleColor(const CodableColor& color) { return color.a > 0.01; }

} // namespace

TextLayer::TextLayer(Fields fields, Base base) : DrawingLayer(ToolKind::text, base), m_fields(std::move(fields)) {}

std::shared_ptr<const TextLayer> TextLayer::make(Fields fields, Base base) {
    return std::make_shared<const TextLayer>(std::move(fields), base);
}

double TextLayer::outlinePercent() const {
    return m_fields.outlineWidthPercent ? std::abs(*m_fields.outlineWidthPercent) : kDefaultOutlinePercent;
}

bool TextLayer::drawsOutline() const {
    return outlinePercent() > 0.001 && isVisibleColor(m_fields.outlineColor);
}

QSizeF TextLayer::padding() const {
    if (hasVisibleBackground() && m_fields.backgroundPadding)
        return {*m_fields.backgroundPadding, *m_fields.backgroundPadding};
    return {8, 6};
}

const TextLayer::Layout& TextLayer::layout() const {
    std::call_once(m_layoutOnce, [this] {
        const Fields& f = m_fields;
        const TextAttributes attributes = textAttributesOf(f);
        // An empty text measures as one blank so that its box keeps the height of a line.
        TextBlock block(f.text.isEmpty() ? QStringLiteral(" ") : f.text, attributes);
        const QSizeF pad = padding();
        const QSizeF size = block.size() + QSizeF(2 * pad.width(), 2 * pad.height());
        const QPointF origin = f.position + QPointF(pad.width(), pad.height());
        m_layout.reset(new Layout{attributes.font, std::move(block), size, origin});
    });
    return *m_layout;
}

QPainterPath TextLayer::strokeOf(const TextBlock& block) const {
    const double width = m_fields.fontSize * outlinePercent() / 100;
    // A damaged size (not a number, infinite) strokes nothing rather than hang the stroker.
    if (!drawsOutline() || m_fields.text.isEmpty() || !std::isfinite(width) || width <= 0)
        return {};
    const QPainterPath glyphs = block.glyphPath().translated(layout().textOrigin);
    QPainterPathStroker stroker;
    setUpOutlineStroker(stroker, width);
    QPainterPath stroke = stroker.createStroke(glyphs);
    stroke.setFillRule(Qt::WindingFill);
    return stroke;
}

QRectF TextLayer::outlineMarks(const TextBlock::Glyph& glyph) const {
    // The stroke of the glyph's outline, and its copies on the rings, which lie at most
    // the outline's width away from it.
    const double width = m_fields.fontSize * outlinePercent() / 100;
    QPainterPathStroker stroker;
    setUpOutlineStroker(stroker, width);
    const double ring = std::max(width, 1.0) + 1;
    return glyph.box.adjusted(-ring, -ring, ring, ring) | layout().block.strokeBox(glyph, stroker);
}

void TextLayer::setUpOutlineStroker(QPainterPathStroker& stroker, double width) {
    // The glyph outlines stroked as the default stroke does (flat caps, miter joins with a
    // limit of 10).
    stroker.setWidth(width);
    stroker.setCapStyle(Qt::FlatCap);
    stroker.setJoinStyle(Qt::SvgMiterJoin);
    stroker.setMiterLimit(10);
}

namespace {

// FNV-1a over the bytes of the values mixed in.
class Fingerprint {
public:
    template <typename T>
    Fingerprint& operator<<(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        for (std::size_t i = 0; i < sizeof value; ++i)
            m_value = (m_value ^ bytes[i]) * 1099511628211ULL;
        return *this;
    }
    Fingerprint& operator<<(const QString& text) {
        *this << text.size();
        for (QChar c : text)
            *this << c.unicode();
        return *this;
    }
    Fingerprint& operator<<(const CodableColor& c) { return *this << c.r << c.g << c.b << c.a; }
    template <typename T>
    Fingerprint& operator<<(const std::optional<T>& value) {
        *this << value.has_value();
        if (value)
            *this << *value;
        return *this;
    }
    Fingerprint& operator<<(QPointF p) { return *this << p.x() << p.y(); }
    Fingerprint& operator<<(const QRectF& r) { return *this << r.x() << r.y() << r.width() << r.height(); }
    std::uint64_t value() const { return m_value; }

private:
    std::uint64_t m_value = 1469598103934665603ULL;
};

} // namespace

std::vector<TextLayer::Piece> TextLayer::pieces() const {
    const Fields& f = m_fields;
    const Layout& laid = layout();
    // Everything but the text and where it stands, which the pieces hold themselves.
    Fingerprint style;
    style << f.color << f.fontSize << f.outlineColor << int(f.fontWeight) << f.fontFamily << f.underline << f.strike
          << f.italic << int(f.align) << f.backgroundColor << f.backgroundCornerRadius << f.outlineWidthPercent
          << f.trackingPt << f.lineHeightMultiple << f.backgroundPadding;
    style << f.underlineStyle.has_value() << int(f.underlineStyle.value_or(TextLineStyle::single))
          << f.strikeStyle.has_value() << int(f.strikeStyle.value_or(TextLineStyle::single)) << int(shadow())
          << opacity() << laid.block.scale();
    std::vector<Piece> out;
    const auto piece = [&](QRectF rect, const std::function<void(Fingerprint&)>& what) {
        Fingerprint fingerprint = style;
        what(fingerprint);
        out.push_back({rect, fingerprint.value()});
    };
    if (hasVisibleBackground()) {
        const QRectF box(f.position, laid.textSize);
        piece(box.adjusted(-1, -1, 1, 1), [&](Fingerprint& p) { p << 'b' << box << backgroundRadius(); });
    }
    if (f.text.isEmpty())
        return out;

    const QPointF origin = laid.textOrigin;
    std::vector<QRectF> decorations = laid.block.decorations();
    if (!decorations.empty()) {
        QRectF all;
        for (QRectF& rect : decorations) {
            rect.translate(origin);
            all |= rect;
        }
        piece(all.adjusted(-1, -1, 1, 1), [&](Fingerprint& p) {
            p << 'd';
            for (const QRectF& rect : decorations)
                p << rect;
        });
    }
    const double width = f.fontSize * outlinePercent() / 100;
    const bool outlined = drawsOutline() && std::isfinite(width) && width > 0;
    for (const TextBlock::Glyph& glyph : laid.block.glyphs()) {
        const QRectF marks = outlined ? outlineMarks(glyph) : glyph.box;
        const QRawFont& font = glyph.font;
        piece(marks.translated(origin), [&](Fingerprint& p) {
            p << 'g' << font.familyName() << font.styleName() << font.pixelSize() << int(font.weight()) << int(font.style())
              << glyph.index << glyph.position << origin;
        });
    }
    return out;
}

const QPainterPath& TextLayer::outlineStroke() const {
    // Kept as a path: stroking a whole text is the costly part of drawing it, and the
    // layer never changes.
    std::call_once(m_strokeOnce, [this] { m_outlineStroke = strokeOf(layout().block); });
    return m_outlineStroke;
}

const LayoutFont& TextLayer::font() const { return layout().font; }

QSizeF TextLayer::textSize() const { return layout().textSize; }

double TextLayer::backgroundRadius() const {
    const QSizeF size = textSize();
    const double limit = 0.5 * std::min(size.width(), size.height());
    const double radius = m_fields.backgroundCornerRadius.value_or(kDefaultCornerRadius);
    return std::isnan(radius) ? 0.0 : std::clamp(radius, 0.0, std::max(0.0, limit));
}

QRectF TextLayer::bounds() const {
    const double shadowTerm = shadow() != ShadowStyle::none ? 12 : 0;
    const double growth = std::ceil(m_fields.fontSize * outlinePercent() / 100 + shadowTerm);
    return rectGrown(QRectF(m_fields.position, textSize()), growth);
}

void TextLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    const Layout& laid = layout();
    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.applyShadowStyle(*this);

    if (hasVisibleBackground()) {
        lp.fillPath(roundedRectPath(QRectF(f.position, laid.textSize), backgroundRadius()), f.backgroundColor);
    }
    if (f.text.isEmpty())
        return;

    // Only the lines and glyphs that can reach the pixels that can still change are
    // drawn; an outline reaches past each glyph by its rings and its stroke's miters.
    const double width = f.fontSize * outlinePercent() / 100;
    const bool outlined = drawsOutline();
    const QRectF area = lp.drawnArea().translated(-laid.textOrigin);
    const TextBlock shown = outlined && std::isfinite(width) && width > 0
                                ? laid.block.within(area, [&](const TextBlock::Glyph& glyph) { return outlineMarks(glyph); })
                                : laid.block.within(area);

    if (outlined) {
        if (shown.isWhole())
            lp.fillPath(outlineStroke(), f.outlineColor, m_strokePixels);
        else
            lp.fillPath(strokeOf(shown), f.outlineColor);
        // The shadow falls on the box and on this first pass only.
        lp.setShadow(std::nullopt);
        // The stroke alone leaves the inside of thick outlines hollow at joins; copies of
        // the glyphs on rings around the text close them. Each copy is drawn from the glyph
        // cache rather than filled as a path, which keeps this pass affordable.
        const QColor ringColor = f.outlineColor.toQColor();
        const auto copyAt = [&](QPointF offset) { shown.paint(lp, laid.textOrigin + offset, ringColor, false); };
        const double r = std::max(width, 1.0);
        for (const Ring& ring : kRings) {
            const double radius = r * ring.share;
            if (radius <= 0.35)
                continue;
            for (int k = 0; k < ring.copies; ++k) {
                const double angle = 2 * std::numbers::pi * k / ring.copies;
                copyAt(QPointF(radius * std::cos(angle), radius * std::sin(angle)));
            }
        }
        copyAt(QPointF(0, 0));
    }

    shown.paint(lp, laid.textOrigin, f.color.toQColor(), true);
}

LayerPtr TextLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.position += QPointF(dx, dy);
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

LayerPtr TextLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    // The text itself stays upright: the centre of its box follows the image.
    const QSizeF size = textSize();
    const QPointF centre = m_fields.position + QPointF(size.width() / 2, size.height() / 2);
    const QPointF moved = orientedPoint(centre, quarterTurns, mirrored, canvasSize);
    return offsetBy(moved.x() - centre.x(), moved.y() - centre.y());
}

} // namespace vesk
