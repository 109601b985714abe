#include "capture/OverlayScene.h"

#include "capture/OverlayGeometry.h"
#include "capture/RegionSelectionModel.h"
#include "foundation/Localization.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

namespace G = OverlayGeometry;

const QColor kMask(0, 0, 0, 128);
const QColor kHudBackground(0, 0, 0, 191);
const QColor kYellow(255, 204, 0);

QColor strokeColor(double alpha = 1.0) { return QColor::fromRgbF(0.22f, 0.67f, 1.0f, float(alpha)); }

enum ItemKey { kBase = 1, kBody, kBorder, kHandles, kLabel, kScrollButton, kCrossH, kCrossV, kCoordinates, kLoupe, kHint, kSourceButton };

QSizeF textSize(const QFont& font, const QString& text) {
    const QFontMetricsF fm(font);
    return QSizeF(std::ceil(fm.horizontalAdvance(text)), std::ceil(fm.height()));
}

std::optional<QRectF> visiblePart(const QRectF& r, const QSizeF& size) {
    const QRectF part = r.intersected(QRectF(QPointF(0, 0), size));
    if (part.isNull() || part.width() <= 0 || part.height() <= 0)
        return std::nullopt;
    return part;
}

QString rectKey(const QRectF& r) {
    return QStringLiteral("%1,%2,%3,%4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

QRect outward(const QRectF& r, double margin = 1) { return G::grown(r, margin).toAlignedRect(); }

// Runs `draw`, which paints within `area`, under clips of at most 64 device rows: Qt's raster
// engine hands a fill of more rows to its thread pool, and for the small things drawn on a
// pointer move waking the pool costs far more than the fill (the crosshair's vertical strip
// took most of a move's repaint that way). The clips meet on whole device rows, so no row is
// blended twice or left out, and the first and last reach past the area's ends, whose rows
// may be partly covered.
template <typename Draw>
void inBands(QPainter& p, const QRectF& area, double dpr, const Draw& draw) {
    constexpr double kRows = 64;
    for (int band = int(std::floor(area.top() * dpr / kRows));; ++band) {
        const double top = std::max(area.top(), band * kRows / dpr), bottom = std::min(area.bottom(), (band + 1) * kRows / dpr);
        const bool first = top == area.top(), last = bottom >= area.bottom();
        if (bottom > top) {
            const double clipTop = first ? top - 1 : top, clipBottom = last ? bottom + 1 : bottom;
            p.save();
            p.setClipRect(QRectF(area.left() - 1, clipTop, area.width() + 2, clipBottom - clipTop), Qt::IntersectClip);
            draw();
            p.restore();
        }
        if (last)
            return;
    }
}

QString hintText(const RegionSelectionModel& m) {
    const bool scroll = bool(m.onCmdScroll);
    if (m.isAdjusting() && m.adjustRect())
        return m.isRecordingFlavour() ? localized("Drag handles · Use panel to start recording")
                                      : localized("Drag handles · Enter confirm · ESC cancel");
    if (m.configurationLockedRect())
        return localized("Selection locked · Use panel to start recording");
    if (m.isDragging())
        return scroll ? localized("Shift Adjust · Ctrl Scroll · ESC cancel") : localized("Shift Adjust · ESC cancel");
    if (m.hoveredRegion())
        return scroll ? localized("Click content area · Drag select · Shift Adjust · Ctrl Scroll · ESC cancel")
                      : localized("Click content area · Drag select · Shift Adjust · ESC cancel");
    if (m.hoveredWindow())
        return scroll ? localized("Click window · Drag select · Shift Adjust · Ctrl Scroll · ESC cancel")
                      : localized("Click window · Drag select · Shift Adjust · ESC cancel");
    if (m.windowSnappingUnavailable)
        return localized("Drag select · Shift Adjust · ESC cancel · Windows cannot be picked on this desktop");
    if (!m.allowsWindowSnap)
        return localized("Drag scroll region · Shift Adjust · ESC cancel");
    return scroll ? localized("Drag select · Click window · Shift Adjust · Ctrl Scroll · ESC cancel")
                  : localized("Drag select · Click window · Shift Adjust · ESC cancel");
}

void drawTextBox(QPainter& p, const QRectF& box, const QString& text, const QFont& font) {
    QPainterPath path;
    path.addRoundedRect(box, 4, 4);
    p.fillPath(path, kHudBackground);
    p.setFont(font);
    p.setPen(Qt::white);
    const QFontMetricsF fm(font);
    p.drawText(QPointF(box.x() + 6, box.y() + 6 + fm.ascent()), text);
}

// The border's dashed area, for repainting only the border when it marches.
QRegion borderRing(const QRectF& r, double weight) {
    const QRect outer = outward(r, 3);
    const double lw = std::max(1.4, 0.52 * weight);
    const double inset = std::max(1.0, weight / 2) + lw + 3;
    const QRectF inner = r.adjusted(inset, inset, -inset, -inset);
    QRegion ring(outer);
    if (inner.width() > 2 && inner.height() > 2)
        ring -= QRegion(inner.toRect().adjusted(1, 1, -1, -1));
    return ring;
}

// The dashes of one colour along the rect's edges, clockwise from its top-left corner: 16 on
// and 48 off, shifted by `phase`. Each dash is a thin rect, so only the dashes within `clip`
// cost anything (a stroked dashed path is rasterised whole for every clip rect).
void fillDashes(QPainter& p, const QRectF& r, double width, double phase, const QColor& colour, const QRectF& clip) {
    constexpr double kOn = 16, kPeriod = 64;
    struct Edge {
        QPointF from;
        QPointF direction;
        double length;
    };
    const Edge edges[] = {
        {r.topLeft(), {1, 0}, r.width()},
        {r.topRight(), {0, 1}, r.height()},
        {r.bottomRight(), {-1, 0}, r.width()},
        {r.bottomLeft(), {0, -1}, r.height()},
    };
    const double half = width / 2;
    double travelled = 0;
    for (const Edge& e : edges) {
        // The first dash that reaches into this edge.
        double start = -std::fmod(travelled + phase, kPeriod);
        if (start + kOn <= 0)
            start += kPeriod;
        for (double d = start; d < e.length; d += kPeriod) {
            const double a = std::max(d, 0.0), b = std::min(d + kOn, e.length);
            if (b <= a)
                continue;
            // Dashes that meet a corner cover it.
            const double from = a == 0 ? -half : a, to = b == e.length ? b + half : b;
            const QPointF p0 = e.from + e.direction * from, p1 = e.from + e.direction * to;
            QRectF dash = QRectF(p0, p1).normalized();
            dash = e.direction.x() != 0 ? dash.adjusted(0, -half, 0, half) : dash.adjusted(-half, 0, half, 0);
            if (dash.intersects(clip))
                p.fillRect(dash, colour);
        }
        travelled += e.length;
    }
}

void drawMarchingBorder(QPainter& p, const QRectF& r, double weight, double phase, const QRectF& clip) {
    if (r.isNull() || r.width() <= 0 || r.height() <= 0)
        return;
    const double inset = std::max(1.0, weight / 2);
    const QRectF ir = r.adjusted(inset, inset, -inset, -inset);
    if (ir.width() <= 0 || ir.height() <= 0)
        return;
    const double lw = std::max(1.4, 0.52 * weight);
    p.save();
    // Whole pixels: a dash painted in pieces (one clip rect at a time) must come out exactly
    // as one painted whole.
    p.setRenderHint(QPainter::Antialiasing, false);
    // A soft dark edge under each dash keeps it visible on light and dark pictures alike.
    fillDashes(p, ir, lw + 1.4, phase, QColor(0, 0, 0, 90), clip);
    fillDashes(p, ir, lw + 1.4, phase + 32, QColor(0, 0, 0, 90), clip);
    QColor yellow = kYellow;
    yellow.setAlphaF(0.95f);
    fillDashes(p, ir, lw, phase, yellow, clip);
    fillDashes(p, ir, lw, phase + 32, strokeColor(0.95), clip);
    p.restore();
}

} // namespace

const OverlayFonts& OverlayFonts::shared() {
    static const OverlayFonts fonts = [] {
        OverlayFonts f;
        f.hud = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        f.hud.setPixelSize(12);
        f.hud.setWeight(QFont::Medium);
        f.label = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        f.label.setPixelSize(12);
        f.label.setWeight(QFont::Medium);
        f.hint = f.label;
        f.hint.setPixelSize(13);
        f.button = f.label;
        f.button.setPixelSize(13);
        f.button.setWeight(QFont::DemiBold);
        return f;
    }();
    return fonts;
}

OverlayScene OverlayScene::build(const RegionSelectionModel& m, const OverlayFonts& fonts) {
    OverlayScene s;
    s.size = m.viewSize();
    s.dimmed = m.pointerOnThisScreen();
    s.phase = m.marchingBorderPhase();

    const auto figure = [&](FigureKind kind, const QRectF& r, double weight, const QString& label, bool mono) {
        Figure f;
        f.kind = kind;
        f.rect = r;
        f.weight = weight;
        f.label = label;
        f.monospaced = mono;
        f.labelBox = G::labelBox(r, textSize(mono ? fonts.hud : fonts.label, label), s.size);
        return f;
    };
    if (m.isAdjusting() && m.adjustRect()) {
        const QRectF r = *m.adjustRect();
        s.figure = figure(FigureKind::adjust, r, 2, G::sizeText(r.size()), true);
        s.figure->cutOut = r;
        s.figure->handles = true;
    } else if (m.configurationLockedRect()) {
        const QRectF r = *m.configurationLockedRect();
        const QString title = m.configurationLockedTitle().value_or(QString());
        s.figure = figure(FigureKind::locked, r, 2, title.isEmpty() ? G::sizeText(r.size()) : G::titledText(title, r.size()), false);
        s.figure->cutOut = visiblePart(r, s.size);
    } else if (m.isDragging() && m.currentRect() && m.currentRect()->width() > 0 && m.currentRect()->height() > 0) {
        const QRectF r = *m.currentRect();
        s.figure = figure(FigureKind::dragging, r, 2, G::sizeText(r.size()), true);
        s.figure->cutOut = r;
    } else if (m.hoveredRegion()) {
        // A target wholly on another screen (found for the pointer over there) draws nothing
        // here: its label and border would only be pinned to this screen's edge.
        const SnapRegion& region = *m.hoveredRegion();
        if (auto part = visiblePart(region.rect, s.size)) {
            s.figure = figure(FigureKind::region, region.rect, 4, G::titledText(region.title, region.rect.size()), false);
            s.figure->cutOut = part;
        }
    } else if (const ShareableWindow* w = m.hoveredWindow()) {
        const QRectF r = m.windowViewRect(*w);
        if (auto part = visiblePart(r, s.size)) {
            s.figure = figure(FigureKind::window, r, 4, G::titledText(m.windowTitle(*w), w->frame.size()), false);
            s.figure->cutOut = part;
        }
    } else if (m.lastUsedRegion && m.shouldShowLastRegion(*m.lastUsedRegion)) {
        const QRectF r = *m.lastUsedRegion;
        if (auto part = visiblePart(r, s.size)) {
            s.figure = figure(FigureKind::lastRegion, r, 4, G::titledText(localized("Last Region"), r.size()), false);
            s.figure->tint = part;
        }
    }

    s.scrollButton = m.scrollShortcutButtonRect();

    const std::optional<QPointF> pointer = m.currentMousePos();
    if (pointer) {
        // The loupe reads the frozen picture, so it always has an image.
        s.loupe = G::loupeRect(*pointer, s.size);
        s.loupeCentre = *pointer;
        const QString text = hintText(m);
        s.hint = Box{text, G::hintBox(pointer, *s.loupe, textSize(fonts.hint, text), s.size)};
    }
    if (pointer && !m.isAdjusting() && !m.configurationLockedRect()) {
        s.crosshair = *pointer;
        const QString text = G::coordinateText(*pointer);
        // Loupe and hint are drawn after the label: it keeps clear of both, ring included.
        const QRectF avoid[] = {outward(*s.loupe, 3), s.hint->rect};
        s.coordinates = Box{text, G::coordinateBox(*pointer, textSize(fonts.hud, text), s.size, avoid)};
    }
    if (auto button = m.sourcePickerButtonRect()) {
        s.sourceButton = Box{localized("Select Window..."), *button};
        s.sourceButtonHovered = pointer && G::holds(*button, *pointer);
    }
    return s;
}

std::vector<OverlayScene::Item> OverlayScene::items() const {
    std::vector<Item> out;
    out.push_back({kBase, QRegion(QRect(QPoint(0, 0), size.toSize() + QSize(1, 1))), dimmed ? QStringLiteral("dim") : QString()});
    if (figure) {
        QRegion body;
        if (figure->cutOut)
            body += outward(*figure->cutOut);
        if (figure->tint)
            body += outward(*figure->tint);
        out.push_back({kBody, body,
                       QString::number(int(figure->kind)) + rectKey(figure->cutOut.value_or(QRectF()))
                           + rectKey(figure->tint.value_or(QRectF()))});
        out.push_back({kBorder, borderRing(figure->rect, figure->weight),
                       rectKey(figure->rect) + QString::number(figure->weight) + u'@' + QString::number(phase)});
        if (figure->handles) {
            QRegion handles;
            for (HandlePos h : {HandlePos::topLeft, HandlePos::top, HandlePos::topRight, HandlePos::left, HandlePos::right,
                                HandlePos::bottomLeft, HandlePos::bottom, HandlePos::bottomRight}) {
                const QPointF c = G::handlePoint(h, figure->rect);
                handles += outward(QRectF(c.x() - 4, c.y() - 4, 8, 8), 2);
            }
            out.push_back({kHandles, handles, rectKey(figure->rect)});
        }
        out.push_back({kLabel, QRegion(outward(figure->labelBox)), figure->label + rectKey(figure->labelBox)});
    }
    if (scrollButton)
        out.push_back({kScrollButton, QRegion(outward(*scrollButton, 8)), rectKey(*scrollButton)});
    if (crosshair) {
        const QPointF c = *crosshair;
        const QString at = QStringLiteral("%1,%2").arg(c.x()).arg(c.y());
        out.push_back({kCrossH, QRegion(QRect(0, int(std::floor(c.y())) - 1, int(size.width()) + 2, 3)), at});
        out.push_back({kCrossV, QRegion(QRect(int(std::floor(c.x())) - 1, 0, 3, int(size.height()) + 2)), at});
    }
    if (coordinates)
        out.push_back({kCoordinates, QRegion(outward(coordinates->rect)), coordinates->text + rectKey(coordinates->rect)});
    if (loupe)
        out.push_back({kLoupe, QRegion(outward(*loupe, 3)),
                       rectKey(*loupe) + QStringLiteral("%1,%2").arg(loupeCentre.x()).arg(loupeCentre.y())});
    if (hint)
        out.push_back({kHint, QRegion(outward(hint->rect)), hint->text + rectKey(hint->rect)});
    if (sourceButton)
        out.push_back({kSourceButton, QRegion(outward(sourceButton->rect, 10)),
                       rectKey(sourceButton->rect) + (sourceButtonHovered ? u'h' : u'n')});
    return out;
}

QRegion OverlayScene::changedArea(const OverlayScene& before, const OverlayScene& after) {
    const std::vector<Item> a = before.items();
    const std::vector<Item> b = after.items();
    if (before.size != after.size || a.front().signature != b.front().signature)
        return b.front().area;
    QRegion changed;
    const auto find = [](const std::vector<Item>& items, int key) -> const Item* {
        for (const Item& i : items)
            if (i.key == key)
                return &i;
        return nullptr;
    };
    for (const Item& old : a)
        if (const Item* now = find(b, old.key); !now || now->signature != old.signature || now->area != old.area)
            changed += old.area;
    for (const Item& now : b)
        if (const Item* old = find(a, now.key); !old || old->signature != now.signature || old->area != now.area)
            changed += now.area;
    return changed;
}

void OverlayScene::paint(QPainter& p, const QImage& frozen, double ratio, const QRegion& region, const OverlayFonts& fonts) const {
    // The picture, the figure and the crosshair rect by rect, each under a plain rectangular
    // clip: a clip of many rects (the crosshair strips cut every change into bands) would send
    // every blit and stroke through the slow path of complex clips. Each part is drawn only
    // where it meets the rect. The boxes by the pointer come last, each drawn once.
    const double dpr = ratio > 0 ? ratio : 1.0;
    // Everything of the figure: the border with its handles, and its label.
    const std::optional<QRect> border =
        figure ? std::optional<QRect>(outward(figure->rect, 6) | outward(figure->labelBox)) : std::nullopt;
    const QRegion ring = figure ? borderRing(figure->rect, figure->weight) : QRegion();
    for (const QRect& r : region) {
        p.save();
        p.setClipRect(r);
        paintBase(p, r, frozen, dpr);
        if (figure && border && border->intersects(r))
            paintFigure(p, r, ring, fonts);
        paintUnderlay(p, r, dpr);
        p.restore();
    }
    paintBoxes(p, region, frozen, dpr, fonts);
}

void OverlayScene::paintBase(QPainter& p, const QRect& r, const QImage& frozen, double dpr) const {
    p.drawImage(QRectF(r), frozen, QRectF(r.x() * dpr, r.y() * dpr, r.width() * dpr, r.height() * dpr));
    if (!dimmed)
        return;
    if (!figure || !figure->cutOut || !figure->cutOut->intersects(QRectF(r))) {
        inBands(p, QRectF(r), dpr, [&] { p.fillRect(r, kMask); });
        return;
    }
    const QRectF cut = *figure->cutOut;
    const QRect aligned = cut.toAlignedRect();
    for (const QRect& part : QRegion(r) - QRegion(aligned))
        inBands(p, QRectF(part), dpr, [&] { p.fillRect(part, kMask); });
    // The edge pixels that a cut-out with fractional edges only partly covers.
    if (aligned != cut.toRect()) {
        QPainterPath sliver;
        sliver.addRect(QRectF(aligned.intersected(r)));
        QPainterPath inside;
        inside.addRect(cut);
        p.fillPath(sliver.subtracted(inside), kMask);
    }
}

void OverlayScene::paintFigure(QPainter& p, const QRect& r, const QRegion& ring, const OverlayFonts& fonts) const {
    if (figure->tint && figure->tint->intersects(QRectF(r))) {
        QColor tint = kYellow;
        tint.setAlphaF(0.08f);
        p.fillRect(*figure->tint, tint);
    }
    if (ring.intersects(r))
        drawMarchingBorder(p, figure->rect, figure->weight, phase, QRectF(r));
    if (figure->handles) {
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(QPen(strokeColor(), 1));
        p.setBrush(Qt::white);
        for (HandlePos h : {HandlePos::topLeft, HandlePos::top, HandlePos::topRight, HandlePos::left, HandlePos::right,
                            HandlePos::bottomLeft, HandlePos::bottom, HandlePos::bottomRight}) {
            const QPointF c = G::handlePoint(h, figure->rect);
            const QRectF handle(c.x() - 4, c.y() - 4, 8, 8);
            if (outward(handle).intersects(r))
                p.drawRect(handle);
        }
    }
    if (outward(figure->labelBox).intersects(r)) {
        p.setRenderHint(QPainter::Antialiasing, true);
        drawTextBox(p, figure->labelBox, figure->label, figure->monospaced ? fonts.hud : fonts.label);
    }
}

void OverlayScene::paintUnderlay(QPainter& p, const QRect& r, double dpr) const {
    p.setRenderHint(QPainter::Antialiasing, true);
    if (scrollButton && outward(*scrollButton, 8).intersects(r)) {
        const QRectF b = *scrollButton;
        QPainterPath capsule;
        capsule.addRoundedRect(b, b.height() / 2, b.height() / 2);
        p.fillPath(capsule.translated(0, 1), QColor(0, 0, 0, 89));
        p.fillPath(capsule, QColor(0, 0, 0, 189));
        p.setPen(QPen(strokeColor(), 2));
        p.drawPath(capsule);
        const QPointF c = b.center();
        p.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap));
        p.drawLine(QPointF(c.x(), c.y() - 8), QPointF(c.x(), c.y() + 5));
        QPainterPath arrow;
        arrow.moveTo(c.x() - 7, c.y() + 2);
        arrow.lineTo(c.x(), c.y() + 10);
        arrow.lineTo(c.x() + 7, c.y() + 2);
        arrow.closeSubpath();
        p.fillPath(arrow, Qt::white);
    }
    if (crosshair) {
        // One logical pixel wide, in whole pixels, with a gap of 8 around the pointer: the
        // same pixels whether the strips are painted whole or piece by piece.
        const QPointF c = *crosshair;
        const double x = std::floor(c.x()), y = std::floor(c.y());
        const QColor line(255, 255, 255, 179);
        const QRectF parts[] = {
            QRectF(QPointF(0, y), QPointF(std::floor(c.x() - 8), y + 1)),
            QRectF(QPointF(std::ceil(c.x() + 8), y), QPointF(size.width(), y + 1)),
            QRectF(QPointF(x, 0), QPointF(x + 1, std::floor(c.y() - 8))),
            QRectF(QPointF(x, std::ceil(c.y() + 8)), QPointF(x + 1, size.height())),
        };
        for (const QRectF& part : parts)
            if (part.width() > 0 && part.height() > 0 && part.intersects(QRectF(r))) {
                const QRectF piece = part.intersected(QRectF(r));
                inBands(p, piece, dpr, [&] { p.fillRect(piece, line); });
            }
    }
}

