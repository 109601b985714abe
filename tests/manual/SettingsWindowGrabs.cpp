// Opens the settings window on each tab, in the light and the dark palette, and saves what
// the X screen shows of it as PNG files into the folder given as the only argument, for a
// person to look at. Run it on a display with a window manager, e.g.
//   tests/support/run-x11-test build/test/tests/manual/manual_settings_grabs /tmp/grabs
#include "foundation/AppLogger.h"
#include "settings/view/AboutWindowController.h"
#include "support/ManualClock.h"
#include "support/settings/TestDebugLogPort.h"
#include "support/settings/TestUpdatePort.h"
#include "ui/FusionAppearance.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QScreen>
#include <QTemporaryDir>
#include <QWindow>

#include <cstdio>

using namespace vesk;

namespace {

void settle(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char** argv) {
    // Settings and state of a throw-away home, never the user's.
    QTemporaryDir home;
    for (const char* variable : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        qputenv(variable, home.path().toLocal8Bit() + '/' + variable);
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: manual_settings_grabs <folder>\n");
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    QDir().mkpath(folder);

    test::ManualClock clock;
    test::TestUpdatePort updates;
    updates.setStatus({UpdatePort::Status::Kind::updateAvailable, QStringLiteral("0.2.0"), 0, {}});
    test::TestDebugLogPort debugLog(clock);
    AppLogger::log(QStringLiteral("[Capture] Area capture saved"), LogLevel::success);
    AppLogger::log(QStringLiteral("[Library] <b>markup</b> stays text"), LogLevel::warning);
    AppLogger::log(QStringLiteral("[Export] Could not write the file"), LogLevel::error);
    AboutWindowController& controller = AboutWindowController::shared();
    controller.setTimerFactory(clock);
    SettingsServices services;
    services.updater = &updates;
    services.debugLog = &debugLog;
    controller.setServices(std::move(services));

    int saved = 0;
    for (const bool dark : {false, true}) {
        QApplication::setPalette(dark ? FusionAppearance::darkPalette() : FusionAppearance::lightPalette());
        for (const SettingsTab tab : kSettingsTabs) {
            controller.show(tab);
            settle(700);
            QWidget* window = controller.window();
            // Relative to the screen the window is on.
            const QRect frame = window->frameGeometry().translated(-window->screen()->geometry().topLeft());
            const QImage shot = window->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).toImage();
            const QString name = QStringLiteral("%1/%2-%3.png").arg(folder).arg(settingsTabIndex(tab) + 1).arg(dark ? "dark" : "light");
            saved += shot.save(name) ? 1 : 0;
        }
    }
    controller.window()->close();
    settle(100);
    std::printf("%d grabs saved in %s\n", saved, qPrintable(folder));
    return saved == 10 ? 0 : 1;
}
