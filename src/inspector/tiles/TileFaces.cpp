/*
 * Paints the preview faces of preset tiles and gives each its height, tool tip and key.
 * paintTileFace rejects an empty size, wraps the QPainter in a LayerPainter and picks a painter by
 * the face's type. The painters defined here mostly lay a plate first, then draw the motif in an
 * inset area, with a DIY badge last where the face asks for one. The geometry comes from pure
 * functions such as miniArrowGlyph and cutOutBandRect. Nothing is kept between calls, but height,
 * painting and key each dispatch on the type, so a new face needs an entry in all three.
 */
#include "inspector/tiles/TileFaces.h"

#include "foundation/Localization.h"
#include "inspector/tiles/TilePalette.h"
#include "inspector/tiles/ToolTileFaces.h"
#include "inspector/MosaicPresets.h"
#include "inspector/StepShapeTiles.h"
#include "layers/LayerPainter.h"

#include <QFont>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <type_traits>
#include <variant>
#include <cmath>

namespace vesk {

namespace {

constexpr double kTilePi = 3.141592653589793;
// A full-size head of the glyph is 10 long at 30° to the shaft: 10 · cos 30° along it.
constexpr double kFullHeadLength = 8.660254037844387;
// Radians per degree, for the ±30° sides of a head triangle.
constexpr double kDegree = kTilePi / 180;

QPainterPath roundedRectPath(const QRectF& rect, double radius) {
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// addPolygon leaves the outline open unless its last point repeats the first, so the subpath is
// closed here and callers list each corner once.
QPainterPath polygonPath(const QPolygonF& polygon) {
    QPainterPath path;
    path.addPolygon(polygon);
    path.closeSubpath();
    return path;
}

// The face's own drawing area of the line, shape and pen tiles: 26 high, full width,
// centred in the face.
QRectF strokeCanvas(QSizeF size) { return {0, (size.height() - 26) / 2, size.width(), 26}; }


// Draws what miniArrowGlyph worked out: either the one-piece body, or a stroked shaft with
// separate heads. The glyph fills only one of the two forms, so a non-empty body ends the work
// early.
void paintMiniArrow(LayerPainter& painter, QSizeF canvas, const ArrowTileFace& face) {
    const MiniArrowGlyph glyph = miniArrowGlyph(canvas, face.headStyle, face.lineStyle, face.strokeWidth);
    if (glyph.empty)
        return;
    if (!glyph.body.isEmpty()) {
        // The winding rule keeps the glyph solid where its outline might overlap itself; the
        // odd-even rule could leave a hole there.
        painter.fillPath(polygonPath(glyph.body), face.color, Qt::WindingFill);
        return;
    }
    if (glyph.shaft) {
        QPainterPath shaft;
        shaft.moveTo(glyph.shaft->p1());
        shaft.lineTo(glyph.shaft->p2());
        StrokeSpec stroke;
        stroke.color = face.color;
        stroke.width = glyph.shaftWidth;
        stroke.dash = glyph.shaftDash;
        stroke.cap = LineCap::round;
        painter.strokePath(shaft, stroke);
    }
    for (const QPolygonF& head : glyph.heads)
        painter.fillPath(polygonPath(head), face.color);
}

void paintArrowTile(LayerPainter& painter, QSizeF size, const ArrowTileFace& face, const TileLook& look) {
    paintTilePlate(painter, QRectF(QPointF(0, 0), size), 4, look);
    painter.save();
    // The glyph's coordinates start at (0, 0), so the painter is moved by the 4 px inset and the
    // canvas loses 8 in each direction: a 60 × 42 face leaves 52 × 34. The restore has to come
    // before the badge, whose position is given in face coordinates.
    painter.translate(4, 4);
    paintMiniArrow(painter, QSizeF(std::max(size.width() - 8, 0.0), std::max(size.height() - 8, 0.0)), face);
    painter.restore();
    if (face.isDIY)
        paintDIYBadge(painter, {4, 4});
}

void paintLineTile(LayerPainter& painter, QSizeF size, const LineTileFace& face, const TileLook& look) {
    paintTilePlate(painter, QRectF(QPointF(0, 0), size), 4, look);
    const QRectF canvas = strokeCanvas(size);
    QPainterPath line;
    // The 6 px at each end leave room for the round caps, which reach half the line width past the
    // end points. The width is used unscaled, so the tile shows the real thickness.
    line.moveTo(canvas.left() + 6, canvas.center().y());
    line.lineTo(canvas.right() - 6, canvas.center().y());
    StrokeSpec stroke;
    stroke.color = face.color;
    stroke.width = face.width;
    stroke.dash = lineTileDash(face.lineStyle);
    stroke.cap = LineCap::round;
    painter.strokePath(line, stroke);
}

void paintShapeTile(LayerPainter& painter, QSizeF size, const ShapeTileFace& face, const TileLook& look) {
    paintTilePlate(painter, QRectF(QPointF(0, 0), size), 4, look);
    const QRectF canvas = strokeCanvas(size);
    // In a face 34 high the canvas runs from y = 4 to 30 and the frame from 9 to 25. The stroke is
    // centred on the frame, so half of its width falls outside it, into the 5 px margin.
    const QRectF frame = canvas.adjusted(5, 5, -5, -5);
    QPainterPath outline;
    if (face.kind == ToolKind::ellipse)
        outline.addEllipse(frame);
    else
        outline.addRoundedRect(frame, 2, 2);
    StrokeSpec stroke;
    stroke.color = face.color;
    stroke.width = face.width;
    if (face.dashed)
        stroke.dash = DashPattern{4, 3};
    painter.strokePath(outline, stroke);
}

void paintPenTile(LayerPainter& painter, QSizeF size, const PenTileFace& face, const TileLook& look) {
    paintTilePlate(painter, QRectF(QPointF(0, 0), size), 4, look);
    const QRectF canvas = strokeCanvas(size);
    painter.save();
    // penCurvePath works from (0, 0) with only a size, so the painter is moved to the canvas
    // instead of shifting the path.
    painter.translate(canvas.left(), canvas.top());
    StrokeSpec stroke;
    stroke.color = face.color;
    stroke.width = penCurveStrokeWidth(canvas.size(), face.width);
    stroke.cap = LineCap::round;
    stroke.join = LineJoin::round;
    painter.strokePath(penCurvePath(canvas.size()), stroke);
    painter.restore();
}

void paintTextTile(LayerPainter& painter, QSizeF size, const TextTileFace& face, const TileLook& look) {
    const QRectF plate(0, (size.height() - 30) / 2, size.width(), 30);
    paintTilePlate(painter, plate, 4, look);
    QFont font;
    font.setBold(true);
    // The letter is drawn at 55 % of the preset's font size: 14 gives 7.7, rounded to 8 pixels,
    // and 400 gives 220, held at 200. The finite test comes first because clamp would let a NaN
    // through to lround, and the lower bound is needed because a pixel size must be above zero.
    const double pixels = 0.55 * face.fontSize;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(std::isfinite(pixels) ? std::clamp(pixels, 1.0, 200.0) : 1.0))));
    painter.paint(plate, [&](QPainter& p) {
        p.setFont(font);
        p.setPen(face.color.toQColor());
        p.drawText(plate, Qt::AlignCenter, localized("A"));
    });
}

