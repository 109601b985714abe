// The General page on the X server, driven through XTEST: each row's control writes its
// setting (read back from a fresh store on the same file) and rebuilds the page or not,
// the save folder's chooser, refusal and reveal, the watermark countdown on a ManualClock,
// the update row over the test's update manager, and the automatic check on show.
#include "SettingsWindowFixture.h"

#include "capture/ClipboardSvc.h"
#include "capture/CopyWatermark.h"
#include "export/MediaWatermark.h"
#include "export/WatermarkPause.h"
#include "foundation/Defaults.h"
#include "foundation/NotificationHub.h"
#include "foundation/SandboxFolderAccess.h"
#include "settings/view/SettingsScaffold.h"
#include "platform/DesktopColorScheme.h"
#include "support/Contrast.h"
#include "support/LogLines.h"
#include "support/PrivateSessionBus.h"
#include "support/ScreenGrab.h"
#include "support/TestRecordingState.h"
#include "ui/FileDialogFolderPicker.h"
#include "ui/SegmentedPicker.h"
#include "ui/FusionAppearance.h"
#include "ui/SwitchToggle.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QTemporaryDir>

#include <X11/keysym.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// On the page shown now: a replaced page lingers until its deferred deletion.
template <typename T = QWidget>
T* named(const char* name) {
    // There is no root view before the window is shown, and then the answer is null. Searching
    // from the current page, not from the window, keeps widgets of a replaced page out of the
    // result.
    SettingsRootView* root = test::SettingsWindowFixture::root();
    QWidget* page = root ? root->currentPage() : nullptr;
    return page ? page->findChild<T*>(QLatin1String(name)) : nullptr;
}

QString textOf(const char* name) {
    QLabel* label = named<QLabel>(name);
    // A missing label gives a text that names it, so a failed comparison tells which label was
    // absent and a polling wait can go on until it appears.
    return label ? label->text() : QStringLiteral("<no %1>").arg(QLatin1String(name));
}

// The wall clock of the window's update dates and of the pause: the ManualClock's time
// from a fixed day on.
const QDateTime kStart = QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);

class GeneralPage : public test::SettingsWindowFixture {
protected:
    // Known starting values, so that a click on another choice is a real change: light theme, icon
    // shown, no history limit, no copying, no stored watermark pause. The recording port is the
    // fixture's own member, which starts a recording state on request.
    void SetUp() override {
        SettingsWindowFixture::SetUp();
        Cfg& cfg = Cfg::shared();
        cfg.setAppearanceMode(AppearanceMode::light);
        cfg.setShowMenuBarIcon(true);
        cfg.setHistoryMaxCount(0);
        cfg.setCopyToClipboard(false);
        cfg.defaults().remove(QString::fromLatin1(WatermarkPause::kDefaultsKey));
        controller().setRecordingPort(&recording);
    }
    // The base fixture is torn down first, while the recording port is still set. After that the
    // shared objects let go of what belongs to this test: the recording state is a member, and the
    // picker of the folder test is a local of that test.
    void TearDown() override {
        SettingsWindowFixture::TearDown();
        controller().setRecordingPort(nullptr);
        SandboxFolderAccess::shared().setFolderPicker(nullptr);
        SandboxFolderAccess::shared().setRefusalAlert({});
    }

    // All clocks handed to the window come from the one ManualClock: the wall clocks add its
    // seconds to kStart, the monotonic one gives them as they are. Advancing it therefore moves
    // the pause and the update dates together, with no real waiting. The boot id is fixed because
    // stored pauses carry one, and a test below writes both a matching and a foreign id.
    SettingsServices services() override {
        SettingsServices s = SettingsWindowFixture::services();
        auto clocks = std::make_shared<WatermarkPause::Clocks>();
        const test::ManualClock* manual = &clock;
        clocks->wallSeconds = [manual] { return kStart.toSecsSinceEpoch() + manual->nowSeconds(); };
        clocks->monotonicSeconds = [manual] { return manual->nowSeconds(); };
        clocks->bootSessionID = [] { return QStringLiteral("test-boot"); };
        s.watermarkClocks = clocks;
        s.wallClock = [manual] { return kStart.addMSecs(qint64(manual->nowSeconds() * 1000)); };
        return s;
    }

    QDateTime wallNow() const { return kStart.addMSecs(qint64(clock.nowSeconds() * 1000)); }
    // The store as the next start of the application reads it.
    static Defaults reread() { return Defaults(Cfg::shared().defaults().filePath()); }

    // A control is used where it shows: the page is scrolled to it first, as a user does.
    void clickSegment(const char* picker, int index) {
        // The ASSERT macros leave just this helper, not the test that called it, so a test goes on
        // after a failure here. The click travels through the X server, and its effect has to be
        // waited for by the caller.
        auto* control = named<SegmentedPicker>(picker);
        ASSERT_NE(control, nullptr) << picker;
        ASSERT_NE(control->segment(index), nullptr) << picker << index;
        ASSERT_TRUE(scrollIntoView(control)) << picker;
        input.click(centreOf(control->segment(index)));
    }
    void clickSwitchOf(const char* row) {
        QWidget* holder = named(row);
        ASSERT_NE(holder, nullptr) << row;
        auto* toggle = holder->findChild<SwitchToggle*>();
        ASSERT_NE(toggle, nullptr) << row;
        ASSERT_TRUE(scrollIntoView(toggle)) << row;
        input.click(centreOf(toggle));
    }

    test::TestRecordingState recording;
};

