/*
 * Draws a stamp, either an imported image or a tinted catalogue symbol, in a square box about its
 * centre, and falls back to a dashed placeholder when the picture cannot be had. Custom images
 * come from the shared cache, while the last rendered symbol is kept in the layer itself. Rotation
 * and flips are applied to the painter at draw time, so box() always describes the unturned
 * square, and bounds and hit testing account for the rotation separately.
 */
#include "layers/StampLayer.h"

#include "layers/CustomStampMgr.h"
#include "layers/LayerGeometry.h"
#include "layers/LayerOrientation.h"
#include "layers/LayerPainter.h"
#include "layers/StampImageCache.h"
#include "layers/SymbolCatalog.h"

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// The largest side a symbol is rendered at; bigger boxes scale that image up.
constexpr int kLargestSymbolPixels = 4096;

const QString kPlaceholderSymbol = QStringLiteral("questionmark");

// How many device pixels one unit of the painter's current frame spans.
double deviceScale(const QTransform& transform) {
    // The root of the area scale: a uniform zoom of 2 has determinant 4 and gives 2. Rotation
    // leaves it alone, and the absolute value absorbs the negative sign of a flip. A collapsed or
    // non-finite transform counts as 1.
    const double scale = std::sqrt(std::abs(transform.determinant()));
    return std::isfinite(scale) && scale > 0 ? scale : 1.0;
}

QSize symbolPixels(double side, const QTransform& transform) {
    const double pixels = std::ceil(std::abs(side) * deviceScale(transform));
    if (!std::isfinite(pixels))
        return {};
    // Clamped while still a double, because converting an out-of-range double to int is undefined.
    // A side of 30 at scale 1.5 asks for 45 pixels.
    const int clamped = static_cast<int>(std::clamp(pixels, 1.0, static_cast<double>(kLargestSymbolPixels)));
    return {clamped, clamped};
}

} // namespace

StampLayer::StampLayer(Fields fields, Base base) : DrawingLayer(ToolKind::stamp, base), m_fields(std::move(fields)) {}

std::shared_ptr<const StampLayer> StampLayer::make(Fields fields, Base base) {
    return std::make_shared<const StampLayer>(std::move(fields), base);
}

CodableColor StampLayer::secondaryLabelColor() { return CodableColor::black(0.5); }

QRectF StampLayer::box() const {
    const double half = m_fields.size / 2;
    return standardized(QRectF(m_fields.center.x() - half, m_fields.center.y() - half, m_fields.size, m_fields.size));
}

QImage StampLayer::tintedSymbol(const QString& name, QSize pixels, const CodableColor& color) const {
    const QColor tint = color.toQColor();
    // Draws of the same const layer may run on several threads, so the lock covers the kept symbol
    // together with its key. The key is stored even when the render comes back null, so a failure
    // is not retried for the same request. The returned QImage shares its pixels and stays valid
    // after the kept one is replaced.
    const std::lock_guard lock(m_symbolMutex);
    if (name != m_symbolName || pixels != m_symbolPixels || tint.rgba64() != m_symbolColor) {
        m_symbol = SymbolCatalog::render(name, pixels, tint);
        m_symbolName = name;
        m_symbolPixels = pixels;
        m_symbolColor = tint.rgba64();
    }
    return m_symbol;
}

