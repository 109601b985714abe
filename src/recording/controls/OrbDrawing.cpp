/*
 * Paints round glossy buttons into images. An OrbLook holds colours, insets and shadow values;
 * renderOrb combines it with the button's state, gets the oval from orbRect, and stacks shadow,
 * body, highlight, glow, outline and glyph on a separate layer. That layer is then copied to the
 * result, fainter when disabled. Geometry is in logical units, while the shadow's blur works on
 * device pixels, so the device pixel ratio has to reach both.
 */
#include "recording/controls/OrbDrawing.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <algorithm>
#include <cmath>
#include <vector>

namespace vesk {
namespace {

QColor rgb(double r, double g, double b) { return QColor::fromRgbF(float(r), float(g), float(b)); }

// Adds the amount to each channel and stops at 1, leaving alpha alone. With redToo false the red
// stays as it is, which suits a colour whose red is already full.
QColor lightened(QColor c, double amount, bool redToo = true) {
    if (amount <= 0)
        return c;
    c = c.toRgb();
    const auto up = [&](float v) { return float(std::min(1.0, v + amount)); };
    return QColor::fromRgbF(redToo ? up(c.redF()) : c.redF(), up(c.greenF()), up(c.blueF()), c.alphaF());
}

QColor withAlpha(QColor c, double alpha) {
    c.setAlphaF(float(std::clamp(alpha, 0.0, 1.0)));
    return c;
}

// One pass of a box blur over the alpha channel, along rows (horizontal) or columns.
void boxBlur(std::vector<float>& a, int w, int h, int radius, bool horizontal) {
    // Results go to a second buffer because the running sum still has to subtract original values
    // after their places have been averaged.
    std::vector<float> out(a.size());
    const int n = horizontal ? w : h;
    const int lines = horizontal ? h : w;
    for (int line = 0; line < lines; ++line) {
        const auto at = [&](int i) -> float& {
            return horizontal ? a[std::size_t(line * w + i)] : a[std::size_t(i * w + line)];
        };
        // The sum starts as the window around index 0, with places outside the line counted as 0,
        // so the shadow thins out at the image's border.
        float sum = 0;
        for (int i = -radius; i <= radius; ++i)
            sum += (i >= 0 && i < n) ? at(i) : 0.0f;
        for (int i = 0; i < n; ++i) {
            const std::size_t o = horizontal ? std::size_t(line * w + i) : std::size_t(i * w + line);
            out[o] = sum / float(2 * radius + 1);
            const int leaving = i - radius;
            const int entering = i + radius + 1;
            if (leaving >= 0)
                sum -= at(leaving);
            if (entering < n)
                sum += at(entering);
        }
    }
    a.swap(out);
}

// The shadow of the orb's oval: its shape as an alpha mask, blurred, moved down and
// tinted black, as a blurred shadow of the filled oval would fall.
QImage ovalShadow(const QRectF& oval, QSize pixelSize, qreal dpr, double offset, double blur, double alpha) {
    QImage mask(pixelSize, QImage::Format_Alpha8);
    mask.fill(0);
    {
        // The mask has no device pixel ratio of its own, so the painter is scaled by hand. The
        // block ends the painter before the pixels are read.
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.scale(dpr, dpr);
        p.setPen(Qt::NoPen);
        p.setBrush(Qt::black);
        p.drawEllipse(oval.translated(0, offset));
    }
    const int w = mask.width(), h = mask.height();
    std::vector<float> a(std::size_t(w) * std::size_t(h));
    // Rows are fetched through constScanLine because QImage may pad them, while the float buffer
    // is packed with w values per row.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            a[std::size_t(y * w + x)] = mask.constScanLine(y)[x] / 255.0f;
    // Three box passes approach a Gaussian whose spread is about half the blur radius.
    const int radius = std::max(1, int(std::lround(blur * dpr / 2.0)));
    // A blur of 5 at ratio 2 gives radius 5, so each pass averages 11 pixels. Rows and columns are
    // blurred separately, which together cover a square window.
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(a, w, h, radius, true);
        boxBlur(a, w, h, radius, false);
    }
    // Black stays 0 in its colour channels at any alpha, so the qRgba values written below are
    // already valid premultiplied pixels.
    QImage shadow(pixelSize, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < w; ++x)
            line[x] = qRgba(0, 0, 0, std::clamp(int(std::lround(a[std::size_t(y * w + x)] * alpha * 255.0)), 0, 255));
    }
    shadow.setDevicePixelRatio(dpr);
    return shadow;
}

