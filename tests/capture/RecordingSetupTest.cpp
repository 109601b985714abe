// The recording set-up of the capture coordinator without a display server: the options a
// panel opens with and what reaches the engine and the settings, link requests, the
// movie's size, media access requests, the set-up webcam preview and the source picker's
// outcomes, with stand-ins for the engine and the recording controls.
#include "capture/CaptureMgr.h"
#include "capture/RecordingSetupOptions.h"
#include "capture/ShutterSoundPlayer.h"
#include "capture/picker/SourcePickerOutcome.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "recording/values/RecordingGeometry.h"
#include "support/CountingBeeper.h"
#include "support/CountingShutterSound.h"
#include "support/LogLines.h"
#include "support/TestCaptureHost.h"
#include "support/TestEnvironment.h"
#include "support/TestRecordingControls.h"
#include "support/TestRecordingEngine.h"
#include "support/WaitUntil.h"
#include "ui/MainScreen.h"

#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk::test {
namespace {

using Source = CaptureRequest::Source;
using K = RecordingPanelAction::Kind;

// The offscreen screen as a display the permission probe can read.
class OneDisplaySource final : public ScreenSource {
public:
    // Tests fill this to script which windows exist. windows() returns a copy, so a change shows
    // from the next call on.
    std::vector<WindowInfo> windowList;
    QString backendName() const override { return QStringLiteral("scripted"); }
    Result<std::vector<DisplayInfo>> displays() override {
        const QScreen* s = QGuiApplication::primaryScreen();
        DisplayInfo d;
        d.name = s->name();
        // The id comes from the screen's name in the same way as the fixture's m_display, so the
        // two match.
        d.id = displayIdForName(s->name().toUtf8());
        d.geometry = s->geometry();
        d.primary = true;
        return std::vector<DisplayInfo>{d};
    }
    Result<std::vector<WindowInfo>> windows() override { return windowList; }
    // The second argument is ignored, and the picture is plain grey in the size asked for. These
    // tests look at sizes and states, not at pixels.
    Result<QImage> grab(const QRect& area, const std::set<std::uint32_t>&) override {
        QImage image(area.size(), QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    }
};

TEST(RecordingSetupOptions, SettingsAndLinkOptionsBecomeThePanelsEnginesAndStoredValues) {
    QTemporaryDir folder(sandboxRoot() + QStringLiteral("/options-XXXXXX"));
    // A null "stored" leaves the settings at their defaults. "check" receives the panel's
    // configuration and the one made from it for the engine, so a case can show at which of the
    // two steps a value is corrected.
    struct Case {
        const char* name;
        std::function<void(Cfg&)> stored;
        std::optional<RecordingDeepLinkConfig> link;
        std::function<void(const RecordingPanelConfiguration& panel, const RecordingPanelConfiguration& engine)> check;
    };
    // Starts from an empty link and lets the case set only the fields it is about, so the rest
    // stay unset and fall back to the settings.
    const auto linkWith = [](auto set) {
        RecordingDeepLinkConfig link;
        set(link);
        return std::optional<RecordingDeepLinkConfig>(link);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Stored values are corrected before the panel sees them: a rate of 20 becomes 15 and a scale
    // of 0.05 becomes 0.1. A link's finite scale reaches the panel unchanged, so 3.0 is shown as
    // 3.0 and only forEngine() lowers it to 0.4. NaN has no nearest limit and is already replaced
    // by 0.2 for the panel.
    const Case cases[] = {
        {"fps 20 opens and records at 15", [](Cfg& c) { c.setRecordFps(20); }, std::nullopt,
         [](auto& p, auto& e) { EXPECT_EQ(p.fps, 15); EXPECT_EQ(e.fps, 15); }},
        {"scale 0.05 raised", [](Cfg& c) { c.setWebcamScale(0.05); }, std::nullopt,
         [](auto& p, auto&) { EXPECT_DOUBLE_EQ(p.webcamScale, 0.1); }},
        {"scale 0.9 lowered", [](Cfg& c) { c.setWebcamScale(0.9); }, std::nullopt,
         [](auto& p, auto&) { EXPECT_DOUBLE_EQ(p.webcamScale, 0.4); }},
        {"a link's NaN scale is the default", nullptr, linkWith([&](auto& l) { l.webcamScale = nan; }),
         [](auto& p, auto& e) { EXPECT_DOUBLE_EQ(p.webcamScale, 0.2); EXPECT_DOUBLE_EQ(e.webcamScale, 0.2); }},
        {"a link's scale is checked on its way to the engine", nullptr, linkWith([](auto& l) { l.webcamScale = 3.0; }),
         [](auto& p, auto& e) { EXPECT_DOUBLE_EQ(p.webcamScale, 3.0); EXPECT_DOUBLE_EQ(e.webcamScale, 0.4); }},
        {"codec differing only in case", [](Cfg& c) { c.setVideoCodec(QStringLiteral("HEVC")); }, std::nullopt,
         [](auto& p, auto&) { EXPECT_EQ(p.videoCodec, QStringLiteral("h264")); }},
        {"codec hevc", [](Cfg& c) { c.setVideoCodec(QStringLiteral("hevc")); }, std::nullopt,
         [](auto& p, auto&) { EXPECT_EQ(p.videoCodec, QStringLiteral("hevc")); }},
        {"unknown quality", [](Cfg& c) { c.setRecordQuality(QStringLiteral("ultra")); }, std::nullopt,
         [](auto& p, auto&) { EXPECT_EQ(p.quality, QStringLiteral("standard")); }},
        {"unknown corner", [](Cfg& c) { c.setWebcamPosition(QStringLiteral("middle")); }, std::nullopt,
         [](auto& p, auto&) { EXPECT_EQ(p.webcamPosition, WebcamPosition::bottomRight); }},
        {"microphone specified without id is the default device",
         [](Cfg& c) { c.setSelectedMicDeviceId(QStringLiteral("mic-7")); },
         linkWith([](auto& l) { l.selectedMicDeviceSpecified = true; }),
         [](auto& p, auto&) { EXPECT_EQ(p.selectedMicDeviceId, std::nullopt); }},
        {"an fps-only link takes the rest from the settings",
         [](Cfg& c) { c.setRecordSystemAudio(false); c.setSelectedMicDeviceId(QStringLiteral("mic-7")); c.setRecordQuality(QStringLiteral("high")); },
         linkWith([](auto& l) { l.fps = 30; }),
         [](auto& p, auto&) {
             EXPECT_EQ(p.fps, 30);
             EXPECT_FALSE(p.systemAudioOn);
             EXPECT_EQ(p.selectedMicDeviceId, QStringLiteral("mic-7"));
             EXPECT_EQ(p.quality, QStringLiteral("high"));
             EXPECT_TRUE(p.cursorHaloOn);
         }},
        {"halo off only through a link", nullptr, linkWith([](auto& l) { l.cursorHalo = false; }),
         [](auto& p, auto&) { EXPECT_FALSE(p.cursorHaloOn); }},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Each case has its own file, d0.json, d1.json and so on, so a setting stored by one case
        // cannot reach the next.
        Defaults defaults(folder.filePath(QStringLiteral("d%1.json").arg(n++)));
        Cfg cfg(defaults, std::nullopt);
        if (c.stored)
            c.stored(cfg);
        // The link is laid over the settings field by field; a field the link leaves unset keeps
        // the stored value.
        const RecordingPanelConfiguration panel = RecordingSetupOptions::make(cfg, c.link);
        SCOPED_TRACE(c.name);
        c.check(panel, RecordingSetupOptions::forEngine(panel));
    }

    // Written back: the rate made valid, the texts as they are, the halo never.
    Defaults defaults(folder.filePath(QStringLiteral("persist.json")));
    Cfg cfg(defaults, std::nullopt);
    cfg.setRecordFps(20);
    // make() has already turned the stored 20 into 15, so the panel's rate is set to 20 again
    // below to show that persist() corrects it by itself.
    RecordingPanelConfiguration panel = RecordingSetupOptions::make(cfg, std::nullopt);
    panel.cursorHaloOn = false;
    panel.fps = 20;
    panel.videoCodec = QStringLiteral("HEVC");
    RecordingSetupOptions::persist(panel, cfg);
    // Reading through a new Cfg over the same Defaults shows that the values were stored there and
    // not just held by the first Cfg.
    EXPECT_EQ(Cfg(defaults, std::nullopt).recordFps(), 15);
    EXPECT_EQ(Cfg(defaults, std::nullopt).videoCodec(), QStringLiteral("HEVC"));
    // Nothing in the stored file names the halo.
    QFile file(defaults.filePath());
    // This has to be an ASSERT: a file that did not open would read as empty, and the check for
    // the halo would then pass without having looked at anything.
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_FALSE(file.readAll().toLower().contains("halo"));
}

TEST(RecordingSetupOptions, OutputPixelSizes) {
    // With a rect its size is used; without one the display's size is.
    struct Case {
        const char* name;
        std::optional<QRectF> rect;
        QRectF display;
        double scale;
        std::optional<QSizeF> size;
    };
    // An area is multiplied by the scale and each side brought down to an even whole number: 301 x
    // 201 at 1.5 is 451.5 x 301.5, which gives 450 x 300. A display's own size is not multiplied,
    // so 1512 x 982 stays the same at scale 2. An empty display has no size to report.
    const Case cases[] = {
        {"area at 2", QRectF(10, 10, 301, 201), {}, 2, QSizeF(602, 402)},
        {"fractions at 1", QRectF(0, 0, 300.7, 200.2), {}, 1, QSizeF(300, 200)},
        {"area at 1.5", QRectF(0, 0, 301, 201), {}, 1.5, QSizeF(450, 300)},
        {"display 2560 x 1440 at 1", std::nullopt, QRectF(0, 0, 2560, 1440), 1, QSizeF(2560, 1440)},
        {"display 1512 x 982 points at 2, as recorded", std::nullopt, QRectF(0, 0, 1512, 982), 2, QSizeF(1512, 982)},
        {"display reading 0", std::nullopt, QRectF(), 1, std::nullopt},
        {"negative width standardised", QRectF(100, 0, -50, 20), {}, 1, QSizeF(50, 20)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RecordingGeometry::outputPixelSize(c.rect, c.display, c.scale), c.size) << c.name;
}

class RecordingSetup : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_defaults = std::make_unique<Defaults>(m_folder.filePath(QStringLiteral("defaults.json")));
        m_selection = std::make_unique<RegionSelectionWindow>();
        m_selection->setDefaults(m_defaults.get());
        m_source = std::make_shared<OneDisplaySource>();
        // The overlay and the manager share one source, so a window list scripted by a test is the
        // same for both.
        m_selection->setScreenSource(m_source);
        m_selection->setSnapAreaScanner(nullptr);
        // The shutter player and the manager use the same beeper, so m_beeper counts the beeps of
        // both.
        m_shutter = std::make_unique<ShutterSoundPlayer>(std::make_unique<CountingShutterSound>(), SystemClock::shared(), m_beeper);
        m_mgr = std::make_unique<CaptureMgr>(m_shutter.get());
        m_mgr->setHost(&m_host);
        m_mgr->setSelectionWindow(m_selection.get());
        m_mgr->setScreenSource(m_source);
        m_mgr->setRecordingControls(&m_controls);
        m_mgr->setRecordingEngine(&m_engine);
        m_mgr->setBeeper(&m_beeper);
        // Failures are collected as "title: text" instead of being presented, so that tests can
        // compare the whole message.
        m_mgr->setRecordingFailurePresenter([this](const QString& t, const QString& x) { m_alerts << t + QStringLiteral(": ") + x; });
        // Keeps each value sent, in order: back() is the state last announced, and an unchanged
        // size proves that nothing was sent.
        QObject::connect(m_mgr.get(), &CaptureMgr::captureActiveSent, [this](bool a) { m_sent.push_back(a); });
        m_display = displayIdForName(QGuiApplication::primaryScreen()->name().toUtf8());
    }
    // Work still open is ended while the objects it refers to exist: first the overlay, then the
    // panel, then unanswered access requests. Events are processed last so that anything these
    // steps queued is delivered before the members are destroyed.
    void TearDown() override {
        if (m_selection->isBusy())
            m_selection->finish(std::nullopt, false);
        m_controls.dismiss();
        m_engine.refuseOpenRequests();
        QCoreApplication::processEvents();
    }
    // A link request for a whole display, through start(): the panel opens at once.
    void openDirect(std::optional<RecordingDeepLinkConfig> link = std::nullopt) {
        if (!link)
            link = RecordingDeepLinkConfig{};
        // Set on any link passed in, so a test names only the options it cares about and still
        // skips the overlay.
        link->directStart = true;
        m_mgr->start({CaptureMode::recordDirect, Source::api, link});
        // Waits because the panel need not be open when start() returns. A failed ASSERT in a
        // helper ends only the helper, and the calling test goes on.
        ASSERT_TRUE(waitUntil([&] { return m_controls.open; }));
    }
    // An area as the overlay hands it over (y-down), with the panel open for it.
    void openArea(const QRectF& rect) {
        // A picked display with a rect stands for an area. The rect is flipped first because the
        // picker's outcome counts y the other way from the overlay.
        m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked(
                {SourcePickerResult::Display{m_display, RecordingGeometry::flipVertically(rect, mainScreenHeight())}}));
        ASSERT_TRUE(m_controls.open);
    }