void paintHighlighterTile(LayerPainter& painter, QSizeF size, const HighlighterTileFace& face, const TileLook& look) {
    // Has no plate beneath it: the preset's translucent colour is the face, so a selected tile
    // changes only its ring and the colour stays true. The 1 px inset keeps the outer half of the
    // 2 px ring inside the face.
    const QRectF rect = QRectF(0, (size.height() - 30) / 2, size.width(), 30).adjusted(1, 1, -1, -1);
    const QPainterPath shape = roundedRectPath(rect, 4);
    painter.fillPath(shape, face.color);
    StrokeSpec ring;
    ring.color = look.selected ? look.accent : CodableColor{1, 1, 1, 0.18};
    ring.width = look.selected ? 2 : 1;
    painter.strokePath(shape, ring);
}

void paintFillBucket(LayerPainter& painter, QSizeF canvas, const CodableColor& color) {
    const double W = canvas.width();
    const double H = canvas.height();
    // The bucket scales with the canvas, while the handle and the drop below have fixed sizes and
    // are only anchored to its corners. For a 54 × 46 canvas the bucket is about 29.7 × 23.9 at
    // (13.0, 10.1).
    const QRectF r(0.24 * W, 0.22 * H, 0.55 * W, 0.52 * H);
    const double rw = r.width();
    const double rh = r.height();
    const QPolygonF bucket{{QPointF(r.left() + 0.25 * rw, r.top()), QPointF(r.right(), r.top() + 0.3 * rh),
                            QPointF(r.right() - 0.34 * rw, r.bottom()), QPointF(r.left(), r.bottom() - 0.22 * rh)}};
    painter.fillPath(polygonPath(bucket), color);

    QPainterPath handle;
    // Starts 7 above the bucket's top corner and ends 13 below it, so it must be painted after the
    // bucket to show across it.
    handle.moveTo(r.left() + 0.25 * rw, r.top() - 7);
    handle.lineTo(r.left() + 0.25 * rw, r.top() + 13);
    StrokeSpec handleStroke;
    handleStroke.color = {1, 1, 1, 0.65};
    handleStroke.width = 3;
    handleStroke.cap = LineCap::round;
    painter.strokePath(handle, handleStroke);

    // The drop hangs at the lower left corner, 10 above the bucket's bottom edge and 9 below it.
    // In the 46 high canvas it spans y = 24 to 43, so it still fits.
    const QRectF d(r.left() - 9, r.bottom() - 10, 13, 19);
    QPainterPath drop;
    // Four curves run clockwise from the tip at the top: to the right side, the bottom, the left
    // side and back. The sides are reached 2 below the middle, which puts the weight low; the left
    // curves mirror the right ones, so change them in pairs.
    drop.moveTo(d.center().x(), d.top());
    drop.cubicTo(QPointF(d.right(), d.top() + 5), QPointF(d.right(), d.center().y() - 1),
                 QPointF(d.right(), d.center().y() + 2));
    drop.cubicTo(QPointF(d.right(), d.bottom() - 1), QPointF(d.center().x() + 5, d.bottom()),
                 QPointF(d.center().x(), d.bottom()));
    drop.cubicTo(QPointF(d.center().x() - 5, d.bottom()), QPointF(d.left(), d.bottom() - 1),
                 QPointF(d.left(), d.center().y() + 2));
    drop.cubicTo(QPointF(d.left(), d.center().y() - 1), QPointF(d.left(), d.top() + 5),
                 QPointF(d.center().x(), d.top()));
    drop.closeSubpath();
    painter.fillPath(drop, color);
}

