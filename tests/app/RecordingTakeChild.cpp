// A process that records a take through the capture coordinator and the real recorder
// under a file size limit of its own, so that the recorder's writer fails when the file
// reaches it (the test's own files are not under the limit).
//
//   recording_take_child <save folder> <x,y,w,h in root pixels> <bytes>
//
// Prints "stop reason <domain>" when the recorder asks to stop, then, once the take has
// ended, "notice <text>" for each notice the main window was given and "entries <n>".
#include "app/CaptureRecordingEngine.h"
#include "capture/CaptureMgr.h"
#include "capture/RegionSelectionWindow.h"
#include "capture/ShutterSoundPlayer.h"
#include "capture/picker/SourcePickerOutcome.h"
#include "foundation/Cfg.h"
#include "foundation/Defaults.h"
#include "foundation/SteadyClock.h"
#include "recording/values/RecordingGeometry.h"
#include "support/CountingBeeper.h"
#include "support/CountingShutterSound.h"
#include "support/TestCaptureHost.h"
#include "support/TestCaptureLibrary.h"
#include "support/TestRecordingControls.h"
#include "ui/MainScreen.h"

#include "../recording/RecordingTestSupport.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>

using namespace vesk;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4)
        return 2;
    const QStringList r = args[2].split(QLatin1Char(','));
    const QRect root(r.value(0).toInt(), r.value(1).toInt(), r.value(2).toInt(), r.value(3).toInt());
    // Settings first, while nothing is limited.
    QTemporaryDir settings;
    Defaults defaults(settings.filePath(QStringLiteral("overlay.json")));
    Cfg::shared().setRecordSystemAudio(false);
    Cfg::shared().setRecordMicrophone(false);
    Cfg::shared().setRecordWebcam(false);
    const rlim_t bytes = args[3].toULongLong();
    const rlimit limit{bytes, bytes};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0)
        return 3;
    // Without this the kernel ends the process at the limit instead of failing the write.
    std::signal(SIGXFSZ, SIG_IGN);

    test::RecordingLibrary library(args[1]);
    ScreenRecordingSvc recorder(library.environment());
    CaptureRecordingEngine engine(recorder);
    RegionSelectionWindow overlay;
    overlay.setDefaults(&defaults);
    overlay.setSnapAreaScanner(nullptr);
    test::CountingBeeper beeper;
    ShutterSoundPlayer shutter(std::make_unique<test::CountingShutterSound>(), SystemClock::shared(), beeper);
    test::TestRecordingControls controls;
    test::TestCaptureHost host;
    test::TestCaptureLibrary captures(args[1]);
    CaptureMgr mgr(&shutter);
    mgr.setSelectionWindow(&overlay);
    mgr.setRecordingControls(&controls);
    mgr.setRecordingEngine(&engine);
    mgr.setHost(&host);
    mgr.setLibrary(&captures);
    mgr.setSessionBus(QDBusConnection::sessionBus());

    QObject::connect(&recorder, &ScreenRecordingSvc::stopRequested, &app, [](std::optional<Error> reason) {
        std::printf("stop reason %s\n", reason ? qPrintable(reason->domain) : "none");
        std::fflush(stdout);
    });
    QObject::connect(&mgr, &CaptureMgr::recordingStopFinished, &app, [&] {
        for (const QString& notice : host.recordingNotices)
            std::printf("notice %s\n", qPrintable(notice));
        std::printf("entries %d\n", int(captures.entries.size()));
        std::fflush(stdout);
        // A round trip through the bus after the file manager was asked, so the request has
        // left before the process ends.
        QDBusConnection::sessionBus().interface()->isServiceRegistered(QStringLiteral("org.freedesktop.FileManager1"));
        app.quit();
    });
    QTimer::singleShot(60000, &app, [&] { app.exit(5); });

    auto displays = ScreenRecordingSvc::sessionEnvironment().screens->displays();
    if (!displays || displays->empty())
        return 4;
    const double ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRectF points(root.x() / ratio, root.y() / ratio, root.width() / ratio, root.height() / ratio);
    mgr.handleSourcePickerOutcome(SourcePickerOutcome::picked(
            {SourcePickerResult::Display{displays->front().id, RecordingGeometry::flipVertically(points, mainScreenHeight())}}));
    controls.configuration.microphoneOn = false;
    controls.configuration.webcamOn = false;
    controls.configuration.systemAudioOn = false;
    controls.act(RecordingPanelAction::of(RecordingPanelAction::Kind::startRecording));
    return app.exec();
}
