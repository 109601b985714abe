// The capture coordinator on the two-monitor test display, used as a user uses it: requests
// drive the real selection overlay through XTEST, a test main window really hides and comes
// back, and a test library really writes the PNG files.
#include "capture/CaptureMgr.h"
#include "capture/picker/SourcePickerOutcome.h"
#include "capture/picker/view/SourcePickerWindow.h"
#include "recording/values/RecordingGeometry.h"
#include "capture/RegionOverlayWindow.h"
#include "capture/RegionSelectionView.h"
#include "capture/ShutterSoundPlayer.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "support/CountingBeeper.h"
#include "support/CountingShutterSound.h"
#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/TestCaptureHost.h"
#include "support/TestCaptureLibrary.h"
#include "support/TestEnvironment.h"
#include "support/TestRecordingControls.h"
#include "support/TestRecordingEngine.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XcbTestClient.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTemporaryDir>
#include <QWidget>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <unistd.h>

namespace vesk::test {
namespace {

using Source = CaptureRequest::Source;

// Gives each test its own folder, library, selection window and coordinator, with test doubles for
// the host and the sounds, on an X display and window manager that outlive it. Tests send input
// through m_input, wait with waitUntil() for an effect, and often compare the whole of
// m_host.calls and m_sent, so that an extra or misplaced entry fails too. Both lists grow for the
// length of a test unless it clears them.
class CaptureMgrX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // Tests use fixed coordinates on both monitors, and overlayShown() expects one overlay for
        // each. With another layout this failed ASSERT keeps the test body from running.
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the test display has two monitors";
        // Settings and library of the test's own, so no test sees files or choices of another.
        ASSERT_TRUE(m_folder.isValid());
        m_defaults = std::make_unique<Defaults>(m_folder.filePath(QStringLiteral("capture-defaults.json")));
        m_selection = std::make_unique<RegionSelectionWindow>();
        m_selection->setDefaults(m_defaults.get());
        m_selection->setSnapAreaScanner(nullptr);
        QDir().mkpath(libraryFolder());
        m_library = std::make_unique<TestCaptureLibrary>(libraryFolder());
        makeCoordinator();
        // The client areas of the probe windows in these tests end at y 700 or higher up, so a
        // host starting at y 900 does not cover them.
        m_host.move(700, 900);
    }

    void TearDown() override {
        // A test may end with the overlay still up, as
        // FrontmostApplicationIsTheLastActiveWindowOfAnother does. Left open, it would be in the
        // way of the next test.
        if (m_selection->isBusy())
            m_selection->finish(std::nullopt, false);
        // Cfg::shared() outlives the fixture, and WholeDisplayUnderThePointerIsCapturedAndCopied
        // turns copying on. It goes back to off for the test that expects no clipboard line.
        Cfg::shared().setCopyToClipboard(false);
        // Events already queued are handled here, while the fixture's objects still exist.
        QCoreApplication::processEvents();
    }

    void makeCoordinator() {
        auto sound = std::make_unique<CountingShutterSound>();
        // The pointer is taken before the move, since the shutter player owns the sound
        // afterwards. It may be used only as long as m_shutter lives.
        m_sound = sound.get();
        m_shutter = std::make_unique<ShutterSoundPlayer>(std::move(sound), SystemClock::shared(), m_beeper);
        m_mgr = std::make_unique<CaptureMgr>(m_shutter.get());
        m_mgr->setHost(&m_host);
        m_mgr->setLibrary(m_library.get());
        m_mgr->setSelectionWindow(m_selection.get());
        // The connection has no context object, so it lasts as long as the coordinator does. A
        // capture that runs to its end adds true and then false, which is why tests wait for two
        // entries.
        QObject::connect(m_mgr.get(), &CaptureMgr::captureActiveSent, [this](bool active) { m_sent.push_back(active); });
    }

    QString libraryFolder() const { return m_folder.filePath(QStringLiteral("library")); }
    // Gives null when no monitor holds the point, and displayIdOf() dereferences what it gets, so
    // x has to lie on a monitor.
    static QScreen* screenAt(int x) { return QGuiApplication::screenAt(QPoint(x, 100)); }
    static std::uint32_t displayIdOf(QScreen* screen) { return displayIdForName(screen->name().toUtf8()); }

    // A plain window of another application (another pid), client area at `logical`.
    xcb_window_t showWindow(const QRectF& logical, QRgb colour, const QByteArray& wmClass = "VeskProbe") {
        XcbTestClient::Options options;
        // getppid() names a process other than this one without the test having to start one.
        options.pid = std::uint32_t(getppid());
        options.wmClass = wmClass;
        // Callers give logical coordinates, while X places windows in device pixels.
        return m_client.show(XTestInput::toNative(logical), colour, QStringLiteral("Probe"), options);
    }

