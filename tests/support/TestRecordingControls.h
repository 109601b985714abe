#pragma once

#include "capture/RecordingControls.h"

#include <functional>

namespace vesk::test {

// The consent alert of a recording link, answered by the test: `whileOpen` runs while the
// alert is "on screen", then `answer` is the user's choice.
struct TestRecordingControls final : RecordingControls {
    bool answer = false;
    std::function<void()> whileOpen;
    int asked = 0;
    bool microphoneOn = false;
    bool webcamOn = false;

    bool confirmRecordingFromLink(const CaptureRequest&, bool microphone, bool webcam) override {
        ++asked;
        microphoneOn = microphone;
        webcamOn = webcam;
        if (whileOpen)
            whileOpen();
        return answer;
    }
};

} // namespace vesk::test
