#pragma once

#include "video/TimeRangeRecords.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <vector>

namespace vesk {

class VideoEditorVM;

// The minus / zoom factor / plus control in the timeline's top-left corner: the 18-point
// ends zoom out and in, a double click on the label resets.
class TimelineZoomControlView final : public QWidget {
    Q_OBJECT
public:
    explicit TimelineZoomControlView(QWidget* parent = nullptr);

    std::function<void()> onZoomOut;
    std::function<void()> onZoomIn;
    std::function<void()> onReset;
    double zoomScale() const { return m_zoomScale; }
    void setZoomScale(double zoom);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    double m_zoomScale = 1;
    // The time stamp of the last press handled, to know a double click's own press.
    quint64 m_lastPressTime = 0;
};

// The time ruler over the rows; a press or drag on it scrubs.
class RulerView final : public QWidget {
    Q_OBJECT
public:
    explicit RulerView(QWidget* parent = nullptr);

    void setModel(VideoEditorVM* vm);
    std::function<void(QPointF)> onScrub;
    double contentWidth() const { return m_contentWidth; }
    double scrollX() const { return m_scrollX; }
    void setGeometryValues(double contentWidth, double scrollX);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QPointer<VideoEditorVM> m_vm;
    double m_contentWidth = 1;
    double m_scrollX = 0;
};

// The red hatching over a row where a recording segment is switched off. Never takes the
// mouse.
class RecordingDisabledMaskView final : public QWidget {
    Q_OBJECT
public:
    explicit RecordingDisabledMaskView(QWidget* parent = nullptr);

    const std::vector<RecordingSegment>& disabledSegments() const { return m_segments; }
    void setValues(std::vector<RecordingSegment> disabledSegments, double duration, double contentWidth,
                   double scrollX);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    // Paints the whole mask, in widget coordinates.
    void paintMask(QPainter& painter) const;

    std::vector<RecordingSegment> m_segments;
    double m_duration = 0;
    double m_contentWidth = 1;
    double m_scrollX = 0;
};

// The white line of the playhead across the rows; clicks pass through it.
class PlayheadView final : public QWidget {
    Q_OBJECT
public:
    explicit PlayheadView(QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The card at the top of a chapter's context menu: a frame a little after the chapter's
// start, its title and its time range. The frame is read off the GUI thread and arrives
// after the menu has opened; a card that is gone by then gets nothing.
class ChapterMenuPreviewView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWidth = 236;
    // Tall enough for the picture, the title and the time line under it; at 132 the
    // time line would fall off the card's bottom edge.
    static constexpr int kHeight = 150;
    static constexpr QSize kMaxImageSize{184, 104};

    ChapterMenuPreviewView(VideoEditorVM& vm, const ChapterSegment& chapter, QWidget* parent = nullptr);

    QString title() const { return m_title; }
    QString timeText() const { return m_timeText; }
    double timeSec() const { return m_timeSec; }
    const QImage& image() const { return m_image; }

    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void imageLoaded();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void loadFrame(VideoEditorVM& vm);

    QString m_title;
    QString m_timeText;
    double m_timeSec = 0;
    QImage m_image;
};

} // namespace vesk
