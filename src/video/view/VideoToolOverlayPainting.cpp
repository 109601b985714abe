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
    // changes, so a tick costs one image draw instead of every path again.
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
        QImage picture((QSizeF(size()) * key.devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(key.devicePixelRatio);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setRenderHint(QPainter::TextAntialiasing, true);
        // Spotlights first, so they darken only the picture and the spotlights before
        // them; the selected annotation last, over everything.
        for (std::size_t i : key.visible)
            if (list[i].kind == AnnotationKind::spotlight && &list[i] != selected)
                paintSpotlight(painter, list[i], false);
        for (std::size_t i : key.visible)
            if (list[i].kind != AnnotationKind::spotlight && &list[i] != selected)
                paintAnnotation(painter, list[i], false);
        if (selected) {
            if (selected->kind == AnnotationKind::spotlight)
                paintSpotlight(painter, *selected, true);
            else
                paintAnnotation(painter, *selected, true);
        }
        painter.end();
        m_picture = std::move(picture);
        m_pictureKey = std::move(key);
    }
    if (m_pictureKey.visible.empty() && !selected)
        return;
    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), *m_picture);
}

void VideoToolOverlayView::changeEvent(QEvent* event) {
    // Texts are measured and drawn in the widget's font.
    if (event->type() == QEvent::FontChange) {
        m_measured.clear();
        m_picture.reset();
    }
    QWidget::changeEvent(event);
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
        const MeasuredText& text = measured(a.id, displayedText(a), a.fontSize);
        const double w = std::max(std::ceil(text.size.width() + 8), 1.0);
        const double h = std::max(std::ceil(text.size.height() + 8), 1.0);
        frame = QRectF(r.center().x() - w / 2, r.center().y() - h / 2, w, h);
        QFont font = this->font();
        font.setPixelSize(text.pixelSize);
        font.setWeight(QFont::DemiBold);
        painter.setFont(font);
        painter.setPen(c);
        painter.drawStaticText(frame.topLeft() + QPointF(4, 4), text.staticText);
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
    const double w = clampDrawn(a.fontSize, 2, 18);
    const QColor c = annotationColor(a);
    // Widget coordinates: the visually lower edge is the larger y.
    const double x1 = r.left() + w;
    const double x2 = r.right() - w;
    const double lower = r.bottom() - w;
    const double upper = r.top() + w;
    const QString direction = directionOf(a);
    QPointF start(x1, lower);
    QPointF end(x2, upper);
    if (direction == QLatin1String("upLeft")) {
        start = {x2, lower};
        end = {x1, upper};
    } else if (direction == QLatin1String("downRight")) {
        start = {x1, upper};
        end = {x2, lower};
    } else if (direction == QLatin1String("downLeft")) {
        start = {x2, upper};
        end = {x1, lower};
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(styledPen(c, w, lineStyleOf(a)));
    painter.drawLine(start, end);
    if (!heads)
        return;
    const ArrowHeadStyle style = a.arrowHeadStyle();
    const double angle = std::atan2(end.y() - start.y(), end.x() - start.x());
    const double length = std::max(3 * w, 12.0);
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
