// What the tool overlay paints, and the alert that edits a text.
#include "video/view/VideoToolOverlayView.h"

#include "foundation/Localization.h"
#include "foundation/SystemColors.h"
#include "layers/ArrowPolygon.h"
#include "layers/StrokeStyle.h"
#include "ui/FusionAppearance.h"
#include "video/model/VideoEditorVM.h"

#include <QDialog>
#include <QEvent>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace vesk {

namespace {

double clampDrawn(double x, double lo, double hi) { return std::isnan(x) ? lo : std::clamp(x, lo, hi); }

// The editor's views are always dark.
const QPalette& editorPalette() {
    static const QPalette palette = FusionAppearance::darkPalette();
    return palette;
}

QColor white(double alpha) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(alpha)); }

QPainterPath roundedRect(const QRectF& r, double radius) {
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

// A stroke of width `width` in `colour` with the dash of `style`. The dash lengths are in
// points; Qt counts them in pen widths.
QPen styledPen(const QColor& colour, double width, ArrowLineStyle style) {
    QPen pen(colour, width);
    pen.setJoinStyle(Qt::RoundJoin);
    if (style == ArrowLineStyle::solid) {
        pen.setCapStyle(Qt::RoundCap);
        return pen;
    }
    QList<qreal> pattern = style == ArrowLineStyle::dashed ? QList<qreal>{8, 5} : QList<qreal>{2, 4};
    const double scale = width / 8;
    for (qreal& entry : pattern) {
        if (scale >= 1)
            entry *= scale;
        entry = std::max(entry, 1.0) / width;
    }
    pen.setDashPattern(pattern);
    pen.setDashOffset(0);
    pen.setCapStyle(style == ArrowLineStyle::dotted ? Qt::RoundCap : Qt::FlatCap);
    return pen;
}

ArrowLineStyle lineStyleOf(const AnnotationRegion& a) {
    if (a.lineStyleRaw)
        if (auto style = ArrowLineStyles::fromRaw(*a.lineStyleRaw))
            return *style;
    return ArrowLineStyle::solid;
}

QString directionOf(const AnnotationRegion& a) {
    static const QStringList known{QStringLiteral("upRight"), QStringLiteral("upLeft"), QStringLiteral("downRight"),
                                   QStringLiteral("downLeft")};
    if (a.lineDirectionRaw && known.contains(*a.lineDirectionRaw))
        return *a.lineDirectionRaw;
    return QStringLiteral("upRight");
}

bool visibleAt(const AnnotationRegion& a, double t) { return a.startSec <= t && t <= a.endSec; }

// The stroke of an arrow or a line in a view rectangle: its width and its two ends, inset
// by the width from the rectangle.
struct Stroke {
    double width;
    QPointF start;
    QPointF end;
};

Stroke strokeIn(const AnnotationRegion& a, const QRectF& r) {
    const double w = clampDrawn(a.fontSize, 2, 18);
    // Widget coordinates: the visually lower edge is the larger y.
    const double x1 = r.left() + w;
    const double x2 = r.right() - w;
    const double lower = r.bottom() - w;
    const double upper = r.top() + w;
    const QString direction = directionOf(a);
    if (direction == QLatin1String("upLeft"))
        return {w, {x2, lower}, {x1, upper}};
    if (direction == QLatin1String("downRight"))
        return {w, {x1, upper}, {x2, lower}};
    if (direction == QLatin1String("downLeft"))
        return {w, {x2, upper}, {x1, lower}};
    return {w, {x1, lower}, {x2, upper}};
}

double headLength(double width) { return std::max(3 * width, 12.0); }

} // namespace

QColor VideoToolOverlayView::annotationColor(const AnnotationRegion& a) {
    return VideoEditorVM::color(a.colorRGBA, SystemColors::dark(SystemColor::yellow));
}

// ----- Painting ----------------------------------------------------------------------

