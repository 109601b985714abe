#include "video/view/ChapterPreviewOverlayView.h"

#include "foundation/NotificationHub.h"
#include "foundation/SystemColors.h"
#include "ui/FusionAppearance.h"
#include "video/model/VideoEditorVM.h"

#include <QEvent>
#include <QPainter>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vesk {

ChapterPreviewOverlayView::ChapterPreviewOverlayView(VideoEditorVM* model, QWidget* playerView, QWidget* parent)
    : QWidget(parent), m_model(model), m_playerView(playerView), m_style(VideoChapterDisplayStyles::current()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    if (model) {
        const auto redraw = [this] { update(); };
        connect(model, &VideoEditorVM::playheadPositionChanged, this, redraw);
        connect(model, &VideoEditorVM::chapterSegmentsChanged, this, [this] {
            m_chapters.reset();
            m_tiled.reset();
            ++m_chaptersVersion;
            update();
        });
        connect(model, &VideoEditorVM::selectedRegionIdChanged, this, redraw);
        connect(model, &VideoEditorVM::showChapterProgressBarChanged, this, redraw);
        connect(model, &VideoEditorVM::sourceVideoSizeChanged, this, redraw);
    }
    // The notification may come from any editor window; the stored choice is read again
    // on a later turn rather than taken from the notification.
    connect(&NotificationHub::shared(), &NotificationHub::notified, this, [this](const QString& name) {
        if (name != QLatin1String(VideoChapterDisplayStyles::kDidChangeNotification))
            return;
        QTimer::singleShot(0, this, [this] {
            m_style = VideoChapterDisplayStyles::current();
            update();
        });
    });
}

QRectF ChapterPreviewOverlayView::videoRect() const {
    const QRectF bounds(0, 0, width(), height());
    if (!(bounds.width() > 0 && bounds.height() > 0))
        return {};
    if (!m_model)
        return bounds;
    const QSizeF size = m_model->sourceVideoSize();
    if (!(size.width() > 0 && size.height() > 0) || !std::isfinite(size.width()) || !std::isfinite(size.height()))
        return bounds;
    const double s = std::min(bounds.width() / size.width(), bounds.height() / size.height());
    QRectF fitted(0, 0, size.width() * s, size.height() * s);
    fitted.moveCenter(bounds.center());
    return fitted;
}

std::optional<ChapterSegment> ChapterPreviewOverlayView::currentChapter() const {
    if (!m_model)
        return std::nullopt;
    if (!m_tiled)
        m_tiled = m_model->normalizedChapters();
    const auto& selection = m_model->selectedRegionId();
    if (selection && selection->kind == RegionKind::chapter)
        for (const ChapterSegment& c : *m_tiled)
            if (c.id == selection->id && !c.isSkipped)
                return c;
    // The model's own lookup over the kept list: the one holding the playhead, else one
    // ending just before it (the playhead parked at the end).
    return VideoEditorVM::chapter(*m_tiled, m_model->playheadPosition(), m_model->duration());
}

ChapterBarInput ChapterPreviewOverlayView::barInput() const {
    ChapterBarInput input;
    input.style = m_style;
    input.accent = FusionAppearance::darkPalette().color(QPalette::Highlight);
    if (!m_model)
        return input;
    const double duration = m_model->duration();
    input.duration = duration;
    input.progress = duration > 0.001 ? std::clamp(m_model->playheadPosition() / duration, 0.0, 1.0) : 0.0;
    if (!m_chapters) {
        const QColor fallback = SystemColors::dark(SystemColor::teal);
        const std::vector<ChapterSegment> chapters = m_model->activeChapters();
        std::vector<ChapterBarChapter> resolved;
        resolved.reserve(chapters.size());
        for (const ChapterSegment& c : chapters)
            resolved.push_back(ChapterBarChapter{c.id, c.startSec, c.endSec, m_model->chapterTitle(c),
                                                 VideoEditorVM::color(m_model->chapterColor(c), fallback)});
        m_chapters = std::move(resolved);
    }
    input.chapters = *m_chapters;
    if (const std::optional<ChapterSegment> current = currentChapter())
        input.currentId = current->id;
    return input;
}

