// The built program as a new user meets it on a desktop with a tray: it docks, captures
// from the tray menu, from a second start and from the hot key, opens each capture in the
// main window and keeps it in the library, hides on Ctrl+Q, ends from the tray, and
// starts again with its library. Everything here is seen from outside the process: X
// windows, the screen, the save folder and exit codes.
#include "VeskProcess.h"

#include "support/PrivateSessionBus.h"
#include "support/TestDunst.h"
#include "support/TestEnvironment.h"
#include "support/TestLogind.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XWindowTree.h"
#include "support/XcbTestClient.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLocalSocket>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <nlohmann/json.hpp>
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <memory>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using vesk::test::VeskHome;
using vesk::test::VeskProcess;
using vesk::test::waitUntil;

namespace {

// Generous: the program under test is built with sanitizers and CI runs it on two busy
// cores, where a start of the program alone has been seen to take half a minute. A wait
// that succeeds ends as soon as its condition holds, so only a failure pays for this.
constexpr auto kLimit = 120s;
const QByteArray kClass = "vesk";
constexpr QRgb kRed = qRgb(210, 30, 40);
constexpr QRgb kBlue = qRgb(30, 60, 220);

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

bool hasColour(const QImage& image, QRgb colour) {
    for (int y = 0; y < image.height(); y += 2) {
        for (int x = 0; x < image.width(); x += 2) {
            const QColor c = image.pixelColor(x, y);
            const QColor want(colour);
            if (std::abs(c.red() - want.red()) < 12 && std::abs(c.green() - want.green()) < 12 &&
                std::abs(c.blue() - want.blue()) < 12)
                return true;
        }
    }
    return false;
}

// The share of pixels that differ clearly between two pictures of the same size.
double differingShare(const QImage& a, const QImage& b) {
    if (a.size() != b.size() || a.isNull())
        return 1.0;
    qint64 differing = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QColor p = a.pixelColor(x, y);
            const QColor q = b.pixelColor(x, y);
            differing += std::abs(p.red() - q.red()) + std::abs(p.green() - q.green()) + std::abs(p.blue() - q.blue()) > 48;
        }
    return double(differing) / (double(a.width()) * a.height());
}

// The share of dark pixels: most of a window drawn in the dark appearance.
double darkShare(const QImage& image) {
    if (image.isNull())
        return 0.0;
    qint64 dark = 0;
    for (int y = 0; y < image.height(); y += 2)
        for (int x = 0; x < image.width(); x += 2)
            dark += QColor(image.pixel(x, y)).lightness() < 90;
    return double(dark) / (double((image.width() + 1) / 2) * ((image.height() + 1) / 2));
}

// Places in the settings window's General page (logical pixels from the window's top left
// corner, the window at its first size): where a user clicks.
constexpr QPoint kThemeDark(398, 269);
constexpr QPoint kMenuBarSwitch(899, 270);
constexpr QPoint kHistory50(205, 312);
constexpr QPoint kAreaHotkey(395, 357);
// These two with the General page scrolled to its end, as a user scrolls to them.
constexpr QPoint kCopySwitch(333, 401);
constexpr QPoint kPauseWatermark(780, 454);
// Where the wheel turns the General page.
constexpr QPoint kPageMiddle(480, 450);
// The "Editor Shortcuts" tab and, on it, the arrow tool's key field.
constexpr QPoint kShortcutsTab(297, 113);
constexpr QPoint kArrowKeyField(792, 175);

// Whether the first segment of the history limit picker ("50") is the selected one in a
// grab of the settings window: its fill differs from the next two, which match each other.
bool firstHistorySegmentSelected(const QImage& window) {
    const auto fill = [&](int x) { return QColor(window.pixel(x, kHistory50.y() - 6)).lightness(); };
    const int first = fill(kHistory50.x() - 12), second = fill(kHistory50.x() + 28), third = fill(kHistory50.x() + 68);
    return std::abs(second - third) < 6 && std::abs(first - second) > 12;
}

