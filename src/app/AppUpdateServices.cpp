/*
 * Tells the updater whether the application is in the middle of work, and gives the settings
 * window its view of the update manager. The probe asks process-wide shared objects afresh on
 * every call and keeps nothing but the scroll-capture pointer. The settings port stores no update
 * state either: it translates the manager's status, forwards the commands and relays its change
 * signal, after which a listener reads the getters again.
 */
#include "app/AppUpdateServices.h"

#include "app/model/MainWindowVM.h"
#include "capture/CaptureMgr.h"
#include "capture/RegionSelectionWindow.h"
#include "capture/ScrollCapture.h"
#include "editor/EditorVM.h"
#include "export/view/ExportProgressSheet.h"
#include "recording/ScreenRecordingSvc.h"
#include "update/UpdateMgr.h"
#include "video/model/VideoEditorVM.h"

namespace vesk {

// Returns at the first check that finds work. Only when the earlier ones find none does the
// selection overlay decide the answer.
bool AppBusyProbeImpl::isAppBusy() const {
    if (CaptureMgr::shared().captureActive())
        return true;
    // Every state other than idle counts as busy, not just a take that is being written.
    if (ScreenRecordingSvc::shared().state() != RecordingState::idle)
        return true;
    // The pointer is not owned and is null until one is registered. Whoever registered it must set
    // it back to null before the scroll capture is destroyed, or this line reads a dead object.
    if (m_scroll && m_scroll->hasSession())
        return true;
    if (activeExportSheetCount() > 0)
        return true;
    const EditorMode& mode = MainWindowVM::shared().editorMode();
    // An open editor alone does not make the application busy; it has to hold unsaved changes.
    if (const auto& image = imageEditorOf(mode); image && image->hasUnsavedChanges())
        return true;
    if (const auto& video = videoEditorOf(mode); video && video->hasUnsavedEdits())
        return true;
    return RegionSelectionWindow::shared().isBusy();
}

SettingsUpdatePort::SettingsUpdatePort(UpdateMgr& manager, QObject* parent) : UpdatePort(parent), m_manager(manager) {
    connect(&m_manager, &UpdateMgr::changed, this, &UpdatePort::changed);
}

UpdatePort::Status SettingsUpdatePort::status() const {
    const UpdateCheckStatus s = m_manager.checkStatus();
    Status out;
    using K = UpdateCheckStatus::Kind;
    // The two enums are matched by name, so their order may differ. There is no default case: a
    // kind added to the manager needs its own line here, or the status keeps the kind it was
    // constructed with.
    switch (s.kind()) {
    case K::idle: out.kind = Status::Kind::idle; break;
    case K::checking: out.kind = Status::Kind::checking; break;
    case K::upToDate: out.kind = Status::Kind::upToDate; break;
    case K::updateAvailable: out.kind = Status::Kind::updateAvailable; break;
    case K::downloading: out.kind = Status::Kind::downloading; break;
    case K::readyToInstall: out.kind = Status::Kind::readyToInstall; break;
    case K::error: out.kind = Status::Kind::error; break;
    }
    // Copied whatever the kind is, so a reader has to look at the kind first to know which of the
    // three matters.
    out.version = s.version();
    out.progress = s.progress();
    out.message = s.text();
    return out;
}

bool SettingsUpdatePort::isChecking() const { return m_manager.isChecking(); }
bool SettingsUpdatePort::autoUpdateEnabled() const { return m_manager.autoUpdateEnabled(); }
std::optional<QDateTime> SettingsUpdatePort::lastUpdateCheckDate() const { return m_manager.lastUpdateCheckDate(); }
void SettingsUpdatePort::setAutoUpdateEnabled(bool enabled) { m_manager.setAutoUpdateEnabled(enabled); }
void SettingsUpdatePort::checkForUpdatesManually() { m_manager.checkForUpdatesManually(); }
void SettingsUpdatePort::installUpdateAndRelaunch() { m_manager.installUpdateAndRelaunch(); }
void SettingsUpdatePort::backgroundCheckIfNeeded() { m_manager.backgroundCheckIfNeeded(); }
void SettingsUpdatePort::downloadAndInstall() { m_manager.downloadAndInstall(); }
QString SettingsUpdatePort::unavailableReason() const { return UpdateMgr::unavailableText(m_manager.availability()); }

} // namespace vesk