// The blocks in their order, top to bottom: the capture keys (the application's own and
// the desktop's) between the history limit and copying after capture, accessibility last.
TEST_F(GeneralPage, BlocksComeInTheirOrder) {
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    QWidget* page = root()->currentPage();
    std::vector<int> tops;
    for (const char* block : {"updateSection", "saveDirectoryRow", "appearanceRow", "historyLimitRow", "globalHotkeyBlock",
                              "desktopShortcutsRow", "copyToClipboardRow", "watermarkPauseRow", "accessibilityRow"}) {
        QWidget* widget = named(block);
        ASSERT_NE(widget, nullptr) << block;
        // The blocks may sit at different depths of the page, so their tops are compared in the
        // page's coordinates, not in those of their parents.
        tops.push_back(widget->mapTo(page, QPoint(0, 0)).y());
    }
    // is_sorted accepts equal neighbours, so two blocks on top of each other would pass it. The
    // adjacent_find check after it rules that out.
    EXPECT_TRUE(std::is_sorted(tops.begin(), tops.end()));
    EXPECT_EQ(std::adjacent_find(tops.begin(), tops.end()), tops.end()) << "two blocks at one place";
}

// One row at a time: the control, what it stores, and whether the page stays.
TEST_F(GeneralPage, EachControlWritesItsSettingInPlace) {
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    Cfg& cfg = Cfg::shared();
    // One row per control: the action, the condition in the running settings that shows it has
    // arrived, and the key with the value the file must then hold.
    struct Case {
        const char* what;
        std::function<void()> act;
        std::function<bool()> written;
        const char* key;
        DefaultsValue stored;
    };
    // The rows build on each other and on the fixture's values. The icon switch is clicked off and
    // then on again, and segment 2 of the history picker is 200, after 50 and 100.
    const Case cases[] = {
        {"theme dark", [&] { clickSegment("appearancePicker", 2); }, [&] { return cfg.appearanceMode() == AppearanceMode::dark; },
         "appearanceMode", DefaultsValue(QStringLiteral("dark"))},
        {"theme follow system", [&] { clickSegment("appearancePicker", 0); },
         [&] { return cfg.appearanceMode() == AppearanceMode::system; }, "appearanceMode", DefaultsValue(QStringLiteral("system"))},
        {"menu bar icon off", [&] { clickSwitchOf("appearanceRow"); },
         [&] { return !cfg.showMenuBarIcon(); }, "showMenuBarIcon", DefaultsValue(false)},
        {"menu bar icon on", [&] { clickSwitchOf("appearanceRow"); },
         [&] { return cfg.showMenuBarIcon(); }, "showMenuBarIcon", DefaultsValue(true)},
        {"copy after capture", [&] { clickSwitchOf("copyToClipboardRow"); },
         [&] { return cfg.copyToClipboard(); }, "copyToClipboard", DefaultsValue(true)},
        {"history 200", [&] { clickSegment("historyLimitPicker", 2); }, [&] { return cfg.historyMaxCount() == 200; },
         "historyMaxCount", DefaultsValue(qint64(200))},
    };
    for (const Case& c : cases) {
        // A weak pointer, since a rebuild deletes the old page. Should that happen it turns null,
        // which still differs from the new current page, so the comparison below catches a rebuild
        // either way.
        const QPointer<QWidget> page = root()->currentPage();
        c.act();
        ASSERT_TRUE(waitUntil(c.written)) << c.what;
        // A rebuild may be queued instead of made at once. The queue is emptied first, so that a
        // late rebuild is seen before the page is compared.
        drainQueue();
        EXPECT_EQ(root()->currentPage(), page.data()) << c.what << ": rebuilt";
        // Read from the file through a new store: the running settings alone would not show that
        // the value was written out.
        EXPECT_TRUE(reread().object(Cfg::key(c.key)) == c.stored) << c.what;
    }
    EXPECT_EQ(textOf("historyLimitCaption"), QStringLiteral("Older captures are auto-deleted when over the limit."));

    // Picking the selected segment again reports nothing, so nothing is written.
    AppLogger::shared().setRecentLogs({});
    clickSegment("historyLimitPicker", 2);
    drainQueue();
    EXPECT_EQ(cfg.historyMaxCount(), 200);

    // The same setting changed elsewhere (the main window, say) rebuilds the page.
    const QPointer<QWidget> page = root()->currentPage();
    cfg.setCopyToClipboard(false);
    ASSERT_TRUE(waitUntil([&] { return root()->currentPage() != page.data(); }));
    // Looked up anew, because the switch of the old page belongs to a page that has been replaced.
    EXPECT_FALSE(named("copyToClipboardRow")->findChild<SwitchToggle*>()->isChecked());
}

