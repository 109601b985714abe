#pragma once

#include "capture/RecordingControls.h"

#include <memory>

namespace vesk {

class LinkConsentPresenter;
class RecordingPanel;
class RecordingRegionIndicator;

// The recording controls as the capture coordinator uses them: the link consent alert,
// the floating panel and the region indicator. GUI thread.
class RecordingControlsAdapter final : public RecordingControls {
public:
    // The application's panel and indicator, with the message box for consent.
    RecordingControlsAdapter();
    RecordingControlsAdapter(RecordingPanel& panel, RecordingRegionIndicator& indicator,
                             std::unique_ptr<LinkConsentPresenter> consent);
    ~RecordingControlsAdapter() override;

    bool confirmRecordingFromLink(const CaptureRequest& request, bool microphoneOn, bool webcamOn) override;

    void show(const RecordingPanelConfiguration& configuration, std::uint32_t displayId, const QRectF& recordedRect,
              OutputSizeProvider outputSizeProvider, ActionCallback actionCallback) override;
    void dismiss() override;
    bool isOpen() const override;
    void setOnDismiss(std::function<void()> onDismiss) override;
    std::optional<RecordingPanelConfiguration> currentConfiguration() const override;
    void setPermissionPending(Device device, bool pending) override;
    bool permissionPending(Device device) const override;
    void updateStartButtonEnabled() override;
    void syncToggleButtons(bool microphoneOn, bool webcamOn) override;
    void disableAllControls() override;
    void showPermissionAlert(Device device) override;

    void showSetup(const QRectF& rect) override;
    // Also moves the panel out of the framed area when it lies over it.
    void showRecordingIndicator(const QRectF& rect) override;
    void hide() override;
    bool isSetupMode() const override;
    void updateWebcamPreview(bool on, WebcamPosition position, double scale) override;

    std::vector<std::uint32_t> windowIds() const override;

private:
    RecordingPanel& m_panel;
    RecordingRegionIndicator& m_indicator;
    std::unique_ptr<LinkConsentPresenter> m_consent;
};

} // namespace vesk
