/*
 * Shows one timeline row: a title gutter that the row paints itself and, beside it, a container of
 * spans with a mask for disabled recording segments on top. Model changes come in through
 * rebuildSpans, which matches spans to regions by id, places them with layoutSpans and settles the
 * selected one with refreshSelection. Input runs the other way: the container hands over a point,
 * which the row turns into a time to seek to or a menu to show. Content width and scroll are kept
 * here and passed to the container, so both work from the same geometry.
 */
#include "video/view/timeline/RowView.h"

#include "foundation/Localization.h"
#include "foundation/NotificationHub.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/TimelineGeometry.h"
#include "video/view/timeline/ChapterSpanView.h"
#include "video/view/timeline/DragThroughView.h"
#include "video/view/timeline/SpanView.h"
#include "video/view/timeline/TimelineChrome.h"
#include "video/view/timeline/TimelineMath.h"
#include "video/view/timeline/TimelinePainting.h"
#include "video/view/timeline/TrackSpans.h"

#include <QContextMenuEvent>
#include <QHash>
#include <QPainter>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

constexpr double kRowGutter = TimelineGeometry::kTitleGutter;
// Below this a movie has no track to show.
constexpr double kMinTrackDuration = 0.05;
// More spans moved than this, and one repaint of the row is cheaper than one per span.
constexpr std::size_t kSpanRepaintsBeforeWholeRow = 32;

// Rows of region spans: their spans show nothing but their range, label, hover and
// selection, each of which repaints the span itself when it changes.
bool holdsOnlyRegionSpans(RowKind kind) {
    return kind == RowKind::trim || kind == RowKind::speed || kind == RowKind::annotations;
}

} // namespace

RowView::RowView(RowKind kind, VideoEditorVM& vm, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_vm(&vm), m_chapterDisplayStyle(VideoChapterDisplayStyles::current()) {
    // Qt no longer clears the background, so paintEvent has to fill the whole row.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // Set before rebuildSpans, which compares it with the current title to decide whether the
    // gutter needs repainting.
    m_title = RowKinds::title(kind, vm.hasAudioTrack(), vm.hasSeparateAudioTracks());
    m_spanContainer = new DragThroughView(this);
    m_spanContainer->onScrub = [this](QPointF at) { handleScrub(at); };
    switch (kind) {
    case RowKind::chapters:
        m_spanContainer->contextMenuProvider = [this](QPointF at) { return chapterMenu(at); };
        break;
    case RowKind::recording:
        m_spanContainer->contextMenuProvider = [this](QPointF at) { return recordingMenu(at); };
        break;
    case RowKind::webcam:
    case RowKind::systemAudio:
    case RowKind::mic:
        m_spanContainer->contextMenuProvider = [this](QPointF at) { return trackMenu(at); };
        break;
    case RowKind::trim:
    case RowKind::speed:
        m_spanContainer->contextMenuProvider = [this](QPointF at) { return regionMenu(at); };
        break;
    // Without a provider a right click goes on to the row, and contextMenuEvent passes it further
    // up.
    case RowKind::annotations: break;
    }
    // Created after the container, so it stacks above it and covers the spans. Both must exist
    // before rebuildSpans, which already fills and lays out the container.
    m_disabledMaskView = new RecordingDisabledMaskView(this);
    rebuildSpans();
    if (kind == RowKind::chapters) {
        m_chapterDisplayStyleObserver =
            connect(&NotificationHub::shared(), &NotificationHub::notified, this, [this](const QString& name) {
                // The hub sends notifications of every name through this one signal, so the name
                // has to be checked.
                if (name == QLatin1String(VideoChapterDisplayStyles::kDidChangeNotification))
                    reloadChapterDisplayStyle();
            });
    }
}

// Cuts the connection before the row's members go; QObject would do so only in its own destructor.
// For rows that never connected this does nothing.
RowView::~RowView() { disconnect(m_chapterDisplayStyleObserver); }

// Stores and forwards the geometry only. Spans keep their frames until layoutSpans runs, and the
// mask keeps its values until updateDisabledMask does.
void RowView::setTimelineGeometry(double contentWidth, double scrollX) {
    m_contentWidth = contentWidth;
    m_scrollX = scrollX;
    m_spanContainer->setTimelineGeometry(contentWidth, scrollX);
}

void RowView::resizeEvent(QResizeEvent*) {
    const double w = width();
    const double h = height();
    // The content is at least as wide as the visible track: content of 600 in a track of 1000
    // becomes 1000, while 2500 stays. Narrowing the row does not shrink it again; only
    // setTimelineGeometry does.
    m_contentWidth = std::max(m_contentWidth, w - kRowGutter);
    m_spanContainer->setTimelineGeometry(m_contentWidth, m_scrollX);
    // A row narrower than its gutter gets a track of zero width, not a negative one.
    const QRect track(static_cast<int>(kRowGutter), 0, std::max(static_cast<int>(w - kRowGutter), 0), static_cast<int>(h));
    m_spanContainer->setGeometry(track);
    m_disabledMaskView->setGeometry(track);
    updateDisabledMask();
    // Span heights come from the row's height, so a resize has to place them again even when the
    // content width is unchanged.
    layoutSpans();
}

void RowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Covers the whole rectangle, as the opaque attribute demands. Spans are not painted here; the
    // container does that.
    painter.fillRect(rect(), whiteLevel(0.14));
    TimelinePainting::drawTitle(painter, QRectF(0, 0, kRowGutter, height()), m_title,
                                TimelinePainting::systemFont(10, QFont::Medium), whiteLevel(0.8), Qt::AlignHCenter);
}

