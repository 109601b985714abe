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
    return chaptersVersion == version && style == input.style && picture == at && currentId == input.currentId &&
           duration == input.duration && accent == input.accent.rgba() && devicePixelRatio == dpr;
}

void ChapterPreviewOverlayView::paintBar(QPainter& painter, const QRectF& picture, const ChapterBarInput& input) {
    if (input.chapters.empty())
        return;
    // The pill's rounded track runs the bar's whole width, and Qt rounds the antialiased
    // edges of its ends a little differently in a picture of another size: kept pictures
    // of it would not match a whole bar pixel for pixel, so it is drawn whole. Filled in
    // one go, its outline has spans enough for Qt to hand them to its thread pool, which
    // on a busy machine costs more than the fill; in bands of a few rows it stays here.
    if (input.style == VideoChapterDisplayStyle::pill) {
        m_bar.reset();
        const QRectF band = ChapterBarPainter::bandRect(input.style, picture);
        const int left = static_cast<int>(std::floor(picture.left())) - 1;
        const int width = static_cast<int>(std::ceil(picture.width())) + 2;
        const int top = static_cast<int>(std::floor(band.top())) - 4;
        const int bottom = static_cast<int>(std::ceil(band.bottom())) + 1;
        constexpr int kRows = 24;
        for (int y = top; y < bottom; y += kRows) {
            painter.save();
            painter.setClipRect(QRect(left, y, width, std::min(kRows, bottom - y)), Qt::IntersectClip);
            ChapterBarPainter::paint(painter, picture, input);
            painter.restore();
        }
        return;
    }
    const double dpr = devicePixelRatioF();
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
        // whole pixels so that the pictures line up with the widget's pixels.
        const QRectF band = ChapterBarPainter::bandRect(input.style, picture);
        const double top = std::max(picture.top(), band.top() - band.height());
        bar.area = QRect(QPoint(static_cast<int>(std::floor(picture.left())), static_cast<int>(std::floor(top))),
                         QPoint(static_cast<int>(std::ceil(picture.right())) - 1,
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
    QImage strip((QSizeF(columns.size()) * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    strip.setDevicePixelRatio(dpr);
    strip.fill(Qt::transparent);
    {
        QPainter p(&strip);
        p.translate(-columns.topLeft());
        ChapterBarPainter::paint(p, picture, input, QRectF(columns));
    }
    painter.drawImage(columns.topLeft(), strip);
}

} // namespace vesk
