// A small window over MediaPlayer, for trying the player by hand: play and pause,
// a position slider, frame steps, mute and volume.
//
//   manual_player [movie]      (Space plays and pauses, Left and Right step a frame)

#include "FrameView.h"
#include "media/MediaReader.h"
#include "media/player/MediaPlayer.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <memory>

using namespace vesk::media;

namespace {

// Buttons, keys and sliders only give orders to m_player. The play button's text and the time
// display come back from it, through rateChanged and the periodic observer.
class PlayerWindow final : public QWidget {
public:
    explicit PlayerWindow(const QString& path) : m_player(path) {
        setWindowTitle(QStringLiteral("Player - %1").arg(path));
        // This reader serves only to learn the frame rate and is closed after the if. When it
        // fails to open or reports no rate, the step stays at 1/30 s.
        if (auto reader = MediaReader::open(path))
            m_frameStep = (*reader)->nominalFrameRate() > 0 ? 1.0 / (*reader)->nominalFrameRate() : m_frameStep;

        auto* view = new FrameView(m_player);
        m_play = new QPushButton(QStringLiteral("Play"));
        auto* back = new QPushButton(QStringLiteral("< Frame"));
        auto* forward = new QPushButton(QStringLiteral("Frame >"));
        m_position = new QSlider(Qt::Horizontal);
        // The slider counts milliseconds: a 1.5 s movie gives the range 0 to 1500.
        m_position->setRange(0, static_cast<int>(std::lround(m_player.duration() * 1000)));
        m_time = new QLabel;
        // Wide enough for any time, so the slider keeps its length while playing.
        m_time->setFixedWidth(m_time->fontMetrics().horizontalAdvance(QStringLiteral("0000.000 / 0000.000 s  frame 0000000")));
        auto* mute = new QCheckBox(QStringLiteral("Mute"));
        auto* volume = new QSlider(Qt::Horizontal);
        volume->setRange(0, 100);
        volume->setValue(100);
        volume->setMaximumWidth(100);
        // A focused button would take Space and a focused slider the arrow keys, and keyPressEvent
        // would not see them.
        for (QWidget* w : std::initializer_list<QWidget*>{m_play, back, forward, mute, volume, m_position})
            w->setFocusPolicy(Qt::NoFocus);

        auto* controls = new QHBoxLayout;
        controls->addWidget(m_play);
        controls->addWidget(back);
        controls->addWidget(forward);
        controls->addWidget(m_position, 1);
        controls->addWidget(m_time);
        controls->addWidget(mute);
        controls->addWidget(new QLabel(QStringLiteral("Volume")));
        controls->addWidget(volume);
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(view, 1);
        layout->addLayout(controls);
        // The error comes first, so a movie that cannot play is not also reported as having no
        // sound.
        if (m_player.error())
            layout->addWidget(new QLabel(QStringLiteral("Cannot play: %1").arg(m_player.error()->description)));
        else if (!m_player.hasSoundOutput())
            layout->addWidget(new QLabel(QStringLiteral("No sound: the movie has none, or no output device was found")));

        connect(m_play, &QPushButton::clicked, this, [this] { togglePlay(); });
        connect(back, &QPushButton::clicked, this, [this] { step(-1); });
        connect(forward, &QPushButton::clicked, this, [this] { step(1); });
        // sliderMoved comes from the user's dragging and not from setValue, so the updates in
        // showTime do not turn into seeks.
        connect(m_position, &QSlider::sliderMoved, this, [this](int ms) { m_player.seekExact(ms / 1000.0); });
        connect(mute, &QCheckBox::toggled, this, [this](bool on) { m_player.setMuted(on); });
        connect(volume, &QSlider::valueChanged, this, [this](int v) { m_player.setVolume(v / 100.0f); });
        // The text follows the player's rate and not the click, so it is also right after step()
        // pauses.
        connect(&m_player, &IPlayer::rateChanged, this, [this](float rate) {
            m_play->setText(rate > 0 ? QStringLiteral("Pause") : QStringLiteral("Play"));
        });
        m_observer = m_player.addPeriodicTimeObserver(1.0 / 30, this, [this](double t) { showTime(t); });
        // Fills the label before the observer's first call; m_position and m_time must exist by
        // now.
        showTime(0);
    }
    // The observer's callback uses this window's widgets, so it is taken off before anything is
    // destroyed.
    ~PlayerWindow() override { m_player.removeTimeObserver(m_observer); }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        switch (event->key()) {
        case Qt::Key_Space:
            togglePlay();
            break;
        case Qt::Key_Left:
            step(-1);
            break;
        case Qt::Key_Right:
            step(1);
            break;
        default:
            QWidget::keyPressEvent(event);
        }
    }

private:
    void togglePlay() {
        if (m_player.rate() > 0) {
            m_player.pause();
            return;
        }
        // Within 50 ms of the end counts as finished: in a 1.5 s movie, Play at 1.46 s starts
        // again from 0.
        if (m_player.currentTime() >= m_player.duration() - 0.05)
            m_player.seekExact(0);
        m_player.play();
    }
    void step(int frames) {
        // Paused first, so the time read below does not run on between reading and seeking.
        m_player.pause();
        // From the start of the frame shown, by whole frames.
        const double frame = std::floor(m_player.currentTime() / m_frameStep + 1e-6);
        // At 30 frames a second, 0.1 s is frame 3, and a step forward seeks to 4/30 s. The 1e-6
        // keeps a quotient such as 2.9999999 from being floored to frame 2.
        m_player.seekExact((frame + frames) * m_frameStep);
    }
    void showTime(double t) {
        // While the user holds the handle, playback must not pull it away.
        if (!m_position->isSliderDown())
            m_position->setValue(static_cast<int>(std::lround(t * 1000)));
        // The frame number uses the same rounding as step(), so both agree on which frame is
        // shown.
        m_time->setText(QStringLiteral("%1 / %2 s  frame %3")
                            .arg(t, 0, 'f', 3)
                            .arg(m_player.duration(), 0, 'f', 3)
                            .arg(static_cast<long>(std::floor(t / m_frameStep + 1e-6))));
    }

    // Declared first, so it is ready before the constructor body uses it and is destroyed after
    // the observer token.
    MediaPlayer m_player;
    double m_frameStep = 1.0 / 30;
    QPushButton* m_play = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_time = nullptr;
    TimeObserverToken m_observer;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    // The dialog needs the QApplication above. Cancelling it gives an empty path, and the program
    // ends with 0.
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open a movie"), QString(),
                                            QStringLiteral("Movies (*.mp4 *.mov *.mkv *.webm);;All files (*)"));
    if (path.isEmpty())
        return 0;
    PlayerWindow window(path);
    window.resize(960, 600);
    window.show();
    return app.exec();
}