    QTemporaryDir m_folder{sandboxRoot() + QStringLiteral("/recording-setup-XXXXXX")};
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<RegionSelectionWindow> m_selection;
    std::shared_ptr<OneDisplaySource> m_source;
    CountingBeeper m_beeper;
    std::unique_ptr<ShutterSoundPlayer> m_shutter;
    TestCaptureHost m_host;
    TestRecordingControls m_controls;
    TestRecordingEngine m_engine;
    // Declared after the overlay, shutter, host, controls and engine it is given pointers to, so
    // it is destroyed before them.
    std::unique_ptr<CaptureMgr> m_mgr;
    std::vector<bool> m_sent;
    QStringList m_alerts;
    std::uint32_t m_display = 0;
};

TEST_F(RecordingSetup, LinkOptionsAreKeptOrClearedAndDirectLinksPickTheirDisplay) {
    // No option at all: nothing stored, no line.
    int before = loggedLines().size();
    // A link without options counts as no link, so the stored configuration stays empty, but the
    // request itself still opens the overlay.
    m_mgr->start({CaptureMode::record, Source::api, RecordingDeepLinkConfig{}});
    ASSERT_TRUE(waitUntil([&] { return m_selection->isBusy(); }));
    EXPECT_FALSE(m_mgr->recordingDeepLinkConfig());
    EXPECT_FALSE(loggedLines().mid(before).join('\n').contains(QStringLiteral("Applying recording API parameters")));
    // The overlay must be closed before the next request, since a busy one refuses a new capture.
    m_selection->finish(std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !m_selection->isBusy(); }));

    // autoStart alone is stored and logged.
    RecordingDeepLinkConfig autoStart;
    autoStart.autoStart = true;
    before = loggedLines().size();
    // The options are stored and logged inside start() itself, so both are checked before waiting
    // for the overlay.
    m_mgr->start({CaptureMode::recordArea, Source::api, autoStart});
    EXPECT_TRUE(loggedLines().mid(before).contains(QStringLiteral("[CaptureMgr] Applying recording API parameters autoStart=true")));
    EXPECT_EQ(m_mgr->recordingDeepLinkConfig(), autoStart);
    ASSERT_TRUE(waitUntil([&] { return m_selection->isBusy(); }));

    // A still link clears them (the busy overlay then refuses the capture itself).
    RecordingDeepLinkConfig stray;
    stray.fps = 30;
    // The link's options are dropped even though it carries one, because a still capture has no
    // use for a frame rate.
    m_mgr->start({CaptureMode::area, Source::api, stray});
    EXPECT_FALSE(m_mgr->recordingDeepLinkConfig());
    m_selection->finish(std::nullopt, false);
    ASSERT_TRUE(waitUntil([&] { return !m_selection->isBusy(); }));

    // A display no screen has: the warning, then the pointer's display.
    RecordingDeepLinkConfig gone;
    gone.displayId = 4242;
    before = loggedLines().size();
    openDirect(gone);
    const QStringList lines = loggedLines().mid(before);
    const QString expected = QStringLiteral("[CaptureMgr] Direct recording API: displayId=%1 requested=4242").arg(m_display);
    ASSERT_TRUE(lines.contains(QStringLiteral("[CaptureMgr] Direct recording API: displayId=4242 invalid; using the current screen")));
    ASSERT_TRUE(lines.contains(expected));
    // The order is compared only after both lines are known to be present: indexOf gives -1 for a
    // missing line, and a missing warning would then count as coming first.
    EXPECT_LT(lines.indexOf(QStringLiteral("[CaptureMgr] Direct recording API: displayId=4242 invalid; using the current screen")),
              lines.indexOf(expected));
    EXPECT_EQ(m_controls.displayId, m_display);
    // A whole display is recorded without a crop, yet the panel still gets the display's frame to
    // be placed against.
    EXPECT_FALSE(m_mgr->recordCropRect());
    EXPECT_EQ(m_controls.recordedRect, QRectF(QGuiApplication::primaryScreen()->geometry())) << "the display's frame";
    EXPECT_FALSE(m_controls.provider) << "a display alone shows the fixed size";
    EXPECT_FALSE(m_selection->isBusy()) << "directStart skips the overlay";
    EXPECT_EQ(m_sent.back(), false);
}

