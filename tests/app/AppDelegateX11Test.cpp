// The application delegate's launch and end in this process, with the launch's services as
// a script: what is started before what, and what the end records on each way out; and
// the File menu's Trim Video as the launch wires it to the trim dialog.
#include "app/AppDelegate.h"

#include "PatternMovie.h"
#include "app/model/MainWindowVM.h"
#include "app/shell/FirstLaunchSettings.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "library/VideoStore.h"
#include "support/LogLines.h"
#include "support/ScreenGrab.h"
#include "support/ScriptedLaunchPorts.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDBusConnection>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace vesk {
namespace {

using test::waitUntil;

// A delegate's options with the scripted launch ports and no logind: nothing answers on
// the system bus it is given.
AppDelegate::Options scriptedOptions(test::ScriptedLaunchPorts& script) {
    AppDelegate::Options options;
    options.systemBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent-vesk-bus"),
                                                      QStringLiteral("vesk-no-system-bus"));
    options.launch = script.ports();
    return options;
}

bool anyLineStartsWith(const QStringList& lines, const QString& text) {
    for (const QString& line : lines)
        if (line.contains(text))
            return true;
    return false;
}

TEST(AppDelegateLaunch, ServicesStartInOrderAndOnlyARealEndRecordsACleanShutdown) {
    // A tray host, so that the user's own quit hides rather than ends.
    QProcess trayer;
    trayer.start(QStringLiteral("trayer"), {"--edge", "top", "--align", "right", "--SetDockType", "true"});
    ASSERT_TRUE(trayer.waitForStarted(10000));

    test::ScriptedLaunchPorts script;
    AppDelegate delegate(scriptedOptions(script));
    delegate.applicationDidFinishLaunching(std::nullopt);

    EXPECT_EQ(script.names(), (QStringList{"tickets.attach", "debugLog.start", "update.startOnce"}));
    EXPECT_NE(script.attachedTo, nullptr);
    ASSERT_EQ(script.calls.size(), 3u);
    // The debug log begins before the tray item is installed; the update start comes last.
    EXPECT_FALSE(anyLineStartsWith(script.calls[1].logBefore, QStringLiteral("[MenuBar] Full menu installed")));
    EXPECT_TRUE(anyLineStartsWith(script.calls[2].logBefore, QStringLiteral("[MenuBar] Full menu installed")));

    // The user's quit while the tray item shows only hides: not an end, nothing recorded.
    ASSERT_TRUE(waitUntil([] { return QSystemTrayIcon::isSystemTrayAvailable(); }, 30s));
    delegate.requestQuit();
    EXPECT_EQ(script.calls.size(), 3u);

    // SIGTERM ends the run: the clean end is recorded after the exiting line.
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QCoreApplication::exec();
    ASSERT_EQ(script.calls.size(), 4u);
    EXPECT_EQ(script.calls.back().name, QStringLiteral("debugLog.recordCleanShutdown"));
    EXPECT_TRUE(anyLineStartsWith(script.calls.back().logBefore, QStringLiteral("[AppDelegate] Vesk exiting")));

    trayer.terminate();
    trayer.waitForFinished(5000);
}

// The File menu's "Trim Video..." of the launched application on a recording: the trim
// dialog of the capture manager asks for the range, typed with keys, and the cut lands
// beside the movie.
TEST(AppDelegateTrim, FileMenuTrimVideoCutsTheOpenMovieBesideIt) {
    Cfg::shared().defaults().set(QString::fromLatin1(shell_model::FirstLaunchSettings::kKey), true);
    QTemporaryDir folder;
    const QString movie = folder.filePath(QStringLiteral("take one.mp4"));
    test::PatternMovieSettings clip;
    clip.seconds = 3;
    clip.keyFrameInterval = 30;
    ASSERT_EQ(test::writePatternMovie(movie, clip), std::nullopt);

    test::ScriptedLaunchPorts script;
    AppDelegate delegate(scriptedOptions(script));
    delegate.applicationDidFinishLaunching(std::nullopt);

    // Without a tray the main window shows at launch; the movie opens in it.
    QWidget* window = nullptr;
    QMenuBar* bar = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* found = top->findChild<QMenuBar*>(); found && top->isVisible() && top->width() > 600) {
                window = top;
                bar = found;
            }
        return bar && window->windowHandle() && window->windowHandle()->isExposed();
    }, 60s));
    MainWindowVM::shared().openExternalVideo(movie);
    ASSERT_TRUE(waitUntil([] { return MainWindowVM::shared().mode() == MainWindowMode::video; }, 60s));

    // The dialog runs its own loop: it is answered from a timer that ticks inside it.
    test::XTestInput input;
    bool answered = false;
    QString shownDuration;
    QTimer answer;
    answer.setInterval(100);
    QObject::connect(&answer, &QTimer::timeout, &answer, [&] {
        QWidget* dialog = QApplication::activeModalWidget();
        if (!dialog || dialog->objectName() != QStringLiteral("trimVideoDialog") || !dialog->isActiveWindow())
            return;
        answer.stop();
        auto* start = dialog->findChild<QLineEdit*>(QStringLiteral("trimStart"));
        auto* end = dialog->findChild<QLineEdit*>(QStringLiteral("trimEnd"));
        if (!start || !end)
            return;
        shownDuration = end->text();
        test::ScreenGrab().grabWidget(*dialog).save(QDir::temp().filePath(QStringLiteral("vesk-trim-dialog.png")));
        // The start field has the keys with its text selected: "1" replaces it; Tab selects
        // the end field's text, "2" replaces that, and Return is "Trim".
        waitUntil([&] { return start->hasFocus(); }, 30s);
        input.type(QStringLiteral("1"));
        waitUntil([&] { return start->text() == QStringLiteral("1"); }, 30s);
        input.key(XK_Tab);
        waitUntil([&] { return end->hasFocus(); }, 30s);
        input.type(QStringLiteral("2"));
        waitUntil([&] { return end->text() == QStringLiteral("2"); }, 30s);
        answered = true;
        input.key(XK_Return);
    });
    answer.start();

    QMenu* file = nullptr;
    for (QAction* action : bar->actions())
        if (action->text() == QStringLiteral("File"))
            file = action->menu();
    ASSERT_NE(file, nullptr);
    input.click(QPointF(bar->mapToGlobal(bar->actionGeometry(file->menuAction()).center())));
    ASSERT_TRUE(waitUntil([&] { return file->isVisible(); }, 30s));
    QAction* trim = nullptr;
    for (QAction* action : file->actions())
        if (action->data().toString() == QStringLiteral("_menuTrimVideo"))
            trim = action;
    ASSERT_NE(trim, nullptr);
    ASSERT_TRUE(trim->isVisible() && trim->isEnabled()) << "the launch installs the trim dialog";
    input.click(QPointF(file->mapToGlobal(file->actionGeometry(trim).center())));

    const QString cut = folder.filePath(QStringLiteral("take one_trimmed.mp4"));
    ASSERT_TRUE(waitUntil([&] { return QFileInfo::exists(cut) && test::loggedLines().contains(QStringLiteral("[CaptureMgr] Video trim completed: take one_trimmed.mp4")); }, 120s))
        << test::loggedLines().join(u'\n').toStdString();
    EXPECT_TRUE(answered);
    EXPECT_EQ(shownDuration, QStringLiteral("3.0"));
    EXPECT_NEAR(VideoStore::shared().duration(cut).result(), 1.0, 0.1);

    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    QCoreApplication::exec();
}

} // namespace
} // namespace vesk
