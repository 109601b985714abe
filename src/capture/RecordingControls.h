#pragma once

#include "capture/CaptureRequest.h"
#include "recording/values/RecordingPanelAction.h"
#include "recording/values/RecordingPanelConfiguration.h"
#include "recording/values/WebcamPosition.h"

#include <QRectF>
#include <QSizeF>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace vesk {

// What the capture coordinator needs of the recording controls: the consent of a
// recording link, the floating recording panel and the region indicator around the
// recorded rectangle. The recording controls implement it; the application shell
// registers that implementation with CaptureMgr. Rectangles are global logical
// coordinates (y-down). GUI thread.
class RecordingControls {
public:
    // The movie's current size in pixels, asked again while the panel shows it.
    using OutputSizeProvider = std::function<std::optional<QSizeF>()>;
    using ActionCallback = std::function<void(const RecordingPanelAction&)>;
    enum class Device { microphone, camera };

    virtual ~RecordingControls() = default;

    // Shows the modal consent alert of a recording link, naming whether the microphone
    // and the webcam would be on; true when the user chose to start the recording.
    virtual bool confirmRecordingFromLink(const CaptureRequest& request, bool microphoneOn, bool webcamOn) = 0;

    // --- The panel ---
    // Opens the panel in set-up mode beside `recordedRect` (the area, the window cut to
    // its display, or the display). Without a provider the panel shows the
    // configuration's outputDimensions.
    virtual void show(const RecordingPanelConfiguration& configuration, std::uint32_t displayId, const QRectF& recordedRect,
                      OutputSizeProvider outputSizeProvider, ActionCallback actionCallback) = 0;
    // Closes the panel and then calls the dismiss callback once (and forgets it).
    // Harmless without a panel.
    virtual void dismiss() = 0;
    virtual bool isOpen() const = 0;
    virtual void setOnDismiss(std::function<void()> onDismiss) = 0;
    // The controls as they stand; nothing without a panel.
    virtual std::optional<RecordingPanelConfiguration> currentConfiguration() const = 0;
    // A device whose access request is in flight keeps its controls, and Start, disabled.
    virtual void setPermissionPending(Device device, bool pending) = 0;
    virtual bool permissionPending(Device device) const = 0;
    virtual void updateStartButtonEnabled() = 0;
    // Sets the microphone and webcam buttons' states.
    virtual void syncToggleButtons(bool microphoneOn, bool webcamOn) = 0;
    virtual void disableAllControls() = 0;
    // "Microphone Permission Needed" / "Camera Permission Needed".
    virtual void showPermissionAlert(Device device) = 0;

    // --- The region indicator ---
    // The indicator in set-up mode, with room for the webcam preview.
    virtual void showSetup(const QRectF& rect) = 0;
    // The indicator while recording: it frames what is recorded.
    virtual void showRecordingIndicator(const QRectF& rect) = 0;
    virtual void hide() = 0;
    virtual bool isSetupMode() const = 0;
    virtual void updateWebcamPreview(bool on, WebcamPosition position, double scale) = 0;

    // The X windows of the panel and the indicator that are on screen, which every
    // recording leaves out.
    virtual std::vector<std::uint32_t> windowIds() const = 0;
};

// A link (source urlScheme) that would start a recording without the user's hand: a
// direct recording, or a recording whose options ask to start by themselves.
bool needsLinkRecordingConsent(const CaptureRequest& request);

} // namespace vesk