void ChapterPreviewOverlayView::paintEvent(QPaintEvent*) {
    if (!m_model || !m_model->showChapterProgressBar())
        return;
    const QRectF picture = videoRect();
    if (!(picture.width() > 40 && picture.height() > 40))
        return;
    QPainter painter(this);
    paintBar(painter, picture, barInput());
}

void ChapterPreviewOverlayView::changeEvent(QEvent* event) {
    // Titles are set in the application's font.
    if (event->type() == QEvent::FontChange) {
        ++m_chaptersVersion;
        m_bar.reset();
    }
    QWidget::changeEvent(event);
}

bool ChapterPreviewOverlayView::BarPictures::shows(const ChapterBarInput& input, const QRectF& at, quint64 version,
                                                   double dpr) const {
    return showsAllButCurrent(input, at, version, dpr) && currentId == input.currentId;
}

bool ChapterPreviewOverlayView::BarPictures::showsAllButCurrent(const ChapterBarInput& input, const QRectF& at,
                                                                quint64 version, double dpr) const {
    return chaptersVersion == version && style == input.style && picture == at && duration == input.duration &&
           accent == input.accent.rgba() && devicePixelRatio == dpr;
}

QImage ChapterPreviewOverlayView::columnsPicture(const QRectF& picture, const ChapterBarInput& input,
                                                const QRect& columns) const {
    const QRect area = m_bar->area;
    const double dpr = m_bar->devicePixelRatio;
    // Qt rounds the antialiased edges of the pill's rounded ends a little differently in
    // a picture that cuts through them: columns near its ends are painted in a picture of
    // the kept ones' size, and only the columns are taken from it.
    QRect drawn = columns;
    if (input.style == VideoChapterDisplayStyle::pill) {
        const QRectF band = ChapterBarPainter::bandRect(input.style, picture);
        const double reach = band.height() + 4;
        if (columns.left() < band.left() + reach || columns.right() + 1 > band.right() - reach)
            drawn = area;
    }
    QImage image((QSizeF(drawn.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.translate(-drawn.topLeft());
        ChapterBarPainter::paint(p, picture, input, QRectF(columns));
    }
    if (drawn == columns)
        return image;
    return image.copy(QRect(QPointF((columns.left() - drawn.left()) * dpr, 0).toPoint(),
                            QSizeF(columns.width() * dpr, columns.height() * dpr).toSize()));
}

void ChapterPreviewOverlayView::repaintKeptColumns(const QRectF& picture, const ChapterBarInput& input,
                                                   const std::optional<QUuid>& id, const std::optional<QUuid>& other) {
    const QRect area = m_bar->area;
    // Four pixels either side hold the antialiased edges and the glyphs' overhang.
    std::vector<QRect> strips;
    for (const std::optional<QUuid>& which : {id, other}) {
        if (!which)
            continue;
        const QRectF columns = ChapterBarPainter::chapterColumns(input.style, picture, input, *which);
        if (!(columns.width() > 0))
            continue;
        const int left = std::max(static_cast<int>(std::floor(columns.left())) - 4, area.left());
        const int right = std::min(static_cast<int>(std::ceil(columns.right())) + 4, area.right() + 1);
        if (right <= left)
            continue;
        const QRect strip(left, area.top(), right - left, area.height());
        // Playback goes on into the next chapter: the two strips meet, and one paint does.
        if (!strips.empty() && strips.back().adjusted(-16, 0, 16, 0).intersects(strip))
            strips.back() |= strip;
        else
            strips.push_back(strip);
    }
    for (const QRect& strip : strips) {
        for (auto [image, progress] : {std::pair{&m_bar->played, 1.0}, std::pair{&m_bar->unplayed, 0.0}}) {
            ChapterBarInput at = input;
            at.progress = progress;
            const QImage fresh = columnsPicture(picture, at, strip);
            QPainter p(image);
            p.translate(-area.topLeft());
            p.setCompositionMode(QPainter::CompositionMode_Source);
            p.drawImage(strip.topLeft(), fresh);
        }
    }
}

void ChapterPreviewOverlayView::paintBar(QPainter& painter, const QRectF& picture, const ChapterBarInput& input) {
    if (input.chapters.empty())
        return;
    const double dpr = devicePixelRatioF();
    // Playback into the next chapter changes only the two chapters' own columns.
    if (m_bar && m_bar->currentId != input.currentId &&
        m_bar->showsAllButCurrent(input, picture, m_chaptersVersion, dpr)) {
        repaintKeptColumns(picture, input, m_bar->currentId, input.currentId);
        m_bar->currentId = input.currentId;
    }
    if (!m_bar || !m_bar->shows(input, picture, m_chaptersVersion, dpr)) {
        BarPictures bar;
        bar.chaptersVersion = m_chaptersVersion;
        bar.style = input.style;
        bar.picture = picture;
        bar.currentId = input.currentId;
        bar.duration = input.duration;
        bar.accent = input.accent.rgba();
        bar.devicePixelRatio = dpr;
        // The band, and as much again above it for titles that reach over its top, in
        // whole pixels so that the pictures line up with the widget's pixels; two more
        // either side for the antialiased ends of the pill's rounded track.
        const QRectF band = ChapterBarPainter::bandRect(input.style, picture);
        const double top = std::max(picture.top(), band.top() - band.height());
        bar.area = QRect(QPoint(static_cast<int>(std::floor(picture.left())) - 2, static_cast<int>(std::floor(top))),
                         QPoint(static_cast<int>(std::ceil(picture.right())) + 1,
                                static_cast<int>(std::ceil(picture.bottom())) - 1));
        const auto drawn = [&](double progress) {
            QImage image((QSizeF(bar.area.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
            image.setDevicePixelRatio(dpr);
            image.fill(Qt::transparent);
            QPainter p(&image);
            p.translate(-bar.area.topLeft());
            ChapterBarInput at = input;
            at.progress = progress;
            ChapterBarPainter::paint(p, picture, at);
            return image;
        };
        bar.played = drawn(1);
        bar.unplayed = drawn(0);
        // Kept only from the highest row painted down: a few rows fewer keep each later
        // copy below the size at which Qt hands a fill to its thread pool, and the
        // hand-off costs more than the copy on a busy machine.
        int first = 0;
        const auto blank = [](const QImage& image, int y) {
            const auto* row = reinterpret_cast<const quint32*>(image.constScanLine(y));
            return std::all_of(row, row + image.width(), [](quint32 pixel) { return pixel == 0; });
        };
        while (first < bar.played.height() - 1 && blank(bar.played, first) && blank(bar.unplayed, first))
            ++first;
        const int rows = static_cast<int>(std::floor(first / dpr));
        if (rows > 0) {
            const QRect kept(0, static_cast<int>(std::lround(rows * dpr)), bar.played.width(),
                             bar.played.height() - static_cast<int>(std::lround(rows * dpr)));
            bar.played = bar.played.copy(kept);
            bar.unplayed = bar.unplayed.copy(kept);
            bar.played.setDevicePixelRatio(dpr);
            bar.unplayed.setDevicePixelRatio(dpr);
            bar.area.setTop(bar.area.top() + rows);
        }
        m_bar = std::move(bar);
    }
    const QRect area = m_bar->area;
    // Two pixels either side of the columns that move hold their antialiased edges.
    const QRectF moving = ChapterBarPainter::progressColumns(input.style, picture, input.progress);
    const int from = std::clamp(static_cast<int>(std::floor(moving.left())) - 2, area.left(), area.right() + 1);
    const int to = std::clamp(static_cast<int>(std::ceil(moving.right())) + 2, from, area.right() + 1);
    const auto copy = [&](const QImage& image, int left, int right) {
        if (right <= left)
            return;
        const QRect source(QPointF((left - area.left()) * dpr, 0).toPoint(),
                           QSizeF((right - left) * dpr, area.height() * dpr).toSize());
        painter.drawImage(QRectF(left, area.top(), right - left, area.height()), image, source);
    };
    copy(m_bar->played, area.left(), from);
    copy(m_bar->unplayed, to, area.right() + 1);
    if (to <= from)
        return;
    // The moving columns as a full paint draws them, into a picture of their own whose
    // edges keep the bar's full-width fills to these few columns.
    const QRect columns(from, area.top(), to - from, area.height());
    painter.drawImage(columns.topLeft(), columnsPicture(picture, input, columns));
}

} // namespace vesk
