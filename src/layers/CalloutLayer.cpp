// The callout's body: its rectangle, shape, text area and text placement, and the
// bounds, hit test and moved copy that combine body and tails.
#include "layers/CalloutLayer.h"

#include "foundation/Localization.h"
#include "layers/LayerGeometry.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// 1 - 1/√2: how far a circle's inscribed square sits inside its bounding square, per unit
// of radius.
constexpr double kInscribedInset = 0.29289321881345254;

// The size is not floored at 0, so callers have to limit the insets themselves.
QRectF insetBy(const QRectF& r, double dx, double dy) {
    return {r.x() + dx, r.y() + dy, r.width() - 2 * dx, r.height() - 2 * dy};
}

// Text insets come out as 0 when negative (a negative padding) or not a number.
double sanitizedInset(double inset) { return std::isnan(inset) || inset < 0 ? 0.0 : inset; }

} // namespace

// Having no default case lets a compiler point out a shape added without a name; the empty string
// after the switch covers values outside the enumerators.
QString CalloutShapes::displayName(CalloutShape shape) {
    switch (shape) {
    case CalloutShape::speechBubble: return localized("Speech");
    case CalloutShape::rectangle: return localized("Rect");
    case CalloutShape::arrowRight: return localized("Arrow");
    case CalloutShape::roundedRect: return localized("Rounded");
    case CalloutShape::cloud: return localized("Cloud");
    }
    return {};
}

QString CalloutTailStyles::displayName(CalloutTailStyle style) {
    switch (style) {
    case CalloutTailStyle::none: return localized("None");
    case CalloutTailStyle::triangle: return localized("Triangle");
    case CalloutTailStyle::arrow: return localized("Arrow");
    }
    return {};
}

CalloutLayer::CalloutLayer(Fields fields, Base base) : DrawingLayer(ToolKind::callout, base), m_fields(std::move(fields)) {
    // An explicit automatic anchor is stored as no anchor, so later code has one form to handle
    // and two equal callouts do not differ by it.
    if (m_fields.tailAnchor == CalloutTailAnchor::automatic)
        m_fields.tailAnchor.reset();
}

std::shared_ptr<const CalloutLayer> CalloutLayer::make(Fields fields, Base base) {
    return std::make_shared<const CalloutLayer>(std::move(fields), base);
}

double CalloutLayer::shorterSide() const {
    const QRectF r = standardized(m_fields.rect);
    return std::min(r.width(), r.height());
}

// A callout with a tail style but no tips gets one built-in tail; adding a first tip replaces it
// and gives the body the full rectangle.
bool CalloutLayer::usesImplicitTail() const {
    return m_fields.tails.empty() && m_fields.tailStyle != CalloutTailStyle::none;
}

QRectF CalloutLayer::bodyRect() const {
    const QRectF r = standardized(m_fields.rect);
    if (!usesImplicitTail())
        return r;
    // The strip taken off the bottom leaves room for the built-in tail inside the rectangle. A
    // height of 40 loses 10.8, and a height of 100 loses the maximum of 16.
    return {r.x(), r.y(), r.width(), r.height() - std::min(0.27 * r.height(), 16.0)};
}

// A stored radius is held between 0 and half the shorter side, with NaN read as 0. The speech
// bubble's default is 22% of that side within 18 to 48: sides of 60, 100 and 300 give 18, 22 and
// 48. The defaults may exceed half the side, so bodyPath limits them again.
double CalloutLayer::effectiveCornerRadius() const {
    const double s = shorterSide();
    if (m_fields.cornerRadius) {
        const double radius = *m_fields.cornerRadius;
        return std::isnan(radius) ? 0.0 : std::max(0.0, std::min(radius, 0.5 * s));
    }
    switch (m_fields.shape) {
    case CalloutShape::speechBubble: return std::min(std::max(0.22 * s, 18.0), 48.0);
    case CalloutShape::roundedRect: return 24;
    case CalloutShape::cloud: return 18;
    case CalloutShape::rectangle:
    case CalloutShape::arrowRight: return 0;
    }
    return 0;
}

QPainterPath CalloutLayer::arrowRightPath(const QRectF& rect) {
    const QRectF r = standardized(rect);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    // Too small for a head, or not a number: a plain rectangle stands in.
    if (!(r.width() > 4 && r.height() > 4)) {
        path.addRect(r);
        return path;
    }
    // The head's length follows the height but never takes more than 42% of the width: 24.8 for
    // 100 by 40, and 16.8 for 40 by 100. contentRect repeats this formula and the two must change
    // together.
    const double head = std::min(0.42 * r.width(), std::max(0.62 * r.height(), 18.0));
    const double neck = r.right() - head;
    path.moveTo(r.left(), r.top());
    path.lineTo(neck, r.top());
    path.lineTo(r.right(), r.center().y());
    path.lineTo(neck, r.bottom());
    path.lineTo(r.left(), r.bottom());
    path.closeSubpath();
    return path;
}