// Asks the X server for a passive grab of a key as a client of its own would: false when
// another client already holds it.
bool grabKeyAsAnotherClient(xcb_keysym_t keysym, std::uint16_t modifiers) {
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn);
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    xcb_generic_error_t* error =
        xcb_request_check(conn, xcb_grab_key_checked(conn, 1, root, modifiers, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    const bool granted = error == nullptr;
    std::free(error);
    std::free(codes);
    xcb_key_symbols_free(symbols);
    xcb_disconnect(conn);
    return granted;
}

class VeskEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_bus.isRunning()) << m_bus.startError().toStdString();
        // Another application's windows of known colours on the left monitor.
        vesk::test::XcbTestClient::Options other;
        other.pid = 1;
        m_client.show(QRect(100, 300, 300, 300), kRed, QStringLiteral("Red"), other);
        m_client.show(QRect(1500, 300, 300, 300), kBlue, QStringLiteral("Blue"), other);
    }

    // Right-clicks the tray icon and presses one key in its menu until `done` holds. The
    // icon is embedded a second time right after it docks (the tray announces its
    // visual), which can swallow a click or close a menu: then the menu is opened again.
    bool chooseFromTray(const QRect& icon, std::uint32_t keysym, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            m_input.click(QRectF(icon).center(), Qt::RightButton);
            if (!waitUntil([&] { return m_windows.menuShown(kClass); }, 10s))
                continue;
            m_input.key(keysym);
            if (waitUntil(done, kLimit))
                return true;
            if (m_windows.menuShown(kClass))
                m_input.key(XK_Escape);
        }
        return false;
    }

    std::optional<QRect> waitTrayIcon() {
        std::optional<QRect> icon;
        waitUntil([&] { return (icon = m_windows.trayIcon(kClass)).has_value(); }, kLimit);
        return icon;
    }
    // Ctrl+Q as a user gives it: the main window made active first by a click on its
    // title bar (a capture brings it forward, but on a busy machine the focus can lag).
    void pressCtrlQInMainWindow(const QRect& window) {
        m_input.click(QPointF(window.center().x(), window.top() - 8));
        // The window manager hands the focus over after it has seen the click; a key sent
        // before that goes to whichever window had it.
        EXPECT_TRUE(waitUntil([&] { return m_client.rootGeometry(m_client.inputFocus()).contains(window.center()); }, kLimit));
        m_input.key(XK_q, Qt::ControlModifier);
    }
    // A key in the main window, made active first by a click on its title bar.
    void pressKeyInMainWindow(const QRect& window, std::uint32_t keysym, Qt::KeyboardModifiers modifiers) {
        m_input.click(QPointF(window.center().x(), window.top() - 8));
        EXPECT_TRUE(waitUntil([&] { return m_client.rootGeometry(m_client.inputFocus()).contains(window.center()); }, kLimit));
        m_input.key(keysym, modifiers);
    }
    // A grab of a window whose painting has come to rest: two grabs in a row agree and show
    // more than one colour. A window is mapped (black) before its first paint, and a grab
    // taken while a page is still being laid out or painted is no picture of it.
    QImage settledGrab(const QRect& window) {
        const auto painted = [](const QImage& image) {
            const QRgb first = image.pixel(0, 0);
            qint64 other = 0;
            for (int y = 0; y < image.height(); y += 2)
                for (int x = 0; x < image.width(); x += 2)
                    other += image.pixel(x, y) != first;
            return other * 4 > qint64(image.width()) * image.height() / 50;
        };
        QImage last = m_grab.grabLogical(QRectF(window));
        QImage settled;
        waitUntil([&] {
            const QImage now = m_grab.grabLogical(QRectF(window));
            if (!now.isNull() && now == last && painted(now))
                settled = now;
            last = now;
            return !settled.isNull();
        }, kLimit);
        return settled.isNull() ? last : settled;
    }
    // The settings window: our top-level window titled "Settings".
    std::vector<QRect> settingsWindows() { return m_windows.titled(kClass, QStringLiteral("Settings")); }
    // The log of this run as its debug log mirrors it on disk.
    static QString sessionLog(const VeskHome& home) {
        QFile file(home.root + QStringLiteral("/state/vesk/debug-logs/session.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const auto s = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
        return s.is_object() && s.contains("logs") && s["logs"].is_string() ? QString::fromStdString(s["logs"].get<std::string>())
                                                                            : QString();
    }
    // Whether the settings file holds "vesk.firstLaunchSettingsShown" as true.
    static bool firstLaunchKeySet(const VeskHome& home) {
        const nlohmann::json defaults = home.defaults();
        if (!defaults.is_object() || !defaults.contains("vesk.firstLaunchSettingsShown"))
            return false;
        const nlohmann::json& entry = defaults["vesk.firstLaunchSettingsShown"];
        return entry.is_object() && entry.contains("value") && entry["value"] == true;
    }
    std::optional<QRect> waitMainWindow() {
        std::optional<QRect> window;
        waitUntil([&] { return (window = m_windows.bigWindow(kClass, QSize(800, 500))).has_value(); }, kLimit);
        return window;
    }

    vesk::test::PrivateSessionBus m_bus;
    vesk::test::XcbTestClient m_client;
    vesk::test::XTestInput m_input;
    vesk::test::XWindowTree m_windows;
    vesk::test::ScreenGrab m_grab;
};

} // namespace

TEST_F(VeskEndToEnd, TrayCaptureHandOverHotKeyQuitAndRestart) {
    Trayer trayer;
    VeskHome home(m_bus.address());
    auto vesk = std::make_unique<VeskProcess>(home);
    const auto icon = waitTrayIcon();
    ASSERT_TRUE(icon) << vesk->output().toStdString();
    EXPECT_FALSE(m_windows.bigWindow(kClass, QSize(800, 500))) << "with a tray, no window at launch";

    // The tray menu's "2": a full-screen capture of the display under the pointer.
    ASSERT_TRUE(chooseFromTray(*icon, XK_2, [&] { return home.indexIds().size() == 1; })) << vesk->output().toStdString();
    const QString first = home.indexIds().front();
    const QImage png(home.pngOf(first));
    ASSERT_EQ(png.size(), QSize(1920, 2160));
    EXPECT_EQ(png.pixel(200, 400), kRed);
    EXPECT_EQ(png.pixel(1600, 400), kBlue);
    EXPECT_TRUE(waitUntil([&] { return QFile::exists(home.saveFolder + "/.thumbnails/" + first + ".jpg"); }, kLimit));

    // The main window maps with the capture on its canvas.
    const auto window = waitMainWindow();
    ASSERT_TRUE(window);
    EXPECT_TRUE(waitUntil([&] {
        const QImage shown = m_grab.grabNative(*window);
        return hasColour(shown, kRed) && hasColour(shown, kBlue);
    }, kLimit));
    // The library strip along the window's bottom shows the capture's thumbnail (its red
    // square; the canvas shows the red near its top).
    EXPECT_TRUE(waitUntil([&] {
        const QRect strip(window->left(), window->bottom() - 120, window->width(), 120);
        return hasColour(m_grab.grabNative(strip), kRed);
    }, kLimit));

    // A second start hands its URL over and ends.
    VeskProcess second(home, {QStringLiteral("vesk://capture?mode=fullscreen")});
    EXPECT_EQ(second.waitForExit(), 0) << second.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return home.indexIds().size() == 2; }, kLimit));
    EXPECT_NE(home.indexIds().front(), first) << "the newest entry is at the head";

    // Too long a URL is refused by the instance, and the start says so.
    VeskProcess oversized(home, {QStringLiteral("vesk://capture?mode=area&pad=") + QString(8200, QLatin1Char('a'))});
    EXPECT_NE(oversized.waitForExit(), 0);

    // A client that connects and says nothing does not hold the instance up.
    QLocalSocket silent;
    silent.connectToServer(home.runtimeFolder + QStringLiteral("/vesk/instance.sock"));
    ASSERT_TRUE(silent.waitForConnected(5000));

    // The global hot key.
    m_input.key(XK_3, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return home.indexIds().size() == 3; }, kLimit)) << vesk->output().toStdString();

    // Ctrl+Q in the main window hides it; the program stays.
    const auto shown = waitMainWindow();
    ASSERT_TRUE(shown);
    pressCtrlQInMainWindow(*shown);
    EXPECT_TRUE(waitUntil([&] { return !m_windows.bigWindow(kClass, QSize(800, 500)); }, kLimit)) << vesk->output().toStdString();
    EXPECT_TRUE(vesk->running());

    // The tray's Quit ends it.
    ASSERT_TRUE(chooseFromTray(*icon, XK_q, [&] { return !vesk->running(); }));
    EXPECT_EQ(vesk->waitForExit(), 0) << vesk->output().toStdString();

    // Started again, it has its library: a fourth capture joins the three.
    vesk = std::make_unique<VeskProcess>(home);
    ASSERT_TRUE(waitTrayIcon());
    VeskProcess again(home, {QStringLiteral("vesk://capture?mode=fullscreen")});
    EXPECT_EQ(again.waitForExit(), 0);
    EXPECT_TRUE(waitUntil([&] { return home.indexIds().size() == 4; }, kLimit));
    ::kill(static_cast<pid_t>(vesk->process().processId()), SIGTERM);
    EXPECT_EQ(vesk->waitForExit(), 0) << vesk->output().toStdString();
}

