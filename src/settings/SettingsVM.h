#pragma once

#include "settings/SettingsPorts.h"
#include "settings/SettingsTab.h"

#include "recording/values/RecordingState.h"

#include <QObject>
#include <QVariant>

namespace vesk {

class Cfg;

// The settings window's model: the settings it edits, the services it shows and the tab it
// shows. It turns the many change signals of its sources into one signal per kind, and
// tells a page's own writes to the settings from changes made elsewhere (the main window,
// the tray), which must rebuild the page. GUI thread only.
class SettingsVM : public QObject {
    Q_OBJECT
public:
    // The notification that selects a tab while the window is open; its object is a map
    // whose integer "index" names the tab.
    static constexpr const char* kTabChangeNotification = "vesk.settings.tabChange";

    SettingsVM(Cfg& cfg, SettingsServices services, SettingsTab initialTab, QObject* parent = nullptr);

    Cfg& cfg() const { return m_cfg; }
    UpdatePort* updater() const { return m_services.updater; }
    DebugLogPort* debugLog() const { return m_services.debugLog; }
    const FeedbackViewFactory& feedbackFactory() const { return m_services.feedback; }
    const SettingsServices& services() const { return m_services; }

    // Whether vesk: links reach this program, so desktop shortcuts can start captures; the
    // window feeds it from the link registration.
    bool isFenuInstalled() const { return m_fenuInstalled; }
    void setFenuInstalled(bool installed);

    // The recording engine's state: the save folder cannot change while it is not idle.
    // The application feeds it from the engine.
    RecordingState recordingState() const { return m_recordingState; }
    void setRecordingState(RecordingState state);

    SettingsTab selectedTab() const { return m_selectedTab; }
    // Selects the tab; selecting the shown tab again announces it all the same, so its page
    // is built anew.
    void selectTab(SettingsTab tab);
    // An index outside 0 to 4 changes nothing.
    void selectTabIndex(int index);
    // The tab-change notification's object: only a map holding an integer "index" counts.
    void handleTabChangeRequest(const QVariant& object);

    // A page's own write to the settings: the change it causes arrives as cfgChanged(true)
    // and is shown in place. Writes nest.
    class OwnWrite {
    public:
        explicit OwnWrite(SettingsVM& vm) : m_vm(vm) { ++m_vm.m_ownWrites; }
        ~OwnWrite() { --m_vm.m_ownWrites; }
        OwnWrite(const OwnWrite&) = delete;
        OwnWrite& operator=(const OwnWrite&) = delete;

    private:
        SettingsVM& m_vm;
    };

signals:
    // A setting changed; `ownWrite` when a page's own write caused it.
    void cfgChanged(bool ownWrite);
    void updateChanged();
    void logsChanged();
    void debugLogChanged();
    void fenuInstalledChanged(bool installed);
    void selectedTabChanged(vesk::SettingsTab tab);
    void recordingStateChanged(vesk::RecordingState state);

private slots:
    void onCfgNotify();

private:
    Cfg& m_cfg;
    SettingsServices m_services;
    SettingsTab m_selectedTab;
    bool m_fenuInstalled = false;
    RecordingState m_recordingState = RecordingState::idle;
    int m_ownWrites = 0;
};

} // namespace vesk
