// The tray item as a user meets it: docked in a real tray (trayer) on the test display,
// opened with a right click and driven with the menu's plain keys.
#include "app/tray/MenuBarController.h"
#include "app/tray/TrayMenu.h"

#include "capture/CaptureMgr.h"
#include "capture/RegionSelectionWindow.h"
#include "support/CountingBeeper.h"
#include "foundation/Cfg.h"
#include "foundation/SteadyClock.h"
#include "support/ScreenGrab.h"
#include "support/TestCaptureHost.h"
#include "support/TestCaptureLibrary.h"
#include "support/TestEnvironment.h"
#include "support/TestRecordingControls.h"
#include "support/TestRecordingEngine.h"
#include "support/TestRecordingState.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QDir>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vesk::CaptureMode;
using vesk::test::waitUntil;

namespace {

// A tray host on the display, for as long as the object lives. Tests share the display, so
// the host is gone, for this process too, before the next test starts.
class Trayer {
public:
    Trayer() {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--widthtype", "request", "--height",
                                                    "32", "--SetDockType", "true", "--transparent", "false", "--tint",
                                                    "0xffffff"});
    }
    ~Trayer() {
        m_process.terminate();
        if (!m_process.waitForFinished(5000)) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
        // Qt keeps the tray window it found until it handles the window's destruction.
        EXPECT_TRUE(waitUntil([] { return !QSystemTrayIcon::isSystemTrayAvailable(); }, 10s)) << "the tray host is gone";
    }
    bool started() { return m_process.waitForStarted(10000); }

private:
    QProcess m_process;
};

struct Tray {
    vesk::test::TestRecordingState recording;
    std::vector<CaptureMode> captures;
    int opened = 0;
    int quits = 0;
    std::unique_ptr<vesk::MenuBarController> controller;

    explicit Tray(std::function<void(CaptureMode)> capture = {}, std::function<void()> record = {}, bool scroll = false) {
        vesk::MenuBarController::Commands commands;
        if (scroll)
            commands.scrollAvailable = [] { return true; };
        if (record) {
            commands.startRecord = record;
            commands.recordingAvailable = [] { return true; };
        }
        commands.startCapture = [this, capture](CaptureMode mode) {
            captures.push_back(mode);
            if (capture)
                capture(mode);
        };
        commands.openHistory = [this] { ++opened; };
        commands.quit = [this] { ++quits; };
        controller = std::make_unique<vesk::MenuBarController>(commands, vesk::SystemClock::shared());
    }
    void setup(vesk::CaptureMgr* capture = nullptr) { controller->setup(vesk::Cfg::shared(), recording, capture); }
    bool docked() const {
        return waitUntil([&] { return controller->isItemVisible() && !controller->statusItem()->geometry().isEmpty(); }, 30s);
    }
    QRect iconArea() const { return controller->statusItem()->geometry(); }
    // Right-clicks the icon, waits for the menu and presses one plain key in it; true once
    // `done` holds. Just after it docks, the icon is embedded a second time (the tray
    // announces its visual), which swallows a click or closes a menu opened meanwhile: a
    // menu that did not open, or closed before the key chose, is opened again.
    bool choose(vesk::test::XTestInput& input, std::uint32_t keysym, const std::function<bool()>& done) {
        for (int attempt = 0; attempt < 5; ++attempt) {
            input.click(QRectF(iconArea()).center(), Qt::RightButton);
            if (!waitUntil([&] { return controller->menu()->isVisible(); }, 10s))
                continue;
            input.key(keysym);
            if (waitUntil(done, 10s))
                return true;
            if (controller->menu()->isVisible())
                controller->menu()->hide();
        }
        return false;
    }
};

// Pixels of the tray icon that are clearly coloured, by hue: green or brown.
int pixelsOfHue(const QImage& image, int hueFrom, int hueTo) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.hsvSaturation() > 90 && c.value() > 40 && c.hsvHue() >= hueFrom && c.hsvHue() <= hueTo)
                ++count;
        }
    }
    return count;
}

} // namespace