// ----- Spans ------------------------------------------------------------------------------

void RowView::layoutSpans(Repaint repaint) {
    const double d = m_vm->duration();
    // Refuses zero, negative and NaN durations before the division by `d` below; the spans then
    // keep their last frames.
    if (!(d > 0))
        return;
    const double h = height();
    // The length that the movie's full duration covers: the content width less the trailing pad,
    // and never under one pixel.
    const double l = std::max(std::max(m_contentWidth, 1.0) - TimelineGeometry::kTrailingPad, 1.0);
    // With d = 10 and l = 500, time 2 lands at 100 and time 12 is held at 500. A time that is not
    // finite goes to the left edge, so no NaN reaches a frame.
    const auto xFor = [&](double t) { return std::isfinite(t) ? std::clamp(t / d, 0.0, 1.0) * l : 0.0; };
    // Where spans were and are, while few enough moved to repaint them one by one.
    std::vector<QRectF> moved;
    const auto placeAt = [&](SpanItem& span, const QRectF& frame) {
        // Each moved span adds two rectangles, its old place and its new one. The 17th brings the
        // list to 34, which is over 32: collecting stops there and the whole container is
        // repainted below.
        if (repaint == Repaint::whereMoved && moved.size() <= kSpanRepaintsBeforeWholeRow &&
            !(span.frame() == frame)) {
            moved.push_back(span.frame());
            moved.push_back(frame);
        }
        // Moves the span without a repaint request, since the repaint for the whole pass is chosen
        // at the end.
        span.placeQuietly(frame);
    };
    // Scroll is taken off the position but not the width: with d = 10, l = 500 and a scroll of 40,
    // a span from 2 to 4 gets x = 60 and width 100. A very short span is widened to the right, so
    // its start stays true to its time.
    const auto place = [&](SpanItem& span, double s, double e, double y, double hh, double minWidth) {
        const double x0 = xFor(s);
        placeAt(span, QRectF(x0 - m_scrollX, y, std::max(xFor(e) - x0, minWidth), hh));
    };
    // The span's class decides its inset: 1 pixel above and below for chapters, 2 for the others.
    // The track's base strip has no range of its own and runs the full length from time zero.
    for (const auto& item : m_spanContainer->spans()) {
        if (auto* span = dynamic_cast<SpanView*>(item.get()))
            place(*span, span->startSec(), span->endSec(), 2, h - 4, SpanView::kMinWidth);
        else if (auto* chapter = dynamic_cast<ChapterSpanView*>(item.get()))
            place(*chapter, chapter->startSec(), chapter->endSec(), 1, h - 2, ChapterSpanView::kMinWidth);
        else if (auto* segment = dynamic_cast<RecordingSegmentSpanView*>(item.get()))
            place(*segment, segment->startSec(), segment->endSec(), 2, h - 4, RecordingSegmentSpanView::kMinWidth);
        else if (auto* base = dynamic_cast<TrackBaseSpanView*>(item.get()))
            placeAt(*base, QRectF(-m_scrollX, 2, std::max(l, TrackBaseSpanView::kMinWidth), h - 4));
    }
    // Spans have moved only with the view, and the container has dealt with that in
    // setTimelineGeometry, so showing its kept picture is enough.
    if (repaint == Repaint::viewport) {
        m_spanContainer->update();
        return;
    }
    if (repaint == Repaint::everything || moved.size() > kSpanRepaintsBeforeWholeRow) {
        m_spanContainer->invalidateAll();
        return;
    }
    // A span just added had an empty frame, which isValid rejects, so only its new place is
    // repainted. The others need both places, or their old image would stay in the container's
    // picture.
    for (const QRectF& r : moved)
        if (r.isValid())
            m_spanContainer->invalidate(r.toAlignedRect().adjusted(-1, -1, 1, 1));
}