    void showHost() {
        m_host.show();
        // windowHandle() is null until the widget has a native window, so it is tested before
        // isExposed(). When the wait fails, the ASSERT leaves only this helper and the calling
        // test goes on.
        ASSERT_TRUE(waitUntil([&] { return m_host.isVisible() && m_host.windowHandle() && m_host.windowHandle()->isExposed(); }));
    }

    // True once both monitors have an overlay and each view has painted at least once. An overlay
    // that exists but has not painted does not count, since input sent that early could miss it.
    bool overlayShown() const {
        if (m_selection->overlays().size() != 2)
            return false;
        for (RegionOverlayWindow* o : m_selection->overlays())
            if (o->view()->paintCount() == 0)
                return false;
        return true;
    }
    bool waitOverlayShown() {
        return waitUntil([&] { return overlayShown(); });
    }

    // Waits for at least n signals, so a surplus one does not make it time out. The comparison of
    // m_sent that follows in the tests is what catches a surplus.
    bool waitSent(std::size_t n) { return waitUntil([&] { return m_sent.size() >= n; }); }

    QStringList pngFiles() const { return QDir(libraryFolder()).entryList({QStringLiteral("*.png")}, QDir::Files); }

    // Declared first and so destroyed last: QTemporaryDir deletes the folder in its destructor,
    // and the settings and library that use it must be gone by then.
    QTemporaryDir m_folder{sandboxRoot() + QStringLiteral("/capture-XXXXXX")};
    XcbTestClient m_client;
    XTestInput m_input;
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<RegionSelectionWindow> m_selection;
    std::unique_ptr<TestCaptureLibrary> m_library;
    TestCaptureHost m_host;
    CountingBeeper m_beeper;
    CountingShutterSound* m_sound = nullptr;
    std::unique_ptr<ShutterSoundPlayer> m_shutter;
    // Outlives the coordinator, whose timers it may hold.
    ManualClock m_clock;
    // Holds plain pointers to the host, library, selection window and shutter player. Declared
    // after them, it is destroyed before them; moving it up would leave it with dangling pointers
    // during teardown.
    std::unique_ptr<CaptureMgr> m_mgr;
    std::vector<bool> m_sent;
};

