#pragma once

#include "export/video/ChapterBarPainter.h"
#include "video/VideoChapterDisplayStyle.h"

#include <QPointer>
#include <QWidget>

#include <optional>

namespace vesk {

class VideoEditorVM;
struct ChapterSegment;

// The chapter bar over the player while the user edits: the active chapters along the
// bottom edge of the picture in the chosen style, the current one marked, the playback
// progress over them. It never takes the mouse and never changes the model; the bar
// itself is drawn by the painter the export burns into movies.
class ChapterPreviewOverlayView final : public QWidget {
    Q_OBJECT
public:
    // Holds neither alive.
    ChapterPreviewOverlayView(VideoEditorVM* model, QWidget* playerView, QWidget* parent = nullptr);

    VideoChapterDisplayStyle displayStyle() const { return m_style; }
    // Where the movie's picture lies in the widget: aspect-fit of the movie's size, or the
    // whole widget while that size is unknown.
    QRectF videoRect() const;
    // What the painter gets from the model now.
    ChapterBarInput barInput() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<ChapterSegment> currentChapter() const;

    QPointer<VideoEditorVM> m_model;
    QPointer<QWidget> m_playerView;
    VideoChapterDisplayStyle m_style;
    // The active chapters with their titles and colours, read again only when the chapter
    // list changes: on a long list they cost more than the whole picture per tick.
    mutable std::optional<std::vector<ChapterBarChapter>> m_chapters;
};

} // namespace vesk
