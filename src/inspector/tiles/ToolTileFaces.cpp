/*
 * Draws the faces of step, mosaic and callout tiles through the layer painter. The mosaic and
 * callout tiles lay down a plate, move the origin inside a margin and hand the smaller canvas to a
 * preview function, which works from (0, 0). The step tile has no plate, so its selection shows as
 * a ring on the badge itself. Nothing is kept between calls: sizes, colours and shapes come from
 * the arguments each time.
 */
#include "inspector/tiles/ToolTileFaces.h"

#include "foundation/Localization.h"
#include "inspector/CalloutQuickStyles.h"
#include "inspector/MosaicPresets.h"
#include "inspector/StepShapeTiles.h"
#include "layers/LayerPainter.h"

#include <QFont>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace vesk {

QRectF stepTileBadgeRect(QSizeF size, StepShape shape) {
    const QSizeF badge = stepTileBadgeSize(shape);
    return {QPointF((size.width() - badge.width()) / 2, (size.height() - badge.height()) / 2), badge};
}

QPointF stepTileLabelCenter(QSizeF size, StepShape shape) {
    const QPointF centre = stepTileBadgeRect(size, shape).center();
    return shape == StepShape::teardrop ? centre - QPointF(5, 0) : centre;
}

void paintStepTile(LayerPainter& painter, QSizeF size, const StepTileFace& face, const TileLook& look) {
    const QRectF frame = stepTileBadgeRect(size, face.shape);
    const QPainterPath badge = stepShapePreviewPath(face.shape, frame);
    painter.save();
    // Black at 0.28, radius 2, 1 down (the painter's offsets point up).
    painter.setShadow(ShadowParams{0.28, QPointF(0, -1), 2});
    // The ring below is stroked while the shadow is still set; the restore comes before the label,
    // which is drawn without it.
    painter.fillPath(badge, face.color);
    if (look.selected) {
        StrokeSpec ring;
        ring.color = look.accent;
        ring.width = 2;
        painter.strokePath(badge, ring);
    }
    painter.restore();

    QFont font;
    font.setPixelSize(13);
    font.setBold(true);
    const QPointF centre = stepTileLabelCenter(size, face.shape);
    // As wide as the badge but centred on the label's centre, so for the teardrop it reaches 5
    // past the badge's left edge.
    const QRectF box(centre.x() - frame.width() / 2, frame.top(), frame.width(), frame.height());
    painter.paint(box, [&](QPainter& p) {
        p.setFont(font);
        p.setPen(face.textColor.toQColor());
        p.drawText(box, Qt::AlignCenter, face.label);
    });
}

std::vector<PreviewSquare> pixelatePreviewSquares(QSizeF canvas, double amount) {
    std::vector<PreviewSquare> squares;
    const double W = canvas.width();
    const double H = canvas.height();
    // Rows start at 3 and must start above H - 2, so a canvas up to 5 high has none.
    if (H - 2 <= 3)
        return squares;
    const double raw = 0.45 * amount;
    // An amount of 10 gives blocks of 4.5 and squares of 3.5; 2 gives 0.9, raised to 3, with
    // squares of 2. The finite check comes first because clamp passes NaN through, and it sends
    // infinity to 3, not 11.
    const double block = std::isfinite(raw) ? std::clamp(raw, 3.0, 11.0) : 3.0;
    const double cell = std::max(block - 1, 2.0);
    std::size_t count = 0;
    for (double y = 3; y < H - 2; y += block)
        for (double x = 4; x < W - 2; x += block)
            squares.push_back({QRectF(x, y, cell, cell), kMosaicPreviewGreys[count++ % kMosaicPreviewGreys.size()]});
    // The count runs on from row to row, so the greys shift between rows unless a row's length is
    // a multiple of the table's. The last square of a row or column may reach past the 2 margin,
    // since only its start is tested.
    return squares;
}

void drawPixelatePreview(LayerPainter& painter, QSizeF canvas, double amount) {
    // One fill per grey: the squares never overlap, and each fill composites on its own,
    // so six fills cost what six squares would instead of what dozens do.
    std::array<QPainterPath, kMosaicPreviewGreys.size()> byGrey;
    for (const PreviewSquare& square : pixelatePreviewSquares(canvas, amount)) {
        // Comparing doubles exactly is sound here: each square's grey was copied from this same
        // table, so the search finds it.
        const auto grey = std::find(kMosaicPreviewGreys.begin(), kMosaicPreviewGreys.end(), square.white);
        byGrey[std::size_t(grey - kMosaicPreviewGreys.begin())].addRect(square.rect);
    }
    for (std::size_t i = 0; i < byGrey.size(); ++i)
        if (!byGrey[i].isEmpty())
            painter.fillPath(byGrey[i], {kMosaicPreviewGreys[i], kMosaicPreviewGreys[i], kMosaicPreviewGreys[i], 1});
}

