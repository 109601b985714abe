/*
 * Shows a movie's play button, time text and chapter progress bar in one strip, fed from one of
 * two sources. Built on the editor's model, it follows the model's signals and hands clicks back
 * to it; built on a bare player, it watches the player's time, rate and end and keeps the play and
 * end states itself. Both ways meet in updateTimeLabel and updatePlayButton, which also store or
 * reuse the shared duration and state flags. The progress bar must exist before setUp runs, and
 * setUp must run before either update.
 */
#include "video/view/VideoPlaybackBarView.h"

#include "foundation/Localization.h"
#include "ui/FusionAppearance.h"
#include "ui/SymbolIcon.h"
#include "video/model/VideoEditorVM.h"
#include "video/view/PlaybackTimeText.h"
#include "video/view/VideoChapterProgressBar.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QToolButton>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

// The editor's view has its own constant of the same value for this strip; change both together.
constexpr int kHeight = 44;
// The button and the label share the strip's left part; the bar's track starts there.
constexpr int kControlsWidth = 60;
constexpr int kTimeLabelInset = 3;
constexpr int kTimeFontPixels = 10;
constexpr int kSmallestTimeFontPixels = 8;

// A NaN, infinite or negative length is stored as 0, which the rest of the class takes as "not
// known yet".
double storedDuration(double seconds) { return std::isfinite(seconds) && seconds > 0 ? seconds : 0; }

} // namespace

VideoPlaybackBarView::VideoPlaybackBarView(VideoEditorVM& model, QWidget* parent)
    : QWidget(parent), m_player(&model.player()), m_model(&model), m_duration(storedDuration(model.duration())) {
    m_progressBar = new VideoChapterProgressBar(&model, this);
    setUp();
    // The playhead straight away (the bar and the time move together while scrubbing);
    // the play and end states a turn later, as they settle after a burst of changes.
    connect(&model, &VideoEditorVM::playheadPositionChanged, this, [this] {
        if (m_model)
            updateTimeLabel(m_model->playheadPosition());
    });
    // Each of the two slots reads its own flag from the model when it runs, not when the signal
    // was sent, and takes the other from the last update. After a burst the button thus ends on
    // the final state.
    connect(&model, &VideoEditorVM::isPlaybackPlayingChanged, this, [this] {
        if (m_model)
            updatePlayButton(m_model->isPlaybackPlaying(), m_isAtEnd);
    }, Qt::QueuedConnection);
    connect(&model, &VideoEditorVM::isPlaybackAtEndChanged, this, [this] {
        if (m_model)
            updatePlayButton(m_isPlaying, m_model->isPlaybackAtEnd());
    }, Qt::QueuedConnection);
    // The signals tell of changes alone, so the first state has to be fetched here.
    updateTimeLabel(model.playheadPosition());
    updatePlayButton(model.isPlaybackPlaying(), model.isPlaybackAtEnd());
}

VideoPlaybackBarView::VideoPlaybackBarView(media::IPlayer& player, double duration, QWidget* parent)
    : QWidget(parent), m_player(&player), m_duration(storedDuration(duration)) {
    m_progressBar = new VideoChapterProgressBar(&player, m_duration, this);
    setUp();
    // About twenty updates a second. The observer is kept so that the destructor can remove it.
    m_timeObserver = player.addPeriodicTimeObserver(0.05, this, [this](double seconds) {
        // A bar made before the movie's length was known learns it here.
        if (m_duration <= 0.1 && m_player)
            updateDuration(m_player->duration());
        updateTimeLabel(seconds);
    });
    connect(&player, &media::IPlayer::rateChanged, this, [this](float rate) {
        // A nonzero rate means playing and clears the end state. A rate of 0 keeps it, so the
        // button ends on Replay whether the stop is reported before or after playedToEnd.
        updatePlayButton(rate != 0, m_isAtEnd && rate == 0);
    });
    connect(&player, &media::IPlayer::playedToEnd, this, [this] {
        // The last periodic time may fall a little short of the end, so the full length is shown
        // explicitly.
        updateTimeLabel(m_duration);
        updatePlayButton(false, true);
    });
    updatePlayButton(player.rate() != 0, false);
    updateTimeLabel(player.currentTime());
}

