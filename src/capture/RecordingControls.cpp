/*
 * Among recordings requested by a link, recordDirect needs consent by itself, the other modes only
 * with autoStart in their configuration.
 */
#include "capture/RecordingControls.h"

namespace vesk {

bool needsLinkRecordingConsent(const CaptureRequest& request) {
    if (request.source != CaptureRequest::Source::urlScheme || !CaptureModes::isRecordingMode(request.mode))
        return false;
    return request.mode == CaptureMode::recordDirect || (request.recordingConfig && request.recordingConfig->autoStart);
}

} // namespace vesk