void drawGlyph(QPainter& p, OrbStyle style, const QRectF& r) {
    // Drawn as shapes rather than from a font: the pause sign is missing from the common
    // desktop fonts, and a fallback emoji font would draw it in colour.
    const double gh = 0.45 * r.width() * 0.62; // the height of the glyph in a font of 0.45 × width
    // The triangle is nudged right because its centre of mass lies a third of its width from the
    // flat side, which makes it look off-centre when its bounding box is centred.
    QPointF c = r.center() + QPointF(style == OrbStyle::resumeGreen ? 1.5 : 0.0, -0.02 * r.height());
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgbF(1, 1, 1, 0.95f));
    switch (style) {
    case OrbStyle::pauseOrange: {
        const double bar = 0.3 * gh, gap = 0.28 * gh;
        p.drawRoundedRect(QRectF(c.x() - gap / 2 - bar, c.y() - gh / 2, bar, gh), bar * 0.2, bar * 0.2);
        p.drawRoundedRect(QRectF(c.x() + gap / 2, c.y() - gh / 2, bar, gh), bar * 0.2, bar * 0.2);
        break;
    }
    case OrbStyle::resumeGreen: {
        // 0.866 is about half the root of 3, the height of an equilateral triangle with side 1, so
        // the three sides come out equal.
        const double width = gh * 0.866;
        QPainterPath tri;
        tri.moveTo(c.x() - width / 2, c.y() - gh / 2);
        tri.lineTo(c.x() + width / 2, c.y());
        tri.lineTo(c.x() - width / 2, c.y() + gh / 2);
        tri.closeSubpath();
        p.drawPath(tri);
        break;
    }
    case OrbStyle::stopRed: {
        const double side = 0.8 * gh;
        p.drawRoundedRect(QRectF(c.x() - side / 2, c.y() - side / 2, side, side), side * 0.1, side * 0.1);
        break;
    }
    }
}

} // namespace

OrbLook OrbLook::startButton() {
    OrbLook look;
    look.top = rgb(1.0, 0.50, 0.46);
    look.middle = rgb(0.90, 0.18, 0.20);
    look.bottom = rgb(0.42, 0.04, 0.06);
    look.glowStart = rgb(1.0, 0.55, 0.50);
    look.glowEnd = rgb(1.0, 0.62, 0.55);
    look.inset = 3;
    look.pressedInset = 5;
    look.pressedOffset = 1.5;
    look.minimumSize = 8;
    // Index 0 is pressed, 1 hovering and 2 at rest, the order in which renderOrb picks them; the
    // blur values below follow it too.
    look.shadowOffset[0] = 1.0, look.shadowOffset[1] = 3.5, look.shadowOffset[2] = 2.5;
    look.shadowBlur[0] = 2, look.shadowBlur[1] = 5, look.shadowBlur[2] = 4;
    look.strokeWidth = 0.75;
    look.lightensTopGreenBlueOnly = true;
    look.hasGlyph = false;
    // Without a glyph the style is not drawn, but it still enters the cache key in
    // GlossyRoundButton, where hasGlyph keeps this look apart from the stop orb.
    look.style = OrbStyle::stopRed;
    return look;
}

OrbLook OrbLook::orb(OrbStyle style) {
    // Only the style, the body colours and the glow are set here; the other fields keep what
    // OrbLook starts with.
    OrbLook look;
    look.style = style;
    switch (style) {
    case OrbStyle::pauseOrange:
        look.top = rgb(1.0, 0.78, 0.42), look.middle = rgb(0.96, 0.55, 0.10), look.bottom = rgb(0.50, 0.24, 0.02);
        break;
    case OrbStyle::resumeGreen:
        look.top = rgb(0.66, 0.96, 0.55), look.middle = rgb(0.20, 0.78, 0.30), look.bottom = rgb(0.04, 0.36, 0.10);
        break;
    case OrbStyle::stopRed:
        look.top = rgb(1.0, 0.50, 0.46), look.middle = rgb(0.90, 0.18, 0.20), look.bottom = rgb(0.42, 0.04, 0.06);
        break;
    }
    look.glowStart = look.glowEnd = look.top;
    return look;
}

QRectF orbRect(const OrbLook& look, bool pressed, QSizeF size) {
    const double inset = pressed ? look.pressedInset : look.inset;
    QRectF r(QPointF(0, 0), size);
    // For the start button at 56 by 56 the oval is 50 wide at (3, 3); pressed, it is 46 wide at
    // (5, 5) and then moves down to y 6.5.
    r.adjust(inset, inset, -inset, -inset);
    if (pressed)
        r.translate(0, look.pressedOffset); // y-down: a pressed orb sinks
    return r;
}