void RowView::rebuildSpans() {
    // The title depends on the audio tracks as well as the kind, so it can change while the row
    // lives; only the gutter is repainted then.
    const QString title = RowKinds::title(m_kind, m_vm->hasAudioTrack(), m_vm->hasSeparateAudioTracks());
    if (title != m_title) {
        m_title = title;
        update(0, 0, static_cast<int>(kRowGutter), height());
    }
    const double d = m_vm->duration();
    // Shared by the three track rows. The region's id goes in twice, once for matching spans and
    // once inside the reference that selection compares.
    const auto specsOf = [](const std::vector<TrackDisabledRegion>& list, RegionKind kind, const QString& label) {
        std::vector<RegionSpanSpec> specs;
        specs.reserve(list.size());
        for (const TrackDisabledRegion& r : list)
            specs.push_back({r.id, RegionRef{kind, r.id}, r.startSec, r.endSec, label});
        return specs;
    };
    switch (m_kind) {
    // Chapters and recording segments have their own reconcilers, which also lay out and refresh
    // the selection, so these cases return without reaching the end of the function.
    case RowKind::chapters: reconcileChapters(); return;
    case RowKind::recording: reconcileSegments(); return;
    case RowKind::webcam: {
        // `available` decides whether the row has a strip at all, while `enabled` is the state
        // that strip shows.
        const bool available = m_vm->webcamPath().has_value() && d > kMinTrackDuration;
        const bool enabled = m_vm->webcamLayout() && m_vm->webcamLayout()->visible;
        applyTrackSpans(available, enabled,
                        specsOf(m_vm->webcamHiddenRegions(), RegionKind::webcamHidden, localized("Hidden")));
        break;
    }
    case RowKind::systemAudio:
        applyTrackSpans(m_vm->hasSeparateAudioTracks() && d > kMinTrackDuration, m_vm->systemAudioTrackEnabled(),
                        specsOf(m_vm->systemAudioMuteRegions(), RegionKind::systemAudioMute, localized("Muted")));
        break;
    case RowKind::mic:
        applyTrackSpans(m_vm->hasAudioTrack() && d > kMinTrackDuration, m_vm->micTrackEnabled(),
                        specsOf(m_vm->micMuteRegions(), RegionKind::micMute, localized("Muted")));
        break;
    case RowKind::trim: {
        std::vector<RegionSpanSpec> specs;
        specs.reserve(m_vm->trimRegions().size());
        // Trim regions carry no label; the speed and annotation rows below put theirs in the last
        // field.
        for (const TrimRegion& r : m_vm->trimRegions())
            specs.push_back({r.id, RegionRef{RegionKind::trim, r.id}, r.startSec, r.endSec, std::nullopt});
        syncRegionSpans(specs, false);
        break;
    }
    case RowKind::speed: {
        std::vector<RegionSpanSpec> specs;
        specs.reserve(m_vm->speedRegions().size());
        // The speed is known to the span only as label text, so a changed speed shows up in
        // syncRegionSpans as a changed label.
        for (const SpeedRegion& r : m_vm->speedRegions())
            specs.push_back({r.id, RegionRef{RegionKind::speed, r.id}, r.startSec, r.endSec, speedSpanLabel(r.speed)});
        syncRegionSpans(specs, false);
        break;
    }
    case RowKind::annotations: {
        std::vector<RegionSpanSpec> specs;
        specs.reserve(m_vm->annotationRegions().size());
        for (const AnnotationRegion& r : m_vm->annotationRegions())
            specs.push_back(
                {r.id, RegionRef{RegionKind::annotation, r.id}, r.startSec, r.endSec, annotationSpanLabel(r)});
        syncRegionSpans(specs, false);
        break;
    }
    }
    // A region row repaints only the spans that changed; a track row's strip shows the
    // track's state and waveform as well, so it repaints whole.
    layoutSpans(holdsOnlyRegionSpans(m_kind) ? Repaint::whereMoved : Repaint::everything);
    // Comes after the spans are in step with the model, so that a newly added one can be found and
    // raised if it is selected.
    refreshSelection();
}