// The theme segments put the appearance into effect at once; the page reads in both.
TEST_F(GeneralPage, ThemeSegmentsRepaintThePageReadably) {
    // A connection under a name nobody connected is a disconnected one, so the desktop's own
    // colour scheme cannot reach the test. The appearance then depends on the chosen segment.
    DesktopColorScheme scheme(QDBusConnection(QStringLiteral("never-connected")));
    FusionAppearance appearance(scheme);
    Cfg& cfg = Cfg::shared();
    cfg.setAppearanceApplier(&appearance);
    appearance.applyAppearance(AppearanceMode::light);
    // 300 is not among the fixed choices, so the history picker gets a seventh segment, already
    // chosen. Its index 6 is the one compared further down.
    Cfg::shared().setHistoryMaxCount(300);
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    test::ScreenGrab grab;
    // The page starts light, so dark comes first and light second: both clicks change something.
    for (const auto& [segment, mode, name] : {std::tuple{2, AppearanceMode::dark, "dark"}, std::tuple{1, AppearanceMode::light, "light"}}) {
        SCOPED_TRACE(name);
        clickSegment("appearancePicker", segment);
        const QColor window = (mode == AppearanceMode::dark ? FusionAppearance::darkPalette() : FusionAppearance::lightPalette())
                                  .color(QPalette::Window);
        // A point 6 pixels in from the bottom-left corner of the root view, expected to show bare
        // window background. Its colour tells that the new palette has reached the screen and not
        // just the widgets.
        const QPointF corner = QPointF(root()->mapToGlobal(QPoint(6, root()->height() - 6)));
        ASSERT_TRUE(waitUntil([&] { return QColor(grab.pixelAt(corner)) == window; })) << std::hex << grab.pixelAt(corner);
        // The page is built anew for the palette: every text's colour comes from it.
        drainQueue();
        for (const char* text : {"historyLimitCaption", "watermarkPauseCaption", "saveDirectoryPath", "updateStatus"}) {
            QLabel* label = named<QLabel>(text);
            ASSERT_NE(label, nullptr) << text;
            ASSERT_TRUE(scrollIntoView(label)) << text;
            // 4.5 : 1 is the contrast WCAG asks for normal text at level AA. The picture is taken
            // from the screen again on every try, as painting there lags behind the widgets.
            EXPECT_TRUE(waitUntil([&] { return test::textContrast(grab.grabWidget(*label)) >= 4.5; }))
                << text << " " << test::textContrast(grab.grabWidget(*label));
        }
        // The chosen segment of each picker stands apart from the others (3 : 1).
        for (const auto& [picker, chosen] : {std::pair{"appearancePicker", segment}, std::pair{"historyLimitPicker", 6}}) {
            auto* control = named<SegmentedPicker>(picker);
            ASSERT_NE(control, nullptr) << picker;
            ASSERT_TRUE(scrollIntoView(control)) << picker;
            // The colour that fills a segment: 2 pixels are left off on each side to keep the
            // border out, and the dominant colour is taken so that the label's strokes do not
            // count.
            const auto fill = [&](int i) {
                QAbstractButton* s = control->segment(i);
                return test::dominantColour(grab.grabLogical(QRectF(s->mapToGlobal(QPoint(2, 2)), QSizeF(s->width() - 4, s->height() - 4))));
            };
            // Segment 0 serves as the unchosen one unless it is the chosen one itself; then
            // segment 1 does.
            const int other = chosen == 0 ? 1 : 0;
            EXPECT_TRUE(waitUntil([&] { return test::contrastRatio(fill(chosen), fill(other)) >= 3.0; }))
                << picker << ": " << fill(chosen).name().toStdString() << " beside " << fill(other).name().toStdString();
        }
        // Setting VESK_KEEP_GRABS to a folder keeps a picture of the window in each theme for
        // looking at by eye. Without it nothing is saved.
        if (const QString keep = qEnvironmentVariable("VESK_KEEP_GRABS"); !keep.isEmpty())
            grab.grabWidget(*controller().window()).save(keep + QStringLiteral("/general-%1.png").arg(QLatin1String(name)));
    }
    // The applier is a local of this test, so the settings must drop their pointer before it goes.
    // The palette belongs to the whole application and is put back for the tests that follow.
    cfg.setAppearanceApplier(nullptr);
    QApplication::setPalette(FusionAppearance::lightPalette());
}

TEST_F(GeneralPage, StoredHistoryLimitOutsideTheListGetsASeventhSegment) {
    Cfg::shared().setHistoryMaxCount(300);
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    auto* picker = named<SegmentedPicker>("historyLimitPicker");
    ASSERT_NE(picker, nullptr);
    QStringList labels;
    for (const SegmentedPicker::Item& item : picker->items())
        labels << item.label.value;
    EXPECT_EQ(labels, (QStringList{"50", "100", "200", "500", "1000", "\u221E", "300"}));
    EXPECT_TRUE(picker->segment(6)->isChecked());
    EXPECT_EQ(textOf("historyLimitCaption"), QStringLiteral("Older captures are auto-deleted when over the limit."));

    const QPointer<QWidget> page = root()->currentPage();
    // Held weakly, so that the check after the click can tell a caption rewritten in place from
    // one deleted together with its page.
    const QPointer<QLabel> caption = named<QLabel>("historyLimitCaption");
    // Segment 5 is the infinity sign, stored as 0.
    clickSegment("historyLimitPicker", 5);
    ASSERT_TRUE(waitUntil([] { return Cfg::shared().historyMaxCount() == 0; }));
    EXPECT_EQ(reread().integer(Cfg::key("historyMaxCount")), 0);
    drainQueue();
    // The caption is rewritten where it stands; the seventh segment stays until a rebuild.
    EXPECT_EQ(root()->currentPage(), page.data());
    ASSERT_TRUE(caption);
    EXPECT_EQ(caption->text(), QStringLiteral("Captures are kept indefinitely."));
    EXPECT_EQ(picker->items().size(), 7u);
}

// The Qt folder dialog on the X server, answered by typing.
QFileDialog* openFolderDialog() {
    QFileDialog* dialog = nullptr;
    // Keys go to the active window, so it is not enough that the dialog exists: it has to be
    // exposed and active before anything is typed. The result is null when no exposed file dialog
    // turned up in time.
    waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(top); d && d->isVisible() && d->windowHandle() && d->windowHandle()->isExposed())
                dialog = d;
        return dialog && QApplication::activeWindow() == dialog;
    });
    return dialog;
}

