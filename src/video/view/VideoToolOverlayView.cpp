/*
 * Turns mouse presses and drags over the picture into changes of the model's annotation list. A
 * press is tried against the selected annotation's handles, then against annotation bodies, then
 * against the current tool, and the gesture it starts is kept in m_drag. Each drag step works out
 * a new rectangle from the state at the press and writes it through updateAnnotation; the release
 * ends the gesture and may push one undo step. The model's change signals come back as repaints.
 * Without m_drag the drag and release handlers do nothing, so a press has to come first. Two
 * caches keyed by annotation id hold measured texts and rendered text pictures.
 */
#include "video/view/VideoToolOverlayView.h"

#include "foundation/Localization.h"
#include "video/model/VideoEditorVM.h"

#include <QFont>
#include <QFontMetricsF>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// Smallest side as a fraction of the picture: on a picture 1000 pixels wide, an annotation cannot
// be dragged narrower than 20.
constexpr double kMinSide = 0.02;
// In widget pixels, and centred on the corner or edge midpoint, so a handle reaches 7 pixels each
// way.
constexpr double kHitHandleSize = 14;

// clamp() that reads a not-a-number value as the lower bound, so damaged stored numbers
// draw at the smallest size instead of poisoning the geometry.
double clampFinite(double x, double lo, double hi) { return std::isnan(x) ? lo : std::clamp(x, lo, hi); }

// Sides clamped to [0.02, 1], then the origin kept inside the picture.
QRectF limited(double x, double y, double w, double h) {
    w = clampFinite(w, kMinSide, 1);
    h = clampFinite(h, kMinSide, 1);
    // The sides have to be final first, because the room left for the origin depends on them: x
    // 0.95 with w 0.2 becomes 0.8, so the rectangle slides inwards and keeps its width.
    x = std::max(std::min(x, 1 - w), 0.0);
    y = std::max(std::min(y, 1 - h), 0.0);
    return QRectF(x, y, w, h);
}

// The tools whose press on an empty spot adds an annotation. A tool not listed here falls to
// false, and then such a press is left to the widget below.
bool createsAnnotations(ToolKind tool) {
    switch (tool) {
    case ToolKind::arrow:
    case ToolKind::rect:
    case ToolKind::ellipse:
    case ToolKind::text:
    case ToolKind::line:
    case ToolKind::highlighter:
    case ToolKind::callout:
    case ToolKind::spotlight:
    case ToolKind::polygon: return true;
    default: return false;
    }
}

bool clearsSelection(ToolKind tool) { return tool == ToolKind::selection || tool == ToolKind::chapter; }

// These kinds get the wider grab margin in hitArea.
bool isLineKind(AnnotationKind kind) { return kind == AnnotationKind::arrow || kind == AnnotationKind::line; }

} // namespace

VideoToolOverlayView::VideoToolOverlayView(VideoEditorVM* model, QWidget* playerView, QWidget* parent)
    : QWidget(parent), m_model(model), m_playerView(playerView) {
    // The picture below shows through wherever nothing is drawn.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    // A null model leaves the view unconnected; the mouse handlers and lookups test m_model and
    // return early.
    if (model) {
        const auto redraw = [this] { update(); };
        connect(model, &VideoEditorVM::playheadPositionChanged, this, redraw);
        connect(model, &VideoEditorVM::selectedRegionIdChanged, this, redraw);
        connect(model, &VideoEditorVM::annotationRegionsChanged, this, [this] {
            // Kept measures name their text and size, so an unchanged text is not
            // measured again; the ones of annotations gone are let go now and then.
            const qsizetype kept = m_model ? 2 * static_cast<qsizetype>(m_model->annotationRegions().size()) + 64 : 0;
            // With 10 annotations up to 84 entries stay. Clearing everything is harmless to the
            // result, since a missing entry is made again when it is next asked for.
            if (m_measured.size() > kept)
                m_measured.clear();
            if (m_textPictures.size() > kept)
                m_textPictures.clear();
            // The version is part of the picture's key, so raising it makes the last painted
            // picture count as outdated.
            ++m_listVersion;
            update();
        });
    }
}

VideoToolOverlayView::~VideoToolOverlayView() = default;

// ----- Coordinates -------------------------------------------------------------------