void paintFillTile(LayerPainter& painter, QSizeF size, const FillTileFace& face, const TileLook& look) {
    paintTilePlate(painter, QRectF(QPointF(0, 0), size), 5, look);
    painter.save();
    painter.translate(3, 3);
    paintFillBucket(painter, QSizeF(std::max(size.width() - 6, 0.0), std::max(size.height() - 6, 0.0)), face.color);
    painter.restore();
}

// Fills the area with a vertical gradient that spans the whole picture, not the area's own bounds.
// A shape that starts lower in the picture therefore starts further into the gradient. The clip is
// set between save and restore so that it does not limit what is painted next.
void fillWithGradient(LayerPainter& painter, const QPainterPath& area, const CodableColor& top,
                      const CodableColor& bottom, const QRectF& picture) {
    painter.save();
    painter.clipToPath(area);
    painter.drawLinearGradient(top, bottom, QPointF(picture.center().x(), picture.top()),
                               QPointF(picture.center().x(), picture.bottom()));
    painter.restore();
}

// Builds the picture from back to front: sky, mountains, hills, then the cut, then the frame. The
// order matters because each layer covers the one before it, and the cut has to run across the
// whole landscape.
void paintCutOutCanvas(LayerPainter& painter, QSizeF canvas, const CutOutTileFace& face) {
    const QRectF r = cutOutPictureRect(canvas);
    const double w = r.width();
    const double h = r.height();
    QPainterPath sky;
    sky.addRect(r);
    fillWithGradient(painter, sky, {0.82, 0.91, 0.96, 1}, {0.52, 0.70, 0.82, 1}, r);

    // Corners are fractions of the picture, so the scene stretches with the tile. The first and
    // last points are the bottom corners, which makes the closing edge run along the picture's
    // bottom.
    const QPolygonF mountains{{QPointF(r.left(), r.bottom()), QPointF(r.left() + 0.18 * w, r.top() + 0.30 * h),
                               QPointF(r.left() + 0.42 * w, r.top() + 0.18 * h),
                               QPointF(r.left() + 0.62 * w, r.top() + 0.62 * h), QPointF(r.right(), r.top() + 0.46 * h),
                               QPointF(r.right(), r.bottom())}};
    fillWithGradient(painter, polygonPath(mountains), {0.88, 0.35, 0.18, 1}, {0.24, 0.38, 0.34, 1}, r);

    const QPolygonF hills{{QPointF(r.left(), r.bottom()), QPointF(r.left() + 0.18 * w, r.top() + 0.70 * h),
                           QPointF(r.left() + 0.38 * w, r.top() + 0.48 * h),
                           QPointF(r.left() + 0.62 * w, r.top() + 0.86 * h), QPointF(r.right(), r.top() + 0.55 * h),
                           QPointF(r.right(), r.bottom())}};
    painter.fillPath(polygonPath(hills), {0.12, 0.25, 0.28, 1});

    if (face.edgeStyle == CutOutEdgeStyle::straight) {
        QPainterPath line;
        if (face.orientation == CutOutOrientation::vertical) {
            line.moveTo(r.center().x(), r.top());
            line.lineTo(r.center().x(), r.bottom());
        } else {
            line.moveTo(r.left(), r.center().y());
            line.lineTo(r.right(), r.center().y());
        }
        // The wider dark line goes first, so that the white line on top keeps a dark rim of (2.6 −
        // 1.7) / 2 = 0.45 on each side and stays visible against the pale sky.
        StrokeSpec under;
        under.color = CodableColor::black(0.45);
        under.width = 2.6;
        painter.strokePath(line, under);
        StrokeSpec over;
        over.color = {1, 1, 1, 1};
        over.width = 1.7;
        painter.strokePath(line, over);
    } else {
        // The other edge styles show the gap itself: a white shape from the same mask builder, a
        // faint checkerboard inside it and a thin dark edge. Density and depth matter only on this
        // branch.
        const QRectF band = cutOutBandRect(r, face.orientation);
        const QPainterPath cut = CutOutMask::makeMaskPath(band, face.orientation, face.edgeStyle, face.density, face.depth);
        painter.fillPath(cut, {1, 1, 1, 1});
        painter.save();
        painter.clipToPath(cut);
        QPainterPath checks;
        // Rounded up so that the 5 px squares also cover a remainder: a 44 × 5.76 band takes 9
        // columns and 2 rows. The squares then stick out past the band, and the clip to the cut
        // trims them.
        const int columns = static_cast<int>(std::ceil(band.width() / 5));
        const int rows = static_cast<int>(std::ceil(band.height() / 5));
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < columns; ++column)
                if ((row + column) % 2 == 0)
                    checks.addRect(band.left() + column * 5, band.top() + row * 5, 5, 5);
        painter.fillPath(checks, CodableColor::black(0.07));
        painter.restore();
        // Stroked after the restore, since the clip would otherwise hide the outer half of the
        // edge.
        StrokeSpec edge;
        edge.color = CodableColor::black(0.35);
        edge.width = 0.8;
        painter.strokePath(cut, edge);
    }

    QPainterPath frame;
    frame.addRect(r);
    StrokeSpec outline;
    outline.color = {1, 1, 1, 0.38};
    outline.width = 1;
    painter.strokePath(frame, outline);
}

