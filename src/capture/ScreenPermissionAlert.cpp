/*
 * Explains to the user why the screen could not be read and offers ways out. forFailure() turns a
 * failure into texts and decides whether a settings button makes sense; the presenter shows them
 * in a modal box and maps the clicked button to a Response. Acting on that response is left to the
 * caller, for example with openScreenshotPrivacySettings(), which looks the settings page up
 * again.
 */
#include "capture/ScreenPermissionAlert.h"

#include "foundation/AppLogger.h"
#include "foundation/Localization.h"

#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>

namespace vesk {

ScreenPermissionAlert ScreenPermissionAlert::forFailure(ScreenAccessCheck::Failure failure) {
    using Failure = ScreenAccessCheck::Failure;
    ScreenPermissionAlert alert;
    alert.messageText = localized("Screen Recording Permission Required");
    switch (failure) {
    case Failure::portal:
        alert.informativeText = localized(
            "Vesk takes screenshots through the desktop portal, which did not answer or refused.\n\n"
            "Make sure xdg-desktop-portal and the portal of your desktop are installed and running, and that "
            "Vesk may take screenshots in your desktop's privacy settings. Then quit and reopen Vesk.");
        // Uses the same lookup as openScreenshotPrivacySettings(), so the button appears only when
        // a page was found at this moment. The other failures leave it off.
        alert.offersOpenSettings = screenshotPrivacySettings().has_value();
        break;
    case Failure::xServer:
        alert.informativeText = localized(
            "Vesk could not read the screen from the X server.\n\n"
            "Start Vesk from within your desktop session, so that it may connect to your display (the DISPLAY "
            "and XAUTHORITY variables), then quit and reopen Vesk.");
        break;
    // `none` shares this text, so that an alert built without a specific failure still has an
    // explanation.
    case Failure::none:
    case Failure::noScreenLayer:
        alert.informativeText = localized(
            "Vesk found no screen to read: no X server and no desktop portal answered.\n\n"
            "Start Vesk from within your desktop session, so that it may reach your display and the session "
            "bus, then quit and reopen Vesk.");
        break;
    }
    return alert;
}

// Blocks in exec() until the user has answered, while events go on being handled.
ScreenPermissionAlert::Response MessageBoxPermissionAlertPresenter::present(const ScreenPermissionAlert& alert) {
    QMessageBox box(QMessageBox::Warning, QString(), alert.messageText);
    box.setInformativeText(alert.informativeText);
    // Stays null when the button is not offered; the default button and the result check below
    // depend on that.
    QPushButton* settings = alert.offersOpenSettings ? box.addButton(localized("Open Settings"), QMessageBox::AcceptRole) : nullptr;
    // A lone "&" would mark a mnemonic and vanish from the button.
    QPushButton* relaunch = box.addButton(localized("Quit & Reopen").replace(QLatin1Char('&'), QStringLiteral("&&")),
                                          QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(localized("Cancel"), QMessageBox::RejectRole);
    // Return opens the settings where they are offered and otherwise relaunches.
    box.setDefaultButton(settings ? settings : relaunch);
    box.setEscapeButton(cancel);
    box.exec();
    // The null test matters: with no settings button and no clicked button, both sides would be
    // null and compare equal.
    if (settings && box.clickedButton() == settings)
        return ScreenPermissionAlert::Response::openSettings;
    if (box.clickedButton() == relaunch)
        return ScreenPermissionAlert::Response::quitAndReopen;
    return ScreenPermissionAlert::Response::cancel;
}

std::optional<DesktopSettingsPage> screenshotPrivacySettings() {
    // GNOME keeps the screenshot permission of each application on its Applications page.
    return desktopPrivacySettings(QStringLiteral("applications"));
}

std::optional<DesktopSettingsPage> desktopPrivacySettings(const QString& gnomePanel) {
    // The variable is a list separated by colons. "ubuntu:GNOME" gives two entries and matches,
    // "GNOME-Flashback" does not, as whole entries are compared, and an unset variable gives an
    // empty list.
    const QStringList desktops = qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (desktops.contains(QStringLiteral("GNOME"), Qt::CaseInsensitive)) {
        // Gives the full path found through PATH, or an empty string when the program is not
        // installed.
        const QString program = QStandardPaths::findExecutable(QStringLiteral("gnome-control-center"));
        if (!program.isEmpty())
            return DesktopSettingsPage{program, {gnomePanel}};
    }
    return std::nullopt;
}

bool openScreenshotPrivacySettings() {
    const std::optional<DesktopSettingsPage> page = screenshotPrivacySettings();
    // A missing page and a program that did not start both end in the log line below.
    if (page && QProcess::startDetached(page->program, page->arguments))
        return true;
    AppLogger::log(QStringLiteral("[Permission] The desktop's privacy settings could not be opened"), LogLevel::error);
    return false;
}

} // namespace vesk