QRectF VideoToolOverlayView::viewRect(const QRectF& n) const {
    const double width = this->width();
    const double height = this->height();
    // At least one pixel each way, so that a flat or empty rectangle still has an area. The extra
    // height grows upwards, because the lower edge stays fixed.
    const double w = std::max(n.width() * width, 1.0);
    const double h = std::max(n.height() * height, 1.0);
    // The stored y is the lower edge, measured upwards from the picture's bottom.
    const double bottom = height - n.y() * height;
    // Example for a height of 400: a stored y of 0.25 and height of 0.5 give a lower edge at 300
    // and a height of 200, so the top is at 100.
    return QRectF(n.x() * width, bottom - h, w, h);
}

std::optional<QRectF> VideoToolOverlayView::normalizedRect(const QRectF& r) const {
    const double width = this->width();
    const double height = this->height();
    if (!(width > 1 && height > 1))
        return std::nullopt;
    // The lower edge, bottom() in widget space, becomes the stored y: 300 in a height of 400 gives
    // 0.25. Because of the limits this reverses viewRect only for rectangles inside the picture
    // with sides of at least 0.02.
    return limited(r.x() / width, (height - r.bottom()) / height, r.width() / width, r.height() / height);
}

std::optional<QPointF> VideoToolOverlayView::normalizedPoint(QPointF p, bool clamped) const {
    const double width = this->width();
    const double height = this->height();
    if (!(width > 0 && height > 0))
        return std::nullopt;
    const double x = p.x() / width;
    const double y = (height - p.y()) / height;
    if (!std::isfinite(x) || !std::isfinite(y))
        return std::nullopt;
    // Without clamping, a point outside is refused. With it, the point lands on the nearest edge,
    // which lets a drag go on beyond the widget.
    if (!clamped && (x < 0 || x > 1 || y < 0 || y > 1))
        return std::nullopt;
    return QPointF(std::clamp(x, 0.0, 1.0), std::clamp(y, 0.0, 1.0));
}

const VideoToolOverlayView::MeasuredText& VideoToolOverlayView::measured(const QUuid& id, const QString& text,
                                                                        double fontSize) const {
    // Whole pixels from 8 to 160, so sizes 23.6 and 24.2 share one measure at 24 and a small
    // change of size need not measure again.
    const int pixelSize = static_cast<int>(std::lround(clampFinite(fontSize, 8, 160)));
    auto it = m_measured.find(id);
    if (it != m_measured.end() && it->pixelSize == pixelSize && it->text == text)
        return *it;
    QFont font = this->font();
    font.setPixelSize(pixelSize);
    font.setWeight(QFont::DemiBold);
    MeasuredText entry;
    entry.text = text;
    entry.pixelSize = pixelSize;
    entry.size = QFontMetricsF(font).size(0, text);
    entry.staticText = QStaticText(text);
    // Has to be plain: by default QStaticText guesses the format, and a text that looks like
    // markup would be laid out as rich text.
    entry.staticText.setTextFormat(Qt::PlainText);
    entry.staticText.prepare(QTransform(), font);
    // Replaces the older entry of this id. The reference leads into the hash, so it must not be
    // kept across another insertion or a clear.
    return *m_measured.insert(id, std::move(entry));
}

const QImage& VideoToolOverlayView::textPicture(const AnnotationRegion& a) const {
    const QString text = displayedText(a);
    auto it = m_textPictures.find(a.id);
    // The text, the colour and the unrounded font size are all compared, since each is handed to
    // the export's renderer.
    if (it != m_textPictures.end() && it->text == text && it->color == a.colorRGBA && it->fontSize == a.fontSize)
        return it->image;
    // The export's own picture of the text, so that what the preview shows in the
    // rectangle is what the movie gets there, up to every edge of the picture.
    AnnotationRegion shown = a;
    // The copy carries the text as displayed, so an annotation without a text of its own is
    // rendered with the fallback word.
    shown.text = text;
    AnnotationImages images = VideoEditorVM::renderAnnotationImages({shown}, std::nullopt);
    const auto found = images.find(a.id);
    // A null image is stored too when the renderer gives nothing for this id, which saves asking
    // again until the text, colour or size changes.
    TextPicture entry{text, a.colorRGBA, a.fontSize, found != images.end() ? std::move(found->second) : QImage()};
    return m_textPictures.insert(a.id, std::move(entry))->image;
}

