#pragma once

#include "app/shell/RecordingCommandPort.h"

namespace vesk::test {

// The recording engine as the shell sees it, in a state the test sets; counts what the
// shell asked of it.
class TestRecordingState final : public shell_model::RecordingCommandPort {
    Q_OBJECT
public:
    using RecordingCommandPort::RecordingCommandPort;

    RecordingState state() const override { return m_state; }
    void setState(RecordingState state) {
        m_state = state;
        emit stateChanged(state);
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    void stop() override { ++stops; }

    int pauses = 0;
    int resumes = 0;
    int stops = 0;

private:
    RecordingState m_state = RecordingState::idle;
};

} // namespace vesk::test