void OverlayScene::paintBoxes(QPainter& p, const QRegion& region, const QImage& frozen, double dpr, const OverlayFonts& fonts) const {
    // Each box once, under the part of the region that it meets: the rects that cut through
    // it would otherwise each draw it whole again (the loupe's circle, its texture and its
    // ring). Drawn in their order over what the rects painted, so every pixel gets the same
    // layers as before.
    const auto within = [&](const QRect& area, const auto& draw) {
        const QRegion clip = region.intersected(area);
        if (clip.isEmpty())
            return;
        p.save();
        if (clip.rectCount() == 1)
            p.setClipRect(clip.boundingRect());
        else
            p.setClipRegion(clip);
        p.setRenderHint(QPainter::Antialiasing, true);
        draw();
        p.restore();
    };
    if (coordinates)
        within(outward(coordinates->rect), [&] { drawTextBox(p, coordinates->rect, coordinates->text, fonts.hud); });
    if (loupe) {
        within(outward(*loupe, 3), [&] {
            const QRectF l = *loupe;
            // Crisp pixels: the 40 × 40 logical pixels around the pointer, three times as large,
            // filled into the circle as a texture.
            const double half = G::kLoupeSource / 2;
            const QRect source(int(std::floor((loupeCentre.x() - half) * dpr)), int(std::floor((loupeCentre.y() - half) * dpr)),
                               int(std::round(G::kLoupeSource * dpr)), int(std::round(G::kLoupeSource * dpr)));
            QImage pixels(source.size(), QImage::Format_RGB32);
            pixels.fill(Qt::black);
            const QRect inside = source.intersected(frozen.rect());
            if (!inside.isEmpty()) {
                QPainter copy(&pixels);
                copy.drawImage(inside.topLeft() - source.topLeft(), frozen, inside);
            }
            const QSize magnified = (QSizeF(l.size()) * dpr).toSize();
            QImage zoomed = pixels.scaled(magnified, Qt::IgnoreAspectRatio, Qt::FastTransformation);
            zoomed.setDevicePixelRatio(dpr);
            QBrush texture(zoomed);
            texture.setTransform(QTransform::fromTranslate(l.x(), l.y()));
            inBands(p, G::grown(l, 2), dpr, [&] {
                // Without antialiasing, which makes Qt's texture fill ten times as slow: the
                // ring drawn next covers the circle's edge. A quarter of a pixel larger, the
                // plain fill leaves no pixel under the ring's inner rim that the antialiased
                // one filled (the pictures differ by at most one level).
                p.setRenderHint(QPainter::Antialiasing, false);
                p.setPen(Qt::NoPen);
                p.setBrush(texture);
                p.drawEllipse(l.adjusted(-0.25, -0.25, 0.25, 0.25));
                p.setRenderHint(QPainter::Antialiasing, true);
                p.setPen(QPen(Qt::white, 2));
                p.setBrush(Qt::NoBrush);
                p.drawEllipse(l);
            });
            p.setPen(QPen(QColor(255, 0, 0, 230), 1.5));
            // On the pixel grid, so that the cross stays sharp at ratio 1.
            const QPointF c = l.center() + QPointF(0.5, 0.5);
            p.drawLine(QPointF(c.x() - 8, c.y()), QPointF(c.x() + 8, c.y()));
            p.drawLine(QPointF(c.x(), c.y() - 8), QPointF(c.x(), c.y() + 8));
        });
    }
    if (hint)
        within(outward(hint->rect), [&] { drawTextBox(p, hint->rect, hint->text, fonts.hint); });
    if (sourceButton) {
        within(outward(sourceButton->rect, 10), [&] {
            const QRectF b = sourceButton->rect;
            QPainterPath path;
            path.addRoundedRect(b, 8, 8);
            p.fillPath(path.translated(0, 2), QColor(0, 0, 0, 60));
            p.fillPath(path, QColor(0, 0, 0, sourceButtonHovered ? 224 : 189));
            p.setPen(QPen(strokeColor(sourceButtonHovered ? 1.0 : 0.78), sourceButtonHovered ? 2 : 1.4));
            p.drawPath(path);
            p.setFont(fonts.button);
            p.setPen(Qt::white);
            const QFontMetricsF fm(fonts.button);
            const QRectF title(b.left() + 14, b.center().y() - fm.height() / 2, std::max(0.0, b.width() - 28), fm.height());
            p.drawText(title, Qt::AlignCenter, fm.elidedText(sourceButton->text, Qt::ElideRight, title.width()));
        });
    }
}

} // namespace vesk