void paintCutOutTile(LayerPainter& painter, QSizeF size, const CutOutTileFace& face, const TileLook& look) {
    paintTilePlate(painter, QRectF(QPointF(0, 0), size), 5, look);
    const QRectF canvas = cutOutCanvasRect(size);
    painter.save();
    painter.translate(canvas.left(), canvas.top());
    paintCutOutCanvas(painter, canvas.size(), face);
    painter.restore();
    if (face.isDIY)
        paintDIYBadge(painter, {5, 5});
}

// Turns arrow coordinates into canvas points: t runs along the direction theta from s, n across
// it. As y grows downward, a positive n lies below an arrow that points right.
QPointF along(QPointF s, double theta, double t, double n) {
    return {s.x() + t * std::cos(theta) - n * std::sin(theta), s.y() + t * std::sin(theta) + n * std::cos(theta)};
}

// Joins the lambdas' call operators in one object, from which std::visit picks by the face's type.
// A TileFace alternative that no lambda accepts fails to compile. C++20 deduces the template
// arguments of such an aggregate, so no deduction guide is needed.
template <class... Ts> struct Overloaded : Ts... { using Ts::operator()...; };

} // namespace

// The badge is sized from the measured text, 6 wider and 2 higher, so a translated label fits too.
// Measuring and drawing must use the same font, or the text would no longer match its box.
void paintDIYBadge(LayerPainter& painter, QPointF topLeft) {
    QFont font;
    font.setPixelSize(7);
    font.setBold(true);
    const QString text = localized("DIY");
    const QFontMetricsF metrics(font);
    const QRectF badge(topLeft, QSizeF(metrics.horizontalAdvance(text) + 6, metrics.height() + 2));
    painter.fillPath(roundedRectPath(badge, 2), CodableColor::black(0.45));
    painter.paint(badge, [&](QPainter& p) {
        p.setFont(font);
        p.setPen(CodableColor{1, 1, 1, 0.92}.toQColor());
        p.drawText(badge, Qt::AlignCenter, text);
    });
}