TEST_F(RecordingSetup, ARequestWhileATakeRunsChangesNothingAndBeepsOnce) {
    openArea(QRectF(100, 100, 200, 100));
    // Dismissing the panel leaves the chosen area in place, so there is a crop that a refused
    // request could wrongly change.
    m_controls.dismiss();
    const auto crop = m_mgr->recordCropRect();
    // The counts below are taken after this, so only the effects of the refused requests are
    // measured.
    m_engine.setState(RecordingState::recording);
    const std::size_t sent = m_sent.size();
    const int before = loggedLines().size();

    m_mgr->startRecord(Source::menuBar);
    RecordingDeepLinkConfig other;
    other.displayId = 99;
    m_mgr->start({CaptureMode::recordDirect, Source::api, other});
    m_mgr->switchToSourcePicker();
    // Lets queued work run first, as an unwanted overlay or panel might otherwise open only after
    // the checks.
    QCoreApplication::processEvents();

    EXPECT_EQ(m_beeper.count, 3) << "each refused request beeps once";
    EXPECT_EQ(m_mgr->recordCropRect(), crop);
    // The refusal comes before the link's options are stored, so display 99 must leave no trace.
    EXPECT_FALSE(m_mgr->recordingDeepLinkConfig());
    EXPECT_FALSE(m_selection->isBusy());
    EXPECT_FALSE(m_controls.open);
    EXPECT_EQ(m_sent.size(), sent);
    // Three requests are refused and beep, but only two of them log this line.
    EXPECT_EQ(loggedLines().mid(before).count(QStringLiteral("[CaptureMgr] A recording is running; ignoring the new recording request")), 2);
}