TEST(TrayX11, DocksAndItsMenuKeysStartAFullScreenCapture) {
    Trayer trayer;
    ASSERT_TRUE(trayer.started());
    const QString folder = vesk::test::sandboxRoot() + QStringLiteral("/tray-library");
    QDir().mkpath(folder);
    vesk::test::TestCaptureLibrary library(folder);
    vesk::test::TestCaptureHost host;
    vesk::CaptureMgr capture;
    capture.setHost(&host);
    capture.setLibrary(&library);

    Tray tray([&](CaptureMode mode) { capture.start({mode, vesk::CaptureRequest::Source::menuBar, std::nullopt}); });
    tray.setup(&capture);
    ASSERT_TRUE(tray.docked());
    EXPECT_EQ(tray.controller->statusItem()->toolTip(), QStringLiteral("Vesk — Screenshot"));

    // What the menu offers, in order, and nothing of the commands not built yet.
    QStringList titles;
    for (QAction* action : tray.controller->menu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles, (QStringList{QStringLiteral("Capture Area / Window\t1"), QStringLiteral("Capture Full Screen\t2"),
                                   QStringLiteral("-"), QStringLiteral("Open Vesk\tH"), QStringLiteral("-"),
                                   QStringLiteral("Quit Vesk\tQ")}));

    vesk::test::XTestInput input;
    ASSERT_TRUE(tray.choose(input, XK_2, [&] { return !tray.captures.empty(); }));
    EXPECT_EQ(tray.captures, std::vector<CaptureMode>{CaptureMode::fullscreen});
    ASSERT_TRUE(waitUntil([&] { return library.entries.size() == 1; }, 30s));
    EXPECT_EQ(library.entries.front().mode, CaptureMode::fullscreen);
    EXPECT_FALSE(QImage(library.entries.front().filePath).isNull());

    ASSERT_TRUE(tray.choose(input, XK_h, [&] { return tray.opened == 1; }));
    EXPECT_EQ(tray.opened, 1);
    ASSERT_TRUE(tray.choose(input, XK_q, [&] { return tray.quits == 1; }));
    EXPECT_EQ(tray.quits, 1);
    EXPECT_EQ(tray.captures.size(), 1u);
}

// "Record Screen..." is offered once recordings can be set up, and key 4 opens the
// selection overlay in its recording configuration; while a take runs it only beeps.
TEST(TrayX11, RecordScreenOpensTheRecordingOverlay) {
    Trayer trayer;
    ASSERT_TRUE(trayer.started());
    vesk::test::TestCaptureHost host;
    vesk::test::TestRecordingControls controls;
    vesk::test::TestRecordingEngine engine;
    vesk::test::CountingBeeper beeper;
    vesk::CaptureMgr capture;
    capture.setHost(&host);
    capture.setRecordingControls(&controls);
    capture.setRecordingEngine(&engine);
    capture.setBeeper(&beeper);
    vesk::RegionSelectionWindow overlay;
    overlay.setSnapAreaScanner(nullptr);
    capture.setSelectionWindow(&overlay);

    int asked = 0;
    Tray tray({}, [&] {
        ++asked;
        capture.startRecord(vesk::CaptureRequest::Source::menuBar);
    });
    tray.setup(&capture);
    ASSERT_TRUE(tray.docked());
    QStringList titles;
    for (QAction* action : tray.controller->menu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles.mid(0, 3), (QStringList{QStringLiteral("Capture Area / Window\t1"), QStringLiteral("Capture Full Screen\t2"),
                                          QStringLiteral("Record Screen...\t4")}));

    vesk::test::XTestInput input;
    ASSERT_TRUE(tray.choose(input, XK_4, [&] { return asked == 1; }));
    ASSERT_TRUE(waitUntil([&] { return overlay.phase() == vesk::RegionSelectionWindow::Phase::choosing; }, 20s));
    EXPECT_EQ(overlay.lastRegionKind, vesk::LastRegionKind::record);
    EXPECT_TRUE(overlay.keepAliveAfterSelection);
    overlay.finish(std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !overlay.isBusy(); }));

    // While a take runs the same item changes nothing and beeps once.
    engine.setState(vesk::RecordingState::recording);
    ASSERT_TRUE(tray.choose(input, XK_4, [&] { return asked == 2; }));
    EXPECT_EQ(beeper.count, 1);
    EXPECT_FALSE(overlay.isBusy());
    EXPECT_FALSE(capture.recordCropRect());
}

