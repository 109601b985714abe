#pragma once

#include "recording/controls/RecordingFeed.h"

namespace vesk::test {

// The recorder's live values as a test sets them: each set stores the value and
// announces it, as the recorder does from its threads.
class ScriptedRecordingFeed final : public RecordingFeed {
public:
    RecordingState state() const override { return m_state; }
    int elapsedSeconds() const override { return m_elapsed; }
    float micLevel() const override { return m_mic; }
    float recordingAudioLevel() const override { return m_audio; }
    QImage webcamPreview() const override { return m_preview; }

    void setState(RecordingState state) {
        m_state = state;
        emit stateChanged(state);
    }
    void setElapsedSeconds(int seconds) {
        m_elapsed = seconds;
        emit elapsedSecondsChanged(seconds);
    }
    void setMicLevel(float level) {
        m_mic = level;
        emit micLevelChanged(level);
    }
    void setRecordingAudioLevel(float level) {
        m_audio = level;
        emit recordingAudioLevelChanged(level);
    }
    void setWebcamPreview(const QImage& image) {
        m_preview = image;
        emit webcamPreviewChanged(image);
    }

    // Who listens now, summed over the five values.
    int listeners() const {
        return receivers(SIGNAL(stateChanged(vesk::RecordingState))) + receivers(SIGNAL(elapsedSecondsChanged(int)))
               + receivers(SIGNAL(micLevelChanged(float))) + receivers(SIGNAL(recordingAudioLevelChanged(float)))
               + receivers(SIGNAL(webcamPreviewChanged(QImage)));
    }

private:
    RecordingState m_state = RecordingState::idle;
    int m_elapsed = 0;
    float m_mic = 0;
    float m_audio = 0;
    QImage m_preview;
};

} // namespace vesk::test