TEST_F(GeneralPage, ChangeFolderThroughTheDialogCancelAndRefusal) {
    FileDialogFolderPicker picker;
    SandboxFolderAccess::shared().setFolderPicker(&picker);
    SandboxFolderAccess::shared().setRefusalAlert(&showFolderRefusedAlert);
    QTemporaryDir dir;
    const QString old = dir.filePath(QStringLiteral("old"));
    const QString chosen = dir.filePath(QStringLiteral("chosen"));
    ASSERT_TRUE(QDir().mkpath(old) && QDir().mkpath(chosen));
    Cfg::shared().setSaveDirectory(old);
    int announced = 0;
    // The context object of the connection. It is declared after the counter and so destroyed
    // before it, which ends the connection while the counter still exists.
    QObject listening;
    QObject::connect(&NotificationHub::shared(), &NotificationHub::notified, &listening, [&](const QString& name) {
        announced += name == QLatin1String(Notifications::kSaveDirectoryChanged);
    });
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    EXPECT_EQ(textOf("saveDirectoryPath"), old);

    // Chosen: stored, announced once, shown after the rebuild.
    input.click(centreOf(named("changeFolderButton")));
    QFileDialog* dialog = openFolderDialog();
    ASSERT_NE(dialog, nullptr);
    // fileNameEdit is the object name that Qt's own, non-native dialog gives its name field.
    QLineEdit* field = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    ASSERT_NE(field, nullptr);
    // Typing before the field has the focus would lose characters or send them elsewhere. For the
    // same reason Return waits until the whole path has arrived in the field.
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    input.type(chosen);
    ASSERT_TRUE(waitUntil([&] { return field->text() == chosen; }));
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return textOf("saveDirectoryPath") == chosen; }));
    EXPECT_EQ(Cfg::shared().saveDirectory(), chosen);
    EXPECT_EQ(announced, 1);

    // Cancelled: nothing changes, the page is built anew all the same.
    QPointer<QWidget> page = root()->currentPage();
    input.click(centreOf(named("changeFolderButton")));
    ASSERT_NE(openFolderDialog(), nullptr);
    input.key(XK_Escape);
    // Settings and count are read after the rebuild, when the cancelled choice has been dealt
    // with. Checked earlier, they would be unchanged simply because nothing had happened yet.
    ASSERT_TRUE(waitUntil([&] { return root()->currentPage() != page.data(); }));
    EXPECT_EQ(Cfg::shared().saveDirectory(), chosen);
    EXPECT_EQ(announced, 1);

    // A folder no file can be made in (not even by root): refused with an alert naming it.
    page = root()->currentPage();
    input.click(centreOf(named("changeFolderButton")));
    dialog = openFolderDialog();
    ASSERT_NE(dialog, nullptr);
    // The field is emptied first, so that the typed path is not added to text the dialog may have
    // put there.
    dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->clear();
    input.type(QStringLiteral("/proc"));
    input.key(XK_Return);
    QMessageBox* alert = nullptr;
    // The alert is a window of its own, not part of the page, so it is looked for among the
    // top-level widgets by its object name.
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("folderRefusedAlert") && top->isVisible())
                alert = qobject_cast<QMessageBox*>(top);
        return alert != nullptr;
    }));
    EXPECT_TRUE(alert->text().contains(QStringLiteral("\u201C/proc\u201D"))) << alert->text().toStdString();
    EXPECT_FALSE(alert->informativeText().isEmpty());
    // The page is built anew while the alert is still open, so the alert does not hold up the
    // rest. The folder chosen earlier stays stored and shown, and no further change is announced.
    ASSERT_TRUE(waitUntil([&] { return root()->currentPage() != page.data(); }));
    EXPECT_EQ(Cfg::shared().saveDirectory(), chosen);
    EXPECT_EQ(textOf("saveDirectoryPath"), chosen);
    EXPECT_EQ(announced, 1);
    alert->close();
}

TEST_F(GeneralPage, ChangeFolderWaitsForTheRecordingToEnd) {
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    auto* change = named<QPushButton>("changeFolderButton");
    ASSERT_NE(change, nullptr);
    EXPECT_TRUE(change->isEnabled());
    // Every state here other than idle locks the button, including preparing and stopping, when
    // files may be in use though nothing is being recorded. The button follows in place, within
    // the setState call, so no wait is needed.
    for (RecordingState busy : {RecordingState::preparing, RecordingState::recording, RecordingState::paused, RecordingState::stopping}) {
        recording.setState(busy);
        EXPECT_FALSE(change->isEnabled()) << caseName(busy).toStdString();
        EXPECT_EQ(change->toolTip(), QStringLiteral("Cannot change folder while recording"));
    }
    // A rebuild while recording keeps it disabled.
    root()->rebuild();
    // The rebuild replaced the button, so the earlier pointer must not be used any more. The new
    // button also has to follow the change back to idle.
    change = named<QPushButton>("changeFolderButton");
    EXPECT_FALSE(change->isEnabled());
    recording.setState(RecordingState::idle);
    EXPECT_TRUE(change->isEnabled());
}

// The desktop's file manager as the bus shows it: records each call it answers.
class FileManagerService : public QDBusVirtualObject {
public:
    QStringList calls;
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        calls << message.member() + u' ' + message.arguments().value(0).toStringList().join(u',');
        connection.send(message.createReply());
        return true;
    }
    QString introspect(const QString&) const override { return {}; }
};

class GeneralPageOnPrivateBus : public GeneralPage {
protected:
    // The window talks to a bus of the test's own, so revealing a folder or switching
    // accessibility ends at the services started here and leaves the user's session alone.
    SettingsServices services() override {
        SettingsServices s = GeneralPage::services();
        s.sessionBus = m_bus.connect(QStringLiteral("settings-window"));
        return s;
    }
    test::PrivateSessionBus m_bus;
};