// "Scrolling Capture" is offered once a scroll capture service is registered, in its
// place before "Record Screen...", and key 3 starts a scroll capture.
TEST(TrayX11, ScrollingCaptureIsOfferedOnceRegisteredAndKey3StartsIt) {
    Trayer trayer;
    ASSERT_TRUE(trayer.started());
    Tray tray({}, [] {}, true);
    tray.setup();
    ASSERT_TRUE(tray.docked());
    QStringList titles;
    for (QAction* action : tray.controller->menu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("-") : action->text());
    EXPECT_EQ(titles.mid(0, 4), (QStringList{QStringLiteral("Capture Area / Window\t1"), QStringLiteral("Capture Full Screen\t2"),
                                          QStringLiteral("Scrolling Capture\t3"), QStringLiteral("Record Screen...\t4")}));
    vesk::test::XTestInput input;
    ASSERT_TRUE(tray.choose(input, XK_3, [&] { return !tray.captures.empty(); }));
    EXPECT_EQ(tray.captures, std::vector<CaptureMode>{CaptureMode::scroll});
}

// Each item's picture is drawn, not a glyph: the titles hold nothing the menu's font lacks
// (a fresh Debian has no emoji font), and every item shows an icon on screen.
TEST(TrayX11, TheMenuItemsShowDrawnIconsBesideTextTheirFontHas) {
    Tray tray({}, [] {}, true); // every item, "Record Screen..." and "Scrolling Capture" too
    tray.setup();
    vesk::TrayMenu& menu = *tray.controller->menu();
    const QFontMetrics metrics(menu.font());
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        EXPECT_FALSE(action->icon().isNull()) << action->text().toStdString();
        for (const char32_t c : action->text().toUcs4())
            EXPECT_TRUE(c == U'\t' || metrics.inFontUcs4(c)) << action->text().toStdString() << ": U+" << std::hex << int(c);
    }

    menu.popup(QPoint(300, 300));
    ASSERT_TRUE(waitUntil([&] { return menu.isVisible() && menu.windowHandle() && menu.windowHandle()->isExposed(); }));
    vesk::test::ScreenGrab grab;
    const auto iconInk = [&](QAction* action) {
        // The icon's square at the start of the item's row, against the menu's background.
        const QRect row = menu.actionGeometry(action);
        const QRect square(menu.mapToGlobal(row.topLeft()), QSize(row.height() + 4, row.height()));
        const QImage image = grab.grabLogical(QRectF(square));
        const QColor background = menu.palette().color(QPalette::Window);
        int ink = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (std::abs(c.lightness() - background.lightness()) > 60)
                    ++ink;
            }
        return ink;
    };
    for (QAction* action : menu.actions()) {
        if (action->isSeparator())
            continue;
        EXPECT_TRUE(waitUntil([&] { return iconInk(action) > 12; })) << action->text().toStdString() << ": " << iconInk(action);
    }
    grab.grabLogical(QRectF(menu.geometry())).save(vesk::test::sandboxRoot() + QStringLiteral("/tray-menu.png"));
    menu.hide();
}

TEST(TrayX11, TheIconShowsTheRecordingStateInColour) {
    Trayer trayer;
    ASSERT_TRUE(trayer.started());
    Tray tray;
    tray.setup();
    ASSERT_TRUE(tray.docked());
    vesk::test::ScreenGrab grab;
    const auto green = [&] { return pixelsOfHue(grab.grabLogical(QRectF(tray.iconArea())), 100, 160); };
    EXPECT_TRUE(waitUntil([&] { return green() == 0; }));

    // Paused: the green mark, steady.
    tray.recording.setState(vesk::RecordingState::paused);
    EXPECT_TRUE(waitUntil([&] { return green() > 20; }, 30s));
    const QImage paused = grab.grabLogical(QRectF(tray.iconArea()));
    ASSERT_FALSE(paused.isNull());
    paused.save(vesk::test::sandboxRoot() + QStringLiteral("/tray-paused.png"));

    // Recording: blinks between the green mark and the plain one.
    tray.recording.setState(vesk::RecordingState::recording);
    EXPECT_TRUE(waitUntil([&] { return green() == 0; }, 30s));
    EXPECT_TRUE(waitUntil([&] { return green() > 20; }, 30s));

    tray.recording.setState(vesk::RecordingState::idle);
    EXPECT_TRUE(waitUntil([&] { return green() == 0; }, 30s));
    EXPECT_FALSE(tray.controller->iconModel().isBlinking());
}

TEST(TrayX11, ATrayStartedLaterReceivesTheIcon) {
    Tray tray;
    tray.setup();
    EXPECT_FALSE(tray.controller->isItemVisible()) << "no tray host runs yet";
    Trayer trayer;
    ASSERT_TRUE(trayer.started());
    EXPECT_TRUE(tray.docked());
}