TEST_F(VeskEndToEnd, WithoutATrayTheMainWindowShowsAtLaunchAndCtrlQQuits) {
    VeskHome home(m_bus.address());
    VeskProcess vesk(home);
    ASSERT_TRUE(waitMainWindow()) << vesk.output().toStdString();

    m_input.moveTo(QPointF(960, 1000));
    m_input.key(XK_3, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return home.indexIds().size() == 1; }, kLimit)) << vesk.output().toStdString();
    EXPECT_EQ(QImage(home.pngOf(home.indexIds().front())).pixel(200, 400), kRed);

    // With no tray item to quit from, Ctrl+Q is the way out.
    const auto shown = waitMainWindow();
    ASSERT_TRUE(shown);
    pressCtrlQInMainWindow(*shown);
    EXPECT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();
}

// The codec and document libraries load when first used, not at start; the
// recording test below plays a movie through them. (A build with sanitizers refers to the
// type data of the C++ libraries, Tesseract's, OpenCV's, OpenEXR's and Qt Multimedia's, so
// it still loads those at start, and whatever they bring.)
TEST_F(VeskEndToEnd, TheProgramStartsWithoutTheLibrariesItLoadsOnFirstUse) {
    VeskHome home(m_bus.address());
    VeskProcess vesk(home);
    ASSERT_TRUE(waitMainWindow()) << vesk.output().toStdString();
    QFile maps(QStringLiteral("/proc/%1/maps").arg(vesk.process().processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    ASSERT_TRUE(mapped.contains("libQt6Widgets.so")) << "the maps read are the program's";
    for (const char* library : {"libavcodec.so", "libavformat.so", "libavfilter.so", "libpoppler-qt6.so", "libheif.so"})
        EXPECT_FALSE(mapped.contains(library)) << library;
    pressCtrlQInMainWindow(*waitMainWindow());
    EXPECT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();
}

// A recording with sound in the library, as the recorder files it: a movie of two
// seconds of green, then four of magenta, with a tone throughout.
void fileRecordingWithSound(const VeskHome& home) {
    const QString movie = home.saveFolder + QStringLiteral("/Recording.mp4");
    QProcess ffmpeg;
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 {"-v", "error", "-y", "-f", "lavfi", "-i", "color=c=0x28AA3C:s=640x360:r=30:d=2", "-f", "lavfi", "-i",
                  "color=c=0xAA3CA0:s=640x360:r=30:d=4", "-f", "lavfi", "-i", "sine=frequency=440:duration=6",
                  "-filter_complex", "[0:v][1:v]concat=n=2:v=1:a=0[v]", "-map", "[v]", "-map", "2:a", "-c:v", "libx264",
                  "-pix_fmt", "yuv420p", "-c:a", "aac", "-shortest", movie});
    ASSERT_TRUE(ffmpeg.waitForFinished(60000));
    ASSERT_EQ(ffmpeg.exitCode(), 0) << ffmpeg.readAllStandardError().toStdString();
    const nlohmann::json index = nlohmann::json::array({{
        {"id", "6F9619FF-8B86-4011-B42D-00C04FC964FF"},
        {"filename", movie.toStdString()},
        {"thumbnailName", "6F9619FF-8B86-4011-B42D-00C04FC964FF.jpg"},
        {"mode", "record"},
        {"createdAt", "2026-01-01T10:00:00Z"},
        {"widthPx", 640},
        {"heightPx", 360},
        {"tags", nlohmann::json::array()},
        {"mediaType", "video"},
        {"durationSec", 6},
        {"hasVeskSidecar", false},
    }});
    QFile file(home.saveFolder + QStringLiteral("/index.json"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray::fromStdString(index.dump()));
}

// Whether a grab shows a stretch of the recording's green, or of its magenta.
bool showsGreen(const QImage& image) {
    return hasColour(image, qRgb(0x28, 0xAA, 0x3C));
}
bool showsMagenta(const QImage& image) {
    return hasColour(image, qRgb(0xAA, 0x3C, 0xA0));
}

// A machine without a sound server: the program starts, shows a recording with sound and
// plays it (silently), captures (with the desktop's bell for its shutter) and quits
// without a word about sound on stderr.
TEST_F(VeskEndToEnd, WithoutASoundServerNothingAboutSoundReachesStderr) {
    VeskHome home(m_bus.address());
    home.environment.insert(QStringLiteral("PULSE_SERVER"), QStringLiteral("unix:") + home.root + QStringLiteral("/no-sound-server"));
    fileRecordingWithSound(home);
    ASSERT_FALSE(HasFatalFailure());
    VeskProcess vesk(home);
    const auto shown = waitMainWindow();
    ASSERT_TRUE(shown) << vesk.output().toStdString();

    // The recording opens in the window: its first picture, then Space plays it on.
    ASSERT_TRUE(waitUntil([&] { return showsGreen(m_grab.grabNative(*shown)); }, kLimit)) << vesk.output().toStdString();
    for (int attempt = 0; attempt < 3 && !showsMagenta(m_grab.grabNative(*shown)); ++attempt) {
        // Space again, should a loaded window manager have lost the first.
        pressKeyInMainWindow(*shown, XK_space, Qt::NoModifier);
        waitUntil([&] { return showsMagenta(m_grab.grabNative(*shown)); }, 30s);
    }
    ASSERT_TRUE(showsMagenta(m_grab.grabNative(*shown))) << "played on" << vesk.output().toStdString();

    m_input.moveTo(QPointF(960, 1000));
    m_input.key(XK_3, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return home.indexIds().size() == 2; }, kLimit)) << vesk.output().toStdString();
    const auto after = waitMainWindow();
    ASSERT_TRUE(after);
    pressCtrlQInMainWindow(*after);
    ASSERT_EQ(vesk.waitForExit(), 0);
    const QString errors = vesk.output();
    for (const char* word : {"PulseAudio", "pa_context", "audio device"})
        EXPECT_FALSE(errors.contains(QLatin1String(word), Qt::CaseInsensitive)) << errors.toStdString();
}