// The order is clockwise from the top left, 0 for topLeft, 3 for right and 7 for left. handleAt
// casts the index straight to ResizeHandle, so this order and the enum must change together.
std::array<QRectF, 8> VideoToolOverlayView::handleRects(const QRectF& r, double size) {
    const auto square = [size](double x, double y) { return QRectF(x - size / 2, y - size / 2, size, size); };
    const double cx = r.center().x();
    const double cy = r.center().y();
    // Widget coordinates: the visually upper edge is top().
    return {square(r.left(), r.top()),     square(cx, r.top()),         square(r.right(), r.top()),
            square(r.right(), cy),         square(r.right(), r.bottom()), square(cx, r.bottom()),
            square(r.left(), r.bottom()),  square(r.left(), cy)};
}

QString VideoToolOverlayView::displayedText(const AnnotationRegion& a) {
    // A missing text and an empty one differ: missing shows the localized word, while empty stays
    // empty except on a callout, which shows "A".
    QString text = a.text.value_or(localized("Text"));
    if (a.kind == AnnotationKind::callout && text.isEmpty())
        return QStringLiteral("A");
    return text;
}

// ----- Hit testing -------------------------------------------------------------------

const AnnotationRegion* VideoToolOverlayView::annotation(const QUuid& id) const {
    if (!m_model)
        return nullptr;
    // The pointer leads into the model's list, so take what is needed from it before changing that
    // list.
    for (const AnnotationRegion& a : m_model->annotationRegions())
        if (a.id == id)
            return &a;
    return nullptr;
}

const AnnotationRegion* VideoToolOverlayView::selectedAnnotation() const {
    if (!m_model)
        return nullptr;
    const auto& selection = m_model->selectedRegionId();
    // A selected region of another kind counts as no selection here, so it gets no handles.
    if (!selection || selection->kind != RegionKind::annotation)
        return nullptr;
    return annotation(selection->id);
}

std::optional<VideoToolOverlayView::RegionHit> VideoToolOverlayView::regionHit(const RegionRef& ref,
                                                                               bool requireVisible) const {
    if (ref.kind != RegionKind::annotation)
        return std::nullopt;
    const AnnotationRegion* a = annotation(ref.id);
    if (!a)
        return std::nullopt;
    const double t = m_model->playheadPosition();
    // Both ends count: an annotation from 2 to 5 seconds is visible at exactly 2 and at exactly 5.
    if (requireVisible && !(a->startSec <= t && t <= a->endSec))
        return std::nullopt;
    return RegionHit{ref, editRect(*a)};
}

QRectF VideoToolOverlayView::hitArea(const RegionHit& hit) const {
    const AnnotationRegion* a = annotation(hit.ref.id);
    // Lines get a wider margin because their rectangle can be very thin: one 8 pixels high can be
    // grabbed over 44. The margin is added in widget pixels, so it does not shrink with the
    // picture.
    const double grow = a && isLineKind(a->kind) ? 18 : 6;
    return viewRect(hit.rect).adjusted(-grow, -grow, grow, grow);
}

std::optional<VideoToolOverlayView::RegionHit> VideoToolOverlayView::regionHit(QPointF point) const {
    if (!m_model)
        return std::nullopt;
    // The selected annotation is tried first and without a time check, so it can still be grabbed
    // when another one overlaps it or the playhead has left its time span.
    if (const AnnotationRegion* selected = selectedAnnotation()) {
        const RegionHit hit{RegionRef{RegionKind::annotation, selected->id}, editRect(*selected)};
        if (hitArea(hit).contains(point))
            return hit;
    }
    const auto& list = m_model->annotationRegions();
    const double t = m_model->playheadPosition();
    // From the end of the list, so where visible annotations overlap, the later one is hit.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!(it->startSec <= t && t <= it->endSec))
            continue;
        const RegionHit hit{RegionRef{RegionKind::annotation, it->id}, editRect(*it)};
        if (hitArea(hit).contains(point))
            return hit;
    }
    return std::nullopt;
}