TEST_F(GeneralPageOnPrivateBus, RevealAsksTheFileManagerAndCreatesNothing) {
    ASSERT_TRUE(m_bus.isRunning()) << m_bus.startError().toStdString();
    // The file manager gets a connection separate from the window's, so the call really crosses
    // the bus. Its object is registered before its name: whoever sees the name finds the object
    // already there.
    QDBusConnection fileManager = m_bus.connect(QStringLiteral("file-manager"));
    FileManagerService service;
    ASSERT_TRUE(fileManager.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &service));
    ASSERT_TRUE(fileManager.registerService(QStringLiteral("org.freedesktop.FileManager1")));
    QTemporaryDir dir;
    // A folder that is gone: asked for all the same, and not made by the page.
    const QString gone = dir.filePath(QStringLiteral("gone"));
    Cfg::shared().setSaveDirectory(gone);
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    EXPECT_EQ(textOf("saveDirectoryPath"), gone);
    input.click(centreOf(named("revealFolderButton")));
    ASSERT_TRUE(waitUntil([&] { return !service.calls.isEmpty(); }));
    // Comparing the whole list also shows that a single call was made, and that the folder went
    // out as a file URL, not as a plain path.
    EXPECT_EQ(service.calls, QStringList{"ShowItems " + QUrl::fromLocalFile(gone).toString()});
    EXPECT_FALSE(QFileInfo::exists(gone));
    // The service is a local and is destroyed before the connection declared ahead of it, so it is
    // taken off the connection first.
    fileManager.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
}

// The accessibility switch of the desktop: the bus launcher on the test's bus, its
// setting kept in memory, switched off at the start.
class AccessibilityRow : public GeneralPageOnPrivateBus {
protected:
    // The launcher is pointed at the private bus and keeps its settings in memory, so the
    // desktop's stored accessibility setting is not touched. Starting the process says nothing
    // about its being ready, therefore the wait repeats the call until it is answered. That same
    // call also sets the starting state to off.
    void SetUp() override {
        GeneralPageOnPrivateBus::SetUp();
        ASSERT_TRUE(m_bus.isRunning()) << m_bus.startError().toStdString();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        env.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_launcher.setProcessEnvironment(env);
        m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        m_session = m_bus.connect(QStringLiteral("desktop-settings"));
        ASSERT_TRUE(waitUntil([&] { return setEnabled(false); })) << "the accessibility bus launcher did not answer";
    }
    // The window goes first, while the launcher can still answer it. The launcher is then asked to
    // end and is killed if it has not done so after 3 seconds, so no process outlives the test.
    void TearDown() override {
        GeneralPageOnPrivateBus::TearDown();
        m_launcher.terminate();
        if (!m_launcher.waitForFinished(3000))
            m_launcher.kill();
    }
    // True means that the call was answered, not that the setting is on. An error or a timeout
    // gives false after at most half a second, short enough to be repeated inside a wait.
    bool setEnabled(bool on) {
        QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
        // The Set method of the standard properties interface takes its value as a variant, hence
        // the QDBusVariant around the bool. A bare bool would be sent with the wrong signature.
        set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(on));
        return m_session.call(set, QDBus::Block, 500).type() == QDBusMessage::ReplyMessage;
    }
    bool isEnabled() {
        QDBusMessage get = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
        get << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled");
        const QDBusMessage reply = m_session.call(get, QDBus::Block, 500);
        // A reply without arguments, as after a timeout, turns into an invalid value and reads as
        // off. A caller cannot tell that from a setting that is really off.
        return qvariant_cast<QDBusVariant>(reply.arguments().value(0)).variant().toBool();
    }

    // What the row shows. The test calls into the window from outside the event loop (the
    // page built by showWindow, the activation it emits): a check answered before its
    // continuation is attached runs that continuation at once, and the widgets the row then
    // hands to deleteLater() wait for a return to an event loop, which the application makes
    // on its next turn and a test never does. Until they go, the replaced label is the first
    // one found.
    static QString shownStatus() {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return textOf("accessibilityStatus");
    }

    QProcess m_launcher;
    // QDBusConnection has no default constructor, so the member starts as a disconnected one under
    // an empty name and SetUp puts the real connection in its place.
    QDBusConnection m_session{QString()};
};

TEST_F(AccessibilityRow, GrantSwitchesItOnAndActivationChecksAgain) {
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    ASSERT_TRUE(waitUntil([] { return shownStatus() == QLatin1String("Accessibility not granted"); })) << shownStatus().toStdString();
    ASSERT_NE(named("grantAccessibilityButton"), nullptr);
    ASSERT_TRUE(scrollIntoView(named("grantAccessibilityButton")));
    input.click(centreOf(named("grantAccessibilityButton")));
    ASSERT_TRUE(waitUntil([] { return shownStatus() == QLatin1String("Accessibility granted"); })) << shownStatus().toStdString();
    // Asked of the bus itself, as the label would also change if the row merely assumed that its
    // request had worked.
    EXPECT_TRUE(isEnabled());
    EXPECT_EQ(named("grantAccessibilityButton"), nullptr);

    // Switched off in the desktop's settings; coming back to Vesk shows it.
    ASSERT_TRUE(setEnabled(false));
    // The test emits the signal itself, since its window has not really lost the activation. The
    // row is expected to ask the bus again on it, not to keep its last answer.
    emit qApp->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_TRUE(waitUntil([] { return shownStatus() == QLatin1String("Accessibility not granted"); })) << shownStatus().toStdString();
}

// The watermark as an image copy meets it, measured on the test's clocks.
class TestCopyWatermark : public CopyWatermark {
public:
    explicit TestCopyWatermark(std::shared_ptr<const WatermarkPause::Clocks> clocks) : m_clocks(std::move(clocks)) {}
    // Works from the same stored value and the same clocks as the page, so a pause resumed there
    // ends for copies as well, without the two knowing each other.
    double pauseRemainingSeconds() override { return WatermarkPause::remainingSeconds(Cfg::shared().defaults(), *m_clocks); }
    QImage apply(const QImage& image) override { return MediaWatermark::apply(image); }

private:
    std::shared_ptr<const WatermarkPause::Clocks> m_clocks;
};

