#pragma once

#include "capture/CaptureRequest.h"

namespace vesk {

// What the capture coordinator needs of the recording controls before a recording link
// may start a recording: the user's consent. The recording controls implement it; the
// application shell registers that implementation with CaptureMgr. GUI thread.
class RecordingControls {
public:
    virtual ~RecordingControls() = default;

    // Shows the modal consent alert of a recording link, naming whether the microphone
    // and the webcam would be on; true when the user chose to start the recording.
    virtual bool confirmRecordingFromLink(const CaptureRequest& request, bool microphoneOn, bool webcamOn) = 0;
};

// A link (source urlScheme) that would start a recording without the user's hand: a
// direct recording, or a recording whose options ask to start by themselves.
bool needsLinkRecordingConsent(const CaptureRequest& request);

} // namespace vesk