std::optional<VideoToolOverlayView::ResizeHandle> VideoToolOverlayView::handleAt(QPointF point) const {
    const AnnotationRegion* selected = selectedAnnotation();
    if (!selected)
        return std::nullopt;
    // Built in widget pixels, so the handles keep their size whatever the size of the picture. The
    // playhead plays no part here.
    const auto handles = handleRects(viewRect(editRect(*selected)), kHitHandleSize);
    // From `left` back to `topLeft`: on a tiny annotation whose handles overlap, the
    // side handles win over the corners.
    for (int i = 7; i >= 0; --i)
        if (handles[static_cast<std::size_t>(i)].contains(point))
            return static_cast<ResizeHandle>(i);
    return std::nullopt;
}

bool VideoToolOverlayView::shouldHandleMouse(QPointF point) const {
    if (!m_model || !QRectF(0, 0, width(), height()).contains(point))
        return false;
    // The same order of tests as in handleMouseDown. Keep the two in step, or a press could be
    // claimed here and then do nothing there.
    if (handleAt(point))
        return true;
    if (regionHit(point))
        return true;
    const ToolKind tool = m_model->currentTool();
    // With nothing to deselect, the press is left to the widget below.
    if (clearsSelection(tool))
        return selectedAnnotation() != nullptr;
    return createsAnnotations(tool);
}

// ----- Gestures ----------------------------------------------------------------------

void VideoToolOverlayView::handleMouseDown(QPointF point, int clickCount) {
    if (!m_model)
        return;
    // Clamped, because a drag measures its distance from this point in the same clamped form.
    const std::optional<QPointF> p = normalizedPoint(point, true);
    if (!p)
        return;
    if (const AnnotationRegion* selected = selectedAnnotation()) {
        // Handles come before bodies because they lie over the selected annotation's own hit area;
        // tested later, a press on one would start a move.
        if (const std::optional<ResizeHandle> handle = handleAt(point)) {
            const RegionRef ref{RegionKind::annotation, selected->id};
            // The rectangle and font size are copied before the model is called, since `selected`
            // points into the model's list.
            const QRectF initial = editRect(*selected);
            const double fontSize = selected->fontSize;
            m_model->setSelectedRegionId(ref);
            DragState drag;
            drag.ref = ref;
            drag.startPoint = *p;
            drag.initialRect = initial;
            // Taken before the first drag step, so it holds the state that undoing the whole
            // gesture brings back.
            drag.undoSnapshot = m_model->makeSnapshot();
            drag.shouldPushUndo = true;
            drag.mode = DragState::Mode::resize;
            drag.handle = *handle;
            drag.initialFontSize = fontSize;
            m_drag = std::move(drag);
            update();
            return;
        }
    }
    const std::optional<RegionHit> hit = regionHit(point);
    if (!hit) {
        const ToolKind tool = m_model->currentTool();
        if (clearsSelection(tool)) {
            // Any kind of selection is dropped here, not just that of an annotation.
            if (m_model->selectedRegionId()) {
                m_model->setSelectedRegionId(std::nullopt);
                update();
            }
        } else if (createsAnnotations(tool)) {
            const std::optional<RegionRef> added = m_model->addAnnotation(tool, *p);
            if (added) {
                // Only an annotation visible at the playhead goes on to be shaped by the drag. No
                // snapshot is taken for it, so the release pushes no undo step for a new
                // annotation.
                if (const std::optional<RegionHit> visible = regionHit(*added, true)) {
                    DragState drag;
                    drag.ref = *added;
                    drag.startPoint = *p;
                    drag.initialRect = visible->rect;
                    drag.mode = DragState::Mode::createFromPoint;
                    drag.tool = tool;
                    m_drag = std::move(drag);
                }
            }
            update();
        }
        return;
    }
    // The second press of a double click opens the text of a text or callout instead of starting a
    // move. Other kinds fall through and are moved as usual.
    if (clickCount > 1) {
        const AnnotationRegion* a = annotation(hit->ref.id);
        if (a && (a->kind == AnnotationKind::text || a->kind == AnnotationKind::callout)) {
            beginTextEdit(hit->ref);
            update();
            return;
        }
    }
    m_model->setSelectedRegionId(hit->ref);
    DragState drag;
    drag.ref = hit->ref;
    drag.startPoint = *p;
    drag.initialRect = hit->rect;
    drag.undoSnapshot = m_model->makeSnapshot();
    drag.shouldPushUndo = true;
    drag.mode = DragState::Mode::move;
    m_drag = std::move(drag);
    update();
}