void drawBlurPreview(LayerPainter& painter, QSizeF canvas, double amount) {
    const double raw = amount / 18;
    // An amount of 18 or more gives 1, hence a spread of 15; 3.6 or less gives 0.2 and a spread of
    // 8.6.
    const double s = std::isfinite(raw) ? std::clamp(raw, 0.2, 1.0) : 0.2;
    const double spread = 8 * s + 7;
    const double base = 0.08 * s + 0.1;
    for (double k : {0.0, 0.2, 0.4, 0.6, 0.8, 1.0}) {
        // At full strength the insets run from 5 to 20 and the alphas from 0.1 to 0.28. The ovals
        // are nested, so their light adds up toward the middle.
        const double i = k * spread + 5;
        const QRectF oval(i, 0.6 * i, canvas.width() - 2 * i, canvas.height() - 1.2 * i);
        // Large insets use up a small canvas: one 40 wide has nothing left at inset 20.
        if (!(oval.width() > 0) || !(oval.height() > 0))
            continue;
        QPainterPath path;
        path.addEllipse(oval);
        painter.fillPath(path, {0.75, 0.75, 0.75, k * base + 0.1});
    }
}

void drawMosaicTilePreview(LayerPainter& painter, QSizeF canvas, const MosaicTileFace& face) {
    const QPainterPath clip = mosaicTileClipPath(face.shape, canvas);
    painter.save();
    painter.clipToPath(clip);
    if (face.style == MosaicStyle::gaussian)
        drawBlurPreview(painter, canvas, face.amount);
    else
        drawPixelatePreview(painter, canvas, face.amount);
    StrokeSpec outline;
    outline.color = {1, 1, 1, 0.38};
    outline.width = 1;
    // Stroked with the clip still set, so the part of the line outside the shape is cut away.
    painter.strokePath(clip, outline);
    painter.restore();
}

void paintMosaicTile(LayerPainter& painter, QSizeF size, const MosaicTileFace& face, const TileLook& look) {
    paintTilePlate(painter, QRectF(QPointF(0, 0), size), 4, look);
    painter.save();
    painter.translate(3, 3);
    // A margin of 3 on each side; a tile smaller than that gives an empty canvas, not a negative
    // one. The DIY badge follows the restore, in the tile's own coordinates and on top of the
    // preview.
    drawMosaicTilePreview(painter, QSizeF(std::max(size.width() - 6, 0.0), std::max(size.height() - 6, 0.0)), face);
    painter.restore();
    if (face.isDIY)
        paintDIYBadge(painter, {4, 4});
}

void drawCalloutQuickStylePreview(LayerPainter& painter, QSizeF canvas, const CalloutTileFace& face) {
    const QRectF body = calloutPreviewBodyRect(canvas, face.tail);
    if (!(body.width() > 0) || !(body.height() > 0))
        return;
    if (face.tail != CalloutTailStyle::none) {
        // The tail goes first so that the body's fill and outline lie over the place where the two
        // meet.
        const QPainterPath tail = calloutPreviewTailPath(face.tail, body, canvas.height());
        if (!tail.isEmpty()) {
            painter.fillPath(tail, face.fill);
            if (face.outlined) {
                StrokeSpec stroke;
                stroke.color = face.outline;
                stroke.width = 2;
                painter.strokePath(tail, stroke);
            }
        }
    }
    const QPainterPath outline = calloutPreviewBodyPath(face.shape, body);
    painter.fillPath(outline, face.fill);
    if (face.outlined) {
        StrokeSpec stroke;
        stroke.color = face.outline;
        stroke.width = 3;
        painter.strokePath(outline, stroke);
    }
    QFont font;
    font.setPixelSize(22);
    font.setWeight(QFont::DemiBold);
    const QRectF textBox(body.center().x() - 20, body.center().y() - 16, 40, 32);
    painter.paint(textBox, [&](QPainter& p) {
        p.setFont(font);
        p.setPen(face.text.toQColor());
        p.drawText(textBox, Qt::AlignCenter, localized("A"));
    });
}

void paintCalloutTile(LayerPainter& painter, QSizeF size, const CalloutTileFace& face, const TileLook& look) {
    paintTilePlate(painter, QRectF(QPointF(0, 0), size), 5, look);
    painter.save();
    painter.translate(2, 2);
    drawCalloutQuickStylePreview(painter, QSizeF(std::max(size.width() - 4, 0.0), std::max(size.height() - 4, 0.0)), face);
    painter.restore();
}

} // namespace vesk