QPainterPath CalloutLayer::cloudPath(const QRectF& rect) {
    const QRectF r = standardized(rect);
    // Puffs would be too small to read here, so the shape becomes a rectangle with fully rounded
    // ends. contentRect uses the same limit of 18.
    if (!(r.width() >= 18 && r.height() >= 18))
        return roundedRectPath(r, 0.5 * std::min(r.width(), r.height()));
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    const auto at = [&](double fx, double fy) { return QPointF(r.x() + fx * r.width(), r.y() + fy * r.height()); };
    // Eight puffs, clockwise from the left.
    static constexpr double kCurves[8][6] = {
        {0.00, 0.58, 0.01, 0.35, 0.17, 0.30}, {0.17, 0.15, 0.31, 0.07, 0.38, 0.14},
        {0.45, 0.00, 0.59, 0.00, 0.59, 0.15}, {0.70, 0.09, 0.82, 0.16, 0.80, 0.34},
        {1.00, 0.35, 1.00, 0.58, 0.88, 0.61}, {0.90, 0.77, 0.79, 0.89, 0.67, 0.82},
        {0.61, 1.00, 0.47, 0.99, 0.41, 0.83}, {0.25, 0.92, 0.12, 0.78, 0.12, 0.58},
    };
    // Begins where the last puff ends, so the outline closes without an extra edge. Each row holds
    // two control points and an end point, as fractions of the rectangle.
    path.moveTo(at(0.12, 0.58));
    for (const auto& c : kCurves)
        path.cubicTo(at(c[0], c[1]), at(c[2], c[3]), at(c[4], c[5]));
    path.closeSubpath();
    return path;
}

QPainterPath CalloutLayer::bodyPath(const QRectF& rect) const {
    const QRectF r = standardized(rect);
    QPainterPath path;
    path.setFillRule(Qt::WindingFill);
    if (r.width() <= 1 || r.height() <= 1) {
        path.addRect(r);
        return path;
    }
    if (m_fields.shape == CalloutShape::arrowRight)
        return arrowRightPath(r);
    if (m_fields.shape == CalloutShape::cloud)
        return cloudPath(r);
    // The radius is worked out from the whole rectangle, while `rect` may be the lower body above
    // a built-in tail, so it is capped again by the sides actually drawn.
    return roundedRectPath(r, std::min(0.5 * std::min(r.width(), r.height()), effectiveCornerRadius()));
}

// Gives the part of the body that text may fill. An arrow of 100 by 40 loses its head and leaves
// 75.2 by 40; a cloud of 100 by 50 leaves 52 by 30.
QRectF CalloutLayer::contentRect(CalloutShape shape, const QRectF& rect) {
    const QRectF r = standardized(rect);
    const double w = r.width(), h = r.height();
    if (!(w > 0 && h > 0))
        return r;
    if (shape == CalloutShape::arrowRight && w > 4 && h > 4) {
        const double head = std::min(0.42 * w, std::max(0.62 * h, 18.0));
        if (w - head > 0)
            return {r.x(), r.y(), w - head, h};
    }
    if (shape == CalloutShape::cloud) {
        if (w >= 18 && h >= 18)
            return insetBy(r, 0.24 * w, 0.2 * h);
        // The small cloud has round ends with this radius, so text keeps to the square inside such
        // a circle: at 16 by 16 the inset is 8 * 0.2929 = 2.34.
        const double inset = 0.5 * std::min(w, h) * kInscribedInset;
        return insetBy(r, inset, inset);
    }
    return r;
}

const LayoutFont& CalloutLayer::font() const { return layout().attributes.font; }

TextAttributes CalloutLayer::textAttributes() const { return layout().attributes; }

// Places any given text with this layer's attributes, without touching the stored layout; the
// measured block is dropped.
CalloutLayer::TextPlacement CalloutLayer::textRect(const QString& text, const QRectF& body) const {
    return placeText(text, body, layout().attributes).placement;
}