// The image autosave waits 1.5 s after the last change; a process told to end before
// then still writes it.
TEST_F(VeskEndToEnd, AnEditJustBeforeSigtermIsInTheProjectOnDisk) {
    VeskHome home(m_bus.address());
    VeskProcess vesk(home);
    ASSERT_TRUE(waitMainWindow()) << vesk.output().toStdString();
    m_input.moveTo(QPointF(960, 1000));
    m_input.key(XK_3, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return home.indexIds().size() == 1; }, kLimit)) << vesk.output().toStdString();
    const QString png = home.pngOf(home.indexIds().front());
    const QString project = png.left(png.size() - 3) + QStringLiteral("vesk");

    // The capture is on the canvas (its red shows); an arrow dragged across it.
    std::optional<QRect> window;
    ASSERT_TRUE(waitUntil([&] {
        window = m_windows.bigWindow(kClass, QSize(800, 500));
        return window && hasColour(m_grab.grabNative(*window), kRed);
    }, kLimit));
    const QPointF centre = QRectF(*window).center();
    const QRect dragArea = QRectF(centre - QPointF(160, 110), centre + QPointF(160, 110)).toRect();
    const QImage before = m_grab.grabNative(dragArea);
    m_input.drag(centre - QPointF(150, 100), centre + QPointF(150, 100));
    // The arrow is on the canvas: the program has the edit. Then it is told to end, well
    // within the autosave's 1.5 s.
    ASSERT_TRUE(waitUntil([&] { return m_grab.grabNative(dragArea) != before; }, kLimit));
    ::kill(static_cast<pid_t>(vesk.process().processId()), SIGTERM);
    ASSERT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();

    QFile file(project);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << project.toStdString();
    const auto document = nlohmann::json::parse(file.readAll().toStdString(), nullptr, false);
    ASSERT_TRUE(document.is_object());
    ASSERT_TRUE(document.contains("layers"));
    EXPECT_EQ(document["layers"].size(), 1u);
}

// A start by "Quit & Reopen" names the instance that is ending: it waits for it rather
// than handing its command to it, then becomes the instance and runs the command.
TEST_F(VeskEndToEnd, AStartNamingTheQuittingInstanceWaitsAndTakesOver) {
    VeskHome home(m_bus.address());
    VeskProcess quitting(home);
    ASSERT_TRUE(waitMainWindow());
    const auto pid = static_cast<pid_t>(quitting.process().processId());
    VeskProcess reopened(home, {QStringLiteral("--after-exit-of"), QString::number(pid),
                                QStringLiteral("vesk://capture?mode=fullscreen")});
    // While the old instance lives, the command goes nowhere.
    EXPECT_FALSE(waitUntil([&] { return !home.indexIds().empty() || !reopened.running(); }, 2s));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(quitting.waitForExit(), 0);
    EXPECT_TRUE(waitUntil([&] { return home.indexIds().size() == 1; }, kLimit)) << reopened.output().toStdString();
    EXPECT_TRUE(reopened.running());
}

// logind's announcement of a power-off lets the next quit request through although the
// tray item is there (without it Ctrl+Q would only hide the window).
TEST_F(VeskEndToEnd, AfterLogindAnnouncesAPowerOffCtrlQEndsTheProgram) {
    Trayer trayer;
    vesk::test::PrivateSessionBus systemBus;
    ASSERT_TRUE(systemBus.isRunning());
    vesk::test::TestLogind logind(systemBus.address());
    ASSERT_TRUE(logind.isRegistered());
    VeskHome home(m_bus.address());
    home.environment.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), systemBus.address());
    VeskProcess vesk(home);
    ASSERT_TRUE(waitTrayIcon());

    // A capture brings the main window; Ctrl+Q there only hides it.
    m_input.key(XK_3, Qt::ControlModifier | Qt::ShiftModifier);
    const auto shown = waitMainWindow();
    ASSERT_TRUE(shown) << vesk.output().toStdString();
    pressCtrlQInMainWindow(*shown);
    ASSERT_TRUE(waitUntil([&] { return !m_windows.bigWindow(kClass, QSize(800, 500)); }, kLimit));
    EXPECT_TRUE(vesk.running());

    ASSERT_TRUE(logind.sendPrepareForShutdown(true));
    VeskProcess reopen(home);
    EXPECT_EQ(reopen.waitForExit(), 0);
    const auto reopened = waitMainWindow();
    ASSERT_TRUE(reopened);
    pressCtrlQInMainWindow(*reopened);
    EXPECT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();
}