TEST_F(GeneralPage, WatermarkPauseCountsDownAndResumes) {
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    const QString active = QStringLiteral("Exports and copies are watermarked; pause it when you need the original.");
    EXPECT_EQ(textOf("watermarkPauseCaption"), active);
    EXPECT_EQ(root()->watermarkPauseButton()->text(), QStringLiteral("Pause watermark for 5 minutes"));
    EXPECT_FALSE(root()->isWatermarkTimerRunning());

    ASSERT_TRUE(scrollIntoView(root()->watermarkPauseButton()));
    input.click(centreOf(root()->watermarkPauseButton()));
    // The ManualClock stands still until it is advanced, so the full 05:00 stays on show however
    // long the click takes to arrive.
    ASSERT_TRUE(waitUntil([] { return textOf("watermarkPauseCaption") == QStringLiteral("Watermark paused \u2014 05:00 left"); }));
    EXPECT_EQ(root()->watermarkPauseButton()->text(), QStringLiteral("Resume watermark now"));
    // Drawn in the warning colour: the caption's pixels hold it.
    QLabel* caption = named<QLabel>("watermarkPauseCaption");
    const QColor warning = settingsWarningColor(root()->palette());
    test::ScreenGrab grab;
    // Smoothed letter edges blend the text colour with the background, so a pixel within 40 levels
    // per channel counts. One such pixel is enough, and the picture is taken again until the
    // repaint has reached the screen.
    EXPECT_TRUE(waitUntil([&] {
        const QImage shown = grab.grabWidget(*caption);
        for (int y = 0; y < shown.height(); ++y)
            for (int x = 0; x < shown.width(); ++x) {
                const QColor c = shown.pixelColor(x, y);
                if (std::abs(c.red() - warning.red()) < 40 && std::abs(c.green() - warning.green()) < 40 &&
                    std::abs(c.blue() - warning.blue()) < 40)
                    return true;
            }
        return false;
    }));

    // The pause lasts 300 seconds: 300 − 174.7 leaves 125.3, rounded up to 126, which reads 02:06.
    // One more second leaves 124.3, shown as 02:05.
    clock.advance(174'700ms);
    EXPECT_EQ(textOf("watermarkPauseCaption"), QStringLiteral("Watermark paused \u2014 02:06 left"));
    // Rebuilds take over the running countdown rather than start their own.
    root()->rebuild();
    root()->rebuild();
    // One active timer after two rebuilds: a page that started its own would leave two or three
    // running.
    EXPECT_EQ(clock.activeTimers(), 1u);
    clock.advance(1s);
    EXPECT_EQ(textOf("watermarkPauseCaption"), QStringLiteral("Watermark paused \u2014 02:05 left"));

    // The end of the pause shows within one step and stops the countdown.
    clock.advance(125s);
    EXPECT_EQ(textOf("watermarkPauseCaption"), active);
    EXPECT_FALSE(root()->isWatermarkTimerRunning());
    EXPECT_EQ(clock.activeTimers(), 0u);

    // Paused again and resumed early: the stored pause is gone and a copy is marked.
    ASSERT_TRUE(scrollIntoView(root()->watermarkPauseButton()));
    input.click(centreOf(root()->watermarkPauseButton()));
    ASSERT_TRUE(waitUntil([&] { return textOf("watermarkPauseCaption") != active; }));
    // Makes sure a pause is stored at this point; otherwise its absence after resuming would prove
    // nothing.
    ASSERT_TRUE(Cfg::shared().defaults().object(QString::fromLatin1(WatermarkPause::kDefaultsKey)));
    AppLogger::shared().setRecentLogs({});
    ASSERT_TRUE(scrollIntoView(root()->watermarkPauseButton()));
    input.click(centreOf(root()->watermarkPauseButton()));
    // The caption is the signal that the click has been handled. The timer, the file and the log
    // are read after it.
    ASSERT_TRUE(waitUntil([&] { return textOf("watermarkPauseCaption") == active; }));
    EXPECT_FALSE(root()->isWatermarkTimerRunning());
    EXPECT_FALSE(reread().object(QString::fromLatin1(WatermarkPause::kDefaultsKey)));
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[Watermark] Watermark resumed early")));

    // This builds a second set of clocks, but they read the same ManualClock as the window's, so
    // both agree on the time.
    TestCopyWatermark watermark(services().watermarkClocks);
    ClipboardSvc::setCopyWatermark(&watermark);
    QImage plain(400, 300, QImage::Format_ARGB32_Premultiplied);
    plain.fill(Qt::white);
    const bool copied = ClipboardSvc::writeImage(plain, QStringLiteral("test"));
    // Taken back before the result is checked: a failed ASSERT returns at once, and the clipboard
    // code would keep a pointer to a local that is gone.
    ClipboardSvc::setCopyWatermark(nullptr);
    ASSERT_TRUE(copied);
    // Whatever image type the copy preference chose.
    QImage pasted;
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    // The first image format on the clipboard that Qt can decode is used; once a picture is there,
    // the remaining formats are skipped.
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/")) && pasted.isNull())
            pasted = QImage::fromData(data->data(format));
    // Brought to the format of the original and checked for its size, so that a difference found
    // below lies in the pixels and not in the way the picture is stored.
    pasted = pasted.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    ASSERT_EQ(pasted.size(), plain.size());
    EXPECT_NE(pasted, plain) << "the copy carries no watermark";
}

TEST_F(GeneralPage, StoredPauseThatDoesNotFitShowsTheActiveState) {
    Defaults& defaults = Cfg::shared().defaults();
    // Three stored values that give no running pause: one that is not a pause at all, one with the
    // fixture's boot id whose end lies far beyond five minutes, and one written under a boot id
    // other than "test-boot".
    const std::pair<const char*, DefaultsValue> cases[] = {
        {"garbage", QStringLiteral("garbage")},
        {"far ahead", QByteArray(R"({"bootUUID":"test-boot","monoUntil":1e12,"wallUntil":1e12})")},
        {"another boot", QByteArray(R"({"bootUUID":"other-boot","monoUntil":1100,"wallUntil":1900000000})")},
    };
    for (const auto& [what, stored] : cases) {
        defaults.set(QString::fromLatin1(WatermarkPause::kDefaultsKey), stored);
        ASSERT_TRUE(showWindow(SettingsTab::settings));
        // The window may still be open from the row before, so the rebuild makes the page read the
        // value just stored.
        root()->rebuild();
        EXPECT_EQ(root()->watermarkPauseButton()->text(), QStringLiteral("Pause watermark for 5 minutes")) << what;
        // The unusable value is removed from the store, not merely passed over.
        EXPECT_FALSE(defaults.object(QString::fromLatin1(WatermarkPause::kDefaultsKey))) << what;
        EXPECT_FALSE(root()->isWatermarkTimerRunning());
    }
}

class UpdateRow : public GeneralPage {};

TEST_F(UpdateRow, EachStateShowsItsControls) {
    using Kind = UpdatePort::Status::Kind;
    // One text fills both version and message, because the rows below show one or the other: an
    // error its message, an available update its version.
    auto status = [](Kind kind, double progress = 0, QString text = {}) {
        UpdatePort::Status s;
        s.kind = kind;
        s.progress = progress;
        s.version = text;
        s.message = text;
        return s;
    };
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    struct Case {
        UpdatePort::Status status;
        bool checking;
        const char* text;
        bool checkMark;
        const char* control; // the button or indicator at the end, or none
    };
    // The checking flag counts apart from the status: with it set, "Up to date" keeps its text and
    // its mark while the button gives way to the spinner. Progress is cut, not rounded, so 0.456
    // shows 45%.
    const Case cases[] = {
        {status(Kind::upToDate), false, "Up to date", true, "checkNowButton"},
        {status(Kind::idle), false, "Never checked", false, "checkNowButton"},
        {status(Kind::checking), false, "Checking...", false, "updateSpinner"},
        {status(Kind::upToDate), true, "Up to date", true, "updateSpinner"},
        {status(Kind::error, 0, QStringLiteral("timed out")), true, "Error: timed out", false, "updateSpinner"},
        {status(Kind::downloading, 0.456), false, "Downloading: 45%", false, nullptr},
        {status(Kind::readyToInstall), false, "Update downloaded.", false, "relaunchButton"},
        {status(Kind::updateAvailable, 0, QStringLiteral("2.1.0")), false, "New version available: 2.1.0", false, "downloadButton"},
    };
    for (const Case& c : cases) {
        updates.setChecking(c.checking);
        updates.setStatus(c.status);
        // Neighbouring rows have different texts, so this wait cannot be met by the label of the
        // row before.
        ASSERT_TRUE(waitUntil([&] { return textOf("updateStatus") == QLatin1String(c.text); })) << c.text << " / " << textOf("updateStatus").toStdString();
        EXPECT_EQ(named("updateCheckMark") != nullptr, c.checkMark) << c.text;
        // All four controls are looked for in each row, so a leftover from an earlier state fails
        // too. A row without a control expects none of them.
        for (const char* control : {"checkNowButton", "updateSpinner", "relaunchButton", "downloadButton"})
            EXPECT_EQ(named(control) != nullptr, c.control && qstrcmp(control, c.control) == 0) << c.text << ": " << control;
        EXPECT_NE(named("autoUpgradeSwitch"), nullptr);
    }
    auto* bar = named<QProgressBar>("downloadProgress");
    EXPECT_EQ(bar, nullptr);
    updates.setStatus(status(Kind::downloading, 0.456));
    ASSERT_TRUE(waitUntil([&] { return named<QProgressBar>("downloadProgress") != nullptr; }));
    bar = named<QProgressBar>("downloadProgress");
    // Compared as a share of the bar's own range, so the test does not depend on the range chosen,
    // yet it demands more precision than the whole percent in the text.
    EXPECT_DOUBLE_EQ(double(bar->value() - bar->minimum()) / (bar->maximum() - bar->minimum()), 0.456);
    EXPECT_EQ(bar->width(), 140);
}

// A copy the update manager cannot update (a package, a copy outside the per-user install)
// says why, with no "Auto Upgrade" switch and no button beside the reason, whatever the
// last check reported.
TEST_F(UpdateRow, ACopyThatIsNeverUpdatedSaysWhyWithoutControls) {
    const QString reason = QStringLiteral("This copy of Vesk is not updated automatically.");
    // The reason is given both as unavailability and as the message of an error. The label must
    // show it bare, without the "Error: " that an ordinary failure gets.
    updates.setUnavailable(reason);
    updates.setStatus({UpdatePort::Status::Kind::error, {}, 0, reason});
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    ASSERT_TRUE(waitUntil([&] { return textOf("updateStatus") == reason; })) << textOf("updateStatus").toStdString();
    for (const char* control : {"autoUpgradeSwitch", "checkNowButton", "updateSpinner", "relaunchButton", "downloadButton"})
        EXPECT_EQ(named(control), nullptr) << control;
    EXPECT_EQ(named("updateSection")->findChild<SwitchToggle*>(), nullptr);
    // Once it can be updated the row has its controls again.
    updates.setUnavailable({});
    updates.setStatus({});
    EXPECT_TRUE(waitUntil([&] { return named("autoUpgradeSwitch") && named("checkNowButton"); }));
}

TEST_F(UpdateRow, ButtonsSwitchAndReturnEachCallThePortOnce) {
    using Kind = UpdatePort::Status::Kind;
    UpdatePort::Status status;
    ASSERT_TRUE(showWindow(SettingsTab::settings));

    input.click(centreOf(named("checkNowButton")));
    ASSERT_TRUE(waitUntil([&] { return updates.manualChecks == 1; }));

    // The row holds the switch and its label, so the switch itself is looked up inside it. One
    // click turns automatic updates off, as they start out on.
    input.click(centreOf(named("autoUpgradeSwitch")->findChild<SwitchToggle*>()));
    ASSERT_TRUE(waitUntil([&] { return !updates.autoUpdateEnabled(); }));
    // The manager's change rebuilds the row with the switch off.
    ASSERT_TRUE(waitUntil([&] { return !named("autoUpgradeSwitch")->findChild<SwitchToggle*>()->isChecked(); }));

    status.kind = Kind::updateAvailable;
    status.version = QStringLiteral("2.1.0");
    updates.setStatus(status);
    ASSERT_TRUE(waitUntil([&] { return named("downloadButton") != nullptr; }));
    AppLogger::shared().setRecentLogs({});
    input.click(centreOf(named("downloadButton")));
    ASSERT_TRUE(waitUntil([&] { return updates.downloads == 1; }));
    EXPECT_TRUE(test::loggedLines().contains(QStringLiteral("[Update] Downloading update")));

    status.kind = Kind::readyToInstall;
    updates.setStatus(status);
    ASSERT_TRUE(waitUntil([&] { return named("relaunchButton") != nullptr; }));
    // The key is sent without clicking or focusing the button: Return alone has to set off the
    // relaunch while the button is shown.
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return updates.installs == 1; }));
    // The counts are read again after the queue is empty, so a second call that arrives late is
    // noticed as well.
    drainQueue();
    EXPECT_EQ(updates.manualChecks, 1);
    EXPECT_EQ(updates.downloads, 1);
    EXPECT_EQ(updates.installs, 1);

    // Without that button Return does nothing of the kind.
    status.kind = Kind::idle;
    updates.setStatus(status);
    // Return is pressed only once the button has gone; sooner, it could still reach the button of
    // the previous state.
    ASSERT_TRUE(waitUntil([&] { return named("relaunchButton") == nullptr; }));
    input.key(XK_Return);
    drainQueue();
    EXPECT_EQ(updates.installs, 1);
}

