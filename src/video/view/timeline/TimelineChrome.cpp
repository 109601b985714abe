/*
 * Paints the small widgets around the timeline's rows: the zoom control, the time ruler, the
 * hatching over switched-off recording segments, the playhead line and the chapter card. The ruler
 * and the mask keep a content width and a scroll offset set from outside, and place a time at
 * timelineX less that offset. Clicks leave through std::function callbacks that may be unset, so
 * the zoom and seek state stay with the owner. The chapter card loads its picture in the
 * background and repaints when the result arrives.
 */
#include "video/view/timeline/TimelineChrome.h"

#include "foundation/SystemColors.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/PlaybackTimeText.h"
#include "video/view/TimelineGeometry.h"
#include "video/view/timeline/TimelineMath.h"
#include "video/view/timeline/TimelinePainting.h"

#include <QFontDatabase>
#include <QFutureWatcher>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace vesk {

namespace {

// The font and pen stay set on the painter afterwards, so later drawing must set its own.
void drawCentred(QPainter& painter, const QRectF& rect, const QString& text, const QFont& font, const QColor& colour) {
    painter.setFont(font);
    painter.setPen(colour);
    painter.drawText(rect, Qt::AlignCenter | Qt::TextSingleLine, text);
}

} // namespace

// ----- Zoom control -------------------------------------------------------------------

TimelineZoomControlView::TimelineZoomControlView(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    // This attribute stops Qt from clearing the widget, so paintEvent has to cover the whole rect,
    // which its first fill does.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

// Changes the shown factor and calls none of the callbacks, so the owner can report its zoom back
// without starting another one.
void TimelineZoomControlView::setZoomScale(double zoom) {
    m_zoomScale = zoom;
    update();
}

// The signs dim near the ends of the range: at 1.0 the minus is drawn at 0.38 and the plus at
// 0.78, at 24.0 the other way round. Dimming is paint alone; a press on a dim sign still reaches
// its callback.
void TimelineZoomControlView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double w = width();
    const double h = height();
    painter.fillRect(rect(), whiteLevel(0.13));
    const QFont sign = TimelinePainting::systemFont(11, QFont::DemiBold);
    drawCentred(painter, QRectF(0, 0, TimelineMetrics::kZoomEndZone, h), QString(QChar(0x2212)), sign,
                whiteLevel(m_zoomScale <= 1.01 ? 0.38 : 0.78));
    // The 36 is both 18-point ends together and has to change with kZoomEndZone. A control 100
    // wide leaves 64 for the label, and one narrower than 36 leaves zero rather than a negative
    // width.
    drawCentred(painter, QRectF(TimelineMetrics::kZoomEndZone, 0, std::max(w - 36, 0.0), h),
                QString::asprintf("%.1fx", m_zoomScale), TimelinePainting::monospacedDigitFont(9, QFont::Medium),
                whiteLevel(0.78));
    drawCentred(painter, QRectF(w - TimelineMetrics::kZoomEndZone, 0, TimelineMetrics::kZoomEndZone, h),
                QStringLiteral("+"), sign, whiteLevel(m_zoomScale >= 23.9 ? 0.38 : 0.78));
}

void TimelineZoomControlView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    // Kept for mouseDoubleClickEvent, which compares it to learn whether the same click has
    // already been handled here.
    m_lastPressTime = event->timestamp();
    const double x = event->position().x();
    // A press on the label between the two ends does nothing, since reset waits for the double
    // click.
    if (x < TimelineMetrics::kZoomEndZone) {
        if (onZoomOut)
            onZoomOut();
    } else if (x > width() - TimelineMetrics::kZoomEndZone) {
        if (onZoomIn)
            onZoomIn();
    }
}

void TimelineZoomControlView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    const double x = event->position().x();
    // On an end zone the second click of a double click zooms once more, as two clicks
    // should; Qt may deliver that click as a press as well as a double click (same time
    // stamp), or as the double click alone.
    if (x < TimelineMetrics::kZoomEndZone || x > width() - TimelineMetrics::kZoomEndZone) {
        // If the second click came as a press stamped 500 and again as a double click stamped 500,
        // it has zoomed already and is skipped. If it came as a double click alone, the stamps
        // differ and it is handled as a press.
        if (event->timestamp() != m_lastPressTime)
            mousePressEvent(event);
        return;
    }
    if (onReset)
        onReset();
}

