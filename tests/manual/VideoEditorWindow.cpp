// A small window over the video editor model, for trying the opening of a recording by
// hand: the movie opens with VideoEditorVM::open (its project beside it, or the one
// given), plays through the model so removed ranges are skipped, and shows what the
// background loads brought (frame rate, size, audio tracks, waveforms, cursor telemetry,
// webcam movie).
//
//   manual_video_editor movie [project]   (Space plays and pauses, T cuts 2 s at the playhead)

#include "FrameView.h"
#include "foundation/Beeper.h"
#include "foundation/SteadyClock.h"
#include "media/player/MediaPlayer.h"
#include "video/model/VideoEditorVM.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>
#include <QWidget>

#include <cmath>
#include <memory>

using namespace vesk;

namespace {

struct SystemBeep final : Beeper {
    void beep() override { QApplication::beep(); }
};

// The beeper is handed on for the model to use, so the caller must keep it alive as long as the
// model.
VideoEditorServices editorServices(Beeper& beeper) {
    VideoEditorServices services{SystemClock::shared(), SystemClock::shared(), beeper};
    // Each call makes a new player for the path and gives its ownership to the caller.
    services.players = [](const QString& path) -> std::unique_ptr<media::IPlayer> {
        return std::make_unique<media::MediaPlayer>(path);
    };
    return services;
}

// Orders go to the model, and what is displayed is read back from it when it signals: the playhead
// moves the slider, the playing state sets the button text, and any other change rewrites the line
// of facts.
class VideoEditorWindow final : public QWidget {
public:
    VideoEditorWindow(const QString& movie, const std::optional<QString>& project) {
        // The duration the shell knows from the library; here the player's own.
        media::MediaPlayer::Options silent;
        // This player lives only for the next statement, to read the duration, so it is made
        // without a sound output.
        silent.sound = media::MediaPlayer::SoundOutput::none;
        const double duration = media::MediaPlayer(movie, silent).duration();
        // m_beeper is passed by reference, which is why it is declared before m_model.
        m_model = VideoEditorVM::open(movie, project, std::nullopt, duration, editorServices(m_beeper));
        VideoEditorVM& model = *m_model;
        setWindowTitle(QStringLiteral("Video editor - %1").arg(movie));

        auto* view = new FrameView(model.player());
        m_play = new QPushButton(QStringLiteral("Play"));
        auto* cut = new QPushButton(QStringLiteral("Cut 2 s"));
        m_position = new QSlider(Qt::Horizontal);
        // Slider positions are milliseconds, so a 90 s recording ranges from 0 to 90000.
        m_position->setRange(0, static_cast<int>(std::lround(model.duration() * 1000)));
        m_time = new QLabel;
        m_time->setFixedWidth(m_time->fontMetrics().horizontalAdvance(QStringLiteral("0000.000 / 0000.000 s")));
        m_facts = new QLabel;
        m_facts->setWordWrap(true);
        // Without focus on these controls, Space reaches keyPressEvent and does not press the
        // button last clicked.
        for (QWidget* w : std::initializer_list<QWidget*>{m_play, cut, m_position})
            w->setFocusPolicy(Qt::NoFocus);

        auto* controls = new QHBoxLayout;
        controls->addWidget(m_play);
        controls->addWidget(cut);
        controls->addWidget(m_position, 1);
        controls->addWidget(m_time);
        auto* pictures = new QHBoxLayout;
        pictures->addWidget(view, 3);
        // Without a webcam player the movie has the row to itself; with one, the stretch factors
        // share the width 3 to 1.
        if (model.webcamPlayer())
            pictures->addWidget(new FrameView(*model.webcamPlayer()), 1);
        auto* layout = new QVBoxLayout(this);
        layout->addLayout(pictures, 1);
        layout->addLayout(controls);
        layout->addWidget(m_facts);

        connect(m_play, &QPushButton::clicked, this, [this] { togglePlay(); });
        connect(cut, &QPushButton::clicked, this, [this] { cutHere(); });
        // Only dragging emits sliderMoved. With valueChanged, each update in showTime would send
        // the model a seek.
        connect(m_position, &QSlider::sliderMoved, this, [this](int ms) { m_model->seek(ms / 1000.0); });
        connect(&model, &VideoEditorVM::playheadPositionChanged, this, [this] { showTime(); });
        connect(&model, &VideoEditorVM::isPlaybackPlayingChanged, this, [this] {
            m_play->setText(m_model->isPlaybackPlaying() ? QStringLiteral("Pause") : QStringLiteral("Play"));
        });
        // Background loads finish after this constructor, so the facts are read afresh at each
        // change and not kept.
        connect(&model, &VideoEditorVM::changed, this, [this] { showFacts(); });
        // Signals sent while the model was opening had no receiver yet, so both displays are
        // filled once by hand.
        showTime();
        showFacts();
    }

protected:
    void keyPressEvent(QKeyEvent* event) override {
        if (event->key() == Qt::Key_Space)
            togglePlay();
        else if (event->key() == Qt::Key_T)
            cutHere();
        else
            QWidget::keyPressEvent(event);
    }

private:
    // Starting goes through the model, which skips removed ranges, while pausing goes straight to
    // the player. The button text is not set here; it follows isPlaybackPlayingChanged.
    void togglePlay() {
        if (m_model->isPlaybackPlaying())
            m_model->player().pause();
        else
            m_model->togglePlayback();
    }
    void cutHere() {
        const double at = m_model->playheadPosition();
        // The cut is clipped to the movie: with the playhead at 9 s of a 10 s movie it covers 9 to
        // 10.
        m_model->addTrimRegion(at, std::min(at + 2, m_model->duration()));
    }
    // Runs at each playhead change, so it leaves the slider alone while the user is holding it.
    void showTime() {
        const double t = m_model->playheadPosition();
        if (!m_position->isSliderDown())
            m_position->setValue(static_cast<int>(std::lround(t * 1000)));
        m_time->setText(QStringLiteral("%1 / %2 s").arg(t, 0, 'f', 3).arg(m_model->duration(), 0, 'f', 3));
    }
    void showFacts() {
        const VideoEditorVM& m = *m_model;
        // Shows how many levels a waveform has, 240 for 6 s at 40 a second, or "none" when there
        // is no waveform.
        const auto levels = [](const std::optional<media::AudioWaveform>& w) {
            return w ? QString::number(w->levels.size()) : QStringLiteral("none");
        };
        // One decimal is kept, so a cut from 2 to 4 s reads "2.0-4.0"; several are joined with
        // commas below.
        QStringList trims;
        for (const TrimRegion& trim : m.trimRegions())
            trims << QStringLiteral("%1-%2").arg(trim.startSec, 0, 'f', 1).arg(trim.endSec, 0, 'f', 1);
        // Each arg call fills the lowest placeholder numbers still open, so the calls must keep
        // the order of the text. The calls with several strings fill %1 and %2 together, and %6 to
        // %9 together; a new field in the middle means renumbering those after it.
        m_facts->setText(
            QStringLiteral("Project: %1 (%2)   %3 fps, %4x%5, audio %6%7   waveforms: system %8, mic %9   "
                           "cursor: %10 points, %11 clicks   webcam: %12   chapters: %13   cut: %14")
                .arg(m.projectFiles().autosaveTarget.value_or(QStringLiteral("none")),
                     m.projectFiles().loadedProject ? QStringLiteral("restored") : QStringLiteral("new"))
                .arg(m.sourceFrameRate(), 0, 'f', 2)
                .arg(m.sourceVideoSize().width())
                .arg(m.sourceVideoSize().height())
                .arg(m.hasAudioTrack() ? QStringLiteral("yes") : QStringLiteral("no"),
                     m.hasSeparateAudioTracks() ? QStringLiteral(" (two tracks)") : QString(),
                     levels(m.systemAudioWaveform()), levels(m.micAudioWaveform()))
                .arg(m.cursorPoints().size())
                .arg(m.cursorClicks().size())
                .arg(m.webcamPath().value_or(QStringLiteral("none")))
                .arg(m.chapterSegments().size())
                .arg(trims.isEmpty() ? QStringLiteral("nothing") : trims.join(QStringLiteral(", "))));
    }

    // Must stay above m_model: members are destroyed in reverse order, so the model goes before
    // the beeper it was given.
    SystemBeep m_beeper;
    // The frame views hold references to this model's players, so it cannot be replaced while the
    // window is open.
    std::unique_ptr<VideoEditorVM> m_model;
    QPushButton* m_play = nullptr;
    QSlider* m_position = nullptr;
    QLabel* m_time = nullptr;
    QLabel* m_facts = nullptr;
};

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QString path = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
    if (path.isEmpty())
        path = QFileDialog::getOpenFileName(nullptr, QStringLiteral("Open a recording"), QString(),
                                            QStringLiteral("Movies (*.mp4 *.mov *.mkv);;All files (*)"));
    if (path.isEmpty())
        return 0;
    // Without a second argument the model looks for the project beside the movie.
    const std::optional<QString> project = argc > 2 ? std::optional(QString::fromLocal8Bit(argv[2])) : std::nullopt;
    // Made absolute, so that the paths the model works with do not depend on the current folder.
    VideoEditorWindow window(QFileInfo(path).absoluteFilePath(), project);
    window.resize(1100, 640);
    window.show();
    return app.exec();
}
