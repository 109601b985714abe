#pragma once

#include "media/IPlayer.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QToolButton;

namespace vesk {

class VideoChapterProgressBar;
class VideoEditorVM;

// The 44-pixel strip under a playing movie: a play/pause/replay button and the time text
// ("0:05/1:23") in its left 60 pixels, over the chapter progress bar that runs the whole
// width and lets the user scrub. Bound to the editor model it follows the model's playhead
// and play state and plays through the model; bound to a plain player it watches that
// player (time, rate, end) and drives it itself. Holds neither the model nor the player
// alive. GUI thread.
class VideoPlaybackBarView final : public QWidget {
    Q_OBJECT
public:
    explicit VideoPlaybackBarView(VideoEditorVM& model, QWidget* parent = nullptr);
    // `duration` in seconds; a negative or not-a-number one counts as 0 until a tick of
    // the player reads the movie's own.
    VideoPlaybackBarView(media::IPlayer& player, double duration, QWidget* parent = nullptr);
    ~VideoPlaybackBarView() override;

    // Takes a finite duration above 0; anything else changes nothing.
    void updateDuration(double seconds);

    double duration() const { return m_duration; }
    bool isPlaying() const { return m_isPlaying; }
    bool isAtEnd() const { return m_isAtEnd; }
    QToolButton* playButton() const { return m_playButton; }
    QLabel* currentLabel() const { return m_currentLabel; }
    VideoChapterProgressBar* progressBar() const { return m_progressBar; }
    // The symbol the button shows: "play.fill", "pause.fill" or "arrow.counterclockwise".
    const QString& buttonSymbol() const { return m_symbol; }

    void _playClicked();

    QSize sizeHint() const override { return {640, 44}; }

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setUp();
    void updateTimeLabel(double seconds);
    void showTimeText(const QString& current, const QString& total);
    void updatePlayButton(bool playing, bool atEnd);

    QPointer<media::IPlayer> m_player;
    QPointer<VideoEditorVM> m_model;
    double m_duration = 0;
    bool m_isPlaying = false;
    bool m_isAtEnd = false;
    media::TimeObserverToken m_timeObserver;
    QToolButton* m_playButton = nullptr;
    QLabel* m_currentLabel = nullptr;
    VideoChapterProgressBar* m_progressBar = nullptr;
    QString m_symbol;
};

} // namespace vesk