TEST_F(RecordingSetup, TheShownSizeFollowsTheTarget) {
    m_engine.scales[m_display] = 2;
    openArea(QRectF(10, 10, 301, 201));
    EXPECT_EQ(m_controls.configuration.outputDimensions, QSizeF(602, 402));
    ASSERT_TRUE(m_controls.provider);
    EXPECT_EQ(m_controls.shownSize(), QSizeF(602, 402));
    // The area stays the same and only the scale changes: 301 x 201 at 1.5 is 451.5 x 301.5,
    // brought down to even numbers.
    m_engine.scales[m_display] = 1.5;
    EXPECT_EQ(m_controls.shownSize(), QSizeF(450, 300)) << "asked again, not remembered";
    m_controls.dismiss();

    // A window half off its display shows its visible part; on another display, nothing.
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    WindowInfo half;
    half.id = 77;
    // QRect::right() is the last column inside the screen, so starting 99 columns before it leaves
    // exactly 100 visible. On a screen 800 wide from 0 that is columns 700 to 799, half of the
    // window's 200.
    half.frame = QRect(screen.right() - 99, 50, 200, 120);
    WindowInfo away;
    away.id = 78;
    away.frame = QRect(screen.right() + 500, 50, 200, 120);
    m_source->windowList = {half, away};
    // At scale 1 the visible points and the movie's pixels are the same number, so 100 x 120 can
    // be compared directly.
    m_engine.scales[m_display] = 1;
    m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked({SourcePickerResult::Window{77, m_display}}));
    ASSERT_TRUE(waitUntil([&] { return m_controls.open; }));
    EXPECT_EQ(m_mgr->recordingOutputPixelSize(), QSizeF(100, 120));
    EXPECT_EQ(m_controls.recordedRect, QRectF(screen.right() - 99, 50, 100, 120)) << "the panel is placed against what is recorded";
    m_controls.dismiss();
    m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked({SourcePickerResult::Window{78, m_display}}));
    // The panel opens even though no part of the window is on this display; only the size is
    // missing.
    ASSERT_TRUE(waitUntil([&] { return m_controls.open; }));
    EXPECT_EQ(m_mgr->recordingOutputPixelSize(), std::nullopt);
    m_controls.dismiss();

    // A display that reads 0 points.
    m_engine.frames[m_display] = QRectF();
    openDirect();
    EXPECT_EQ(m_controls.configuration.outputDimensions, std::nullopt);
}

