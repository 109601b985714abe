// The recording road as a user walks it with the built program: a link asks to record the
// screen, the user allows it, a second link stops it, and the movie is in the library and
// opens in the main window; the tray starts a recording of an area, the panel's orb stops
// it, and the movie holds the area's picture and the sound played meanwhile.
#include "VeskProcess.h"

#include "support/PrivateSessionBus.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XWindowTree.h"
#include "support/XcbTestClient.h"

#include "CounterPattern.h"
#include "media/MediaReader.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstring>

using namespace std::chrono_literals;
using vesk::test::VeskHome;
using vesk::test::VeskProcess;
using vesk::test::waitUntil;

namespace {

// The program under test is built with sanitizers and runs on two busy cores.
constexpr auto kLimit = 120s;
const QByteArray kClass = "vesk";

// Makes the built program the handler of vesk:// links in `home`, as scripts/run does.
void registerLinkHandler(const VeskHome& home) {
    QFile source(QStringLiteral(VESK_DESKTOP_FILE));
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    QByteArray entry = source.readAll();
    entry.replace("Exec=vesk %u", "Exec=" + QByteArray(VESK_PROGRAM) + " %u");
    QDir().mkpath(home.root + QStringLiteral("/data/applications"));
    QFile desktop(home.root + QStringLiteral("/data/applications/vesk.desktop"));
    ASSERT_TRUE(desktop.open(QIODevice::WriteOnly));
    desktop.write(entry);
    desktop.close();
    QProcess mime;
    mime.setProcessEnvironment(home.environment);
    mime.start(QStringLiteral("xdg-mime"), {"default", "vesk.desktop", "x-scheme-handler/vesk"});
    ASSERT_TRUE(mime.waitForFinished(30000));
    ASSERT_EQ(mime.exitCode(), 0) << mime.readAllStandardError().toStdString();
}

void openLink(const VeskHome& home, const QString& link) {
    QProcess open;
    open.setProcessEnvironment(home.environment);
    open.start(QStringLiteral("xdg-open"), {link});
    ASSERT_TRUE(open.waitForFinished(60000));
    EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
}

// The movies in the save folder.
QStringList movies(const VeskHome& home) {
    QStringList paths;
    for (const QFileInfo& info : QDir(home.saveFolder).entryInfoList({QStringLiteral("*.mp4")}, QDir::Files))
        paths << info.absoluteFilePath();
    return paths;
}

// The library's entries as the program wrote them.
nlohmann::json indexEntries(const VeskHome& home) {
    QFile file(home.saveFolder + QStringLiteral("/index.json"));
    if (!file.open(QIODevice::ReadOnly))
        return nlohmann::json::array();
    auto parsed = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    return parsed.is_array() ? parsed : nlohmann::json::array();
}

// The log of this run as its debug log mirrors it on disk.
QString sessionLog(const VeskHome& home) {
    QFile file(home.root + QStringLiteral("/state/vesk/debug-logs/session.json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const auto s = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    return s.is_object() && s.contains("logs") && s["logs"].is_string() ? QString::fromStdString(s["logs"].get<std::string>())
                                                                        : QString();
}

nlohmann::json ffprobe(const QString& path) {
    QProcess probe;
    probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-show_streams", "-show_format", "-of", "json", path});
    probe.waitForFinished(60000);
    return nlohmann::json::parse(probe.readAllStandardOutput().toStdString(), nullptr, false);
}

class Trayer {
public:
    Trayer() {
        m_process.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                                    "32", "--SetDockType", "true", "--transparent", "false", "--tint",
                                                    "0xffffff"});
        m_process.waitForStarted(10000);
    }
    ~Trayer() {
        m_process.terminate();
        m_process.waitForFinished(5000);
    }

private:
    QProcess m_process;
};

class RecordingRoad : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_bus.isRunning()) << m_bus.startError().toStdString(); }

    // The selection overlay covers the screen.
    bool overlayUp() {
        for (const xcb_window_t w : m_windows.withClass(kClass))
            if (m_windows.isOverrideRedirect(w) && m_windows.rootGeometry(w).width() >= 1000)
                return true;
        return false;
    }

    // A small window of ours has the keyboard: the consent alert, or the panel.
    bool alertHasFocus() {
        const xcb_window_t focus = m_client.inputFocus();
        const QRect r = m_client.rootGeometry(focus);
        for (const xcb_window_t w : m_windows.withClass(kClass))
            if (w == focus || m_windows.rootGeometry(w) == r)
                return r.width() > 150 && r.width() < 760 && r.height() < 480;
        return false;
    }

    // Right-clicks the tray icon and presses one key in its menu until `done` holds (the
    // icon is embedded twice right after it docks, which can swallow a click).
    bool chooseFromTray(const QRect& icon, std::uint32_t keysym, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_input.click(QRectF(icon).center(), Qt::RightButton);
            if (!waitUntil([&] { return m_windows.menuShown(kClass); }, 10s))
                continue;
            m_input.key(keysym);
            if (waitUntil(done, 30s))
                return true;
            if (m_windows.menuShown(kClass))
                m_input.key(XK_Escape);
        }
        return false;
    }

    vesk::test::PrivateSessionBus m_bus;
    vesk::test::XcbTestClient m_client;
    vesk::test::XTestInput m_input;
    vesk::test::XWindowTree m_windows;
};