TEST_F(UpdateRow, HostileVersionAndMessageStayOnePlainLine) {
    using Kind = UpdatePort::Status::Kind;
    UpdatePort::Status status;
    status.kind = Kind::error;
    // Markup, a line break and 100,000 characters in one message: three ways in which foreign text
    // could change the look of the row or push it out of shape.
    status.message = QStringLiteral("<b>bold</b>\nsecond line ") + QString(100'000, u'x');
    updates.setStatus(status);
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    QLabel* label = named<QLabel>("updateStatus");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->textFormat(), Qt::PlainText);
    // The tags stay visible as text and the line break has become a space. The ellipsis at the end
    // shows that the text itself was shortened, not just clipped by the label.
    EXPECT_TRUE(label->text().startsWith(QStringLiteral("Error: <b>bold</b> second line x")));
    EXPECT_TRUE(label->text().endsWith(QChar(0x2026)));
    EXPECT_FALSE(label->text().contains(u'\n'));
    EXPECT_LE(label->height(), 2 * label->fontMetrics().height());
    // The row still fits the window: the switch stays on screen.
    QWidget* toggle = named("autoUpgradeSwitch");
    EXPECT_TRUE(root()->rect().contains(QRect(toggle->mapTo(root(), QPoint(0, 0)), toggle->size())));
}