TEST_F(RecordingSetup, OnlyTheNewestAccessAnswerCountsAndStartWaitsForBoth) {
    openDirect();
    // On, off and on again gives two requests, since switching off asks for nothing. The second
    // replaces the first, which stays unanswered for now.
    m_controls.act(RecordingPanelAction::toggleMicrophone(true));
    m_controls.act(RecordingPanelAction::toggleMicrophone(false));
    m_controls.act(RecordingPanelAction::toggleMicrophone(true));
    m_controls.act(RecordingPanelAction::toggleWebcam(true));
    ASSERT_EQ(m_engine.microphoneRequests.size(), 2u);
    EXPECT_TRUE(m_controls.micPending);
    EXPECT_FALSE(m_controls.startEnabled);
    // The switches show what the user chose while the answers are pending; the engine's options
    // change only with a valid answer.
    EXPECT_EQ(m_controls.toggles, std::make_pair(true, true));

    // Answers in reverse order: the newest refuses, the oldest (stale) grants.
    TestRecordingEngine::answer(m_engine.microphoneRequests, 1, false);
    // The answer is delivered through the event loop, so the test waits for the pending mark to go
    // away.
    ASSERT_TRUE(waitUntil([&] { return !m_controls.micPending; }));
    EXPECT_FALSE(m_engine.options.microphoneOn);
    EXPECT_TRUE(m_controls.calls.contains(QStringLiteral("microphoneAlert")));
    EXPECT_FALSE(m_controls.startEnabled) << "the camera's request is still open";
    TestRecordingEngine::answer(m_engine.microphoneRequests, 0, true);
    // A stale answer has no visible effect to wait for, so the events are run once and the state
    // is compared with what it was.
    QCoreApplication::processEvents();
    EXPECT_FALSE(m_engine.options.microphoneOn) << "a superseded answer changes nothing";

    TestRecordingEngine::answer(m_engine.cameraRequests, 0, true);
    // Start becomes available with the last open answer, even though the microphone was refused: a
    // refusal settles a request as well.
    ASSERT_TRUE(waitUntil([&] { return m_controls.startEnabled; }));
    EXPECT_TRUE(m_engine.options.webcamOn);
    // Both request ids are cleared once settled, so no later answer can match them.
    EXPECT_FALSE(m_mgr->microphonePermissionRequestId());
    EXPECT_FALSE(m_mgr->cameraPermissionRequestId());
}

