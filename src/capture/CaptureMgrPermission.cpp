// The permission gate of a capture, its alert and the relaunch that the alert offers.
#include "capture/CaptureMgr.h"

#include "foundation/AppLogger.h"
#include "foundation/SteadyClock.h"

#include <QCoreApplication>
#include <QProcess>

namespace vesk {
namespace {

using namespace std::chrono_literals;

// The pause between the gate and the dispatch, which lets the main window's hiding reach
// the screen before anything is grabbed.
constexpr auto kDispatchPause = 50ms;
// A new instance has started; this one makes way.
constexpr auto kQuitAfterRelaunch = 400ms;

} // namespace

void CaptureMgr::runCaptureTask(const CaptureRequest& request) {
    hasScreenRecordingPermission(source(), m_bus).then(this, [this, request](ScreenAccessCheck check) {
        if (check.granted()) {
            timers().singleShot(kDispatchPause, this, [this, request] { performCapture(request); });
            return;
        }
        AppLogger::log(QStringLiteral("[CaptureMgr] Screen recording permission missing; requesting user authorization"),
                       LogLevel::warning);
        abandon(CaptureCancellationWindowRestore::foreground);
        if (m_permissionAlertShownThisSession)
            return;
        m_permissionAlertShownThisSession = true;
        showScreenRecordingPermissionAlert(check.failure);
    });
}

ScreenPermissionAlertPresenter& CaptureMgr::alertPresenter() {
    if (m_alertPresenter)
        return *m_alertPresenter;
    if (!m_messageBox)
        m_messageBox = std::make_unique<MessageBoxPermissionAlertPresenter>();
    return *m_messageBox;
}

void CaptureMgr::showScreenRecordingPermissionAlert(ScreenAccessCheck::Failure failure) {
    switch (alertPresenter().present(ScreenPermissionAlert::forFailure(failure))) {
    case ScreenPermissionAlert::Response::openSettings:
        openScreenshotPrivacySettings();
        return;
    case ScreenPermissionAlert::Response::quitAndReopen:
        relaunchApplication();
        return;
    case ScreenPermissionAlert::Response::cancel:
        return;
    }
}

void CaptureMgr::relaunchApplication() {
    // The new instance is told to wait for this one to exit, so that it does not hand its
    // start-up over to an instance that is about to quit.
    QProcess process;
    process.setProgram(m_relaunchProgram);
    process.setArguments({QString::fromLatin1(kRelaunchAfterArgument), QString::number(QCoreApplication::applicationPid())});
    process.setStandardInputFile(QProcess::nullDevice());
    if (!process.startDetached()) {
        const Error error = Error(QStringLiteral("vesk.process"), int(process.error()), process.errorString());
        AppLogger::log(QStringLiteral("[CaptureMgr] Relaunch failed: ") + describeErrorChain(error), LogLevel::error);
        return;
    }
    timers().singleShot(kQuitAfterRelaunch, this, [this] {
        if (m_quit)
            m_quit();
    });
}

} // namespace vesk