TEST_F(RecordingRoad, ALinkRecordsTheScreenAfterConsentAndAStopLinkFilesTheMovie) {
    VeskHome home(m_bus.address());
    registerLinkHandler(home);
    VeskProcess vesk(home);
    ASSERT_TRUE(waitUntil([&] { return m_windows.bigWindow(kClass, QSize(800, 500)).has_value(); }, kLimit))
            << vesk.output().toStdString();
    // An earlier capture in the library, so that the movie's place in it means something.
    openLink(home, QStringLiteral("vesk://capture?mode=fullscreen"));
    ASSERT_TRUE(waitUntil([&] { return home.indexIds().size() == 1; }, kLimit)) << vesk.output().toStdString();
    const QString earlier = home.indexIds().front();

    openLink(home, QStringLiteral("vesk://capture?mode=recordDirect&microphone=false&webcam=false"));
    // The consent alert comes up with the focus on Cancel; the user moves to "Start
    // Recording" and presses it (Return alone never starts a recording).
    ASSERT_TRUE(waitUntil([&] { return alertHasFocus(); }, kLimit)) << vesk.output().toStdString();
    m_input.key(XK_Tab);
    m_input.key(XK_space);
    // The engine reserves the movie as it starts and writes fragments while it records.
    QString movie;
    ASSERT_TRUE(waitUntil(
            [&] {
                const QStringList found = movies(home);
                if (found.isEmpty())
                    return false;
                movie = found.front();
                return QFileInfo(movie).size() > 2000;
            },
            kLimit))
            << vesk.output().toStdString();
    EXPECT_EQ(indexEntries(home).size(), 1u) << "nothing is filed while it records";

    // Paused and resumed once by links: the take has two segments.
    openLink(home, QStringLiteral("vesk://recording/pause"));
    ASSERT_TRUE(waitUntil([&] { return sessionLog(home).contains(QStringLiteral("[Recording] Paused")); }, kLimit));
    openLink(home, QStringLiteral("vesk://recording/resume"));
    ASSERT_TRUE(waitUntil([&] { return sessionLog(home).contains(QStringLiteral("[Recording] Resumed")); }, kLimit));
    const qint64 resumedAt = QFileInfo(movie).size();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(movie).size() > resumedAt + 2000; }, kLimit)) << "recording again";

    openLink(home, QStringLiteral("vesk://recording/stop"));
    ASSERT_TRUE(waitUntil([&] { return indexEntries(home).size() == 2; }, kLimit)) << vesk.output().toStdString();
    // The movie heads the library, the capture after it.
    const nlohmann::json entry = indexEntries(home)[0];
    EXPECT_EQ(home.indexIds().back(), earlier);
    EXPECT_EQ(entry.value("mediaType", ""), "video");
    EXPECT_EQ(entry.value("mode", ""), "record");
    EXPECT_EQ(QString::fromStdString(entry.value("filename", "")), movie) << "the movie's full path";
    QFile project(QFileInfo(movie).path() + QLatin1Char('/') + QFileInfo(movie).completeBaseName() + QStringLiteral(".vesk-video"));
    ASSERT_TRUE(project.open(QIODevice::ReadOnly)) << "the paused take's project beside it";
    const auto document = nlohmann::json::parse(project.readAll().toStdString(), nullptr, false);
    ASSERT_TRUE(document.is_object());
    EXPECT_EQ(document["recordingSegments"].size(), 2u);
    EXPECT_EQ(document["chapterSegments"].size(), 2u);
    EXPECT_TRUE(waitUntil([&] { return sessionLog(home).contains(QStringLiteral("[CaptureMgr] Recording saved: ")); }, kLimit));
    // The main window opened it in the video editor, with the take's two segments.
    EXPECT_TRUE(waitUntil([&] {
        return sessionLog(home).contains(QStringLiteral("[VideoEditor] Project state restored from ") + QFileInfo(project).fileName());
    }, kLimit)) << sessionLog(home).toStdString();

    const nlohmann::json probe = ffprobe(movie);
    ASSERT_TRUE(probe.is_object() && probe.contains("streams")) << movie.toStdString();
    int video = 0;
    for (const auto& stream : probe["streams"])
        video += stream.value("codec_type", "") == "video" && stream.value("codec_name", "") == "h264";
    EXPECT_EQ(video, 1);
    const double duration = std::stod(probe["format"].value("duration", "0"));
    EXPECT_GT(duration, 0.3);

    // A second stop while nothing records is logged and changes nothing.
    openLink(home, QStringLiteral("vesk://recording/stop"));
    EXPECT_TRUE(waitUntil([&] { return sessionLog(home).contains(QStringLiteral("recording stop: Current state=idle; ignored")); },
                          kLimit))
            << sessionLog(home).toStdString();
    EXPECT_EQ(indexEntries(home).size(), 2u);
    EXPECT_EQ(movies(home).size(), 1);
}