VideoPlaybackBarView::~VideoPlaybackBarView() {
    // The player may be gone before the bar. With a model no observer was added, so there is none
    // to remove.
    if (m_player && m_timeObserver.isValid())
        m_player->removeTimeObserver(m_timeObserver);
}

void VideoPlaybackBarView::setUp() {
    setPalette(FusionAppearance::darkPalette());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    setPalette(palette);
    setFixedHeight(kHeight);

    m_progressBar->setTimelineLeftInset(kControlsWidth);
    m_progressBar->setTimelineRightInset(0);

    m_playButton = new QToolButton(this);
    m_playButton->setAutoRaise(true);
    // A click must not take the keyboard focus, or Space would then go to this button.
    m_playButton->setFocusPolicy(Qt::NoFocus);
    m_playButton->setIconSize(QSize(16, 16));
    connect(m_playButton, &QToolButton::clicked, this, &VideoPlaybackBarView::_playClicked);

    m_currentLabel = new QLabel(QStringLiteral("0:00"), this);
    m_currentLabel->setObjectName(QStringLiteral("playbackTime"));
    // The desktop's sans fonts draw digits of equal widths, so the text does not jitter as
    // the seconds change; small enough that "0:00/0:00" fits the 54 pixels.
    QFont font = this->font();
    font.setPixelSize(kTimeFontPixels);
    m_currentLabel->setFont(font);
    m_currentLabel->setAlignment(Qt::AlignCenter);
    QPalette labelPalette = m_currentLabel->palette();
    labelPalette.setColor(QPalette::WindowText, QColor::fromRgbF(1, 1, 1, 0.82f));
    m_currentLabel->setPalette(labelPalette);

    // The label is the topmost, the button under it, the progress bar at the back.
    m_playButton->raise();
    m_currentLabel->raise();

    // Needs the label made above, since it goes on to updateTimeLabel. An unknown length changes
    // nothing here.
    updateDuration(m_duration);
    updatePlayButton(false, false);
}

void VideoPlaybackBarView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The icon is drawn from a palette, so it is made again when that changes. The first
    // setPalette in setUp already arrives here, before there is a button.
    if (event->type() == QEvent::PaletteChange && m_playButton)
        updatePlayButton(m_isPlaying, m_isAtEnd);
}

void VideoPlaybackBarView::updateDuration(double seconds) {
    // An unknown length does not wipe out one that is already known.
    if (!std::isfinite(seconds) || seconds <= 0)
        return;
    m_duration = seconds;
    m_progressBar->setDuration(seconds);
    // A movie cut from 30 to 20 seconds moves a bar standing at 25 back to 20.
    m_progressBar->setCurrentTime(std::min(seconds, m_progressBar->currentTime()));
    m_progressBar->update();
    updateTimeLabel(m_player ? m_player->currentTime() : 0);
}

void VideoPlaybackBarView::updateTimeLabel(double t) {
    double shown = 0;
    if (std::isfinite(t)) {
        // With a length of 10, a time of 10.04 shows as 10. While the length is unknown the time
        // passes unlimited; a time that is not finite stays at 0.
        shown = std::min(t, m_duration > 0 ? m_duration : t);
        shown = std::max(shown, 0.0);
    }
    if (std::isfinite(m_duration)) {
        m_progressBar->setDuration(std::max(m_duration, 0.0));
        // Done even while the user scrubs, so the bar's time does not lie beyond its length.
        m_progressBar->setCurrentTime(std::min(m_progressBar->currentTime(), m_progressBar->duration()));
        m_progressBar->update();
    }
    // A user who is scrubbing owns the bar's time.
    if (!m_progressBar->isDragging()) {
        const double limit = m_progressBar->duration();
        m_progressBar->setCurrentTime(limit < 0 ? 0 : std::min(shown, limit));
        m_progressBar->update();
    }
    const QString current = formatPlaybackTime(shown);
    const QString total = formatPlaybackTime(m_duration);
    showTimeText(current, total);
    m_currentLabel->setToolTip(current + QStringLiteral(" / ") + total);
}

