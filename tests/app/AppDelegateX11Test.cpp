// The application delegate's launch and end in this process, with the launch's services as
// a script: what is started before what, and what the end records on each way out.
#include "app/AppDelegate.h"

#include "support/ScriptedLaunchPorts.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

using namespace std::chrono_literals;

namespace vesk {
namespace {

using test::waitUntil;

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
    AppDelegate::Options options;
    // No logind in this test: nothing answers on this bus.
    options.systemBus = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent-vesk-bus"),
                                                      QStringLiteral("vesk-no-system-bus"));
    options.launch = script.ports();
    AppDelegate delegate(options);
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

} // namespace
} // namespace vesk