TEST_F(RecordingSetup, APromptThatWouldCoverTheAreaClosesTheSetUp) {
    // With access not yet decided, asking for the camera brings up a system prompt, and this is
    // what costs the area its anchor.
    m_engine.camera = MediaAccess::notDetermined;
    openArea(QRectF(100, 100, 200, 100));
    // Cleared after opening the panel, so that the list compared below holds only what the toggle
    // caused.
    m_host.calls.clear();
    const int before = loggedLines().size();
    m_controls.act(RecordingPanelAction::toggleWebcam(true));
    EXPECT_FALSE(m_controls.open);
    EXPECT_FALSE(m_controls.indicator);
    // The area is forgotten along with the panel, so recording needs a new selection; the flag
    // checked next remembers why it went.
    EXPECT_FALSE(m_mgr->recordCropRect());
    EXPECT_TRUE(m_mgr->recordingSelectionClearedForSystemPrompt());
    EXPECT_TRUE(loggedLines().mid(before).contains(QStringLiteral(
            "[CaptureMgr] Permission dialog cleared the recording anchor; closing the panel and requiring a new selection")));
    EXPECT_EQ(m_host.calls, QStringList{"endCapture(foreground)"});
    EXPECT_EQ(m_sent.back(), false);

    // A display alone has no anchor: the panel stays and nothing is logged.
    openDirect();
    const int later = loggedLines().size();
    // The same toggle with the camera still undecided: only the kind of target differs from the
    // first half.
    m_controls.act(RecordingPanelAction::toggleWebcam(true));
    EXPECT_TRUE(m_controls.open);
    EXPECT_FALSE(loggedLines().mid(later).join('\n').contains(QStringLiteral("Permission dialog")));
}

