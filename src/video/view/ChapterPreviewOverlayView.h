#pragma once

#include "export/video/ChapterBarPainter.h"
#include "video/VideoChapterDisplayStyle.h"

#include <QImage>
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
    // Paints the bar from `input` over `picture` as the overlay's paint does, through the
    // pictures it keeps (see BarPictures). The benchmark and the tests hand it inputs of
    // their own, to compare it with the painter drawing the whole bar.
    void paintBar(QPainter& painter, const QRectF& picture, const ChapterBarInput& input);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<ChapterSegment> currentChapter() const;
    // The bar's `columns` (widget pixels, the kept pictures' rows) as a whole paint draws
    // them, in a picture of their own.
    QImage columnsPicture(const QRectF& picture, const ChapterBarInput& input, const QRect& columns) const;
    // Paints the kept pictures again where the chapters `id` and `other` lie.
    void repaintKeptColumns(const QRectF& picture, const ChapterBarInput& input, const std::optional<QUuid>& id,
                            const std::optional<QUuid>& other);

    // The bar as at the start and as at the end of playback, kept while what it is drawn
    // from stays the same. A playback tick copies the played side from one and the rest
    // from the other and paints only the columns around the playhead afresh: on a long
    // chapter list painting the whole bar costs more than the picture under it.
    struct BarPictures {
        quint64 chaptersVersion = 0;
        VideoChapterDisplayStyle style = VideoChapterDisplayStyle::titles;
        QRectF picture;
        std::optional<QUuid> currentId;
        double duration = 0;
        QRgb accent = 0;
        double devicePixelRatio = 1;
        // The widget's part the bar paints into, in whole pixels.
        QRect area;
        QImage played;
        QImage unplayed;
        bool shows(const ChapterBarInput& input, const QRectF& picture, quint64 version, double dpr) const;
        // The same but for the current chapter.
        bool showsAllButCurrent(const ChapterBarInput& input, const QRectF& picture, quint64 version,
                                double dpr) const;
    };

    QPointer<VideoEditorVM> m_model;
    QPointer<QWidget> m_playerView;
    VideoChapterDisplayStyle m_style;
    // The active chapters with their titles and colours, read again only when the chapter
    // list changes: on a long list they cost more than the whole picture per tick.
    mutable std::optional<std::vector<ChapterBarChapter>> m_chapters;
    // The model's tiled chapters, skipped ones included, for finding the current one on
    // every tick without tiling the list again.
    mutable std::optional<std::vector<ChapterSegment>> m_tiled;
    // Counts the changes of the chapter list and of the font the titles are set in.
    quint64 m_chaptersVersion = 0;
    std::optional<BarPictures> m_bar;
};

} // namespace vesk