// ----- Ruler --------------------------------------------------------------------------

RulerView::RulerView(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

// The ruler does not own the model; the QPointer turns null when the model is destroyed, and
// painting then stops. No repaint is requested here, setGeometryValues does that.
void RulerView::setModel(VideoEditorVM* vm) { m_vm = vm; }

void RulerView::setGeometryValues(double contentWidth, double scrollX) {
    m_contentWidth = contentWidth;
    m_scrollX = scrollX;
    update();
}

void RulerView::paintEvent(QPaintEvent*) {
    // Written as a negated comparison so that a NaN duration is turned away along with zero and
    // negative ones.
    if (!m_vm || !(m_vm->duration() > 0))
        return;
    QPainter painter(this);
    const double duration = m_vm->duration();
    const double w = width();
    const double h = height();
    // The content is taken to be at least as wide as the widget, so the default width of 1 still
    // gives a usable scale before the first setGeometryValues.
    const double c = std::max(m_contentWidth, w);
    painter.fillRect(rect(), whiteLevel(0.15));
    const double step = rulerTickStep(duration, c);
    // The visible pixels are turned back into times and held within the movie, so the loop below
    // costs what is on screen and not the whole duration.
    const double t0 = std::max(timelineTime(m_scrollX, duration, c), 0.0);
    const double t1 = std::min(timelineTime(m_scrollX + w, duration, c), duration);
    const bool tenths = step < 1;
    const QFont font = TimelinePainting::monospacedDigitFont(9, QFont::Normal);
    painter.setFont(font);
    painter.setPen(whiteLevel(0.7));
    QPainterPath ticks;
    // The labels of a step before and after the visible range only; the bound on the
    // count keeps a damaged duration from stalling the paint.
    int count = 0;
    // Starting on a multiple of the step keeps the ticks in place while scrolling. With a step of
    // 2 and 7.3 to 12 visible, the ticks are 6, 8, 10, 12 and 14; the one at 6 is off screen, but
    // its label can still reach into view.
    for (double t = std::floor(t0 / step) * step; t <= t1 + step && count < 10000; t += step, ++count) {
        const double x = timelineX(t, duration, c) - m_scrollX;
        ticks.moveTo(x + 0.5, h);
        ticks.lineTo(x + 0.5, h - 6);
        painter.drawText(QRectF(x + 2, 2, 80, h - 2), Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine,
                         rulerTimeText(t, tenths));
    }
    // The ticks are gathered in one path and stroked once, which also leaves the brighter label
    // pen in place throughout the loop.
    painter.strokePath(ticks, QPen(whiteLevel(0.5), 1));
}

void RulerView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && onScrub)
        onScrub(event->position());
}

// Qt keeps sending moves to the pressed widget, so a drag can report an x left of zero or beyond
// the width; the receiver of onScrub has to limit it.
void RulerView::mouseMoveEvent(QMouseEvent* event) {
    if ((event->buttons() & Qt::LeftButton) && onScrub)
        onScrub(event->position());
}

// ----- Disabled-segment mask -----------------------------------------------------------