TEST_F(RecordingSetup, TheSetUpWebcamPreviewShowsOnlyWhenItCan) {
    struct Case {
        const char* name;
        bool webcam;
        MediaAccess camera;
        bool autoStart;
        bool shown;
    };
    const Case cases[] = {
        {"webcam on and allowed", true, MediaAccess::authorized, false, true},
        {"webcam off", false, MediaAccess::authorized, false, false},
        {"camera denied", true, MediaAccess::denied, false, false},
        {"pending autoStart link", true, MediaAccess::authorized, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The manager reads its settings from the shared Cfg, not from the fixture's own defaults
        // file, so the webcam setting is changed there.
        Cfg::shared().setRecordWebcam(c.webcam);
        m_engine.camera = c.camera;
        m_engine.warmupStarts = 0;
        RecordingDeepLinkConfig link;
        // With autoStart pending the recording is about to begin by itself, so no set-up preview
        // is shown even with the webcam on and allowed.
        link.autoStart = c.autoStart;
        openDirect(link);
        EXPECT_EQ(m_controls.setupMode, c.shown);
        EXPECT_EQ(m_engine.warmupStarts, c.shown ? 1 : 0);
        if (c.shown) {
            EXPECT_EQ(m_controls.indicator, QRectF(QGuiApplication::primaryScreen()->geometry()));
            // The corner and the scale of 0.2 are the defaults, as neither the link nor the case
            // sets them.
            EXPECT_EQ(m_controls.preview, std::make_tuple(true, WebcamPosition::bottomRight, 0.2));
        }
        const int stops = m_engine.warmupStops;
        m_controls.dismiss();
        EXPECT_FALSE(m_controls.setupMode) << "dismissal hides the indicator";
        // Counted as a difference because the engine keeps its total over the cases. Dismissal
        // asks for the stop once in each case, including those where no warm-up was started.
        EXPECT_EQ(m_engine.warmupStops, stops + 1) << "and stops the warm-up";
    }

    // Access granted while the engine is not idle, or after the panel closed: nothing.
    Cfg::shared().setRecordWebcam(false);
    m_engine.camera = MediaAccess::authorized;
    m_engine.warmupStarts = 0;
    // The webcam setting is off, so opening the panel starts no warm-up, and any start counted
    // later must come from an access answer.
    openDirect();
    m_controls.act(RecordingPanelAction::toggleWebcam(true));
    // The state changes between the request and its answer, so the grant has to be checked against
    // the engine's state when it arrives, not when it was asked for.
    m_engine.setState(RecordingState::preparing);
    TestRecordingEngine::answer(m_engine.cameraRequests, 0, true);
    QCoreApplication::processEvents();
    m_engine.setState(RecordingState::idle);
    m_controls.act(RecordingPanelAction::toggleWebcam(true));
    // The second request is still open when the panel closes, and its grant arrives with nothing
    // left to show a preview in.
    m_controls.dismiss();
    TestRecordingEngine::answer(m_engine.cameraRequests, 0, true);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_engine.warmupStarts, 0);
    EXPECT_FALSE(m_controls.setupMode);
    // The shared Cfg outlives this fixture, so the setting is put back to off for the tests that
    // follow.
    Cfg::shared().setRecordWebcam(false);
}

