#pragma once

#include "capture/ScreenRecordingPermission.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace vesk {

// The alert of a capture that could not read the screen: what failed and how to fix it.
struct ScreenPermissionAlert {
    enum class Response { openSettings, quitAndReopen, cancel };

    QString messageText;
    QString informativeText;
    // "Open Settings" is offered only where the desktop has a settings page that helps.
    bool offersOpenSettings = false;

    // The texts for `failure` (localised), with the settings button when the portal
    // failed on a desktop whose screenshot privacy settings we know how to open.
    static ScreenPermissionAlert forFailure(ScreenAccessCheck::Failure failure);
};

// Shows the alert modally and returns the user's choice. The application's is a message
// box; tests answer it themselves. GUI thread.
class ScreenPermissionAlertPresenter {
public:
    virtual ~ScreenPermissionAlertPresenter() = default;
    virtual ScreenPermissionAlert::Response present(const ScreenPermissionAlert& alert) = 0;
};

// The buttons "Open Settings" (when offered), "Quit & Reopen" and "Cancel"; Escape is
// Cancel.
class MessageBoxPermissionAlertPresenter final : public ScreenPermissionAlertPresenter {
public:
    ScreenPermissionAlert::Response present(const ScreenPermissionAlert& alert) override;
};

// The desktop's own page for the screenshot permissions of applications, as a program to
// start; nothing on desktops without a known one.
struct DesktopSettingsPage {
    QString program;
    QStringList arguments;
};
std::optional<DesktopSettingsPage> screenshotPrivacySettings();
// The desktop's privacy page for one kind of device ("camera", "microphone") or
// permission, named as GNOME's settings name its panels; nothing where none is known.
std::optional<DesktopSettingsPage> desktopPrivacySettings(const QString& gnomePanel);
// Starts it, detached; false (logged) when there is none or it did not start.
bool openScreenshotPrivacySettings();

} // namespace vesk