// The painters count on these heights: 34 leaves 4 above and below the 26 high stroke canvas, and
// 30 is exactly the plate of the text and highlighter tiles. Faces painted elsewhere bring their
// own constants.
double tileFaceHeight(const TileFace& face) {
    return std::visit(Overloaded{
                          [](const ArrowTileFace&) { return 42.0; },
                          [](const LineTileFace&) { return 34.0; },
                          [](const ShapeTileFace&) { return 34.0; },
                          [](const PenTileFace&) { return 34.0; },
                          [](const TextTileFace&) { return 30.0; },
                          [](const HighlighterTileFace&) { return 30.0; },
                          [](const FillTileFace&) { return 52.0; },
                          [](const CutOutTileFace&) { return 54.0; },
                          [](const StepTileFace&) { return kStepTileHeight; },
                          [](const MosaicTileFace&) { return kMosaicTileHeight; },
                          [](const CalloutTileFace&) { return kCalloutTileHeight; },
                      },
                      face);
}

void paintTileFace(QPainter& qpainter, QSizeF size, const TileFace& face, const TileLook& look) {
    // Written as a negated comparison so that a NaN size is turned away along with zero and
    // negative ones.
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    // The hint is set on the caller's painter and is not put back afterwards.
    qpainter.setRenderHint(QPainter::Antialiasing, true);
    LayerPainter painter(qpainter);
    std::visit(Overloaded{
                   [&](const ArrowTileFace& f) { paintArrowTile(painter, size, f, look); },
                   [&](const LineTileFace& f) { paintLineTile(painter, size, f, look); },
                   [&](const ShapeTileFace& f) { paintShapeTile(painter, size, f, look); },
                   [&](const PenTileFace& f) { paintPenTile(painter, size, f, look); },
                   [&](const TextTileFace& f) { paintTextTile(painter, size, f, look); },
                   [&](const HighlighterTileFace& f) { paintHighlighterTile(painter, size, f, look); },
                   [&](const FillTileFace& f) { paintFillTile(painter, size, f, look); },
                   [&](const CutOutTileFace& f) { paintCutOutTile(painter, size, f, look); },
                   [&](const StepTileFace& f) { paintStepTile(painter, size, f, look); },
                   [&](const MosaicTileFace& f) { paintMosaicTile(painter, size, f, look); },
                   [&](const CalloutTileFace& f) { paintCalloutTile(painter, size, f, look); },
               },
               face);
}

// Step and mosaic faces take their text from their own modules, and a cut-out's is put together
// here. A DIY vertical cut with density 1 and depth 2 reads "DIY Vertical", the edge's name, then
// "· 1.0 / 2.0". The numbers are left out for a straight edge, which is painted without them.
QString tileFaceToolTip(const TileFace& face) {
    if (const auto* step = std::get_if<StepTileFace>(&face))
        return stepShapeLabel(step->shape);
    if (const auto* mosaic = std::get_if<MosaicTileFace>(&face))
        return mosaicTileHelpText(mosaic->style, mosaic->shape, mosaic->isDIY, mosaic->amount);
    const auto* cut = std::get_if<CutOutTileFace>(&face);
    if (!cut)
        return {};
    QString text;
    if (cut->isDIY)
        text += localized("DIY") + QLatin1Char(' ');
    text += cut->orientation == CutOutOrientation::vertical ? localized("Vertical") : localized("Horizontal");
    text += QLatin1Char(' ') + CutOutEdgeStyles::displayName(cut->edgeStyle);
    if (cut->edgeStyle != CutOutEdgeStyle::straight)
        text += QStringLiteral(" \u00B7 %1 / %2").arg(cut->density, 0, 'f', 1).arg(cut->depth, 0, 'f', 1);
    return text;
}