TEST_F(RecordingSetup, PickerOutcomes) {
    // A display becomes an area that is its whole frame.
    const QRectF frame(0, 0, 800, 600);
    // The frame is passed without flipping and comes back unchanged, so recordCropRect() uses the
    // picker's orientation.
    m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked({SourcePickerResult::Display{m_display, frame}}));
    EXPECT_EQ(m_mgr->recordCropRect(), frame);
    EXPECT_FALSE(m_mgr->recordWindowId());
    EXPECT_TRUE(m_controls.open);
    m_controls.dismiss();

    // Superseded: a line and nothing else.
    const std::size_t sent = m_sent.size();
    int before = loggedLines().size();
    m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::superseded());
    // Comparing the whole rest of the log proves that there is exactly one new line, not merely
    // that this one is among them.
    EXPECT_EQ(loggedLines().mid(before), QStringList{"[CaptureMgr] Source picker superseded; capture state unchanged"});
    EXPECT_EQ(m_sent.size(), sent);

    // A window that closed after the picker listed it.
    m_host.calls.clear();
    before = loggedLines().size();
    // The scripted window list is empty in this test, so id 555 cannot be found.
    m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked({SourcePickerResult::Window{555, m_display}}));
    // The window is looked up after the call has returned, so the test waits for the alert that
    // reports the failure.
    ASSERT_TRUE(waitUntil([&] { return !m_alerts.isEmpty(); }));
    EXPECT_EQ(m_alerts, QStringList{"Recording Failed to Start: The selected window could not be found."});
    EXPECT_FALSE(m_mgr->recordWindowId());
    // Only the window is forgotten; the display it was picked on stays set.
    EXPECT_EQ(m_mgr->recordDisplayId(), m_display);
    EXPECT_EQ(m_host.calls, QStringList{"endCapture(foreground)"});
    EXPECT_FALSE(m_controls.open);
    // Only the fixed start of the line is compared, as the cause follows it.
    EXPECT_TRUE(loggedLines().mid(before).join('\n').contains(QStringLiteral("[CaptureMgr] Failed to activate the selected window: ")));

    // "Custom Region...": the overlay in its recording configuration.
    before = loggedLines().size();
    m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::picked({SourcePickerResult::SwitchToArea{}}));
    // value(0) gives an empty string when nothing was logged, so a missing line fails the
    // comparison instead of reading outside the list.
    EXPECT_EQ(loggedLines().mid(before).value(0), QStringLiteral("[CaptureMgr] Picker -> switchToArea; opening RegionSelectionWindow"));
    EXPECT_TRUE(m_selection->isBusy());
    EXPECT_EQ(m_selection->lastRegionKind, LastRegionKind::record);
    EXPECT_TRUE(m_selection->keepAliveAfterSelection);
    // Closes the overlay so that the cancelled outcome below is handled with nothing open.
    m_selection->finish(std::nullopt, false);

    // Cancelled: flag off, the main window as it was.
    m_mgr->handleSourcePickerOutcome(SourcePickerOutcome::cancelled());
    EXPECT_EQ(m_sent.back(), false);
}

} // namespace
} // namespace vesk::test