void VideoToolOverlayView::handleMouseDragged(QPointF point) {
    if (!m_model || !m_drag)
        return;
    const std::optional<QPointF> p = normalizedPoint(point, true);
    if (!p)
        return;
    DragState& drag = *m_drag;
    // Distances run from the press, not from the last step, and are applied to the initial
    // rectangle. Steps therefore do not add up errors, and a rectangle pushed against an edge
    // follows the pointer back correctly. A positive dy means upwards.
    const double dx = p->x() - drag.startPoint.x();
    const double dy = p->y() - drag.startPoint.y();
    const QRectF initial = drag.initialRect;
    QRectF r;
    std::optional<double> fontSize;
    std::optional<QString> direction;
    // A new arrow, line or callout stretches from the press to the pointer. The other new kinds
    // keep the size they were created with and follow the pointer, like a move.
    const bool spans = drag.mode == DragState::Mode::createFromPoint &&
                       (drag.tool == ToolKind::arrow || drag.tool == ToolKind::line || drag.tool == ToolKind::callout);
    if (drag.mode == DragState::Mode::resize) {
        double minX = initial.left();
        double maxX = initial.right();
        double minY = initial.top(); // stored y-up: top() of the QRectF is the lower edge
        double maxY = initial.bottom();
        const ResizeHandle h = drag.handle;
        // A corner handle sets two of these four flags and a side handle one, so each edge can be
        // worked out on its own.
        const bool left = h == ResizeHandle::topLeft || h == ResizeHandle::bottomLeft || h == ResizeHandle::left;
        const bool right = h == ResizeHandle::topRight || h == ResizeHandle::right || h == ResizeHandle::bottomRight;
        const bool top = h == ResizeHandle::topLeft || h == ResizeHandle::top || h == ResizeHandle::topRight;
        const bool bottom = h == ResizeHandle::bottomRight || h == ResizeHandle::bottom || h == ResizeHandle::bottomLeft;
        const double oldMinX = minX, oldMaxX = maxX, oldMinY = minY, oldMaxY = maxY;
        // The edge stops kMinSide short of the opposite one instead of crossing it: from 0.2 to
        // 0.5 with dx 0.4, minX would be 0.6 but becomes 0.48.
        if (left)
            minX = std::max(std::min(oldMinX + dx, oldMaxX - kMinSide), 0.0);
        if (right)
            maxX = std::min(std::max(oldMaxX + dx, oldMinX + kMinSide), 1.0);
        // The upper edge is the larger y in stored space, so it moves maxY.
        if (top)
            maxY = std::min(std::max(oldMaxY + dy, oldMinY + kMinSide), 1.0);
        if (bottom)
            minY = std::max(std::min(oldMinY + dy, oldMaxY - kMinSide), 0.0);
        r = limited(minX, minY, maxX - minX, maxY - minY);
        const AnnotationRegion* a = annotation(drag.ref.id);
        // Only a text scales its font with its rectangle; the other kinds keep theirs.
        if (drag.initialFontSize && a && a->kind == AnnotationKind::text) {
            const QRectF before = viewRect(initial);
            const QRectF after = viewRect(r);
            if (before.width() > 1 && before.height() > 1) {
                // The larger ratio wins. Widening 200 by 50 to 300 by 50 gives 1.5, so size 24
                // becomes 36; narrowing it to 100 by 50 gives 1 and leaves the size alone.
                // Shrinking the font takes both sides.
                const double s = std::max(after.width() / before.width(), after.height() / before.height());
                if (std::isfinite(s))
                    fontSize = std::clamp(*drag.initialFontSize * s, 8.0, 160.0);
            }
        }
    } else if (spans) {
        const QPointF s = drag.startPoint;
        const double minX = std::max(std::min(s.x(), p->x()), 0.0);
        const double minY = std::max(std::min(s.y(), p->y()), 0.0);
        // The far edge is cut at 1 before the width is taken, then the width is raised to the
        // minimum. A press at 0.7 dragged to 0.4 gives minX 0.4 and width 0.3; a perfectly level
        // drag still gets a height of 0.02.
        const double w = std::max(std::min(std::max(s.x(), p->x()), 1.0) - minX, kMinSide);
        const double h = std::max(std::min(std::max(s.y(), p->y()), 1.0) - minY, kMinSide);
        r = limited(minX, minY, w, h);
        // The rectangle alone cannot tell which diagonal was drawn, so the direction is stored
        // beside it. Equal coordinates count as up and right.
        const bool up = p->y() >= s.y();
        if (p->x() >= s.x())
            direction = up ? QStringLiteral("upRight") : QStringLiteral("downRight");
        else
            direction = up ? QStringLiteral("upLeft") : QStringLiteral("downLeft");
    } else {
        // The size is kept and the move stops at the picture's edge: x 0.7 and width 0.2 moved by
        // 0.3 end at 0.8.
        r = limited(initial.x() + dx, initial.y() + dy, initial.width(), initial.height());
    }
    // Stays set even if the pointer returns to the start. A plain click never sets it when the
    // rectangle is unchanged, and so adds no undo step.
    if (r != initial)
        drag.didMove = true;
    const RegionRef ref = drag.ref;
    updateAnnotation(ref, r, fontSize, direction);
    update();
}