void VideoToolOverlayView::paintEvent(QPaintEvent*) {
    if (!m_model)
        return;
    const double t = m_model->playheadPosition();
    const auto& list = m_model->annotationRegions();
    const AnnotationRegion* selected = selectedAnnotation();
    // During playback most ticks leave the same annotations visible: the picture of the
    // last paint is reused until the list, the selection, the size or the visible set
    // changes, so a tick costs one image draw instead of every path again; a change then
    // repaints only where annotations came, went or changed.
    PictureKey key;
    key.listVersion = m_listVersion;
    key.selected = selected ? std::optional<QUuid>(selected->id) : std::nullopt;
    key.size = size();
    key.devicePixelRatio = devicePixelRatioF();
    key.visible.reserve(64);
    for (std::size_t i = 0; i < list.size(); ++i)
        if (visibleAt(list[i], t))
            key.visible.push_back(i);
    if (!m_picture || !(m_pictureKey == key)) {
        repaintPicture(key, selected);
        m_pictureKey = std::move(key);
    }
    if (m_pictureKey.visible.empty() && !selected)
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), *m_picture);
}

void VideoToolOverlayView::repaintPicture(const PictureKey& key, const AnnotationRegion* selected) {
    const auto& list = m_model->annotationRegions();
    const double dpr = key.devicePixelRatio;
    const QSize deviceSize = (QSizeF(size()) * dpr).toSize();
    // What the picture is to show, in painting order: spotlights first, so they darken
    // only the picture and the spotlights before them; the selected annotation last, over
    // everything.
    std::vector<AnnotationRegion> spotlights;
    std::vector<ShownAnnotation> shown;
    for (std::size_t i : key.visible)
        if (&list[i] != selected) {
            if (list[i].kind == AnnotationKind::spotlight)
                spotlights.push_back(list[i]);
            else
                shown.push_back(ShownAnnotation{list[i], false, {}});
        }
    if (selected)
        shown.push_back(ShownAnnotation{*selected, true, {}});
    const bool sameLayer = m_spotlightLayer ? m_spotlightLayer->records == spotlights : spotlights.empty();
    const bool sameCanvas = m_picture && m_picture->size() == deviceSize && m_picture->devicePixelRatio() == dpr;

    // Where the picture changes: the places of the annotations that came, went or changed.
    // A change of the spotlights or the canvas changes all of it.
    // The annotations shown last time, by id; a damaged list that repeats one is simply
    // painted whole.
    QHash<QUuid, const ShownAnnotation*> before;
    bool repeats = false;
    for (const ShownAnnotation& s : m_shown) {
        if (before.contains(s.record.id))
            repeats = true;
        else
            before.insert(s.record.id, &s);
    }
    std::optional<QRegion> changed;
    if (sameLayer && sameCanvas && !repeats)
        changed = changedRegion(before, shown);
    if (changed && changed->isEmpty()) {
        // Nothing that shows moved: every annotation lies where it did (one new or
        // changed lies wholly outside the widget).
        for (ShownAnnotation& s : shown)
            if (const ShownAnnotation* was = before.value(s.record.id))
                s.deviceBounds = was->deviceBounds;
        m_shown = std::move(shown);
        return;
    }
    const QRect whole(QPoint(0, 0), deviceSize);
    // Repainting half the picture in pieces costs about what painting it whole does.
    if (changed) {
        qint64 area = 0;
        for (const QRect& r : *changed)
            area += static_cast<qint64>(r.width()) * r.height();
        if (2 * area > static_cast<qint64>(whole.width()) * whole.height())
            changed.reset();
    }

    if (!sameLayer || !sameCanvas || !m_spotlightLayer) {
        if (spotlights.empty()) {
            m_spotlightLayer.reset();
        } else if (!sameLayer || !sameCanvas) {
            QImage layer(deviceSize, QImage::Format_ARGB32_Premultiplied);
            layer.setDevicePixelRatio(dpr);
            layer.fill(Qt::transparent);
            QPainter painter(&layer);
            painter.setRenderHint(QPainter::Antialiasing, true);
            for (const AnnotationRegion& a : spotlights)
                paintSpotlight(painter, a, false);
            painter.end();
            m_spotlightLayer = SpotlightLayer{std::move(spotlights), size(), dpr, std::move(layer)};
        }
    }
    if (!changed) {
        // Shared until painted on, then copied: one copy of the layer.
        m_picture = m_spotlightLayer ? m_spotlightLayer->image : QImage(deviceSize, QImage::Format_ARGB32_Premultiplied);
        if (!m_spotlightLayer)
            m_picture->fill(Qt::transparent);
        m_picture->setDevicePixelRatio(dpr);
    }
    QPainter painter(&*m_picture);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setRenderHint(QPainter::TextAntialiasing, true);
    if (changed) {
        // The changed places as the spotlights leave them, then every annotation that
        // reaches them over that, in order: the same pixels a whole repaint gives.
        painter.setClipRegion(dpr == 1 ? *changed : QTransform::fromScale(1 / dpr, 1 / dpr).map(*changed));
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        if (m_spotlightLayer)
            painter.drawImage(QPointF(0, 0), m_spotlightLayer->image);
        else
            painter.fillRect(rect(), Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    // Kept pictures may hold up to eight times the widget's own pixels.
    qsizetype budget = 8 * static_cast<qsizetype>(deviceSize.width()) * deviceSize.height() * 4;
    QSet<QUuid> used;
    const QRect reach = changed ? changed->boundingRect() : whole;
    for (ShownAnnotation& s : shown) {
        if (s.selected && s.record.kind == AnnotationKind::spotlight) {
            paintSpotlight(painter, s.record, true);
            s.deviceBounds = whole;
            continue;
        }
        // Untouched annotations outside the changed places keep their pixels; their
        // kept pictures stay.
        const ShownAnnotation* was = changed ? before.value(s.record.id) : nullptr;
        const QRect known = was && was->selected == s.selected && was->record == s.record ? was->deviceBounds : QRect();
        if (!known.isNull() && !known.intersects(reach)) {
            s.deviceBounds = known;
            used.insert(s.record.id);
            continue;
        }
        s.deviceBounds = drawAnnotationPicture(painter, s.record, s.selected, budget, used);
    }
    painter.end();
    // Only the pictures of what shows now are kept.
    for (auto it = m_annotationPictures.begin(); it != m_annotationPictures.end();)
        it = used.contains(it.key()) ? std::next(it) : m_annotationPictures.erase(it);
    m_shown = std::move(shown);
}

std::optional<QRegion> VideoToolOverlayView::changedRegion(const QHash<QUuid, const ShownAnnotation*>& before,
                                                           const std::vector<ShownAnnotation>& shown) const {
    QHash<QUuid, const ShownAnnotation*> after;
    for (const ShownAnnotation& s : shown)
        if (after.contains(s.record.id))
            return std::nullopt;
        else
            after.insert(s.record.id, &s);
    // Annotations on both sides must keep their order, or what lies over what changes.
    std::vector<QUuid> orderBefore, orderAfter;
    for (const ShownAnnotation& s : m_shown)
        if (after.contains(s.record.id))
            orderBefore.push_back(s.record.id);
    for (const ShownAnnotation& s : shown)
        if (before.contains(s.record.id))
            orderAfter.push_back(s.record.id);
    if (orderBefore != orderAfter)
        return std::nullopt;
    const double dpr = devicePixelRatioF();
    const QRect whole(QPoint(0, 0), (QSizeF(size()) * dpr).toSize());
    QRegion region;
    for (const ShownAnnotation& s : m_shown) {
        const ShownAnnotation* now = after.value(s.record.id);
        if (!now || now->selected != s.selected || !(now->record == s.record))
            region += s.deviceBounds;
    }
    for (const ShownAnnotation& s : shown) {
        const ShownAnnotation* was = before.value(s.record.id);
        if (was && was->selected == s.selected && was->record == s.record)
            continue;
        if (s.selected && s.record.kind == AnnotationKind::spotlight)
            return std::nullopt;
        const QRectF bounds = paintedBounds(s.record, s.selected).intersected(QRectF(rect()));
        if (!std::isfinite(bounds.x()) || !std::isfinite(bounds.y()) || !std::isfinite(bounds.width()) ||
            !std::isfinite(bounds.height()))
            return std::nullopt;
        region += QRectF(bounds.topLeft() * dpr, bounds.size() * dpr).toAlignedRect() & whole;
    }
    return region;
}

void VideoToolOverlayView::changeEvent(QEvent* event) {
    // Texts are measured and drawn in the widget's font.
    if (event->type() == QEvent::FontChange) {
        m_measured.clear();
        m_picture.reset();
        m_annotationPictures.clear();
    }
    QWidget::changeEvent(event);
}

QRectF VideoToolOverlayView::paintedBounds(const AnnotationRegion& a, bool selected) const {
    const QRectF r = viewRect(a.rect);
    QRectF bounds = r;
    if (a.kind == AnnotationKind::arrow || a.kind == AnnotationKind::line) {
        // The ends and, for an arrow, the wings of a head at either end; round caps and
        // joins reach half the stroke past them.
        const auto [w, start, end] = strokeIn(a, r);
        QPolygonF points{start, end};
        if (a.kind == AnnotationKind::arrow) {
            const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
            const double length = headLength(w);
            for (const auto& [tip, a0] : {std::pair{end, angle}, std::pair{start, angle + std::numbers::pi}})
                for (double side : {-1.0, 1.0})
                    points << tip - length * QPointF(std::cos(a0 + side * std::numbers::pi / 7),
                                                     std::sin(a0 + side * std::numbers::pi / 7));
        }
        const double reach = w / 2 + 1;
        bounds = bounds.united(points.boundingRect().adjusted(-reach, -reach, reach, reach));
    }
    // The frame's pen and the selection's handles reach a few pixels past the frame,
    // a shape's stroke half its width; antialiased edges one more.
    double margin = selected ? 8 : 4;
    if (a.kind == AnnotationKind::shape)
        margin += clampDrawn(a.fontSize, 2, 14);
    return bounds.adjusted(-margin, -margin, margin, margin);
}

QRect VideoToolOverlayView::drawAnnotationPicture(QPainter& painter, const AnnotationRegion& a, bool selected,
                                                  qsizetype& budget, QSet<QUuid>& used) {
    const double dpr = devicePixelRatioF();
    auto it = m_annotationPictures.find(a.id);
    const bool kept = it != m_annotationPictures.end() && it->selected == selected && it->size == size() &&
                      it->devicePixelRatio == dpr && it->record == a;
    if (!kept) {
        // Whole device pixels, inside the widget: what lies outside it never shows. A
        // record whose numbers are not numbers is painted straight, as the widget.
        QRectF bounds = paintedBounds(a, selected).intersected(QRectF(rect()));
        if (!std::isfinite(bounds.x()) || !std::isfinite(bounds.y()) || !std::isfinite(bounds.width()) ||
            !std::isfinite(bounds.height()))
            bounds = QRectF(rect());
        const QRect device = QRectF(bounds.topLeft() * dpr, bounds.size() * dpr).toAlignedRect();
        const qsizetype bytes = static_cast<qsizetype>(device.width()) * device.height() * 4;
        if (it != m_annotationPictures.end())
            m_annotationPictures.erase(it);
        if (device.isEmpty())
            return device;
        if (bytes > budget) {
            paintAnnotation(painter, a, selected);
            return device;
        }
        QImage image(device.size(), QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing, true);
        p.setRenderHint(QPainter::TextAntialiasing, true);
        p.setFont(font());
        // Painted where it lies in the widget, moved by whole device pixels.
        p.translate(-QPointF(device.topLeft()) / dpr);
        paintAnnotation(p, a, selected);
        p.end();
        it = m_annotationPictures.insert(a.id, AnnotationPicture{a, selected, size(), dpr, device.topLeft(), std::move(image)});
    }
    budget -= static_cast<qsizetype>(it->image.width()) * it->image.height() * 4;
    used.insert(a.id);
    painter.drawImage(QPointF(it->origin) / dpr, it->image);
    return QRect(it->origin, it->image.size());
}

void VideoToolOverlayView::paintFrame(QPainter& painter, const QRectF& frame, bool selected) const {
    painter.setBrush(Qt::NoBrush);
    if (!selected) {
        painter.setPen(QPen(white(0.75), 1.5));
        painter.drawRoundedRect(frame, 5, 5);
        return;
    }
    const QColor accent = editorPalette().color(QPalette::Highlight);
    painter.setPen(QPen(accent, 2.5));
    painter.drawRect(frame);
    painter.setPen(QPen(accent, 1.2));
    painter.setBrush(editorPalette().color(QPalette::Window));
    for (const QRectF& handle : handleRects(frame, 8))
        painter.drawRoundedRect(handle, 2, 2);
}

void VideoToolOverlayView::paintSpotlight(QPainter& painter, const AnnotationRegion& a, bool selected) const {
    const QRectF r = viewRect(a.rect);
    // Without a readable colour a spotlight dims by 0.58.
    const double alpha = a.colorRGBA ? clampDrawn(a.colorRGBA->a, 0, 1) : 0.58;
    const QColor shade = QColor::fromRgbF(0, 0, 0, static_cast<float>(alpha));
    const QRectF bounds(0, 0, width(), height());
    const QRectF hole = r.intersected(bounds);
    // Everything but a rounded hole. The plain rectangles around the hole fill as spans;
    // only the hole's own box needs the even-odd path, which keeps a full-picture path
    // out of every playback tick.
    if (hole.isEmpty()) {
        painter.fillRect(bounds, shade);
    } else {
        painter.fillRect(QRectF(0, 0, bounds.width(), hole.top()), shade);
        painter.fillRect(QRectF(0, hole.bottom(), bounds.width(), bounds.height() - hole.bottom()), shade);
        painter.fillRect(QRectF(0, hole.top(), hole.left(), hole.height()), shade);
        painter.fillRect(QRectF(hole.right(), hole.top(), bounds.width() - hole.right(), hole.height()), shade);
        QPainterPath corners;
        corners.setFillRule(Qt::OddEvenFill);
        corners.addRect(hole);
        corners.addRoundedRect(r, 8, 8);
        painter.save();
        painter.setClipRect(hole, Qt::IntersectClip);
        painter.fillPath(corners, shade);
        painter.restore();
    }
    paintFrame(painter, r, selected);
}

void VideoToolOverlayView::paintAnnotation(QPainter& painter, const AnnotationRegion& a, bool selected) const {
    const QRectF r = viewRect(a.rect);
    const QColor c = annotationColor(a);
    QRectF frame = r;
    switch (a.kind) {
    case AnnotationKind::text: {
        // Scaled into the rectangle as the export scales it into the frame: a text placed
        // at an edge shows whole, and as large as the movie will show it.
        const QImage& picture = textPicture(a);
        if (!picture.isNull() && r.isValid()) {
            painter.save();
            painter.setRenderHint(QPainter::SmoothPixmapTransform, true);
            painter.drawImage(r, picture);
            painter.restore();
        }
        break;
    }
    case AnnotationKind::image: {
        painter.fillRect(r, white(0.25));
        const QRectF inner = r.adjusted(8, 8, -8, -8);
        QPen pen(white(0.8), 4);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // From the lower left to the upper right.
        painter.drawLine(QPointF(inner.left() + 4, inner.bottom() - 4), QPointF(inner.right() - 4, inner.top() + 4));
        break;
    }
    case AnnotationKind::arrow: paintLine(painter, a, r, true); break;
    case AnnotationKind::line: paintLine(painter, a, r, false); break;
    case AnnotationKind::callout: paintCallout(painter, a, r); break;
    case AnnotationKind::shape: {
        const double w = clampDrawn(a.fontSize, 2, 14);
        const QRectF box = r.adjusted(w, w, -w, -w);
        painter.setPen(QPen(c, w));
        painter.setBrush(Qt::NoBrush);
        const QString name = a.text.value_or(QString());
        if (name == QLatin1String("ellipse")) {
            painter.drawEllipse(box);
        } else if (name == QLatin1String("polygon")) {
            const double radius = std::min(box.width(), box.height()) / 2;
            QPolygonF hexagon;
            for (int i = 0; i < 6; ++i) {
                const double angle = (30.0 + 60.0 * i) * std::numbers::pi / 180;
                // Angles count upwards, as on the picture: 90° is straight above.
                hexagon << QPointF(box.center().x() + radius * std::cos(angle),
                                   box.center().y() - radius * std::sin(angle));
            }
            painter.drawPolygon(hexagon);
        } else {
            painter.drawRect(box);
        }
        break;
    }
    case AnnotationKind::highlight: {
        QColor fill = c;
        fill.setAlphaF(std::clamp(fill.alphaF(), 0.18f, 0.74f));
        painter.fillPath(roundedRect(r, 3), fill);
        break;
    }
    case AnnotationKind::spotlight: break;
    }
    paintFrame(painter, frame, selected);
}

void VideoToolOverlayView::paintLine(QPainter& painter, const AnnotationRegion& a, const QRectF& r, bool heads) const {
    const auto [w, start, end] = strokeIn(a, r);
    const QColor c = annotationColor(a);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(styledPen(c, w, lineStyleOf(a)));
    painter.drawLine(start, end);
    if (!heads)
        return;
    const ArrowHeadStyle style = a.arrowHeadStyle();
    const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
    const double length = headLength(w);
    QPainterPath path;
    const auto head = [&](QPointF tip, double a0) {
        path.moveTo(tip);
        path.lineTo(tip - length * QPointF(std::cos(a0 - std::numbers::pi / 7), std::sin(a0 - std::numbers::pi / 7)));
        path.moveTo(tip);
        path.lineTo(tip - length * QPointF(std::cos(a0 + std::numbers::pi / 7), std::sin(a0 + std::numbers::pi / 7)));
    };
    if (ArrowHeadStyles::hasEndHead(style))
        head(end, angle);
    if (ArrowHeadStyles::hasStartHead(style))
        head(start, angle + std::numbers::pi);
    if (path.isEmpty())
        return;
    QPen pen(c, w);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.drawPath(path);
}

void VideoToolOverlayView::paintCallout(QPainter& painter, const AnnotationRegion& a, const QRectF& r) const {
    const QColor c = annotationColor(a);
    const double tail = std::clamp(0.34 * std::min(r.width(), r.height()), 10.0, 44.0);
    const double o = 0.62 * tail;
    const double k = std::clamp(0.22 * tail, 6.0, 14.0);
    const double bw = std::max(r.width() - o, 1.0);
    const double bh = std::max(r.height() - o, 1.0);
    const QString direction = directionOf(a);
    // The tail points to the corner the creating drag started from; "up" directions
    // started low, so their tail points to a lower corner.
    const bool up = direction.startsWith(QLatin1String("up"));
    const bool towardsRight = direction.endsWith(QLatin1String("Right"));
    const double bodyLeft = towardsRight ? r.left() + o : r.left();
    const double bodyTop = up ? r.top() : r.top() + o;
    const QRectF body(bodyLeft, bodyTop, bw, bh);
    const QPointF tip(towardsRight ? r.left() : r.right(), up ? r.bottom() : r.top());
    const QPointF base(towardsRight ? body.left() + k : body.right() - k, up ? body.bottom() - k : body.top() + k);
    painter.fillPath(roundedRect(body, 8), c);
    const double tailWidth = std::clamp(0.12 * std::min(bw, bh), 8.0, 18.0);
    if (const auto outline = makeArrowPolygon(base, tip, tailWidth)) {
        QPainterPath polygon;
        polygon.addPolygon(QPolygonF(QList<QPointF>(outline->begin(), outline->end())));
        polygon.closeSubpath();
        painter.fillPath(polygon, c);
    }
    const MeasuredText& text = measured(a.id, displayedText(a), a.fontSize);
    const QRectF inner = body.adjusted(8, 4, -8, -4);
    const double w = std::max(std::ceil(text.size.width() + 8), 1.0);
    const double h = std::max(std::ceil(text.size.height() + 8), 1.0);
    const QRectF box(inner.center().x() - w / 2, inner.center().y() - h / 2, w, h);
    QFont font = this->font();
    font.setPixelSize(text.pixelSize);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawStaticText(box.topLeft() + QPointF(4, 4), text.staticText);
}

// ----- Text editing ------------------------------------------------------------------

bool VideoToolOverlayView::beginTextEdit(const RegionRef& ref) {
    if (!m_model || ref.kind != RegionKind::annotation)
        return false;
    const AnnotationRegion* a = annotation(ref.id);
    if (!a || (a->kind != AnnotationKind::text && a->kind != AnnotationKind::callout))
        return false;
    const QUuid id = a->id;
    const bool callout = a->kind == AnnotationKind::callout;
    const QString current = a->text.value_or(QString());
    m_model->setSelectedRegionId(ref);
    m_drag.reset();

    const bool inWindow = isVisible() && window()->windowHandle();
    auto* dialog = new QDialog(inWindow ? window() : nullptr);
    dialog->setObjectName(QStringLiteral("textEditAlert"));
    dialog->setWindowTitle(callout ? localized("Callout") : localized("Text"));
    auto* layout = new QVBoxLayout(dialog);
    auto* message = new QLabel(callout ? localized("Callout") : localized("Text"), dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    layout->addWidget(new QLabel(localized("Edit"), dialog));
    auto* field = new QLineEdit(current, dialog);
    // The system font at 13, in pixels as the editor's other panels measure theirs.
    QFont fieldFont = field->font();
    fieldFont.setPixelSize(13);
    field->setFont(fieldFont);
    field->setFixedSize(360, 24);
    layout->addWidget(field);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* ok = buttons->addButton(localized("OK"), QDialogButtonBox::AcceptRole);
    buttons->addButton(localized("Cancel"), QDialogButtonBox::RejectRole);
    ok->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    m_alert = dialog;

    QPointer<VideoToolOverlayView> overlay(this);
    QPointer<QLineEdit> weakField(field);
    // The apply runs after the alert has closed, on a later turn, by which time the
    // annotation may have gone; it looks it up again.
    const auto finish = [overlay, weakField, id](int result) {
        if (result != QDialog::Accepted)
            return;
        const QString text = weakField ? weakField->text() : QString();
        QTimer::singleShot(0, overlay, [overlay, id, text] {
            if (overlay)
                overlay->applyEditedText(id, text);
        });
    };
    if (!inWindow) {
        field->selectAll();
        finish(dialog->exec());
        delete dialog;
        return true;
    }
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    connect(dialog, &QDialog::finished, dialog, finish);
    dialog->open();
    QTimer::singleShot(0, field, [weakField] {
        if (!weakField)
            return;
        weakField->setFocus(Qt::OtherFocusReason);
        weakField->selectAll();
    });
    return true;
}

void VideoToolOverlayView::applyEditedText(const QUuid& id, const QString& text) {
    if (!m_model)
        return;
    std::vector<AnnotationRegion> list = m_model->annotationRegions();
    auto it = std::find_if(list.begin(), list.end(), [&](const AnnotationRegion& a) { return a.id == id; });
    if (it == list.end() || it->text.value_or(QString()) == text)
        return;
    m_model->pushUndo(m_model->makeSnapshot());
    it->text = text;
    m_model->setAnnotationRegions(std::move(list));
    m_model->scheduleAutosave();
    m_model->setSelectedRegionId(RegionRef{RegionKind::annotation, id});
    update();
}

} // namespace vesk
