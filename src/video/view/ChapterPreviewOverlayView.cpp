#include "video/view/ChapterPreviewOverlayView.h"

#include "foundation/NotificationHub.h"
#include "foundation/SystemColors.h"
#include "ui/FusionAppearance.h"
#include "video/model/VideoEditorVM.h"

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
    const auto& selection = m_model->selectedRegionId();
    if (selection && selection->kind == RegionKind::chapter)
        for (const ChapterSegment& c : m_model->activeChapters())
            if (c.id == selection->id)
                return c;
    return m_model->chapter(m_model->playheadPosition());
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
    ChapterBarPainter::paint(painter, picture, barInput());
}

} // namespace vesk