// The program held up (stopped) while links arrive half a second apart: each link's start
// waits, and ends with success once the program is back; none becomes a second program,
// and every capture asked for is made and in the library. Four links: however a loaded
// machine bunches their starts together, the rate rule for links admits them all.
TEST_F(VeskEndToEnd, LinksToAHeldUpProgramWaitForItAndEveryCaptureIsInTheLibrary) {
    Trayer trayer;
    VeskHome home(m_bus.address());
    VeskProcess vesk(home);
    ASSERT_TRUE(waitTrayIcon()) << vesk.output().toStdString();
    const auto pid = static_cast<pid_t>(vesk.process().processId());
    ::kill(pid, SIGSTOP);
    std::vector<std::unique_ptr<VeskProcess>> links;
    for (int i = 0; i < 4; ++i) {
        links.push_back(std::make_unique<VeskProcess>(home, QStringList{QStringLiteral("vesk://capture?mode=fullscreen")}));
        waitUntil([] { return false; }, 500ms); // links clicked half a second apart
    }
    // Held up for longer than a link used to wait.
    const auto anEnded = [&] { return std::any_of(links.begin(), links.end(), [](auto& l) { return !l->running(); }); };
    EXPECT_FALSE(waitUntil(anEnded, 5s)) << "a link's start ended while the program was held up";
    ::kill(pid, SIGCONT);
    for (auto& link : links)
        EXPECT_EQ(link->waitForExit(), 0) << link->output().toStdString() << "\nexit status " << int(link->process().exitStatus());
    EXPECT_TRUE(waitUntil([&] { return home.indexIds().size() == links.size(); }, kLimit))
        << home.indexIds().size() << " entries\n" << sessionLog(home).toStdString();

    // Every capture written is an entry of the library.
    const QStringList pngs = QDir(home.saveFolder).entryList({QStringLiteral("*.png")}, QDir::Files);
    QStringList indexed;
    for (const QString& id : home.indexIds())
        indexed << QFileInfo(home.pngOf(id)).fileName();
    EXPECT_EQ(QSet<QString>(pngs.begin(), pngs.end()), QSet<QString>(indexed.begin(), indexed.end()));
    EXPECT_TRUE(vesk.running()) << vesk.output().toStdString();
}

// A runtime folder that another user made, open to all: the program runs without its socket,
// says once why links cannot reach it, and a later start ends instead of becoming a second
// program, whose start would have taken the running program's debug log for a crashed one.
TEST_F(VeskEndToEnd, WithARuntimeFolderOfAnotherUserALaterStartEndsAndTheLogKeepsOneSession) {
    Trayer trayer;
    VeskHome home(m_bus.address());
    // Notifications stay on screen until the test closes them.
    QFile config(home.root + QStringLiteral("/dunstrc"));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    config.write("[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n");
    config.close();
    vesk::test::TestDunst dunst(m_bus, {QStringLiteral("-conf"), config.fileName()});
    ASSERT_TRUE(dunst.isRunning()) << dunst.log().toStdString();
    const QString folder = home.runtimeFolder + QStringLiteral("/vesk");
    ASSERT_TRUE(QDir().mkpath(folder));
    ::chmod(QFile::encodeName(folder).constData(), 0777);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), 65534, 65534), 0);
    }
    const QString logs = home.root + QStringLiteral("/state/vesk/debug-logs");
    const auto sessionId = [&] {
        QFile file(logs + QStringLiteral("/session.json"));
        const auto s = file.open(QIODevice::ReadOnly) ? nlohmann::json::parse(file.readAll().toStdString(), nullptr, false)
                                                       : nlohmann::json();
        return s.is_object() ? QString::fromStdString(s.value("id", std::string())) : QString();
    };
    const auto shown = [&] {
        const auto count = dunst.ctl({"count", "displayed"});
        return count ? count->trimmed().toInt() : -1;
    };

    VeskProcess vesk(home);
    ASSERT_TRUE(waitTrayIcon()) << vesk.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return !sessionId().isEmpty(); }, kLimit));
    const QString session = sessionId();
    ASSERT_TRUE(waitUntil([&] { return shown() == 1; }, kLimit)) << dunst.log().toStdString();

    for (const QStringList& arguments : {QStringList{QStringLiteral("vesk://capture?mode=fullscreen")}, QStringList{}}) {
        VeskProcess later(home, arguments);
        EXPECT_EQ(later.waitForExit(), 1);
        EXPECT_TRUE(later.output().contains(QStringLiteral("Vesk is already running (process %1), but links and later starts "
                                                           "cannot reach it: The runtime folder %2 is not used")
                                                .arg(vesk.process().processId())
                                                .arg(folder)));
    }
    EXPECT_EQ(sessionId(), session);
    EXPECT_FALSE(QFile::exists(logs + QStringLiteral("/pending.json")));
    EXPECT_TRUE(home.indexIds().empty());
    EXPECT_EQ(shown(), 1) << "told once, by the running program";
    ASSERT_TRUE(dunst.ctl({"close-all"}));
    const auto history = dunst.ctl({"history"});
    ASSERT_TRUE(history);
    EXPECT_EQ(history->count(QStringLiteral("\"Links cannot reach Vesk\"")), 1) << history->toStdString();
    EXPECT_TRUE(vesk.running());
}

TEST_F(VeskEndToEnd, XdgOpenReachesTheRunningInstance) {
    VeskHome home(m_bus.address());
    // The desktop entry of this build, as scripts/run registers it.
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

    VeskProcess vesk(home);
    ASSERT_TRUE(waitMainWindow());
    QProcess open;
    open.setProcessEnvironment(home.environment);
    open.start(QStringLiteral("xdg-open"), {QStringLiteral("vesk://capture?mode=fullscreen")});
    ASSERT_TRUE(open.waitForFinished(60000));
    EXPECT_EQ(open.exitCode(), 0) << open.readAllStandardError().toStdString();
    EXPECT_TRUE(waitUntil([&] { return home.indexIds().size() == 1; }, kLimit)) << vesk.output().toStdString();
}