namespace {

// The parts of a face key, each ended by a separator no part holds.
struct FaceKey {
    QString text;
    FaceKey& add(double v) {
        // 17 significant digits are enough to tell any two different doubles apart, so values that
        // differ only in their last bits still get different keys.
        text += QString::number(v, 'g', 17) + QLatin1Char(';');
        return *this;
    }
    // The cast selects the double overload, which holds every 32-bit int exactly; without it the
    // function would call itself.
    FaceKey& add(int v) { return add(double(v)); }
    FaceKey& add(bool v) { return add(v ? 1 : 0); }
    FaceKey& add(const CodableColor& c) { return add(c.r).add(c.g).add(c.b).add(c.a); }
    // The length in front keeps free text from passing for several parts: the label "1;" is
    // written as "2:1;;". Pass a QString and not a literal, because a char pointer would choose
    // the bool overload.
    FaceKey& add(const QString& v) {
        text += QString::number(v.size()) + QLatin1Char(':') + v + QLatin1Char(';');
        return *this;
    }
    // Scoped enums do not convert to int by themselves, so they are written by value here.
    // Renumbering an enum therefore changes the keys.
    template <typename E>
        requires std::is_enum_v<E>
    FaceKey& add(E v) {
        return add(int(v));
    }
};

} // namespace

// Appends the fields in a fixed order behind the variant's index. The index separates types with
// the same fields: an opaque red highlighter gives "5;1;0;0;1;" and a fill of that colour
// "6;1;0;0;1;". A new field must be added here by hand, as the static_assert catches only a new
// type. Size and TileLook also change the pixels but are not part of the key, so whoever keeps
// painted faces has to tell those apart as well.
QString tileFaceKey(const TileFace& face) {
    FaceKey key;
    key.add(int(face.index()));
    std::visit(
        [&key](const auto& f) {
            using F = std::decay_t<decltype(f)>;
            if constexpr (std::is_same_v<F, ArrowTileFace>)
                key.add(f.color).add(f.headStyle).add(f.lineStyle).add(f.strokeWidth).add(f.isDIY);
            else if constexpr (std::is_same_v<F, LineTileFace>)
                key.add(f.color).add(f.lineStyle).add(f.width);
            else if constexpr (std::is_same_v<F, ShapeTileFace>)
                key.add(f.color).add(f.width).add(f.dashed).add(f.kind);
            else if constexpr (std::is_same_v<F, PenTileFace>)
                key.add(f.color).add(f.width);
            else if constexpr (std::is_same_v<F, TextTileFace>)
                key.add(f.color).add(f.fontSize);
            else if constexpr (std::is_same_v<F, HighlighterTileFace> || std::is_same_v<F, FillTileFace>)
                key.add(f.color);
            else if constexpr (std::is_same_v<F, CutOutTileFace>)
                key.add(f.orientation).add(f.edgeStyle).add(f.density).add(f.depth).add(f.isDIY);
            else if constexpr (std::is_same_v<F, StepTileFace>)
                key.add(f.shape).add(f.color).add(f.textColor).add(f.label);
            else if constexpr (std::is_same_v<F, MosaicTileFace>)
                key.add(f.style).add(f.shape).add(f.amount).add(f.isDIY);
            else if constexpr (std::is_same_v<F, CalloutTileFace>)
                key.add(f.shape).add(f.tail).add(f.fill).add(f.outline).add(f.text).add(f.outlined);
            else
                static_assert(sizeof(F) == 0, "every face names what it is painted from");
        },
        face);
    return key.text;
}

void paintTilePlate(LayerPainter& painter, const QRectF& rect, double cornerRadius, const TileLook& look) {
    // Inset by half the selected ring so that the whole ring shows inside the face, where
    // the widget can paint it.
    const QPainterPath plate = roundedRectPath(rect.adjusted(1, 1, -1, -1), cornerRadius);
    // The inset is the same in both states, so selecting a tile changes colours and ring width but
    // never moves the plate.
    painter.fillPath(plate, look.selected ? look.accent.withAlpha(0.26) : inspectorTileBackground());
    StrokeSpec ring;
    ring.color = look.selected ? look.accent : CodableColor{1, 1, 1, 0.18};
    ring.width = look.selected ? 2 : 1;
    painter.strokePath(plate, ring);
}