void VideoPlaybackBarView::showTimeText(const QString& current, const QString& total) {
    // Whole, never cut at both ends: a smaller size when both times do not fit the strip
    // ("19:55/19:55"), and from an hour on, at the smallest size, the time alone (both are
    // in the tool tip).
    const QString both = current + QLatin1Char('/') + total;
    // 60 less two insets of 3 leaves the label 54 pixels; 2 more are kept free, so the text may
    // take 52.
    const int room = kControlsWidth - 2 * kTimeLabelInset - 2;
    QFont font = m_currentLabel->font();
    QString text = current;
    int size = kTimeFontPixels;
    // Tries both times at 10, 9 and 8 pixels and keeps the largest size that fits.
    for (int px = kTimeFontPixels; px >= kSmallestTimeFontPixels; --px) {
        font.setPixelSize(px);
        if (QFontMetrics(font).horizontalAdvance(both) <= room) {
            text = both;
            size = px;
            break;
        }
    }
    // The joined text contains a slash and so differs from the time alone: equality here means
    // that no size fitted both.
    if (text == current) {
        // Stops at 8 without measuring it: the smallest size is used even if the text is still too
        // wide.
        for (size = kTimeFontPixels; size > kSmallestTimeFontPixels; --size) {
            font.setPixelSize(size);
            if (QFontMetrics(font).horizontalAdvance(current) <= room)
                break;
        }
    }
    font.setPixelSize(size);
    // Called on every tick, so the label is touched just when its font or text really changes,
    // which spares needless layout and painting.
    if (m_currentLabel->font() != font)
        m_currentLabel->setFont(font);
    if (m_currentLabel->text() != text)
        m_currentLabel->setText(text);
}

void VideoPlaybackBarView::updatePlayButton(bool playing, bool atEnd) {
    // Stored first, as the palette change handler and the slots that know just one of the flags
    // read them back.
    m_isPlaying = playing;
    m_isAtEnd = atEnd;
    const char* text = "Pause";
    m_symbol = QStringLiteral("pause.fill");
    // The end wins over playing: with both set the button offers Replay.
    if (atEnd) {
        text = "Replay";
        m_symbol = QStringLiteral("arrow.counterclockwise");
    } else if (!playing) {
        text = "Play";
        m_symbol = QStringLiteral("play.fill");
    }
    // A copy for drawing the icon white. Setting it on the button is not needed.
    QPalette palette = m_playButton->palette();
    palette.setColor(QPalette::ButtonText, Qt::white);
    m_playButton->setIcon(symbolIcon(m_symbol, palette, QSize(16, 16)));
    m_playButton->setToolTip(localized(text));
    m_playButton->setAccessibleName(localized(text));
}

void VideoPlaybackBarView::_playClicked() {
    if (m_model) {
        // The button follows the model's published state, not this click.
        if (m_model->isPlaybackPlaying()) {
            // The state is published before the players are paused, in the same order as the
            // editor's Space key.
            m_model->setIsPlaybackPlaying(false);
            m_model->player().pause();
            if (media::IPlayer* webcam = m_model->webcamPlayer())
                webcam->pause();
        } else {
            m_model->togglePlayback();
        }
        return;
    }
    if (!m_player)
        return;
    if (m_isPlaying) {
        m_player->pause();
        // Shown at once, without waiting for the player to report its new rate.
        updatePlayButton(false, false);
        return;
    }
    if (m_isAtEnd) {
        // The seek has to come before play, which would otherwise start at the end of the movie.
        m_player->seekExact(0);
        updateTimeLabel(0);
    }
    // Set before play is called, so that a rate change the call brings about has the last word on
    // the button.
    updatePlayButton(true, false);
    m_player->play();
}

void VideoPlaybackBarView::resizeEvent(QResizeEvent*) {
    m_progressBar->setGeometry(0, (height() - kHeight) / 2, width(), kHeight);
    // Centred in the controls' 60 pixels: 30 - 12 puts the 24 pixel button at x 18, from 5 down to
    // 29.
    m_playButton->setGeometry(kControlsWidth / 2 - 12, 5, 24, 24);
    const int labelHeight = m_currentLabel->sizeHint().height();
    // Sits 3 pixels above the lower edge: a label 12 pixels high in the 44 pixel strip starts at
    // 29, right under the button.
    m_currentLabel->setGeometry(kTimeLabelInset, height() - 3 - labelHeight, kControlsWidth - 2 * kTimeLabelInset, labelHeight);
}

} // namespace vesk

#include "moc_VideoPlaybackBarView.cpp"