// The counter client: a window drawing its frame number, the moving picture recorded.
class CounterWindow {
public:
    explicit CounterWindow(const QRect& rect, int fps = 30, const QString& audio = QStringLiteral("none")) {
        m_process.start(QStringLiteral(VESK_COUNTER_CLIENT),
                        {"--rect", QStringLiteral("%1,%2,%3,%4").arg(rect.x()).arg(rect.y()).arg(rect.width()).arg(rect.height()),
                         "--fps", QString::number(fps), "--audio", audio});
        m_process.waitForStarted(10000);
        waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, kLimit);
        m_ready = m_process.readLine().startsWith("ready");
    }
    ~CounterWindow() {
        m_process.closeWriteChannel();
        if (!m_process.waitForFinished(5000))
            m_process.kill();
    }
    bool ready() const { return m_ready; }

private:
    QProcess m_process;
    bool m_ready = false;
};

// A mono 16-bit WAV of a sine tone.
QString writeTone(const QString& folder, double hz, double seconds) {
    constexpr int kRate = 48000;
    const int count = int(seconds * kRate);
    QByteArray data;
    data.reserve(count * 2);
    for (int i = 0; i < count; ++i) {
        const auto v = qint16(std::lround(12000 * std::sin(2 * M_PI * hz * i / kRate)));
        data.append(char(v & 0xff)).append(char((v >> 8) & 0xff));
    }
    const auto u32 = [](quint32 v) { return QByteArray(reinterpret_cast<const char*>(&v), 4); };
    const auto u16 = [](quint16 v) { return QByteArray(reinterpret_cast<const char*>(&v), 2); };
    QByteArray wav = "RIFF" + u32(36 + quint32(data.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(kRate) +
                     u32(kRate * 2) + u16(2) + u16(16) + "data" + u32(quint32(data.size())) + data;
    const QString path = folder + QStringLiteral("/tone.wav");
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(wav) != wav.size())
        return {};
    return path;
}

// The movie's first audio track, mono float at 48 kHz, decoded by ffmpeg.
std::vector<float> decodedSound(const QString& movie) {
    QProcess decode;
    decode.start(QStringLiteral("ffmpeg"), {"-v", "error", "-i", movie, "-map", "0:a:0", "-ac", "1", "-ar", "48000", "-f", "f32le", "-"});
    decode.waitForFinished(60000);
    const QByteArray raw = decode.readAllStandardOutput();
    std::vector<float> samples(std::size_t(raw.size()) / sizeof(float));
    std::memcpy(samples.data(), raw.constData(), samples.size() * sizeof(float));
    return samples;
}

// The strongest frequency from 100 Hz to 2 kHz over the middle half, to the hertz.
int dominantFrequency(const std::vector<float>& samples) {
    const std::size_t from = samples.size() / 4, to = samples.size() * 3 / 4;
    int best = 0;
    double bestPower = -1;
    for (int hz = 100; hz <= 2000; ++hz) {
        const double c = 2 * std::cos(2 * M_PI * hz / 48000.0);
        double s1 = 0, s2 = 0;
        for (std::size_t i = from; i < to; ++i) {
            const double s0 = samples[i] + c * s1 - s2;
            s2 = s1;
            s1 = s0;
        }
        const double power = s1 * s1 + s2 * s2 - c * s1 * s2;
        if (power > bestPower) {
            bestPower = power;
            best = hz;
        }
    }
    return best;
}

// The centre of the red stop orb in a grab of the recording panel's mini bar.
std::optional<QPoint> stopOrbCentre(const QImage& panel, const QPoint& origin) {
    qint64 sx = 0, sy = 0, n = 0;
    for (int y = 0; y < panel.height(); ++y)
        for (int x = 0; x < panel.width(); ++x) {
            const QColor c = panel.pixelColor(x, y);
            if (c.red() > 170 && c.green() < 90 && c.blue() < 90) {
                sx += x;
                sy += y;
                ++n;
            }
        }
    if (n < 50)
        return std::nullopt;
    return origin + QPoint(int(sx / n), int(sy / n));
}

// The road as a user walks it: the tray's "Record Screen...", an area dragged over a
// moving window, Return on the panel, five seconds of a 440 Hz tone, and a click on the
// panel's stop orb. The movie is filed with its picture and sound, and the main window
// comes up with it.
TEST_F(RecordingRoad, TheTraysRecordScreenRecordsADraggedAreaWithItsSound) {
    Trayer trayer;
    const QRect area(300, 300, 401, 261);
    CounterWindow counter(area);
    ASSERT_TRUE(counter.ready());
    VeskHome home(m_bus.address());
    registerLinkHandler(home);
    const QString tone = writeTone(home.root, 440, 5.0);
    ASSERT_FALSE(tone.isEmpty());
    VeskProcess vesk(home);
    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = m_windows.trayIcon(kClass)).has_value(); }, kLimit)) << vesk.output().toStdString();
    // "4" is "Record Screen..."; the overlay covers the screen when it is up.
    ASSERT_TRUE(chooseFromTray(*icon, XK_4, [&] {
        return overlayUp() && sessionLog(home).contains(QStringLiteral("[CaptureMgr] startRecord source=menuBar"));
    })) << sessionLog(home).toStdString();
    m_input.drag(area.topLeft(), area.bottomRight() + QPoint(1, 1));
    // The panel opens beside the area with the keyboard; Return starts.
    ASSERT_TRUE(waitUntil([&] { return alertHasFocus(); }, kLimit)) << sessionLog(home).toStdString();
    QString movie;
    for (int attempt = 0; attempt < 5 && movie.isEmpty(); ++attempt) {
        m_input.key(XK_Return);
        waitUntil([&] {
            const QStringList found = movies(home);
            if (!found.isEmpty())
                movie = found.front();
            return !movie.isEmpty();
        }, 20s);
    }
    ASSERT_FALSE(movie.isEmpty()) << sessionLog(home).toStdString();
    // The engine logs as it starts its sources; the movie's first frame follows at once.
    // (The file itself says it later: its first fragment waits for the sound server's
    // first buffer, which comes up to a second late.)
    ASSERT_TRUE(waitUntil([&] { return sessionLog(home).contains(QStringLiteral("[Recording] Starting recording ")); }, kLimit));
    QElapsedTimer recording;
    recording.start();
    QProcess play;
    play.setProcessEnvironment(home.environment);
    play.start(QStringLiteral("paplay"), {tone});
    ASSERT_TRUE(play.waitForStarted(10000));

    // The panel has become its mini bar; its red orb stops.
    std::optional<QPoint> orb;
    vesk::test::ScreenGrab screen;
    ASSERT_TRUE(waitUntil([&] {
        for (const xcb_window_t w : m_windows.withClass(kClass)) {
            const QRect r = m_windows.rootGeometry(w);
            if (r.width() > 60 && r.width() < 400 && r.height() < 120 && (orb = stopOrbCentre(screen.grabNative(r), r.topLeft())))
                return true;
        }
        return false;
    }, kLimit)) << "no stop orb on screen";
    waitUntil([&] { return recording.elapsed() >= 5000; }, 10s);
    m_input.click(QPointF(*orb));
    const qint64 stopClickedAt = recording.elapsed();
    ASSERT_TRUE(waitUntil([&] { return indexEntries(home).size() == 1; }, kLimit)) << sessionLog(home).toStdString();
    play.waitForFinished(10000);

    const nlohmann::json entry = indexEntries(home)[0];
    EXPECT_EQ(entry.value("mediaType", ""), "video");
    EXPECT_EQ(QString::fromStdString(entry.value("filename", "")), movie);
    const nlohmann::json probe = ffprobe(movie);
    ASSERT_TRUE(probe.is_object() && probe.contains("streams"));
    int videos = 0, sounds = 0;
    for (const auto& stream : probe["streams"]) {
        if (stream.value("codec_type", "") == "video") {
            ++videos;
            EXPECT_EQ(stream.value("codec_name", ""), "h264");
            EXPECT_NEAR(stream.value("width", 0), area.width(), 3);
            EXPECT_NEAR(stream.value("height", 0), area.height(), 3);
        } else if (stream.value("codec_type", "") == "audio") {
            ++sounds;
            EXPECT_EQ(stream.value("codec_name", ""), "aac");
        }
    }
    EXPECT_EQ(videos, 1) << probe.dump();
    EXPECT_EQ(sounds, 1) << probe.dump();
    const double duration = std::stod(probe["format"].value("duration", "0"));
    EXPECT_GE(duration, 4.5);
    EXPECT_LE(duration, 5.5) << "stop clicked " << stopClickedAt << " ms after the start\n" << sessionLog(home).toStdString();
    // The tone, give or take what a starved player does to it: on a loaded machine it
    // underruns at the steady rate its buffer refills (every 100 to 200 ms), and the phase
    // breaks that leaves split the peak into sidebands 5 to 10 Hz away, one of which can
    // outgrow the tone's own bin (seen: 442 and 445 Hz). A recording at a wrong rate, or of
    // another sound, is off by far more (44.1 taken for 48 kHz gives 479 Hz).
    EXPECT_NEAR(dominantFrequency(decodedSound(movie)), 440, 10);

    // The main window comes to the front with the new movie.
    EXPECT_TRUE(waitUntil([&] {
        const xcb_window_t active = m_client.activeWindow();
        const QRect r = m_client.rootGeometry(active);
        const std::vector<xcb_window_t> ours = m_windows.withClass(kClass);
        return std::find(ours.begin(), ours.end(), active) != ours.end() && r.width() >= 800 && r.height() >= 500;
    }, kLimit)) << sessionLog(home).toStdString();
}

