/*
 * Turns three stored inputs, visibility, recording state and capture activity, into one picture
 * and reports it through iconChanged. Each setter stores its value even while the item is hidden
 * and then runs refresh(), which decides from all three, so the setters may come in any order. A
 * timer made at the first blink drives tick() while a recording runs.
 */
#include "app/shell/TrayIconModel.h"

#include "foundation/SteadyClock.h"

namespace vesk::shell_model {

TrayIconModel::TrayIconModel(TimerFactory& timers, QObject* parent) : QObject(parent), m_timers(timers) {}

TrayIconModel::~TrayIconModel() = default;

void TrayIconModel::setVisible(bool visible) {
    m_visible = visible;
    refresh();
}

void TrayIconModel::setRecordingState(RecordingState state) {
    m_recordingState = state;
    refresh();
}

void TrayIconModel::setCapturing(bool capturing) {
    m_capturing = capturing;
    refresh();
}

bool TrayIconModel::isBlinking() const { return m_blinkTimer && m_blinkTimer->isActive(); }

void TrayIconModel::refresh() {
    if (!m_visible) {
        stopBlinking();
        return;
    }
    switch (m_recordingState) {
    case RecordingState::paused:
        stopBlinking();
        show(Icon::recording);
        return;
    case RecordingState::recording:
        startBlinking();
        return;
    case RecordingState::idle:
    case RecordingState::preparing:
    case RecordingState::stopping:
        stopBlinking();
        // Capture activity counts in these three states alone; during recording and pause it is
        // stored but does not change the picture.
        show(m_capturing ? Icon::capturing : Icon::normal);
        return;
    }
}

void TrayIconModel::startBlinking() {
    // A repeated refresh() must not restart the blink, or frequent setter calls would keep putting
    // off the next tick.
    if (isBlinking())
        return;
    m_blinkOn = true;
    show(Icon::recording);
    if (!m_blinkTimer)
        m_blinkTimer = m_timers.createTimer(this, [this] { tick(); });
    m_blinkTimer->start(kBlinkInterval);
}

void TrayIconModel::stopBlinking() {
    if (m_blinkTimer)
        m_blinkTimer->stop();
}

void TrayIconModel::tick() {
    // A tick that finds the recording over changes nothing; refresh() stops the timer.
    if (!m_visible || m_recordingState != RecordingState::recording)
        return;
    m_blinkOn = !m_blinkOn;
    show(m_blinkOn ? Icon::recording : Icon::normal);
    m_blinkTimer->start(kBlinkInterval);
}

void TrayIconModel::show(Icon icon) {
    m_icon = icon;
    emit iconChanged(icon);
}

} // namespace vesk::shell_model

#include "moc_TrayIconModel.cpp"