TEST_F(CaptureMgrX11, AreaFromTheTrayReachesFileEditorAndLibrary) {
    showWindow(QRectF(100, 200, 500, 400), qRgb(200, 40, 60));
    showHost();
    m_input.moveTo({1000, 1900});
    // The log keeps growing, so its length before the request is noted and only the lines added
    // since are examined.
    const int before = loggedLines().size();
    m_mgr->start({CaptureMode::area, Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitOverlayShown());
    EXPECT_FALSE(m_host.isVisible()) << "the main window stepped aside";
    EXPECT_EQ(m_selection->snapIntent, SnapIntent::area);

    m_input.drag({150, 250}, {450, 450});
    // This is the last of the host's calls for a delivered capture. Waiting for an earlier one
    // could let the checks run before the library has its entry.
    ASSERT_TRUE(waitUntil([&] { return m_host.calls.contains(QStringLiteral("setCurrentEntryId")); }));

    EXPECT_EQ(m_sent, (std::vector<bool>{true, false}));
    // A request from the tray passes false to beginCapture, one from the main window passes true.
    // The capture is first shown under a provisional id, which setCurrentEntryId then replaces
    // with the library's.
    EXPECT_EQ(m_host.calls, (QStringList{"beginCapture(false)", "showCapturedEntry", "endCapture(foreground)", "setCurrentEntryId"}));
    ASSERT_EQ(m_library->entries.size(), 1u);
    EXPECT_EQ(m_host.currentEntryId, m_library->entries.front().id) << "the library's entry, not the provisional id";
    EXPECT_TRUE(m_host.isVisible()) << "the main window shows the capture";
    EXPECT_EQ(m_sound->plays, 1) << "the overlay's shutter; the coordinator's within 1.5 s stays silent";

    // The file holds exactly what was on screen: the other application's window.
    ASSERT_EQ(m_host.shownFile, m_library->entries.front().filePath);
    const QImage file(m_host.shownFile);
    // The drag from (150, 250) to (450, 450) spans 300x200. This monitor has one device pixel for
    // each logical one, so the file has the same size.
    ASSERT_EQ(file.size(), QSize(300, 200));
    const QImage rgb = file.convertToFormat(QImage::Format_RGB32);
    // The first and last pixel and the middle: the probe reaches beyond the dragged area on all
    // sides, so any other colour here would be something of the overlay or a shifted crop.
    for (const QPoint p : {QPoint(0, 0), QPoint(299, 199), QPoint(150, 100)})
        EXPECT_EQ(rgb.pixel(p), qRgb(200, 40, 60)) << p.x() << "," << p.y();
    EXPECT_EQ(m_host.shown->mode, CaptureMode::area);

    // The copy setting is off: the clipboard is not touched.
    const QStringList lines = loggedLines().mid(before);
    EXPECT_FALSE(std::any_of(lines.begin(), lines.end(), [](const QString& l) { return l.startsWith(QStringLiteral("[Clipboard]")); }));
    EXPECT_TRUE(lines.contains(QStringLiteral("[CaptureMgr] handleResult mode=area size=300x200")));
}

TEST_F(CaptureMgrX11, EscapeBringsTheMainWindowBackAndWritesNothing) {
    showHost();
    m_mgr->start({CaptureMode::window, Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitOverlayShown());
    // Taken only now, with the overlay up, so the cancel line looked for below has to come from
    // the Escape key.
    const int before = loggedLines().size();
    m_input.key(XK_Escape);
    ASSERT_TRUE(waitSent(2));
    EXPECT_EQ(m_sent, (std::vector<bool>{true, false}));
    EXPECT_EQ(m_host.calls, (QStringList{"beginCapture(false)", "endCapture(background)"})) << "the way back stored at the start";
    EXPECT_TRUE(waitUntil([&] { return m_host.isVisible(); }));
    EXPECT_TRUE(loggedLines().mid(before).contains(QStringLiteral("[CaptureMgr] Area capture cancelled")));
    EXPECT_TRUE(pngFiles().isEmpty());
    EXPECT_TRUE(m_library->entries.empty());
}

// A capture's images are freed when it ends, but the C library keeps their pages: they
// are handed back a second after the capture is delivered or cancelled, once, and not
// while the next capture is under way.
TEST_F(CaptureMgrX11, FreedMemoryIsHandedBackASecondAfterACaptureEndsAndNotDuringTheNext) {
    using namespace std::chrono_literals;
    // Has to come before the first start(): a timer made earlier would run on the real clock, and
    // the advances below would not reach it.
    m_mgr->setTimerFactory(&m_clock);
    // The starting position is stored once, when the lambda is made, so each call gives the total
    // since then and not the number since the last call.
    const auto returns = [before = loggedLines().size()] {
        const QStringList lines = loggedLines().mid(before);
        return std::count_if(lines.begin(), lines.end(),
                             [](const QString& l) { return l.startsWith(QStringLiteral("[CaptureMgr] Freed memory returned: resident ")); });
    };
    // The road's own pauses run on the test's clock too: it moves in small steps while the
    // test waits, so the return's second is known to within a step.
    const auto waitStepping = [&](const std::function<bool()>& done) {
        // Each poll moves the test's clock by 5 ms and then looks, while X events arrive in real
        // time. A plain waitUntil() would time out, because pauses that run on the test's clock
        // would never end.
        return waitUntil([&] {
            m_clock.advance(5ms);
            return done();
        });
    };
    const auto delivered = [&] { return m_host.calls.count(QStringLiteral("setCurrentEntryId")); };
    m_input.moveTo({1000, 1000});
    m_mgr->start({CaptureMode::fullscreen, Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitStepping([&] { return delivered() == 1; }));
    // 900 ms after delivery is short of the second and 900 + 200 = 1100 ms is past it. The 100 ms
    // on either side leave room for the 5 ms steps.
    m_clock.advance(900ms);
    EXPECT_EQ(returns(), 0);
    m_clock.advance(200ms);
    EXPECT_EQ(returns(), 1);

    // Another capture is delivered and the next one begun within the second: while its
    // overlay is up nothing is done; once it is cancelled, once.
    m_mgr->start({CaptureMode::fullscreen, Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitStepping([&] { return delivered() == 2; }));
    // Half a second after the second delivery its return is still owed when the third capture
    // starts. The steps of the overlay wait and the whole second after it carry the clock well
    // past the due time, yet the count has to stay at 1.
    m_clock.advance(500ms);
    m_mgr->start({CaptureMode::area, Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitStepping([&] { return overlayShown(); }));
    m_clock.advance(1s);
    EXPECT_EQ(returns(), 1);
    m_input.key(XK_Escape);
    // Three captures have each sent true and false by now, hence six. The second is counted afresh
    // from this cancellation: nothing after 900 ms, and after 1100 ms one return for both the
    // delivered and the cancelled capture.
    ASSERT_TRUE(waitStepping([&] { return m_sent.size() >= 6; }));
    m_clock.advance(900ms);
    EXPECT_EQ(returns(), 1);
    m_clock.advance(200ms);
    EXPECT_EQ(returns(), 2);
    // Ten more seconds would bring out a timer that repeats, or a separate return still owed for
    // the earlier capture.
    m_clock.advance(10s);
    EXPECT_EQ(returns(), 2);
}

TEST_F(CaptureMgrX11, SecondRequestWhileChoosingIsDroppedAndTheFirstGoesOn) {
    showWindow(QRectF(100, 200, 500, 400), qRgb(30, 160, 90));
    showHost();
    m_mgr->start({CaptureMode::area, Source::mainWindow, std::nullopt});
    ASSERT_TRUE(waitOverlayShown());
    const std::vector<RegionOverlayWindow*> overlays = m_selection->overlays();

    const int before = loggedLines().size();
    m_mgr->start({CaptureMode::area, Source::urlScheme, std::nullopt});
    QCoreApplication::processEvents();
    const QStringList lines = loggedLines().mid(before);
    // The cancel line belongs to the second request, which the selection window turns away because
    // the first one holds it. Comparing the complete list shows that nothing else was logged, and
    // the checks below that neither the host nor the signal heard of it.
    EXPECT_EQ(lines, (QStringList{"[CaptureMgr] start mode=area source=urlScheme",
                                  "[RegionSelectionWindow] Overlay already visible or preparing; ignoring the new request",
                                  "[CaptureMgr] Area capture cancelled"}));
    // The same pointers in the same order: the overlays were kept and not closed and built again.
    EXPECT_EQ(m_selection->overlays(), overlays) << "the first selection stays on screen";
    EXPECT_EQ(m_sent, std::vector<bool>{true});
    EXPECT_EQ(m_host.calls, QStringList{"beginCapture(true)"});

    // ... and still delivers.
    m_input.drag({150, 250}, {350, 350});
    ASSERT_TRUE(waitUntil([&] { return m_library->entries.size() == 1; }));
    EXPECT_EQ(m_sent, (std::vector<bool>{true, false}));
}

TEST_F(CaptureMgrX11, WholeDisplayUnderThePointerIsCapturedAndCopied) {
    QScreen* right = screenAt(2500);
    ASSERT_NE(right, nullptr);
    const QRect r = right->geometry();
    showWindow(QRectF(r.x() + 100, r.y() + 300, 400, 300), qRgb(40, 90, 220));
    Cfg::shared().setCopyToClipboard(true);
    // The display to capture is chosen by the pointer, so it goes to the middle of the right
    // monitor, 960 of its 1920 pixels in.
    m_input.moveTo({double(r.x() + 960), 1000});
    const int before = loggedLines().size();
    m_mgr->start({CaptureMode::fullscreen, Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitUntil([&] { return m_host.calls.contains(QStringLiteral("setCurrentEntryId")); }));

    ASSERT_TRUE(m_host.shown);
    EXPECT_EQ(m_host.shown->mode, CaptureMode::fullscreen);
    EXPECT_EQ(m_host.shown->displayId, displayIdOf(right));
    const QImage file = QImage(m_host.shownFile).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(file.size(), r.size());
    // The probe starts 100 to the right of and 300 below the monitor's corner, so (250, 450) lies
    // 150 pixels inside it both ways. A picture of the left monitor would have no probe there.
    EXPECT_EQ(file.pixel(250, 450), qRgb(40, 90, 220)) << "the right monitor's own picture";
    EXPECT_EQ(m_sound->plays, 1);

    // The setting asked for the clipboard: another application reads the JPEG.
    const QStringList lines = loggedLines().mid(before);
    EXPECT_TRUE(lines.contains(QStringLiteral("[Clipboard] Written to the clipboard (1920x2160)")));
    QProcess xclip;
    // On X11 the owner of the clipboard hands over the data itself, so xclip gets its answer from
    // this process. The wait has to keep our events running; blocking in
    // QProcess::waitForFinished() would leave the request unanswered.
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-o", "-t", "image/jpeg"});
    ASSERT_TRUE(waitUntil([&] { return xclip.state() == QProcess::NotRunning; }));
    // JPEG does not keep colours exactly, so only the size is compared. If xclip could not start
    // or received nothing, the decoded image is null and the sizes differ.
    EXPECT_EQ(QImage::fromData(xclip.readAllStandardOutput(), "JPEG").size(), r.size());
}

TEST_F(CaptureMgrX11, WindowClickDeliversWhatThatWindowShowed) {
    QScreen* right = screenAt(2500);
    ASSERT_NE(right, nullptr);
    showWindow(QRectF(2100, 300, 400, 300), qRgb(230, 190, 20));
    m_input.moveTo({1000, 1900});
    m_mgr->start({CaptureMode::window, Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitOverlayShown());
    // The middle of the client area, 2100 + 200 and 300 + 150. A click without a drag takes the
    // window under it.
    m_input.click({2300, 450});
    ASSERT_TRUE(waitUntil([&] { return m_host.calls.contains(QStringLiteral("setCurrentEntryId")); }));

    ASSERT_TRUE(m_host.shown);
    EXPECT_EQ(m_host.shown->mode, CaptureMode::window);
    EXPECT_EQ(m_host.shown->displayId, displayIdOf(right));
    EXPECT_EQ(m_host.shown->sourceWindowTitle, QStringLiteral("Probe"));
    ASSERT_EQ(m_library->entries.size(), 1u);
    EXPECT_EQ(m_host.currentEntryId, m_library->entries.front().id);
    // The window with its decorations: the client area fills the middle.
    const QImage file = QImage(m_host.shownFile).convertToFormat(QImage::Format_RGB32);
    // How thick the frame is depends on the window manager, so the width is only bounded: at least
    // the 400 of the client area and less than 440.
    ASSERT_GE(file.width(), 400);
    ASSERT_GE(file.height(), 300);
    EXPECT_LT(file.width(), 440) << "the window alone, not the display";
    EXPECT_EQ(file.pixel(file.width() / 2, file.height() / 2), qRgb(230, 190, 20));
    // Twenty pixels above the lower edge is still client area as long as the bottom border is
    // thinner than that. A picture cut off or shifted would show another colour here.
    EXPECT_EQ(file.pixel(file.width() / 2, file.height() - 20), qRgb(230, 190, 20));
    EXPECT_EQ(m_sent, (std::vector<bool>{true, false}));
}

TEST_F(CaptureMgrX11, ScrollCapturesEndAsNotAvailableWithTheMainWindowBack) {
    const QString notAvailable = QStringLiteral("[ScrollCapture] Scroll capture is not available yet");
    const QStringList filesBefore = pngFiles();
    showHost();
    int before = loggedLines().size();
    m_mgr->start({CaptureMode::scroll, Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitSent(2));
    EXPECT_EQ(m_sent, (std::vector<bool>{true, false}));
    EXPECT_TRUE(loggedLines().mid(before).contains(notAvailable));
    EXPECT_EQ(m_host.calls, (QStringList{"beginCapture(false)", "endCapture(background)"})) << "the way back stored at the start";
    EXPECT_TRUE(waitUntil([&] { return m_host.isVisible(); }));
    EXPECT_FALSE(m_selection->isBusy()) << "no overlay of our own for it";

    // The overlay's Ctrl-drag asks for a scroll capture of the chosen area.
    m_sent.clear();
    m_host.calls.clear();
    m_input.moveTo({1000, 1900});
    m_mgr->start({CaptureMode::area, Source::mainWindow, std::nullopt});
    ASSERT_TRUE(waitOverlayShown());
    before = loggedLines().size();
    m_input.drag({100, 1500}, {500, 1800}, Qt::ControlModifier);
    ASSERT_TRUE(waitSent(2));
    EXPECT_EQ(m_sent, (std::vector<bool>{true, false}));
    EXPECT_TRUE(loggedLines().mid(before).contains(notAvailable));
    // This request came from the main window, so it ends in the foreground; the tray request
    // above, otherwise handled alike, ended in the background.
    EXPECT_EQ(m_host.calls, (QStringList{"beginCapture(true)", "endCapture(foreground)"}));
    EXPECT_TRUE(waitUntil([&] { return m_host.isVisible(); }));
    EXPECT_EQ(pngFiles(), filesBefore);
    EXPECT_TRUE(m_library->entries.empty());
}

TEST_F(CaptureMgrX11, UnwritableFileOpensTheCaptureUnsavedWithItsReason) {
    // The save folder is a file: nothing can be written into it.
    const QString blocked = m_folder.filePath(QStringLiteral("not-a-folder"));
    // Opening the temporary QFile for writing creates the file, and its destructor closes it at
    // the end of the statement. An empty file then stands where the library needs a folder.
    QFile(blocked).open(QIODevice::WriteOnly);
    m_library = std::make_unique<TestCaptureLibrary>(blocked);
    // The assignment above destroyed the old library, to which the coordinator still points, so it
    // must get the new one before anything else runs.
    m_mgr->setLibrary(m_library.get());
    m_mgr->start({CaptureMode::fullscreen, Source::mainWindow, std::nullopt});
    // Taken after start() and still early enough: the write and its log line come later, while the
    // wait below runs.
    const int before = loggedLines().size();
    ASSERT_TRUE(waitUntil([&] { return m_host.calls.contains(QStringLiteral("showUnsavedCapture")); }));
    EXPECT_TRUE(m_library->entries.empty());
    EXPECT_FALSE(m_host.calls.contains(QStringLiteral("showCapturedEntry")));
    EXPECT_FALSE(m_host.unsavedReason.isEmpty());
    ASSERT_TRUE(m_host.shown);
    EXPECT_FALSE(m_host.shown->image.isNull()) << "the pixels reach the editor all the same";
    EXPECT_TRUE(loggedLines().mid(before).contains(QStringLiteral("[CaptureMgr] ImageStore write failed")));
    EXPECT_EQ(m_sound->plays, 1) << "the shutter sounded before the write";
}

TEST_F(CaptureMgrX11, FrontmostApplicationIsTheLastActiveWindowOfAnother) {
    const xcb_window_t probe = showWindow(QRectF(100, 200, 500, 400), qRgb(90, 90, 90), "ProbeEditor");
    // The click makes the window manager activate the probe. The coordinator hears of that change
    // only afterwards, so the class is waited for and not read at once.
    m_input.click({350, 400});
    ASSERT_TRUE(waitUntil([&] { return m_mgr->preCaptureFrontmostClass() == QStringLiteral("ProbeEditor"); }));
    EXPECT_EQ(m_mgr->preCaptureFrontmostWindow(), probe);

    // Our own window taking the focus changes nothing.
    showHost();
    m_host.activateWindow();
    // A window manager may refuse a bare activation request, so a real click on the window follows
    // it.
    m_input.click(QPointF(m_host.geometry().center()));
    ASSERT_TRUE(waitUntil([&] { return m_host.isActiveWindow(); }));
    // Lets a late change of the active window reach the coordinator, so that the unchanged values
    // below are not merely read too early.
    QCoreApplication::processEvents();
    EXPECT_EQ(m_mgr->preCaptureFrontmostClass(), QStringLiteral("ProbeEditor"));
    EXPECT_EQ(m_mgr->preCaptureFrontmostWindow(), probe);

    // The overlay prefers that application's windows.
    m_mgr->start({CaptureMode::window, Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitOverlayShown());
    EXPECT_EQ(m_selection->preferredAppClass, QStringLiteral("ProbeEditor"));
}

TEST_F(CaptureMgrX11, AClickWithoutAMoveTakesTheFrontApplicationsLitWindow) {
    showWindow(QRectF(100, 200, 500, 400), qRgb(90, 90, 90), "ProbeEditor");
    m_input.click({350, 400});
    ASSERT_TRUE(waitUntil([&] { return m_mgr->preCaptureFrontmostClass() == QStringLiteral("ProbeEditor"); }));

    // The pointer rests on the bare desktop; the overlay lights the front application's window.
    m_input.moveTo({1000, 1900});
    m_mgr->start({CaptureMode::area, Source::menuBar, std::nullopt});
    ASSERT_TRUE(waitOverlayShown());
    const RegionSelectionModel* left = nullptr;
    // Each monitor has its own overlay and model. The one whose frame holds (1000, 1900) is the
    // one the click below will reach.
    for (RegionOverlayWindow* o : m_selection->overlays())
        if (o->view()->model().screenFrame.contains(QPointF(1000, 1900)))
            left = &o->view()->model();
    ASSERT_NE(left, nullptr);
    ASSERT_TRUE(waitUntil([&] { return left->hoveredRegion() || left->hoveredWindow(); }));
    // In global coordinates: the overlay is gone once the click has chosen.
    const QRectF lit = (left->hoveredRegion() ? left->hoveredRegion()->rect : left->windowViewRect(*left->hoveredWindow()))
                           .translated(left->screenFrame.topLeft());

    // The pointer is already at this point, so the press arrives without a real move and the area
    // lit for the front application is still the choice.
    m_input.click({1000, 1900});
    ASSERT_TRUE(waitUntil([&] { return m_library->entries.size() == 1; })) << "the click took the lit area";
    const QImage file = QImage(m_library->entries.front().filePath).convertToFormat(QImage::Format_RGB32);
    const QSize expected = XTestInput::toNative(lit).size();
    // Rounding outwards to whole pixels can add up to one pixel on each side, which makes two in
    // each direction.
    EXPECT_LE(std::abs(file.width() - expected.width()), 2) << file.width() << " for " << expected.width();
    EXPECT_LE(std::abs(file.height() - expected.height()), 2) << file.height() << " for " << expected.height();
    EXPECT_EQ(file.pixel(file.width() / 2, file.height() / 2), qRgb(90, 90, 90));
}

TEST_F(CaptureMgrX11, RecordingLinksAskConsentAndOpenThePanelForTheDisplayUnderThePointer) {
    TestRecordingControls controls;
    TestRecordingEngine engine;
    m_mgr->setRecordingControls(&controls);
    m_mgr->setRecordingEngine(&engine);
    showHost();
    const CaptureRequest link{CaptureMode::recordDirect, Source::urlScheme, std::nullopt};

    // While the alert is open a still request is dropped without a word.
    controls.whileOpen = [&] {
        // This runs inside the outer start(), while its question is open. The nested start() has
        // to return without a log line, and the empty m_sent checked after the refusal shows that
        // it did not signal either.
        const int before = loggedLines().size();
        m_mgr->start({CaptureMode::area, Source::menuBar, std::nullopt});
        EXPECT_EQ(loggedLines().size(), before);
        EXPECT_TRUE(m_mgr->recordingURLConfirmationActive());
    };
    controls.answer = false;
    m_mgr->start(link);
    // start() returns only once the question is answered, so its effects can be checked here
    // without a wait.
    EXPECT_EQ(controls.asked, 1);
    EXPECT_FALSE(m_mgr->recordingURLConfirmationActive());
    EXPECT_TRUE(m_sent.empty()) << "declined: nothing was changed";
    EXPECT_TRUE(m_host.calls.isEmpty());
    EXPECT_FALSE(m_selection->isBusy());

    // Accepted: the panel opens for the display under the pointer, without an overlay.
    controls.whileOpen = nullptr;
    controls.answer = true;
    // x 2400 lies on the right monitor, so the panel has to receive that monitor's id and its
    // whole geometry as the recorded rectangle.
    m_input.moveTo({2400, 300});
    m_mgr->start(link);
    ASSERT_TRUE(waitUntil([&] { return controls.open; }));
    // The signal already ends with false while the panel is open: choosing what to record is over,
    // although no recording has begun.
    EXPECT_EQ(m_sent, (std::vector<bool>{true, false}));
    EXPECT_EQ(controls.displayId, displayIdOf(screenAt(2400)));
    EXPECT_EQ(controls.recordedRect, QRectF(screenAt(2400)->geometry()));
    EXPECT_FALSE(m_selection->isBusy());
    controls.dismiss();
}

TEST_F(CaptureMgrX11, RecordingAreaAndWindowTargetsFromTheOverlay) {
    TestRecordingControls controls;
    TestRecordingEngine engine;
    m_mgr->setRecordingControls(&controls);
    m_mgr->setRecordingEngine(&engine);
    const xcb_window_t probe = showWindow(QRectF(1200, 300, 400, 300), qRgb(40, 160, 60));
    showHost();
    m_input.moveTo({1000, 1900});
    m_mgr->startRecord(Source::menuBar);
    ASSERT_TRUE(waitOverlayShown());
    EXPECT_FALSE(m_host.isVisible());
    EXPECT_EQ(m_selection->lastRegionKind, LastRegionKind::record);

    // From 150 to 451 and from 250 to 451 makes 301x201, the size expected in the checks below.
    m_input.drag({150, 250}, {451, 451});
    ASSERT_TRUE(waitUntil([&] { return controls.open; }));
    const double scale = screenAt(150)->devicePixelRatio();
    ASSERT_TRUE(m_mgr->recordCropRect());
    EXPECT_FALSE(m_mgr->recordWindowId());
    EXPECT_EQ(m_mgr->recordDisplayId(), displayIdOf(screenAt(150)));
    // Only the size is compared, because the stored rectangle counts y from the bottom. The
    // panel's rectangle below counts from the top and can be compared whole.
    EXPECT_EQ(m_mgr->recordCropRect()->size(), QSizeF(301, 201));
    EXPECT_EQ(controls.recordedRect, QRectF(150, 250, 301, 201)) << "y-down again for the panel";
    ASSERT_TRUE(controls.provider) << "an area shows its live size";
    // The expected value comes from RecordingGeometry, so this checks that the chosen area and the
    // monitor's scale reach the panel, not the rounding rule itself.
    EXPECT_EQ(controls.shownSize(), RecordingGeometry::outputPixelSize(QRectF(0, 0, 301, 201), {}, scale));
    EXPECT_TRUE(m_selection->isBusy()) << "the overlay stays for adjusting";

    // Adjusting the area changes what the panel shows.
    m_input.drag({451, 451}, {551, 501});
    ASSERT_TRUE(waitUntil([&] { return controls.shownSize() == RecordingGeometry::outputPixelSize(QRectF(0, 0, 401, 251), {}, scale); }))
            << controls.shownSize()->width();

    // The panel closes: the overlay goes with it. A new set-up, and a click on a window.
    controls.dismiss();
    ASSERT_TRUE(waitUntil([&] { return !m_selection->isBusy(); }));
    m_mgr->startRecord(Source::menuBar);
    ASSERT_TRUE(waitOverlayShown());
    // Its title bar, above the content area the overlay would snap to.
    m_input.click({1400, 305});
    ASSERT_TRUE(waitUntil([&] { return controls.open; }));
    // The id is the one showWindow() returned for the probe, although the click landed on the
    // title bar, which belongs to the window manager.
    EXPECT_EQ(m_mgr->recordWindowId(), probe);
    EXPECT_FALSE(m_mgr->recordCropRect());
    EXPECT_FALSE(controls.provider) << "a window shows the size it had when chosen";
    controls.dismiss();
    ASSERT_TRUE(waitUntil([&] { return !m_selection->isBusy(); }));

    // Cancelled in the overlay: the main window comes back.
    showHost();
    m_host.calls.clear();
    m_mgr->startRecord(Source::menuBar);
    ASSERT_TRUE(waitOverlayShown());
    m_input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return m_host.calls.contains(QStringLiteral("endCapture(background)")); }));
    EXPECT_TRUE(waitUntil([&] { return m_host.isVisible(); }));
    EXPECT_EQ(m_sent.back(), false);
}

TEST_F(CaptureMgrX11, ThePanelsSourceButtonSwapsTheSetUpForThePicker) {
    TestRecordingControls controls;
    TestRecordingEngine engine;
    m_mgr->setRecordingControls(&controls);
    m_mgr->setRecordingEngine(&engine);
    m_mgr->startRecord(Source::menuBar);
    ASSERT_TRUE(waitOverlayShown());
    m_input.drag({150, 250}, {451, 451});
    ASSERT_TRUE(waitUntil([&] { return controls.open; }));

    const int before = loggedLines().size();
    // Stands for pressing the panel's button. Panel, overlay and crop are gone as soon as it
    // returns, with no wait in between, while the last signal is true: the set-up is not over but
    // goes on in the picker.
    controls.act(RecordingPanelAction::of(RecordingPanelAction::Kind::selectRecordingSource));
    EXPECT_TRUE(loggedLines().mid(before).contains(QStringLiteral("[CaptureMgr] Recording setup switched back to SourcePickerWindow")));
    EXPECT_FALSE(controls.open);
    EXPECT_FALSE(m_selection->isBusy());
    EXPECT_FALSE(m_mgr->recordCropRect());
    EXPECT_EQ(m_sent.back(), true);
    // The picker is one object for the whole process, so the test has to close it before it ends,
    // or a later test would find it open.
    SourcePickerWindow& picker = SourcePickerWindow::shared();
    ASSERT_TRUE(waitUntil([&] { return picker.window() && picker.window()->isVisible(); }));

    // Closing the picker ends the set-up.
    picker.teardown(SourcePickerOutcome::cancelled(), false);
    ASSERT_TRUE(waitUntil([&] { return m_sent.back() == false; }));
    EXPECT_FALSE(picker.window());
}

TEST_F(CaptureMgrX11, APickedWindowIsActivatedBeforeThePanelOpens) {
    TestRecordingControls controls;
    TestRecordingEngine engine;
    m_mgr->setRecordingControls(&controls);
    m_mgr->setRecordingEngine(&engine);
    QStringList alerts;
    // Alerts are collected here instead of being shown. The waits below end on either outcome, so
    // a refused pick fails at once with the alert's text and not by running out of time.
    m_mgr->setRecordingFailurePresenter([&](const QString& t, const QString& x) { alerts << t + QStringLiteral(": ") + x; });
    const std::uint32_t display = displayIdOf(screenAt(1200));

    // A window behind another comes to the front, and the panel opens for it.
    const xcb_window_t target = showWindow(QRectF(1200, 300, 400, 300), qRgb(40, 160, 60));
    // The cover spans x 1100 to 1700 and y 200 to 700. The target, from 1200 to 1600 and 300 to
    // 600, is hidden completely until it is raised.
    const xcb_window_t cover = showWindow(QRectF(1100, 200, 600, 500), qRgb(160, 40, 60));
    // The window manager is done with the new window (focused and on top) before the pick.
    ASSERT_TRUE(waitUntil([&] { return m_client.activeWindow() == cover && m_client.stacking().back() == cover; }));
    // The outcome goes straight to the coordinator without opening the picker, so only the steps
    // after the choice are tested.
    m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked({SourcePickerResult::Window{target, display}}));
    ASSERT_TRUE(waitUntil([&] { return controls.open || !alerts.isEmpty(); }));
    EXPECT_TRUE(alerts.isEmpty()) << alerts.join('\n').toStdString();
    EXPECT_EQ(m_mgr->recordWindowId(), target);
    controls.dismiss();

    // A window on another desktop: the window manager may switch there (then it is
    // recorded) or leave it away (then the alert says so); the outcome follows it.
    const xcb_window_t away = showWindow(QRectF(1300, 400, 300, 200), qRgb(40, 60, 160));
    ASSERT_TRUE(m_client.moveToDesktop(away, 1));
    // The window manager carries out the move some time after the request. A pick made before the
    // window has left the screen would only repeat the case above.
    ASSERT_TRUE(waitUntil([&] { return !m_client.isViewable(away); }));
    m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked({SourcePickerResult::Window{away, display}}));
    ASSERT_TRUE(waitUntil([&] { return controls.open || !alerts.isEmpty(); }));
    if (controls.open) {
        EXPECT_EQ(m_mgr->recordWindowId(), away);
        EXPECT_TRUE(m_client.isViewable(away)) << "switched to its desktop";
        controls.dismiss();
    } else {
        ASSERT_EQ(alerts.size(), 1);
        SCOPED_TRACE(alerts.front().toStdString());
        EXPECT_EQ(alerts.front(), QStringLiteral("Target Window Not in Current Space: Please switch to the Space containing "
                                                 "\u300cProbe\u300d and try again."));
        EXPECT_FALSE(m_mgr->recordWindowId());
    }
    // The current desktop belongs to the display and outlives the fixture. If the window manager
    // has switched, later tests would otherwise put their windows on the wrong desktop.
    EXPECT_TRUE(m_client.switchDesktop(0));

}

TEST_F(CaptureMgrX11, RequestsWaitForARecordingBeingSaved) {
    m_mgr->setRecordingStopInProgress(true);
    const int before = loggedLines().size();
    m_mgr->start({CaptureMode::area, Source::menuBar, std::nullopt});
    // A request that gets further logs its mode and source first, as in
    // SecondRequestWhileChoosingIsDroppedAndTheFirstGoesOn. Here the deferral is the only line, so
    // the saving state has to be looked at before that, and before any signal or overlay.
    EXPECT_EQ(loggedLines().mid(before), QStringList{"[CaptureMgr] Recording is being saved; deferring new capture"});
    EXPECT_TRUE(m_sent.empty());
    EXPECT_FALSE(m_selection->isBusy());
}

} // namespace
} // namespace vesk::test