// The program killed outright while it records: the movie it was writing in the save
// folder plays (our reader and ffprobe both decode it) up to at most a second before the
// counter on screen at the kill, its sound along with it. At 15 and 60 frames a second,
// set by the link; the area of the counter is recorded, as a user drags it.
TEST_F(RecordingRoad, AKilledProgramLeavesAMovieThatPlaysToWithinASecondOfTheKill) {
    constexpr int kClientFps = 60;
    for (const int fps : {15, 60}) {
        SCOPED_TRACE(fps);
        VeskHome home(m_bus.address());
        registerLinkHandler(home);
        VeskProcess vesk(home);
        std::optional<QRect> mainWindow;
        ASSERT_TRUE(waitUntil([&] { return (mainWindow = m_windows.bigWindow(kClass, QSize(800, 500))).has_value(); }, kLimit))
                << vesk.output().toStdString();
        // The client in a corner that the main window leaves free, shown after it.
        QRect client;
        for (const QPoint corner : {QPoint(60, 60), QPoint(60, 1860), QPoint(1380, 60), QPoint(1380, 1860)})
            if (!QRect(corner, QSize(480, 240)).adjusted(-20, -20, 20, 20).intersects(*mainWindow)) {
                client = QRect(corner, QSize(480, 240));
                break;
            }
        ASSERT_FALSE(client.isEmpty()) << "no free corner beside the main window";
        CounterWindow counter(client, kClientFps, QStringLiteral("sine:440"));
        ASSERT_TRUE(counter.ready());

        openLink(home, QStringLiteral("vesk://capture?mode=recordArea&microphone=false&webcam=false&systemAudio=true&fps=%1").arg(fps));
        ASSERT_TRUE(waitUntil([&] { return overlayUp(); }, kLimit)) << sessionLog(home).toStdString();
        m_input.drag(client.topLeft(), client.bottomRight() + QPoint(1, 1));
        ASSERT_TRUE(waitUntil([&] { return alertHasFocus(); }, kLimit)) << sessionLog(home).toStdString();
        // The movie is reserved in the save folder as the recording starts.
        QString movie;
        for (int attempt = 0; attempt < 5 && movie.isEmpty(); ++attempt) {
            m_input.key(XK_Return);
            waitUntil([&] {
                const QStringList found = movies(home);
                movie = found.isEmpty() ? QString() : found.front();
                return !movie.isEmpty();
            }, 20s);
        }
        ASSERT_FALSE(movie.isEmpty()) << sessionLog(home).toStdString();
        QElapsedTimer recording;
        recording.start();
        waitUntil([&] { return recording.elapsed() >= 4000; }, 10s);
        ::kill(pid_t(vesk.process().processId()), SIGKILL);
        // Read after the kill, so the counter can only be ahead of the one shown at it.
        vesk::test::ScreenGrab screen;
        const std::optional<int> shown = vesk::test::counter::decode(screen.grabNative(client), QPoint(0, 0));
        vesk.waitForExit(10000);
        ASSERT_TRUE(shown.has_value());
        EXPECT_TRUE(indexEntries(home).empty()) << "nothing was filed";

        // Our reader: every frame to the last one written.
        std::vector<vesk::media::VideoFrame> frames;
        auto reader = vesk::media::MediaReader::open(movie);
        ASSERT_TRUE(reader) << QFileInfo(movie).size() << " bytes";
        while (true) {
            auto frame = (*reader)->nextFrame();
            if (!frame || !*frame)
                break;
            frames.push_back(std::move(**frame));
        }
        ASSERT_GE(frames.size(), 10u) << QFileInfo(movie).size() << " bytes";
        EXPECT_EQ(frames.back().image.size(), client.size());
        const std::optional<int> last = vesk::test::counter::decode(frames.back().image, QPoint(0, 0));
        ASSERT_TRUE(last.has_value());
        RecordProperty(("lost_counter_frames_" + std::to_string(fps) + "fps").c_str(), *shown - *last);
        std::printf("killed at %d fps: the movie ends %d counter frames (%.2f s) before the screen\n", fps, *shown - *last,
                    double(*shown - *last) / kClientFps);
        EXPECT_GE(*shown, *last);
        EXPECT_LE(*shown - *last, kClientFps) << "lost " << double(*shown - *last) / kClientFps << " s";

        // ffprobe decodes the same movie to its end without an error.
        QProcess probe;
        probe.start(QStringLiteral("ffprobe"), {"-v", "error", "-count_frames", "-show_streams", "-of", "json", movie});
        ASSERT_TRUE(probe.waitForFinished(120000));
        EXPECT_EQ(probe.exitCode(), 0);
        EXPECT_TRUE(probe.readAllStandardError().trimmed().isEmpty());
        const nlohmann::json probed = nlohmann::json::parse(probe.readAllStandardOutput().toStdString(), nullptr, false);
        ASSERT_TRUE(probed.is_object() && probed.contains("streams"));
        std::optional<double> audioStart;
        for (const auto& stream : probed["streams"]) {
            if (stream.value("codec_type", "") == "video") {
                EXPECT_NEAR(std::stod(stream.value("nb_read_frames", "0")), double(frames.size()), 1.0);
            } else if (stream.value("codec_type", "") == "audio") {
                audioStart = std::stod(stream.value("start_time", "0"));
            }
        }
        ASSERT_TRUE(audioStart) << "a sound track";
        const double soundStart = *audioStart;
        // The tone goes on to the last frame's time: the sound was kept as far as the picture.
        const std::vector<float> sound = decodedSound(movie);
        const double soundEnd = soundStart + double(sound.size()) / 48000;
        const double lastTime = frames.back().time;
        EXPECT_GE(soundEnd, lastTime - 0.25);
        const auto rms = [&](double from, double to) {
            const auto at = [&](double t) { return std::clamp<std::ptrdiff_t>(std::ptrdiff_t((t - soundStart) * 48000), 0, std::ptrdiff_t(sound.size())); };
            double sum = 0;
            for (std::ptrdiff_t i = at(from); i < at(to); ++i)
                sum += double(sound[std::size_t(i)]) * sound[std::size_t(i)];
            return at(to) > at(from) ? std::sqrt(sum / double(at(to) - at(from))) : 0.0;
        };
        EXPECT_GT(rms(lastTime - 0.45, lastTime - 0.25), 0.1);
    }
}

} // namespace