void paintColorSwatch(QPainter& qpainter, QSizeF size, const CodableColor& fill, const TileLook& look) {
    if (!(size.width() > 0) || !(size.height() > 0))
        return;
    qpainter.setRenderHint(QPainter::Antialiasing, true);
    LayerPainter painter(qpainter);
    // The circle is 18 wide, centred, and half of the selected ring's 2 px brings it to 20. In a
    // 28 × 28 size it runs from 5 to 23 and the ring reaches 4 and 24. It is not scaled down for a
    // size below 20.
    const QRectF circle(QPointF((size.width() - 20) / 2 + 1, (size.height() - 20) / 2 + 1), QSizeF(18, 18));
    QPainterPath path;
    path.addEllipse(circle);
    painter.fillPath(path, fill);
    StrokeSpec ring;
    ring.color = look.selected ? look.accent : CodableColor{1, 1, 1, 0.38};
    ring.width = look.selected ? 2 : 1;
    painter.strokePath(path, ring);
}

MiniArrowGlyph miniArrowGlyph(QSizeF canvas, ArrowHeadStyle head, ArrowLineStyle line, double strokeWidth) {
    MiniArrowGlyph glyph;
    const QPointF s(canvas.width() - 6, 6);
    const QPointF e(6, canvas.height() - 6);
    const double len = std::hypot(e.x() - s.x(), e.y() - s.y());
    // S and E coincide in a 12 × 12 canvas, where the arrow has no direction; a size that is not
    // finite is stopped here too. The glyph then keeps its empty flag.
    if (!(len > 0) || !std::isfinite(len))
        return glyph;
    glyph.empty = false;
    glyph.length = len;
    const double theta = std::atan2(e.y() - s.y(), e.x() - s.x());
    const double width = std::isfinite(strokeWidth) ? strokeWidth : 1;
    auto P = [&](double t, double n) { return along(s, theta, t, n); };
    // Half-width of a head per unit of length, so a head shortened to k keeps its 30° sides: the
    // full 8.66 gives 5 again.
    const double tan30 = 5 / kFullHeadLength;

    if (line == ArrowLineStyle::solid && head != ArrowHeadStyle::none) {
        // Half the shaft's thickness, an eighth of the stroke width but at least 0.75: a width of
        // 4 gives 0.75, a width of 12 gives 1.5.
        const double a = std::max(0.125 * width, 0.75);
        glyph.halfWidth = a;
        if (head == ArrowHeadStyle::start) {
            const double k = std::min(0.85 * len, kFullHeadLength);
            const double q = k * tan30;
            const double t1 = std::min(k + a, len);
            glyph.body = {P(0, 0), P(k, -q), P(t1, -a), P(len, -a), P(len, a), P(t1, a), P(k, q)};
            glyph.headLength = k;
            glyph.headHalfWidth = q;
            glyph.startNeck = t1;
        } else if (head == ArrowHeadStyle::end) {
            // The head takes at most 85 % of the length, so a short arrow keeps some shaft. At
            // length 45.7 the cap would be 38.8, and the full 8.66 is used.
            const double k = std::min(0.85 * len, kFullHeadLength);
            const double q = k * tan30;
            const double b = len - k;
            const double t2 = std::min(b + a, len);
            glyph.body = {P(0, -a), P(t2, -a), P(b, -q), P(len, 0), P(b, q), P(t2, a), P(0, a)};
            glyph.headLength = k;
            glyph.headHalfWidth = q;
            glyph.endNeck = t2;
        } else {
            // With two heads each may take 44 % of the length, which leaves at least 12 % between
            // them.
            const double k = std::min(0.44 * len, kFullHeadLength);
            const double q = k * tan30;
            // The neck offset shrinks as the shaft's half-width a nears the head's half-width q,
            // and is never negative: a = 0.75 with q = 5 gives 0.75, a = 4 gives 1.
            const double g = std::max(0.0, std::min(a, q - a));
            // Both necks are held at the middle of the arrow, so d1 never passes d2 and the two
            // sides of the shaft cannot cross.
            const double d1 = std::min(k + g, len / 2);
            const double b = len - k;
            const double d2 = std::max(b + g, len / 2);
            glyph.body = {P(0, 0), P(k, -q), P(d1, -a), P(d2, -a), P(b, -q),
                          P(len, 0), P(b, q), P(d2, a), P(d1, a), P(k, q)};
            glyph.headLength = k;
            glyph.headHalfWidth = q;
            glyph.startNeck = d1;
            glyph.endNeck = d2;
        }
        return glyph;
    }

    const bool startHead = ArrowHeadStyles::hasStartHead(head);
    const bool endHead = ArrowHeadStyles::hasEndHead(head);
    const double c = head != ArrowHeadStyle::none ? kFullHeadLength : 0;
    // The shaft stops at the base of each head, so its round cap ends under the triangle and does
    // not blunt the tip.
    glyph.shaft = QLineF(startHead ? P(c, 0) : s, endHead ? P(len - c, 0) : e);
    glyph.shaftWidth = std::max(width / 5, 1.0);
    if (line == ArrowLineStyle::dashed)
        glyph.shaftDash = DashPattern{5, 3};
    else if (line == ArrowLineStyle::dotted)
        glyph.shaftDash = DashPattern{2, 3};
    if (head != ArrowHeadStyle::none) {
        glyph.headLength = kFullHeadLength;
        glyph.headHalfWidth = 5;
    }
    // The two back corners lie 10 from the tip, 30° to either side of the direction, which puts
    // the base 8.66 behind the tip and makes it 10 wide.
    auto headAt = [](QPointF tip, double angle) {
        return QPolygonF{{tip, tip - 10 * QPointF(std::cos(angle - 30 * kDegree), std::sin(angle - 30 * kDegree)),
                          tip - 10 * QPointF(std::cos(angle + 30 * kDegree), std::sin(angle + 30 * kDegree))}};
    };
    if (endHead)
        glyph.heads.push_back(headAt(e, theta));
    // The start head points away from the end, hence the half turn.
    if (startHead)
        glyph.heads.push_back(headAt(s, theta + kTilePi));
    return glyph;
}