void RowView::applyTrackSpans(bool available, bool enabled, const std::vector<RegionSpanSpec>& specs) {
    // Without a track the row is emptied completely, strip and regions alike.
    if (!available) {
        m_spanContainer->removeSpans([](const SpanItem&) { return true; });
        return;
    }
    ensureTrackBaseSpan(enabled);
    syncRegionSpans(specs, true);
}

// The strip takes its state when it is constructed, so a change of state replaces it. One that
// already matches is left in place.
void RowView::ensureTrackBaseSpan(bool enabled) {
    for (const auto& item : m_spanContainer->spans())
        if (auto* base = dynamic_cast<TrackBaseSpanView*>(item.get())) {
            if (base->isEnabled() == enabled)
                return;
            break;
        }
    m_spanContainer->removeSpans([](const SpanItem& s) { return dynamic_cast<const TrackBaseSpanView*>(&s); });
    // Goes to the back so that the region spans are painted over it and are hit before it.
    m_spanContainer->insertSpanAtBack(std::make_unique<TrackBaseSpanView>(m_kind, *m_vm, enabled));
}

// Spans that still have a region are kept and updated, not recreated, so a hover or drag on one
// survives the rebuild. A region without a span gets a new one, and spans left without a region go
// last.
void RowView::syncRegionSpans(const std::vector<RegionSpanSpec>& specs, bool keepTrackBase) {
    // Plain pointers, valid throughout the loop: adding to the container may move its owning
    // pointers but not the spans, and removal waits until the loop is done.
    QHash<QUuid, SpanView*> existing;
    for (const auto& item : m_spanContainer->spans())
        if (auto* span = dynamic_cast<SpanView*>(item.get()))
            existing.insert(span->ref().id, span);
    QSet<QUuid> wanted;
    wanted.reserve(static_cast<qsizetype>(specs.size()));
    for (const RegionSpanSpec& spec : specs) {
        // A damaged list may repeat an id: the first region with it gets the span.
        if (wanted.contains(spec.id))
            continue;
        wanted.insert(spec.id);
        // value() gives null for an id that has no span yet.
        if (SpanView* span = existing.value(spec.id)) {
            span->setRange(spec.startSec, spec.endSec);
            if (span->labelText() != spec.label)
                span->setLabelText(spec.label);
        } else {
            m_spanContainer->addSpan(
                std::make_unique<SpanView>(spec.ref, m_kind, *m_vm, spec.startSec, spec.endSec, spec.label));
        }
    }
    // Also removes spans of other classes, apart from the base strip when the caller asks to keep
    // it. A track row that passed false would lose its strip on each rebuild.
    m_spanContainer->removeSpans([&](const SpanItem& s) {
        if (keepTrackBase && dynamic_cast<const TrackBaseSpanView*>(&s))
            return false;
        const auto* span = dynamic_cast<const SpanView*>(&s);
        return !span || !wanted.contains(span->ref().id);
    });
}