void StampLayer::drawPlaceholder(LayerPainter& painter, const QRectF& rect) const {
    const CodableColor color = secondaryLabelColor();
    painter.save();
    StrokeSpec frame;
    frame.color = color;
    frame.width = std::max(0.04 * m_fields.size, 1.0);
    frame.dash = DashPattern{4, 3};
    painter.strokePath([&] {
        QPainterPath path;
        path.addRect(rectInset(rect, 2, 2));
        return path;
    }(), frame);
    painter.restore();

    const double side = 0.5 * m_fields.size;
    const QRectF mark(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    const QImage symbol = tintedSymbol(kPlaceholderSymbol, symbolPixels(side, painter.transform()), color);
    if (!symbol.isNull())
        painter.drawImage(mark, symbol);
}

void StampLayer::draw(QPainter& painter, const QImage&) const {
    const Fields& f = m_fields;
    LayerPainter lp(painter);
    lp.setAlpha(opacity());
    lp.applyShadowStyle(*this);
    // Moving the centre to the origin and back makes the turn and the flips pivot on the stamp
    // rather than on the canvas origin.
    if (f.rotation != 0 || f.flipH || f.flipV) {
        lp.translate(f.center.x(), f.center.y());
        if (f.rotation != 0)
            lp.rotate(f.rotation);
        if (f.flipH || f.flipV)
            lp.scale(f.flipH ? -1 : 1, f.flipV ? -1 : 1);
        lp.translate(-f.center.x(), -f.center.y());
    }
    const QRectF b = box();

    // An image path takes precedence: when its image is unavailable the placeholder is drawn, and
    // symbolName is not tried.
    if (f.imagePath) {
        // Only images the user imported as stamps are ever read from a layer's path.
        const std::optional<QImage> image = CustomStampMgr::shared().isInsideStampsFolder(*f.imagePath)
                                                ? StampImageCache::shared().image(*f.imagePath)
                                                : std::nullopt;
        if (!image) {
            drawPlaceholder(lp, b);
            return;
        }
        const double w = image->width(), h = image->height();
        QRectF target = b;
        if (w > 0 && h > 0) {
            // Fits the image inside the box with its proportions kept: 400 by 200 in a size of 100
            // gives k = 0.25, so 100 by 50, centred. The check above avoids dividing by zero.
            const double k = std::min(f.size / w, f.size / h);
            target = QRectF(b.center().x() - w * k / 2, b.center().y() - h * k / 2, w * k, h * k);
        }
        lp.drawImage(target, *image);
        return;
    }

    if (f.symbolName.isEmpty() || !SymbolCatalog::sourcePath(f.symbolName)) {
        drawPlaceholder(lp, b);
        return;
    }
    // Uses the transform as it stands after the turn and flips, so the symbol is rendered at the
    // resolution it will cover on the device.
    const QImage symbol = tintedSymbol(f.symbolName, symbolPixels(f.size, lp.transform()), f.color);
    if (symbol.isNull()) {
        drawPlaceholder(lp, b);
        return;
    }
    // Stretched to the square box whatever the symbol's own proportions.
    lp.drawImage(b, symbol);
}

QRectF StampLayer::bounds() const {
    const QRectF grown = rectGrown(box(), shadowReach());
    if (m_fields.rotation == 0)
        return grown;
    // The flips need no handling here, since the box is symmetric about the centre.
    return rotatedBoundingBox(grown, m_fields.rotation, m_fields.center);
}

bool StampLayer::hitTest(QPointF point) const {
    if (m_fields.rotation == 0)
        return hitsGrownBounds(bounds(), point);
    // Turning the point back by the rotation lets the upright box be tested directly.
    return rectContains(box(), rotatedAbout(point, -m_fields.rotation, m_fields.center));
}

LayerPtr StampLayer::offsetBy(double dx, double dy) const {
    Fields f = m_fields;
    f.center += QPointF(dx, dy);
    // A move leaves the stamp's look unchanged, so the kept shadows are handed to the new layer
    // instead of being blurred again.
    return keepingShadows(make(std::move(f), base()), dx, dy);
}

LayerPtr StampLayer::oriented(int quarterTurns, bool mirrored, QSizeF canvasSize) const {
    Fields f = m_fields;
    f.center = orientedPoint(f.center, quarterTurns, mirrored, canvasSize);
    f.rotation = orientedAngle(f.rotation, quarterTurns, mirrored);
    // Acts as an exclusive or: mirroring a stamp that is already flipped horizontally cancels the
    // flip. flipV stays as it is.
    f.flipH = f.flipH != mirrored;
    return make(std::move(f), base());
}

} // namespace vesk