void VideoToolOverlayView::updateAnnotation(const RegionRef& ref, const QRectF& rect, std::optional<double> fontSize,
                                            std::optional<QString> direction) {
    // A copy is changed and handed back whole, so the model's setter sees the change. This runs
    // for every drag step and pushes no undo state; handleMouseUp does that once.
    std::vector<AnnotationRegion> list = m_model->annotationRegions();
    auto it = std::find_if(list.begin(), list.end(), [&](const AnnotationRegion& a) { return a.id == ref.id; });
    // Deleted while the button was held: nothing to shape.
    if (it == list.end())
        return;
    it->rect = rect;
    // An empty font size or direction leaves the stored one as it is.
    if (fontSize)
        it->fontSize = *fontSize;
    if (direction)
        it->lineDirectionRaw = *direction;
    m_model->setAnnotationRegions(std::move(list));
    m_model->scheduleAutosave();
    m_model->setSelectedRegionId(ref);
}

void VideoToolOverlayView::handleMouseUp() {
    if (!m_model || !m_drag)
        return;
    // The gesture is taken out of m_drag before the model is called, so isDragging() is already
    // false while the undo step is pushed.
    DragState drag = std::move(*m_drag);
    m_drag.reset();
    // When the annotation went away while the button was held (deleted, or undone), the
    // history already holds that change's own step; pushing the pre-gesture state on top
    // would make the next undo restore a state that never preceded the current one.
    if (drag.shouldPushUndo && drag.didMove && drag.undoSnapshot && annotation(drag.ref.id))
        m_model->pushUndo(std::move(*drag.undoSnapshot));
    update();
}

// ----- Widget events -----------------------------------------------------------------

void VideoToolOverlayView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !shouldHandleMouse(event->position())) {
        // Not ours: the widget below gets the press.
        event->ignore();
        return;
    }
    event->accept();
    handleMouseDown(event->position(), 1);
}

void VideoToolOverlayView::mouseDoubleClickEvent(QMouseEvent* event) {
    // Qt sends this event in place of the second press, so it needs the same test as a press and
    // must also be able to start a gesture.
    if (event->button() != Qt::LeftButton || !shouldHandleMouse(event->position())) {
        event->ignore();
        return;
    }
    event->accept();
    handleMouseDown(event->position(), 2);
}

void VideoToolOverlayView::mouseMoveEvent(QMouseEvent* event) {
    if (!m_drag || !(event->buttons() & Qt::LeftButton)) {
        event->ignore();
        return;
    }
    // There is no shouldHandleMouse test here: once begun, a gesture keeps following the pointer
    // even outside the widget, where the point is clamped.
    handleMouseDragged(event->position());
}

void VideoToolOverlayView::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button does not end the gesture while the left one is held.
    if (event->button() != Qt::LeftButton || !m_drag) {
        event->ignore();
        return;
    }
    handleMouseUp();
}

} // namespace vesk
