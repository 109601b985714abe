// A settings file that is not JSON: the window opens with the defaults, and its first
// change keeps the user's old bytes aside before it writes a new file.
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "settings/view/SettingsRootView.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/settings/TestDebugLogPort.h"
#include "ui/SwitchToggle.h"

#include <QApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using test::waitUntil;

// A file that cannot be opened yields a marker text, which keeps it apart from an empty file in
// the comparisons and failure messages.
QByteArray contents(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("(missing)");
}

TEST(DamagedDefaults, WindowOpensWithDefaultsAndTheFirstChangeKeepsTheOldFile) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("defaults.json"));
    // Cut off inside the word false, so it does not parse. The default is true, which lets the
    // switch show whether anything was salvaged from this text.
    const QByteArray damaged = "{\"vesk.autoSendCrashDebugLogs\": fals";
    {
        // The enclosing block closes the file, and so flushes it, before Defaults opens the same
        // path.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(damaged);
    }
    Defaults defaults(path);
    Cfg cfg(defaults, dir.path());
    test::ManualClock clock;
    // The switch is offered where the debug-log service exists.
    test::TestDebugLogPort debugLog(clock);
    SettingsServices services;
    services.debugLog = &debugLog;
    SettingsRootView root(cfg, services, SettingsTab::logs, clock);
    root.resize(960, 620);
    root.show();
    root.activateWindow();
    // The click below is a real X event, so the window must be on the screen and active first.
    ASSERT_TRUE(waitUntil([&] { return root.windowHandle()->isExposed() && QApplication::activeWindow() == &root; }));

    auto* toggle = root.currentPage()->findChild<SwitchToggle*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked()) << "the default, not the damaged file's value";
    test::XTestInput().click(QPointF(toggle->mapToGlobal(toggle->rect().center())));
    // The click arrives through the X server some time later, hence the wait before the files are
    // examined.
    ASSERT_TRUE(waitUntil([&] { return !cfg.autoSendCrashDebugLogs(); }));

    // The old content is kept next to the settings file, byte for byte, under the added suffix.
    EXPECT_EQ(contents(path + QStringLiteral(".damaged")), damaged);
    const QJsonDocument written = QJsonDocument::fromJson(contents(path));
    ASSERT_TRUE(written.isObject()) << contents(path).toStdString();
    // The new file has to be a valid JSON object that holds the changed setting.
    EXPECT_TRUE(written.object().contains(QStringLiteral("vesk.autoSendCrashDebugLogs"))) << contents(path).toStdString();
}

} // namespace
} // namespace vesk