// Rises from the bottom left to the top right, 6 px inside the canvas. The control points lie
// about a third and two thirds across at opposite heights, which bends the line into an S.
QPainterPath penCurvePath(QSizeF canvas) {
    const double W = canvas.width();
    const double H = canvas.height();
    QPainterPath path;
    path.moveTo(6, H - 6);
    path.cubicTo(QPointF(0.33 * W, 6), QPointF(0.67 * W, H - 6), QPointF(W - 6, 6));
    return path;
}

// In the 26 high canvas a pen of 30 is drawn 22 wide, while thinner pens keep their real width.
double penCurveStrokeWidth(QSizeF canvas, double width) { return std::min(canvas.height() - 4, width); }

std::optional<DashPattern> lineTileDash(ArrowLineStyle style) {
    // There is no default case, so a compiler can warn when a new line style is not handled. The
    // arrow glyph has its own dash lengths, which a change here does not reach.
    switch (style) {
    case ArrowLineStyle::dashed:
        return DashPattern{6, 4};
    case ArrowLineStyle::dotted:
        return DashPattern{2, 4};
    case ArrowLineStyle::solid:
        break;
    }
    return std::nullopt;
}

// A 56 × 50 canvas gives a 44 × 36 picture at (6, 7). The lower bound of 1 keeps the band and the
// gradients from getting an empty picture.
QRectF cutOutPictureRect(QSizeF canvas) {
    return {6, 7, std::max(canvas.width() - 12, 1.0), std::max(canvas.height() - 14, 1.0)};
}

QRectF cutOutBandRect(const QRectF& picture, CutOutOrientation orientation) {
    if (orientation == CutOutOrientation::vertical) {
        const double w = 0.12 * picture.width();
        return {picture.center().x() - w / 2, picture.top(), w, picture.height()};
    }
    const double h = 0.16 * picture.height();
    return {picture.left(), picture.center().y() - h / 2, picture.width(), h};
}

// A 60 × 54 face gives a 56 × 50 canvas; a face under 4 px gives zero, not a negative size.
QRectF cutOutCanvasRect(QSizeF size) {
    return {2, 2, std::max(size.width() - 4, 0.0), std::max(size.height() - 4, 0.0)};
}

} // namespace vesk