// Works as syncRegionSpans does, keeping spans by chapter id, but also numbers the chapters and
// hands them the display style.
void RowView::reconcileChapters() {
    QHash<QUuid, ChapterSpanView*> existing;
    for (const auto& item : m_spanContainer->spans())
        if (auto* span = dynamic_cast<ChapterSpanView*>(item.get()))
            existing.insert(span->chapterId(), span);
    const std::vector<ChapterSegment> chapters = m_vm->normalizedChapters();
    QSet<QUuid> seen;
    int ordinal = 0;
    for (const ChapterSegment& c : chapters) {
        // Counted before the duplicate test, so a number follows the position in the list: ids A,
        // A, B give A number 1 and B number 3.
        ++ordinal;
        if (seen.contains(c.id))
            continue;
        seen.insert(c.id);
        ChapterSpanView* span = existing.value(c.id);
        if (span) {
            span->setRange(c.startSec, c.endSec);
            span->setOrdinal(ordinal);
        } else {
            span = static_cast<ChapterSpanView*>(
                m_spanContainer->addSpan(std::make_unique<ChapterSpanView>(c.id, *m_vm, c.startSec, c.endSec, ordinal)));
        }
        // Done for kept spans as well as new ones, since what a chapter shows can change while its
        // id and range stay the same.
        span->setDisplayStyle(m_chapterDisplayStyle);
        span->refreshAppearance();
    }
    m_spanContainer->removeSpans([&](const SpanItem& s) {
        const auto* span = dynamic_cast<const ChapterSpanView*>(&s);
        return !span || !seen.contains(span->chapterId());
    });
    // setRange changes only times; the frames follow here, once the spans that no longer belong
    // are gone.
    layoutSpans();
    refreshSelection();
}

// The counterpart of reconcileChapters for recording segments, with the same numbering and the
// same treatment of repeated ids.
void RowView::reconcileSegments() {
    QHash<QUuid, RecordingSegmentSpanView*> existing;
    for (const auto& item : m_spanContainer->spans())
        if (auto* span = dynamic_cast<RecordingSegmentSpanView*>(item.get()))
            existing.insert(span->segmentId(), span);
    QSet<QUuid> seen;
    int ordinal = 0;
    for (const RecordingSegment& s : m_vm->recordingSegments()) {
        ++ordinal;
        if (seen.contains(s.id))
            continue;
        seen.insert(s.id);
        RecordingSegmentSpanView* span = existing.value(s.id);
        if (span) {
            span->setRange(s.startSec, s.endSec);
            span->setOrdinal(ordinal);
        } else {
            span = static_cast<RecordingSegmentSpanView*>(m_spanContainer->addSpan(
                std::make_unique<RecordingSegmentSpanView>(s.id, *m_vm, s.startSec, s.endSec, ordinal)));
        }
        span->setDisplayStyle(m_chapterDisplayStyle);
        span->refreshAppearance();
    }
    // Whatever is not a segment span, or names a segment the model no longer has, leaves the row.
    m_spanContainer->removeSpans([&](const SpanItem& s) {
        const auto* span = dynamic_cast<const RecordingSegmentSpanView*>(&s);
        return !span || !seen.contains(span->segmentId());
    });
    layoutSpans();
    refreshSelection();
}