// A run killed outright leaves its log lines on disk; the next start turns them into the
// report that waits to be sent, and a run that ends in order is marked clean.
TEST_F(VeskEndToEnd, AKilledRunIsReportedAtTheNextStart) {
    VeskHome home(m_bus.address());
    const QString folder = home.root + QStringLiteral("/state/vesk/debug-logs");
    const auto snapshot = [&](const char* name) {
        QFile file(folder + QLatin1Char('/') + QLatin1String(name));
        return file.open(QIODevice::ReadOnly) ? nlohmann::json::parse(file.readAll().toStdString(), nullptr, false)
                                              : nlohmann::json();
    };
    const auto logsOf = [](const nlohmann::json& s) {
        return s.is_object() && s.contains("logs") && s["logs"].is_string() ? QString::fromStdString(s["logs"].get<std::string>())
                                                                            : QString();
    };
    {
        VeskProcess vesk(home);
        ASSERT_TRUE(waitMainWindow()) << vesk.output().toStdString();
        ASSERT_TRUE(waitUntil([&] { return logsOf(snapshot("session.json")).contains("[AppDelegate] Vesk started ("); }, kLimit))
            << vesk.output().toStdString();
        ::kill(static_cast<pid_t>(vesk.process().processId()), SIGKILL);
        EXPECT_EQ(vesk.waitForExit(), -1);
    }
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/pending.json")));
    QFileInfo info(folder);
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ExeOther), 0);

    VeskProcess vesk(home);
    ASSERT_TRUE(waitMainWindow()) << vesk.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return snapshot("pending.json").is_object(); }, kLimit));
    const QString report = logsOf(snapshot("pending.json"));
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[Unclean exit \\d+\\.\\d+\\.\\d+ \\(Build [^)]+\\)\\]\\n")).match(report).hasMatch())
        << report.toStdString();
    EXPECT_TRUE(report.contains("[AppDelegate] Vesk started (")) << report.toStdString();

    ::kill(static_cast<pid_t>(vesk.process().processId()), SIGTERM);
    ASSERT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();
    const auto session = snapshot("session.json");
    ASSERT_TRUE(session.is_object());
    EXPECT_EQ(session.value("cleanShutdown", false), true);
}

// A new user's first start opens the settings window by itself, once; the next start in the
// same home opens none.
TEST_F(VeskEndToEnd, TheFirstLaunchOpensTheSettingsWindowOnce) {
    Trayer trayer;
    VeskHome home(m_bus.address(), true);
    {
        VeskProcess vesk(home);
        ASSERT_TRUE(waitUntil([&] { return settingsWindows().size() == 1; }, kLimit)) << vesk.output().toStdString();
        const QRect window = settingsWindows().front();
        EXPECT_GE(window.width(), 900);
        EXPECT_GE(window.height(), 580);
        ASSERT_TRUE(waitUntil([&] { return firstLaunchKeySet(home); }, kLimit));
        // What the user sees: the settings tab's page, painted.
        const QImage settingsTab = settledGrab(window);
        ASSERT_FALSE(settingsTab.isNull());
        settingsTab.save(vesk::test::sandboxRoot() + QStringLiteral("/first-launch-settings.png"));
        // Ctrl+, from the settings window itself, while the main window (which carries the
        // menus) is hidden: from the "Editor Shortcuts" tab back to the settings tab.
        m_input.click(QPointF(window.center().x(), window.top() - 8));
        ASSERT_TRUE(waitUntil([&] { return m_client.rootGeometry(m_client.inputFocus()).contains(window.center()); }, kLimit));
        m_input.key(XK_2);
        ASSERT_TRUE(waitUntil([&] { return differingShare(m_grab.grabLogical(QRectF(window)), settingsTab) > 0.05; }, kLimit));
        const QImage shortcutsTab = settledGrab(window);
        // Back on the settings tab: far from the shortcuts page and near the first grab (a
        // status line on the page may have moved on meanwhile). Pressing Ctrl+, again on the
        // settings tab changes nothing, so a key a busy display lost is simply repeated.
        double fromSettings = 1.0, fromShortcuts = 0.0;
        const auto backOnSettings = [&] {
            const QImage now = m_grab.grabLogical(QRectF(window));
            fromSettings = differingShare(now, settingsTab);
            fromShortcuts = differingShare(now, shortcutsTab);
            return fromShortcuts > 0.05 && fromSettings < 0.05;
        };
        for (int attempt = 0; attempt < 3 && !backOnSettings(); ++attempt) {
            m_input.key(XK_comma, Qt::ControlModifier);
            waitUntil(backOnSettings, 30s);
        }
        EXPECT_TRUE(backOnSettings()) << "differing from the settings tab " << fromSettings << ", from the shortcuts tab "
                                      << fromShortcuts;
        const auto icon = waitTrayIcon();
        ASSERT_TRUE(icon);
        ASSERT_TRUE(chooseFromTray(*icon, XK_q, [&] { return !vesk.running(); }));
        EXPECT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();
    }
    VeskProcess vesk(home);
    ASSERT_TRUE(waitTrayIcon()) << vesk.output().toStdString();
    // The step would have run half a second into the launch; a few seconds show it did not.
    EXPECT_FALSE(waitUntil([&] { return !settingsWindows().empty(); }, 5s));
    ::kill(static_cast<pid_t>(vesk.process().processId()), SIGTERM);
    EXPECT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();
}

