#pragma once

#include "foundation/ToolKind.h"
#include "settings/GlobalHotkeyEditor.h"
#include "settings/SettingsPorts.h"
#include "settings/SettingsTab.h"

#include "settings/view/SettingsControls.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>

class QHBoxLayout;
class QPushButton;
class QShortcut;
class QVBoxLayout;

namespace vesk {

class Cfg;
class HotkeyRecorder;
class PermissionBanner;
class SettingsTabItemView;
class SettingsVM;
class Timer;
class TimerFactory;

// The content of the settings window: the About header, the screen-permission banner, the
// tab bar and the page of the selected tab. Pages are built whole and replaced whole: a
// change of a setting made elsewhere, of the update state or (on the logs tab) of the log
// ring rebuilds the shown page; a page's own write to the settings is shown in place. The
// feedback page is the exception: it is built anew on every choice of its tab and never
// rebuilt while shown.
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

    // The settings window's automatic update check ("opened" when the window is shown, "tab
    // switched" when the settings tab is selected or built); nothing without an update manager.
    void evaluateAutomaticUpdateCheck(const QString& trigger);

    // General page parts that tests and the in-place updates reach.
    QLabel* historyLimitCaption() const { return m_historyLimitCaption; }
    QLabel* watermarkPauseCaption() const { return m_watermarkPauseCaption; }
    QPushButton* watermarkPauseButton() const;
    bool isWatermarkTimerRunning() const;
    // The last answer of the accessibility check, none before the first.
    std::optional<bool> accessibilityGranted() const { return m_accessibilityGranted; }
    // Asks again whether accessibility is on, off the GUI thread; the row follows.
    void checkAccessibility();
    // Rewrites the watermark row from the stored pause and starts or stops its countdown.
    void refreshWatermarkPauseRow();

    // The action of the shortcuts page's "Reset All": both override maps emptied.
    void resetAllShortcuts();
    // The rules behind the General page's global hot key block; they outlive its rebuilds.
    GlobalHotkeyEditor& hotkeyEditor() const { return *m_hotkeyEditor; }

    // The logs page's text, as shown and copied.
    QString logText() const;
    void refreshDebugSendState();
    // The consent alert; "Send" sends the pending report with this run's logs.
    void confirmSendDebugLogs();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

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

    // The General page, one builder per row.
    QWidget* makeGeneralPage();
    QWidget* makeUpdateSection();
    QWidget* makeSaveDirectoryRow();
    QWidget* makeAppearanceRow();
    QWidget* makeHistoryLimitRow();
    QWidget* makeCopyToClipboardRow();
    QWidget* makeWatermarkPauseRow();
    QWidget* makeAccessibilityRow();
    QWidget* makeGlobalHotkeyRows();
    QWidget* makeCaptureCommandRow(const GlobalHotkeyEditor::Command& command);
    void refreshGlobalHotkeyRows();
    void recordGlobalHotkey(const QString& id, std::optional<QKeyCombination> keys);
    void flashCopiedBadge(QLabel* badge);

    // The shortcuts page.
    QWidget* makeShortcutsPage();
    QWidget* makeToolShortcutRow(ToolKind tool);
    QWidget* makeCommandShortcutRow();
    void fillAccessibilityRow();
    void refreshChangeFolderButton();
    void _menuBarIconToggled(bool on);
    void _copyToggled(bool on);
    void _appearanceChanged(const QVariant& value);
    void _historyLimitChanged(const QVariant& value);
    void _autoUpdateToggled(bool on);
    void toggleWatermarkPause();
    void grantAccessibility();
    QDateTime wallNow() const;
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
    // The tab m_page was built for.
    SettingsTab m_pageTab = SettingsTab::settings;
    std::map<SettingsTab, SettingsTabItemView*> m_tabItems;
    bool m_rebuildPending = false;
    // The palette the header and the page were built with.
    QPalette m_builtPalette;

    // Widgets of the logs page while it is shown.
    QPointer<ActionButton> m_debugSendButton;
    QPointer<QLabel> m_debugSendStatus;
    QPointer<QPlainTextEdit> m_logView;
    std::unique_ptr<Timer> m_debugSendTimer;

    // Widgets of the General page while it is shown.
    QPointer<QLabel> m_historyLimitCaption;
    QPointer<QLabel> m_watermarkPauseCaption;
    QPointer<ActionButton> m_watermarkPauseButton;
    QPointer<QPushButton> m_changeFolderButton;
    QPointer<QWidget> m_accessibilityRow;
    // One countdown for the window, whichever watermark row is shown.
    std::unique_ptr<Timer> m_watermarkTimer;
    std::optional<bool> m_accessibilityGranted;
    // The last reason switching accessibility on failed, shown under the row.
    QString m_accessibilityError;
    // Answers of older checks are dropped: only the newest check speaks.
    quint64 m_accessibilityCheck = 0;

    // The global hot key block while it is shown: the status line and, per command id, the
    // recorder and the line under it.
    GlobalHotkeyEditor* m_hotkeyEditor = nullptr;
    QPointer<QLabel> m_hotkeyStatus;
    struct HotkeyRow {
        QPointer<HotkeyRecorder> recorder;
        QPointer<QLabel> message;
    };
    std::map<QString, HotkeyRow> m_hotkeyRows;
    // The token of each "Copied" badge's latest flash: only the newest one fades it out.
    std::map<const QObject*, quint64> m_copiedBadgeTokens;
    quint64 m_nextBadgeToken = 0;
};

} // namespace vesk
