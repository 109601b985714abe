#pragma once

#include "app/shell/RecordingCommandPort.h"
#include "settings/SettingsPorts.h"
#include "settings/SettingsTab.h"
#include "settings/view/SettingsRootView.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

class QKeyEvent;

namespace vesk {


class TimerFactory;

// Owns the settings window: one window at a time, built on the first show and dropped on
// close (the next show builds a fresh window and root view). Its keys: Ctrl+W closes it,
// also while a field is edited; the digits 1 to 5 without modifiers select a tab unless a
// text field has the focus. Keys of other windows are never looked at. GUI thread only.
class AboutWindowController : public QObject {
    Q_OBJECT
public:
    static AboutWindowController& shared();

    // The services the next window is built with (a shown window keeps its own).
    void setServices(SettingsServices services) { m_services = std::move(services); }
    // The timers of the logs page's refresh; the system clock unless a test steps its own.
    void setTimerFactory(TimerFactory& timers) { m_timers = &timers; }

    // The recording engine, whose state the window follows (the save folder cannot change
    // while it records); not owned, none until the application has one.
    void setRecordingPort(shell_model::RecordingCommandPort* recording) { m_recording = recording; }

    // Shows the window on `tab`, building it when there is none, and brings it to the front.
    void show(SettingsTab tab);

    QWidget* window() const { return m_window; }
    SettingsRootView* rootView() const { return m_rootView; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    AboutWindowController();
    enum class KeyAction { pass, close, selectTab };
    KeyAction keyAction(const QKeyEvent& event, int* tabIndex) const;
    void watchFocus(QWidget* now);

    QPointer<QWidget> m_window;
    QPointer<SettingsRootView> m_rootView;
    QPointer<QWidget> m_watchedFocus;
    SettingsServices m_services;
    TimerFactory* m_timers;
    QPointer<shell_model::RecordingCommandPort> m_recording;
};

} // namespace vesk