// A first start that a URL command made (a script's capture) opens no settings window and
// says why; the key is written all the same.
TEST_F(VeskEndToEnd, AFirstLaunchForAURLCommandSkipsTheSettingsWindow) {
    Trayer trayer;
    VeskHome home(m_bus.address(), true);
    VeskProcess vesk(home, {QStringLiteral("vesk://capture?mode=area")});
    ASSERT_TRUE(waitUntil([&] { return firstLaunchKeySet(home); }, kLimit))
        << vesk.output().toStdString();
    EXPECT_TRUE(waitUntil(
        [&] { return sessionLog(home).contains("[AppDelegate] URL command received at launch; skipping first-launch Settings"); },
        kLimit));
    EXPECT_TRUE(settingsWindows().empty());
    m_input.key(XK_Escape);
    ::kill(static_cast<pid_t>(vesk.process().processId()), SIGTERM);
    EXPECT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();
}

// A settings file that is not JSON: the first launch's window opens with the defaults, and
// the first change (the launch's own key) keeps the old bytes aside beside a valid new file.
TEST_F(VeskEndToEnd, ADamagedSettingsFileIsKeptAsideAndTheWindowStillOpens) {
    Trayer trayer;
    VeskHome home(m_bus.address(), true);
    const QByteArray damaged = "{\"vesk.theme\": [not json";
    {
        QFile file(home.defaultsFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(damaged);
    }
    VeskProcess vesk(home);
    ASSERT_TRUE(waitUntil([&] { return settingsWindows().size() == 1; }, kLimit)) << vesk.output().toStdString();
    ASSERT_TRUE(waitUntil([&] { return firstLaunchKeySet(home); }, kLimit));
    QFile kept(home.defaultsFile + QStringLiteral(".damaged"));
    ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
    EXPECT_EQ(kept.readAll(), damaged);
    EXPECT_TRUE(home.defaults().is_object());
    ::kill(static_cast<pid_t>(vesk.process().processId()), SIGTERM);
    EXPECT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();
}

// What a user sets in the settings window holds after the program is quit and started again
// in the same home. One restart checks them all: the theme, the tray icon, the history limit,
// copying after a capture and the watermark's pause (a copy equal to the saved capture).
TEST_F(VeskEndToEnd, SettingsChangedInTheWindowHoldAcrossARestart) {
    Trayer trayer;
    VeskHome home(m_bus.address(), true);
    const auto stored = [&](const char* key) {
        const nlohmann::json defaults = home.defaults();
        return defaults.is_object() && defaults.contains(key) && defaults[key].is_object() && defaults[key].contains("value")
                   ? defaults[key]["value"]
                   : nlohmann::json();
    };
    {
        VeskProcess vesk(home);
        ASSERT_TRUE(waitUntil([&] { return settingsWindows().size() == 1; }, kLimit)) << vesk.output().toStdString();
        ASSERT_TRUE(waitTrayIcon()) << vesk.output().toStdString();
        const QRect window = settingsWindows().front();
        ASSERT_TRUE(waitUntil([&] { return firstLaunchKeySet(home); }, kLimit));
        const auto at = [&](int x, int y) { return QPointF(window.left() + x, window.top() + y); };
        // The user clicks what has been painted.
        const QImage before = settledGrab(window);
        before.save(vesk::test::sandboxRoot() + QStringLiteral("/restart-settings-before.png"));

        // The rows, top to bottom, as the user clicks them.
        struct Change {
            const char* what;
            QPoint at;
            const char* key;
            nlohmann::json value;
            int wheel = 0; // clicks of the wheel over the page first (negative: down)
        };
        const std::vector<Change> changes{
            {"theme Dark", kThemeDark, "vesk.appearanceMode", "dark"},
            {"history limit 50", kHistory50, "vesk.historyMaxCount", 50},
            {"copy to clipboard on", kCopySwitch, "vesk.copyToClipboard", true, -20},
            {"watermark paused", kPauseWatermark, "vesk.watermarkPause", nullptr},
        };
        for (const Change& change : changes) {
            if (change.wheel != 0) {
                m_input.moveTo(at(kPageMiddle.x(), kPageMiddle.y()));
                m_input.scroll(change.wheel);
                settledGrab(window);
            }
            m_input.click(at(change.at.x(), change.at.y()));
            EXPECT_TRUE(waitUntil([&] { return change.value.is_null() ? !stored(change.key).is_null() : stored(change.key) == change.value; },
                                  kLimit))
                << change.what << ": " << stored(change.key).dump();
        }
        // The area hot key recorded, and the arrow tool's key typed on the shortcuts tab. A
        // loaded display can lose the focus click before the keys (a page still being built
        // under it): the user clicks and types again.
        const auto areaOnCtrlAltK = [&] {
            const nlohmann::json keys = stored("vesk.globalHotkeys");
            return keys.is_string() && QString::fromStdString(keys.get<std::string>())
                                           .contains(QStringLiteral(R"("vesk://capture?mode=area":"Ctrl+Alt+K")"));
        };
        // Back to the top of the page, where the hot key rows are.
        m_input.moveTo(at(kPageMiddle.x(), kPageMiddle.y()));
        m_input.scroll(20);
        for (int attempt = 0; attempt < 3 && !areaOnCtrlAltK(); ++attempt) {
            settledGrab(window);
            m_input.click(at(kAreaHotkey.x(), kAreaHotkey.y()));
            m_input.key(XK_k, Qt::ControlModifier | Qt::AltModifier);
            waitUntil(areaOnCtrlAltK, 20s);
        }
        EXPECT_TRUE(areaOnCtrlAltK()) << "area hot key: " << stored("vesk.globalHotkeys").dump();
        settledGrab(window).save(vesk::test::sandboxRoot() + QStringLiteral("/restart-settings-hotkey.png"));

        m_input.click(at(kShortcutsTab.x(), kShortcutsTab.y()));
        settledGrab(window).save(vesk::test::sandboxRoot() + QStringLiteral("/restart-settings-shortcuts.png"));
        const std::string arrowOnQ = QByteArray(R"({"arrow":"Q"})").toBase64().toStdString();
        for (int attempt = 0; attempt < 3 && stored("vesk.shortcutOverrides") != arrowOnQ; ++attempt) {
            settledGrab(window);
            m_input.click(at(kArrowKeyField.x(), kArrowKeyField.y()));
            m_input.key(XK_a, Qt::ControlModifier);
            m_input.type(QStringLiteral("q"));
            waitUntil([&] { return stored("vesk.shortcutOverrides") == arrowOnQ; }, 20s);
        }
        EXPECT_EQ(stored("vesk.shortcutOverrides"), arrowOnQ) << "arrow key: " << stored("vesk.shortcutOverrides").dump();
        // The icon last: the window stays where it is, the tray item goes. The switch is
        // clicked once the settings tab has painted; a click that went to the page before it
        // is repeated (the switch is still on then, so a second click cannot turn it back).
        const QImage shortcutsShown = settledGrab(window);
        const auto iconOff = [&] { return stored("vesk.showMenuBarIcon") == false; };
        for (int attempt = 0; attempt < 3 && !iconOff(); ++attempt) {
            m_input.click(at(kShortcutsTab.x() - 190, kShortcutsTab.y()));
            waitUntil([&] { return differingShare(m_grab.grabLogical(QRectF(window)), shortcutsShown) > 0.05; }, 30s);
            settledGrab(window);
            m_input.click(at(kMenuBarSwitch.x(), kMenuBarSwitch.y()));
            waitUntil(iconOff, 45s);
        }
        EXPECT_TRUE(iconOff())
            << "menu bar icon off: " << stored("vesk.showMenuBarIcon").dump();
        m_grab.grabLogical(QRectF(window)).save(vesk::test::sandboxRoot() + QStringLiteral("/restart-settings-after.png"));
        EXPECT_TRUE(waitUntil([&] { return !m_windows.trayIcon(kClass); }, kLimit)) << "the icon goes at once";
        ::kill(static_cast<pid_t>(vesk.process().processId()), SIGTERM);
        ASSERT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();
    }

    VeskProcess vesk(home);
    // Without its tray icon the main window is the way in, and it is dark.
    const auto window = waitMainWindow();
    ASSERT_TRUE(window) << vesk.output().toStdString();
    EXPECT_FALSE(m_windows.trayIcon(kClass));
    EXPECT_TRUE(waitUntil([&] { return darkShare(m_grab.grabNative(*window)) > 0.6; }, kLimit));
    m_grab.grabNative(*window).save(vesk::test::sandboxRoot() + QStringLiteral("/restart-main-window.png"));

    // A capture is copied as saved: no watermark while the pause lasts.
    m_input.moveTo(QPointF(960, 1000));
    m_input.key(XK_3, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return home.indexIds().size() == 1; }, kLimit)) << vesk.output().toStdString();
    const QImage saved = QImage(home.pngOf(home.indexIds().front())).convertToFormat(QImage::Format_RGB32);
    QImage copied;
    EXPECT_TRUE(waitUntil([&] {
        QProcess xclip;
        xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"});
        if (!xclip.waitForFinished(20000) || xclip.exitCode() != 0)
            return false;
        copied = QImage::fromData(xclip.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
        return !copied.isNull();
    }, kLimit));
    EXPECT_EQ(copied.size(), saved.size());
    EXPECT_TRUE(copied == saved) << "the copy carries a watermark or is not the capture";

    // The area hot key is Vesk's again: another program cannot have it.
    EXPECT_FALSE(grabKeyAsAnotherClient(XK_k, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1)) << "Ctrl+Alt+K is not held";
    // Q is the arrow tool's key: the rectangle chosen with R, then Q, and a drag draws an arrow.
    const QRect canvas = *window;
    pressKeyInMainWindow(canvas, XK_r, {});
    m_input.key(XK_q);
    const QPointF centre = QRectF(canvas).center();
    const QRect dragArea = QRectF(centre - QPointF(160, 110), centre + QPointF(160, 110)).toRect();
    const QImage beforeArrow = m_grab.grabNative(dragArea);
    m_input.drag(centre - QPointF(150, 100), centre + QPointF(150, 100));
    EXPECT_TRUE(waitUntil([&] { return m_grab.grabNative(dragArea) != beforeArrow; }, kLimit));

    // The settings window shows the choices: opened with Ctrl+, from the main window.
    pressKeyInMainWindow(*window, XK_comma, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return settingsWindows().size() == 1; }, kLimit));
    const QRect settings = settingsWindows().front();
    EXPECT_EQ(stored("vesk.historyMaxCount"), 50);
    EXPECT_TRUE(waitUntil([&] {
        const QImage shown = m_grab.grabLogical(QRectF(settings));
        return !shown.isNull() && darkShare(shown) > 0.6 && firstHistorySegmentSelected(shown);
    }, kLimit));
    m_grab.grabLogical(QRectF(settings)).save(vesk::test::sandboxRoot() + QStringLiteral("/restart-settings-again.png"));
    ::kill(static_cast<pid_t>(vesk.process().processId()), SIGTERM);
    EXPECT_EQ(vesk.waitForExit(), 0) << vesk.output().toStdString();

    // The drawn layer is an arrow, not a rectangle.
    const QString png = home.pngOf(home.indexIds().front());
    QFile project(png.left(png.size() - 3) + QStringLiteral("vesk"));
    ASSERT_TRUE(project.open(QIODevice::ReadOnly)) << project.fileName().toStdString();
    const auto document = nlohmann::json::parse(project.readAll().toStdString(), nullptr, false);
    ASSERT_TRUE(document.is_object() && document.contains("layers") && document["layers"].size() == 1u) << document.dump().substr(0, 400);
    const std::string layer = document["layers"][0].dump();
    EXPECT_NE(layer.find("\"arrow\""), std::string::npos) << layer.substr(0, 200);
    EXPECT_EQ(layer.find("\"rect\""), std::string::npos) << layer.substr(0, 200);
}
