#pragma once

#include "recording/values/RecordingState.h"

#include <QObject>

#include <chrono>
#include <memory>

namespace vesk {
class Timer;
class TimerFactory;
} // namespace vesk

namespace vesk::shell_model {

// Which picture the tray item shows: the normal mark; the capturing one while a capture
// or a recording set-up runs; while recording, the recording mark blinking with the
// normal one every 0.6 s; while paused, the recording mark held steady. A hidden item
// changes nothing and does not blink. GUI thread only.
class TrayIconModel : public QObject {
    Q_OBJECT
public:
    enum class Icon { normal, recording, capturing };
    static constexpr std::chrono::milliseconds kBlinkInterval{600};

    explicit TrayIconModel(TimerFactory& timers, QObject* parent = nullptr);
    ~TrayIconModel() override;

    void setVisible(bool visible);
    void setRecordingState(RecordingState state);
    void setCapturing(bool capturing);

    Icon icon() const { return m_icon; }
    bool isBlinking() const;
    bool isVisible() const { return m_visible; }

signals:
    // Every time the picture is set, also to the same one.
    void iconChanged(vesk::shell_model::TrayIconModel::Icon icon);

private:
    void refresh();
    void startBlinking();
    void stopBlinking();
    void tick();
    void show(Icon icon);

    TimerFactory& m_timers;
    std::unique_ptr<Timer> m_blinkTimer;
    bool m_visible = false;
    bool m_blinkOn = false;
    bool m_capturing = false;
    RecordingState m_recordingState = RecordingState::idle;
    Icon m_icon = Icon::normal;
};

} // namespace vesk::shell_model