TEST_F(UpdateRow, ShowingTheWindowOnTheSettingsTabEvaluatesTwice) {
    // Lets the test's update port count a check as running once it has been asked for, so the
    // second evaluation finds the first one's check under way.
    updates.backgroundCheckStarts = true;
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    const QStringList lines = test::loggedLines();
    // Switching to the tab is evaluated before the opening of the window. The first evaluation
    // asks for a check and logs no skip, the second is skipped because of it. That is why there
    // are three lines but a single background check.
    const QStringList expected{
        sanitizeLogText(QStringLiteral("[Update] Settings tab switched, Evaluating automatic update check (lastCheck=never)")),
        sanitizeLogText(QStringLiteral("[Update] Settings opened, Evaluating automatic update check (lastCheck=never)")),
        QStringLiteral("[Update] Automatic check skipped: a check is already running"),
    };
    EXPECT_EQ(lines.filter(QStringLiteral("[Update]")), expected);
    EXPECT_EQ(updates.backgroundChecks, 1);
    // The spinner shows the check the window started.
    EXPECT_TRUE(waitUntil([] { return named("updateSpinner") != nullptr; }));
}

class NoUpdater : public GeneralPage {
protected:
    SettingsServices services() override {
        SettingsServices s = GeneralPage::services();
        // Stands for a build without an update manager: the row has to cope with a null port, show
        // a fixed text and log no evaluation.
        s.updater = nullptr;
        return s;
    }
};

TEST_F(NoUpdater, SaysSoAndEvaluatesNothing) {
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    EXPECT_EQ(textOf("updateStatus"), QStringLiteral("Updates are not available in this build."));
    EXPECT_EQ(named("autoUpgradeSwitch"), nullptr);
    EXPECT_EQ(named("checkNowButton"), nullptr);
    EXPECT_TRUE(test::loggedLines().filter(QStringLiteral("[Update]")).isEmpty());
}

} // namespace
} // namespace vesk
