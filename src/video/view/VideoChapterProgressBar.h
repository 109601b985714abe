#pragma once

#include <QPointer>
#include <QWidget>

#include <cmath>
#include <optional>

namespace vesk {

class VideoEditorVM;
namespace media {
class IPlayer;
}

// The thin scrubber under the movie: a rounded track, the part of the movie the timeline
// shows, the played part, and a knob at the current time; a press or drag on it seeks. In
// the editor its x axis is the timeline's (content width and scroll offset), so a time
// sits at the same x on the bar as on the timeline rows below.
class VideoChapterProgressBar final : public QWidget {
    Q_OBJECT
public:
    // Bound to the editor model: seeks it, and follows its playhead unless a drag owns
    // the time.
    explicit VideoChapterProgressBar(VideoEditorVM* model, QWidget* parent = nullptr);
    // Bound to a plain player and a duration (a negative or not-a-number one counts as 0).
    VideoChapterProgressBar(media::IPlayer* player, double duration, QWidget* parent = nullptr);

    double duration() const { return m_duration; }
    void setDuration(double seconds) { m_duration = std::isfinite(seconds) && seconds > 0 ? seconds : 0; }
    double currentTime() const { return m_currentTime; }
    void setCurrentTime(double seconds) { m_currentTime = seconds; }
    bool isDragging() const { return m_isDragging; }
    double timelineLeftInset() const { return m_leftInset; }
    void setTimelineLeftInset(double inset) { m_leftInset = inset; }
    double timelineRightInset() const { return m_rightInset; }
    void setTimelineRightInset(double inset) { m_rightInset = inset; }
    std::optional<double> timelineContentWidth() const { return m_contentWidth; }
    void setTimelineContentWidth(std::optional<double> width) { m_contentWidth = width; }
    double timelineScrollX() const { return m_scrollX; }
    void setTimelineScrollX(double x) { m_scrollX = x; }

    // The track: the width between the insets, the full height.
    QRectF trackRect() const;
    // The drawn bar inside the track, 6 above the bottom edge.
    QRectF barRect(bool dragging) const;
    // The x of a time on a bar rectangle, through the timeline's mapping.
    double xForTime(double time, const QRectF& bar) const;

    QSize sizeHint() const override { return {640, 44}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void seek(QPointF point);

    QPointer<VideoEditorVM> m_model;
    QPointer<media::IPlayer> m_player;
    double m_duration = 0;
    double m_currentTime = 0;
    bool m_isDragging = false;
    double m_leftInset = 0;
    double m_rightInset = 0;
    std::optional<double> m_contentWidth;
    double m_scrollX = 0;
};

} // namespace vesk