// Takes the attributes as an argument because layout() calls it from inside its call_once. Asking
// for layout(), font() or textAttributes() here would enter that call again.
CalloutLayer::PlacedText CalloutLayer::placeText(const QString& text, const QRectF& body,
                                                 TextAttributes attributes) const {
    const QRectF area = contentRect(m_fields.shape, body);
    const double lineHeight = std::ceil(TextBlock(QStringLiteral(" "), attributes).size().height());
    // Padding gives way before the text does: at least 8 units of width and one line of height
    // remain where the area has them. In an area 100 wide, a padding of 60 is cut to 46.
    const double horizontal = sanitizedInset(std::min(std::max((area.width() - 8) / 2, 0.0), m_fields.padding));
    const double vertical = sanitizedInset(std::min(std::max((area.height() - lineHeight) / 2, 0.0), m_fields.padding));
    const QRectF frame = insetBy(area, horizontal, vertical);
    // An empty text measures nothing and keeps the whole frame.
    std::optional<TextBlock> block;
    if (!text.isEmpty())
        block.emplace(text, attributes, frame.width());
    const double measured = block ? std::ceil(block->size().height()) : 0.0;
    QRectF placed = frame;
    // Text shorter than the frame is centred vertically by a whole number of units: 21 in a frame
    // of 50 moves down by 14. Text that overflows keeps the frame and starts at its top.
    if (measured > 0 && measured < frame.height())
        placed = QRectF(frame.x(), frame.y() + std::floor((frame.height() - measured) / 2), frame.width(), measured);
    return {{placed, std::move(attributes)}, std::move(block)};
}

// Measured on first use and then kept, with call_once letting several threads ask at the same
// time. The result is never renewed, which works because changes go into a new layer that measures
// for itself.
const CalloutLayer::Layout& CalloutLayer::layout() const {
    std::call_once(m_layoutOnce, [this] {
        // The block that measured the text in its frame is the one drawn: the placed
        // rectangle keeps the frame's width.
        const QRectF body = bodyRect();
        PlacedText placed = placeText(m_fields.text, body, textAttributesOf(m_fields));
        m_layout.reset(new Layout{std::move(placed.placement.attributes), body, placed.placement.rect,
                                  std::move(placed.block)});
    });
    return *m_layout;
}

double CalloutLayer::suggestedFontSize(CalloutShape shape, const QRectF& rect, double padding) {
    const QRectF area = contentRect(shape, rect);
    const double w = std::max(0.0, area.width() - 2 * padding);
    const double h = std::max(0.0, area.height() - 2 * padding);
    // Rounding half the size and doubling it gives even sizes between the limits. An inner area of
    // 200 by 60 gives min(40, 20.4) / 2 = 10.2, rounded to 10, so the size is 20.
    const double half = std::round(std::min(0.2 * w, 0.34 * h) / 2);
    if (!std::isfinite(half))
        return 12;
    return std::clamp(2 * half, 12.0, 120.0);
}

QRectF CalloutLayer::bounds() const {
    const QRectF r = standardized(m_fields.rect);
    std::vector<QPointF> points{r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight()};
    // Only explicit tips add points; a built-in tail has none, and the rectangle's own corners
    // stand for it.
    if (m_fields.tailStyle != CalloutTailStyle::none)
        for (const QPointF& tip : m_fields.tails) {
            const std::vector<QPointF> outline = tailOutline(tip);
            // A tip that yields no outline still counts as a point, so the bounds reach it.
            if (outline.empty())
                points.push_back(tip);
            else
                points.insert(points.end(), outline.begin(), outline.end());
        }
    // Turning the points before boxing them gives a box around the rotated callout. The centre is
    // that of the full rectangle, as in hitTest, or the two would disagree.
    if (m_fields.rotation != 0)
        for (QPointF& p : points)
            p = rotatedAbout(p, m_fields.rotation, r.center());
    const QRectF box = boundingBox(points);
    return rectGrown(box, shadowReach());
}

bool CalloutLayer::hitTest(QPointF point) const {
    const QRectF r = standardized(m_fields.rect);
    // Turning the point back by the rotation lets the body and tails be tested in their upright
    // form.
    const QPointF p = m_fields.rotation != 0 ? rotatedAbout(point, -m_fields.rotation, r.center()) : point;
    if (m_fields.tailStyle == CalloutTailStyle::none)
        return bodyPath(r).contains(p);
    if (!m_fields.tails.empty()) {
        if (bodyPath(r).contains(p))
            return true;
        return std::ranges::any_of(m_fields.tails, [&](QPointF tip) { return hitsTail(tip, p); });
    }
    // With the built-in tail the body is the shortened one, and the tail's triangle is tested
    // separately.
    if (bodyPath(bodyRect()).contains(p))
        return true;
    return triangleContains(implicitTailPoints(), p);
}

LayerPtr CalloutLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    const QPointF d(dx, dy);
    // The rotation centre is taken from the rectangle, so it moves along and the angle needs no
    // change.
    f.rect.translate(d);
    for (QPointF& tip : f.tails)
        tip += d;
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

} // namespace vesk