RecordingDisabledMaskView::RecordingDisabledMaskView(QWidget* parent) : QWidget(parent) {
    // The mask covers its row, so without this attribute it would take the clicks meant for the
    // spans below it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

// Hides the view when no segment is disabled, so an empty mask costs no paint at all.
void RecordingDisabledMaskView::setValues(std::vector<RecordingSegment> disabledSegments, double duration,
                                          double contentWidth, double scrollX) {
    m_segments = std::move(disabledSegments);
    m_duration = duration;
    m_contentWidth = contentWidth;
    m_scrollX = scrollX;
    setVisible(!m_segments.empty());
    update();
}

void RecordingDisabledMaskView::paintEvent(QPaintEvent* event) {
    if (!(m_duration > 0) || !(m_contentWidth > 0) || m_segments.empty())
        return;
    // Every row shows the same mask over the same columns, and every zoom or scroll step
    // repaints all of them: the first row to paint it leaves a picture the others draw.
    struct Kept {
        std::vector<RecordingSegment> segments;
        double duration = 0;
        double contentWidth = 0;
        double scrollX = 0;
        QSize size;
        double devicePixelRatio = 0;
        QImage picture;
    };
    // Painted on the GUI thread only.
    static Kept kept;
    const double dpr = devicePixelRatioF();
    if (kept.picture.isNull() || kept.size != size() || kept.devicePixelRatio != dpr || kept.duration != m_duration ||
        kept.contentWidth != m_contentWidth || kept.scrollX != m_scrollX || kept.segments != m_segments) {
        // The picture is sized in device pixels and carries the ratio, so paintMask can go on
        // using widget coordinates: at a ratio of 1.5, a row of 800 by 30 gets 1200 by 45 pixels.
        QImage picture((QSizeF(size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter painter(&picture);
        paintMask(painter);
        // The painter has to let go of the picture before it is moved into the cache.
        painter.end();
        kept = Kept{m_segments, m_duration, m_contentWidth, m_scrollX, size(), dpr, std::move(picture)};
    }
    QPainter painter(this);
    const QRect shown = event->rect();
    // The target is in widget coordinates but the source rectangle is in the picture's own pixels,
    // hence the multiplication by the ratio.
    painter.drawImage(shown, kept.picture,
                      QRectF(QPointF(shown.topLeft()) * dpr, QSizeF(shown.size()) * dpr).toAlignedRect());
}

void RecordingDisabledMaskView::paintMask(QPainter& painter) const {
    const QRectF bounds(0, 0, width(), height());
    const QColor red = SystemColors::dark(SystemColor::red);
    for (const RecordingSegment& segment : m_segments) {
        const double x0 = timelineX(segment.startSec, m_duration, m_contentWidth);
        const double x1 = timelineX(segment.endSec, m_duration, m_contentWidth);
        // The segment is cut to the visible part. From 100 to 400 with a scroll of 250 it covers 0
        // to 150; one wholly outside becomes empty and is skipped below.
        const QRectF s = QRectF(x0 - m_scrollX, 0, std::max(x1 - x0, 0.0), height()).intersected(bounds);
        const QRectF r = s;
        if (!(r.width() > 0.5 && r.height() > 0.5))
            continue;
        // Save and restore keep this segment's clip and render hint from reaching the next one.
        painter.save();
        painter.setClipRect(r);
        painter.fillRect(r, withAlpha(Qt::black, 0.52));
        painter.fillRect(r, withAlpha(red, 0.16));
        // Anchored to the visible part of the segment (a line leaves its bottom-left
        // corner), so a partial repaint continues the pattern without a seam.
        const double sh = s.height();
        QBrush hatch = TimelinePainting::hatchBrush(sh, 9, withAlpha(red, 0.58), 2);
        hatch.setTransform(QTransform::fromTranslate(std::round(s.left()), std::round(s.top())));
        painter.fillRect(r, hatch);
        painter.setRenderHint(QPainter::Antialiasing, false);
        // The edge bars take a third of the width, held between 1 and 3: a part 6 wide gets bars
        // of 2, and one 30 wide gets bars of 3.
        const double e = std::min(std::max(s.width() / 3, 1.0), 3.0);
        painter.fillRect(QRectF(s.left(), s.top(), e, sh), withAlpha(red, 0.9));
        painter.fillRect(QRectF(s.right() - e, s.top(), e, sh), withAlpha(red, 0.9));
        painter.setPen(QPen(withAlpha(red, 0.62), 1));
        painter.setBrush(Qt::NoBrush);
        // Moving each side in by half the pen width keeps the outline inside the clip.
        painter.drawRect(s.adjusted(0.5, 0.5, -0.5, -0.5));
        painter.restore();
    }
}

// ----- Playhead -------------------------------------------------------------------------

PlayheadView::PlayheadView(QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The fill covers the entire widget, so the line's place and thickness come from its geometry
    // alone.
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void PlayheadView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), Qt::white);
}

// ----- Chapter menu preview ----------------------------------------------------------------

ChapterMenuPreviewView::ChapterMenuPreviewView(VideoEditorVM& vm, const ChapterSegment& chapter, QWidget* parent)
    : QWidget(parent) {
    const double length = chapter.endSec - chapter.startSec;
    // The frame is taken 12 percent into the chapter, at least 0.02 s after its start: a chapter
    // from 10 to 60 gives 16.
    double t = chapter.startSec + std::max(length * 0.12, 0.02);
    t = std::max(std::min(t, vm.duration()), 0.0);
    // std::min and std::max as called here hand a NaN chapter time through, so it is caught last
    // and becomes zero.
    m_timeSec = std::isnan(t) ? 0.0 : t;
    m_title = vm.chapterTitle(chapter);
    m_timeText = formatPlaybackTime(chapter.startSec) + QLatin1Char('-') + formatPlaybackTime(chapter.endSec);
    setFixedSize(kWidth, kHeight);
    loadFrame(vm);
}

void ChapterMenuPreviewView::loadFrame(VideoEditorVM& vm) {
    // The model grabs the exact frame off the GUI thread; the scaling runs there too.
    QFuture<QImage> scaled = vm.extractFrameForOCR(m_timeSec).then(
        QtFuture::Launch::Async, [](const std::optional<QImage>& frame) {
            if (!frame || frame->isNull())
                return QImage();
            return frame->scaled(kMaxImageSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        });
    // The watcher is the card's: a card that is gone takes its watcher with it.
    auto* watcher = new QFutureWatcher<QImage>(this);
    connect(watcher, &QFutureWatcher<QImage>::finished, this, [this, watcher] {
        watcher->deleteLater();
        // A cancelled future finishes without a result, and asking for one would be an error. The
        // image then stays null, yet imageLoaded is emitted all the same.
        if (watcher->future().resultCount() > 0)
            m_image = watcher->result();
        update();
        emit imageLoaded();
    });
    // Set after the connection, so that a future that is already finished is still noticed.
    watcher->setFuture(scaled);
}

void ChapterMenuPreviewView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const QRectF imageRect(8, 8, width() - 16, 104);
    QPainterPath clip;
    clip.addRoundedRect(imageRect, 5, 5);
    painter.fillPath(clip, withAlpha(Qt::black, 0.22));
    // Until the frame arrives, or if there is none, the dark rounded plate stands alone.
    if (!m_image.isNull()) {
        QSizeF size = m_image.size();
        size.scale(imageRect.size(), Qt::KeepAspectRatio);
        // Centres the fitted picture: 184 by 104 in the 220 by 104 area starts at x 26.
        const QRectF target(imageRect.center().x() - size.width() / 2, imageRect.center().y() - size.height() / 2,
                            size.width(), size.height());
        painter.save();
        painter.setClipPath(clip);
        painter.drawImage(target, m_image);
        painter.restore();
    }
    const QPalette pal = palette();
    const QFont titleFont = TimelinePainting::systemFont(12, QFont::DemiBold);
    const double titleTop = imageRect.bottom() + 5;
    const double titleHeight = QFontMetricsF(titleFont).height();
    TimelinePainting::drawTitle(painter, QRectF(8, titleTop, imageRect.width(), titleHeight), m_title, titleFont,
                                pal.color(QPalette::WindowText), Qt::AlignLeft);
    QFont timeFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    timeFont.setPixelSize(11);
    painter.setFont(timeFont);
    painter.setPen(pal.color(QPalette::PlaceholderText));
    // The time line gets the height left under the title, which starts at 117 of the card's 150,
    // so a taller title font leaves it less room.
    painter.drawText(QRectF(8, titleTop + titleHeight + 1, imageRect.width(), height() - titleTop - titleHeight - 1),
                     Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_timeText);
}

} // namespace vesk