QImage renderOrb(const OrbLook& look, const OrbState& state, QSize size, qreal dpr) {
    // Rounded up so that a fractional ratio cuts nothing off: 56 at 1.1 is 61.6, hence 62 pixels.
    // At least 1, since a null image cannot be painted on.
    const QSize pixels(std::max(1, int(std::ceil(size.width() * dpr))), std::max(1, int(std::ceil(size.height() * dpr))));
    QImage image(pixels, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    // A new QImage has uninitialised pixels, and the early return below hands this one out as it
    // is.
    image.fill(Qt::transparent);
    const QRectF r = orbRect(look, state.pressed, QSizeF(size));
    // Too small an oval leaves the picture empty: the start look at size 14 has an oval of exactly
    // 8, which is not drawn.
    if (r.width() <= look.minimumSize || r.height() <= look.minimumSize)
        return image;

    // Drawn at full strength, then laid down at 0.4 when disabled, so that every part of
    // the orb fades alike.
    QImage full(pixels, QImage::Format_ARGB32_Premultiplied);
    full.setDevicePixelRatio(dpr);
    full.fill(Qt::transparent);
    {
        QPainter p(&full);
        p.setRenderHint(QPainter::Antialiasing);
        // A disabled button does not answer the pointer at all: no lighter colours and no
        // lifted shadow.
        const bool hovering = state.hovering && state.enabled;
        // Pressed takes precedence over hovering, as the pointer is normally over a button while
        // it is held down.
        const int which = state.pressed ? 0 : hovering ? 1 : 2;
        // Drawn before the clip is set, because the visible part of the shadow lies outside the
        // oval.
        p.drawImage(QPointF(0, 0), ovalShadow(r, pixels, dpr, look.shadowOffset[which], look.shadowBlur[which],
                                              0.85 * (state.pressed ? 0.22 : 0.36)));

        QPainterPath oval;
        oval.addEllipse(r);
        p.setClipPath(oval);

        QColor top = look.top, middle = look.middle;
        if (hovering) {
            if (look.lightensTopGreenBlueOnly) {
                top = lightened(top, 0.06, false);
            } else {
                top = lightened(top, 0.06);
                middle = lightened(middle, 0.03);
            }
        }
        // The focal point, up and to the left of the centre, is where the lightest colour sits, so
        // the orb seems lit from that side. It lies about 0.44 widths from the centre of a round
        // orb, inside the radius of 0.72.
        QRadialGradient body(QPointF(r.center().x() + 0.04 * r.width(), r.center().y() + 0.1 * r.height()),
                             0.72 * r.width(),
                             QPointF(r.center().x() - 0.22 * r.width(), r.center().y() - 0.26 * r.height()));
        body.setColorAt(0, top);
        body.setColorAt(0.55, middle);
        body.setColorAt(1, look.bottom);
        p.fillRect(r, body);

        const QRectF highlight(r.left() + 0.18 * r.width(), r.top() + 0.1 * r.height(), 0.64 * r.width(), 0.4 * r.height());
        QLinearGradient shine(highlight.topLeft(), highlight.bottomLeft());
        shine.setColorAt(0, QColor::fromRgbF(1, 1, 1, state.pressed ? 0.32f : 0.55f));
        shine.setColorAt(1, QColor::fromRgbF(1, 1, 1, 0));
        QPainterPath specPath;
        specPath.addEllipse(highlight);
        p.fillPath(specPath, shine);

        // Invisible down to 62% of the height, then rising to an alpha of 0.16 at the lower edge.
        QLinearGradient glow(r.topLeft(), r.bottomLeft());
        glow.setColorAt(0, withAlpha(look.glowStart, 0));
        glow.setColorAt(0.62, withAlpha(look.glowStart, 0));
        glow.setColorAt(1, withAlpha(look.glowEnd, 0.16));
        p.fillRect(r, glow);

        // The outline is centred on the oval's edge, so the clip would cut away its outer half.
        p.setClipping(false);
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.34f), look.strokeWidth));
        p.drawEllipse(r);

        if (look.hasGlyph)
            drawGlyph(p, look.style, r);
    }
    QPainter p(&image);
    p.setOpacity(state.enabled ? 1.0 : 0.4);
    p.drawImage(QPointF(0, 0), full);
    return image;
}

} // namespace vesk
