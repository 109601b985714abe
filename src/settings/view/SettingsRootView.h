#pragma once

#include "settings/SettingsPorts.h"
#include "settings/SettingsTab.h"

#include "settings/view/SettingsControls.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QHBoxLayout;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class Cfg;
class PermissionBanner;
class SettingsTabItemView;
class SettingsVM;
class Timer;
class TimerFactory;

// The content of the settings window: the About header, the screen-permission banner, the
// tab bar and the page of the selected tab. Pages are built whole and replaced whole: a
// change of a setting made elsewhere, of the update state or (on the logs tab) of the log
// ring rebuilds the shown page; a page's own write to the settings is shown in place.
class SettingsRootView : public QWidget {
    Q_OBJECT
public:
    SettingsRootView(Cfg& cfg, SettingsServices services, SettingsTab initialTab, TimerFactory& timers,
                     QWidget* parent = nullptr);
    ~SettingsRootView() override;

    SettingsVM& vm() const { return *m_vm; }
    SettingsTab selectedTab() const;
    // The action of a tab item and of the digit keys; the shown tab is built anew.
    void selectTab(SettingsTab tab);
    void refreshTabItems();
    void showSelectedPage();
    // A rebuild in a later turn of the event loop; requests made before it runs share it.
    void scheduleRebuild();
    void rebuild();

    // What tests and the window look at.
    QWidget* currentPage() const { return m_page; }
    SettingsTabItemView* tabItem(SettingsTab tab) const;
    QWidget* tabBar() const { return m_tabBar; }
    QWidget* header() const { return m_headerBox; }
    PermissionBanner* permissionBanner() const { return m_banner; }
    QPushButton* debugSendButton() const;
    QLabel* debugSendStatus() const { return m_debugSendStatus; }
    QPlainTextEdit* logView() const { return m_logView; }

    // The logs page's text, as shown and copied.
    QString logText() const;
    void refreshDebugSendState();
    // The consent alert; "Send" sends the pending report with this run's logs.
    void confirmSendDebugLogs();

protected:
    void changeEvent(QEvent* event) override;

private:
    void buildLayout();
    void rebuildHeader();
    void onCfgChanged(bool ownWrite);
    QWidget* makePage(SettingsTab tab);
    QWidget* makeNotAvailablePage(const QString& text);
    QWidget* makeChangelogPage();
    QWidget* makeFeedbackPage();
    QWidget* makeLogsPage();
    void _autoSendCrashLogsToggled(bool on);
    void copyLogs();
    void clearLogs();

    SettingsVM* m_vm;
    TimerFactory& m_timers;
    QHBoxLayout* m_header = nullptr;
    QWidget* m_headerBox = nullptr;
    PermissionBanner* m_banner = nullptr;
    QWidget* m_tabBar = nullptr;
    QVBoxLayout* m_content = nullptr;
    QPointer<QWidget> m_page;
    std::map<SettingsTab, SettingsTabItemView*> m_tabItems;
    bool m_rebuildPending = false;
    // The palette the header and the page were built with.
    QPalette m_builtPalette;

    // Widgets of the logs page while it is shown.
    QPointer<ActionButton> m_debugSendButton;
    QPointer<QLabel> m_debugSendStatus;
    QPointer<QPlainTextEdit> m_logView;
    std::unique_ptr<Timer> m_debugSendTimer;
};

} // namespace vesk
