// The recording road as a user walks it with the built program: a link asks to record the
// screen, the user allows it, a second link stops it, and the movie is in the library and
// opens in the main window.
#include "VeskProcess.h"

#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XWindowTree.h"
#include "support/XcbTestClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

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
    EXPECT_TRUE(indexEntries(home).empty()) << "nothing is filed while it records";

    // Paused and resumed once by links: the take has two segments.
    openLink(home, QStringLiteral("vesk://recording/pause"));
    ASSERT_TRUE(waitUntil([&] { return sessionLog(home).contains(QStringLiteral("[Recording] Paused")); }, kLimit));
    openLink(home, QStringLiteral("vesk://recording/resume"));
    ASSERT_TRUE(waitUntil([&] { return sessionLog(home).contains(QStringLiteral("[Recording] Resumed")); }, kLimit));
    const qint64 resumedAt = QFileInfo(movie).size();
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(movie).size() > resumedAt + 2000; }, kLimit)) << "recording again";

    openLink(home, QStringLiteral("vesk://recording/stop"));
    ASSERT_TRUE(waitUntil([&] { return indexEntries(home).size() == 1; }, kLimit)) << vesk.output().toStdString();
    const nlohmann::json entry = indexEntries(home)[0];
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
    EXPECT_EQ(indexEntries(home).size(), 1u);
    EXPECT_EQ(movies(home).size(), 1);
}

// The tray's "Record Screen...", an area dragged on the overlay, Return on the panel, and
// the stop link: the area's movie is filed.
TEST_F(RecordingRoad, TheTraysRecordScreenRecordsADraggedArea) {
    Trayer trayer;
    VeskHome home(m_bus.address());
    registerLinkHandler(home);
    VeskProcess vesk(home);
    std::optional<QRect> icon;
    ASSERT_TRUE(waitUntil([&] { return (icon = m_windows.trayIcon(kClass)).has_value(); }, kLimit)) << vesk.output().toStdString();
    // "4" is "Record Screen..."; the overlay covers the screen when it is up.
    const auto overlayUp = [&] {
        for (const xcb_window_t w : m_windows.withClass(kClass))
            if (m_windows.isOverrideRedirect(w) && m_windows.rootGeometry(w).width() >= 1000)
                return true;
        return false;
    };
    ASSERT_TRUE(chooseFromTray(*icon, XK_4, [&] {
        return overlayUp() && sessionLog(home).contains(QStringLiteral("[CaptureMgr] startRecord source=menuBar"));
    })) << sessionLog(home).toStdString();
    m_input.drag({300, 300}, {701, 561});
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
    ASSERT_TRUE(waitUntil([&] { return QFileInfo(movie).size() > 2000; }, kLimit));
    openLink(home, QStringLiteral("vesk://recording/stop"));
    ASSERT_TRUE(waitUntil([&] { return indexEntries(home).size() == 1; }, kLimit)) << sessionLog(home).toStdString();
    const nlohmann::json probe = ffprobe(movie);
    ASSERT_TRUE(probe.is_object() && probe.contains("streams"));
    bool sized = false;
    for (const auto& stream : probe["streams"])
        if (stream.value("codec_type", "") == "video")
            sized = std::abs(stream.value("width", 0) - 401) <= 3 && std::abs(stream.value("height", 0) - 261) <= 3;
    EXPECT_TRUE(sized) << probe.dump();
}

} // namespace