void RowView::refreshSelection() {
    const std::optional<RegionRef> selected = m_vm->selectedRegionId();
    const bool onlyTheSelectionChanges = holdsOnlyRegionSpans(m_kind);
    // Compared with what the row last showed, so a repeated call for the same selection asks for
    // no repaints in a region row.
    const bool selectionChanged = selected != m_shownSelection;
    const SpanItem* front = nullptr;
    for (const auto& item : m_spanContainer->spans()) {
        item->refreshAppearance();
        const std::optional<RegionRef> ref = item->selectionRef();
        // An empty selection must not match spans without a reference, since two empty optionals
        // compare equal.
        if (selected && ref == selected)
            front = item.get();
        // The spans that gain or lose the selection.
        if (onlyTheSelectionChanges && selectionChanged && ref && (ref == selected || ref == m_shownSelection))
            item->update();
    }
    // Replaced only after the loop, which needs the old value to find the span that loses the
    // selection. Going from A to B repaints A and B and leaves the rest alone.
    m_shownSelection = selected;
    // Raised after the loop because raising changes the order of the list the loop walks through.
    if (front)
        m_spanContainer->raiseSpan(front);
    // In the other rows refreshAppearance may have changed more than the selection, so everything
    // is painted again.
    if (!onlyTheSelectionChanges)
        m_spanContainer->invalidateAll();
}

// Gives the mask its own copies of the disabled segments along with the current geometry. It has
// to run again after a change to the segments, the duration, the content width or the scroll.
void RowView::updateDisabledMask() {
    std::vector<RecordingSegment> disabled;
    for (const RecordingSegment& s : m_vm->recordingSegments())
        if (!s.isEnabled)
            disabled.push_back(s);
    m_disabledMaskView->setValues(std::move(disabled), m_vm->duration(), m_contentWidth, m_scrollX);
}

std::optional<QUuid> RowView::chapterId(QPointF containerPoint) const {
    const auto& spans = m_spanContainer->spans();
    // The list runs from back to front, so walking it in reverse finds the frontmost chapter where
    // frames overlap, as very short ones widened to the minimum can.
    for (auto it = spans.rbegin(); it != spans.rend(); ++it)
        if (auto* span = dynamic_cast<const ChapterSpanView*>(it->get()))
            if (span->frame().contains(containerPoint))
                return span->chapterId();
    return std::nullopt;
}

// Adds the scroll to get from a container point to a place in the content: with a scroll of 300, x
// = 50 becomes 350.
std::optional<double> RowView::timeAt(QPointF containerPoint) const {
    const double c = std::max(m_contentWidth, 1.0);
    double x = containerPoint.x() + m_scrollX;
    // NaN is caught first because clamp would let it through. Points beyond the content count as
    // its edge, so 1200 in a content of 1000 becomes 1000.
    x = std::isnan(x) ? 0.0 : std::clamp(x, 0.0, c);
    return timelineTime(x, m_vm->duration(), c);
}

// A scrub drops the selection even when the point yields no time; the seek happens only with one.
void RowView::handleScrub(QPointF containerPoint) {
    m_vm->setSelectedRegionId(std::nullopt);
    if (const std::optional<double> t = timeAt(containerPoint))
        m_vm->seek(*t);
}

void RowView::contextMenuEvent(QContextMenuEvent* event) {
    // Ignoring the event lets Qt offer it to the parent widget. Only the chapter row has a menu of
    // its own for clicks outside the container.
    if (m_kind != RowKind::chapters) {
        event->ignore();
        return;
    }
    // Chapter frames are in the container's coordinates, while the event's position is in the
    // row's, gutter included.
    const QPointF inContainer = m_spanContainer->mapFrom(this, event->pos());
    execContextMenu(chapterContextMenu(chapterId(inContainer)), event->globalPos());
    event->accept();
}

// ----- Display style ---------------------------------------------------------------------

void RowView::reloadChapterDisplayStyle() {
    // On a later turn, as the other observers of the choice read it.
    QTimer::singleShot(0, this, [this] {
        // Read when the timer fires, so several changes in a row all end on the latest choice.
        // With the row as context, the timer does nothing once the row is gone.
        m_chapterDisplayStyle = VideoChapterDisplayStyles::current();
        applyChapterDisplayStyle();
    });
}

// Changes how chapters look but not where they are, so it repaints without a new layout. Spans of
// other classes are passed over.
void RowView::applyChapterDisplayStyle() {
    for (const auto& item : m_spanContainer->spans())
        if (auto* span = dynamic_cast<ChapterSpanView*>(item.get())) {
            span->setDisplayStyle(m_chapterDisplayStyle);
            span->refreshAppearance();
        }
    m_spanContainer->invalidateAll();
}

} // namespace vesk
