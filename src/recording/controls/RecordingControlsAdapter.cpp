/*
 * Forwards the capture coordinator's calls to a floating panel and a region indicator, and the
 * link question to a consent presenter it owns. Panel and indicator are borrowed references and
 * must outlive it. Calls about the panel's controls go through its present view, so without one
 * they do nothing or give an empty or false answer. A hook placed in the panel on construction is
 * taken out again on destruction.
 */
#include "recording/controls/RecordingControlsAdapter.h"

#include "capture/RegionSelectionWindow.h"
#include "recording/controls/IndicatorGeometry.h"
#include "recording/controls/LinkConsentAlert.h"
#include "recording/controls/RecordingPanel.h"
#include "recording/controls/RecordingRegionIndicator.h"

namespace vesk {

RecordingControlsAdapter::RecordingControlsAdapter()
    : RecordingControlsAdapter(RecordingPanel::shared(), RecordingRegionIndicator::shared(),
                               std::make_unique<MessageBoxLinkConsent>()) {}

RecordingControlsAdapter::RecordingControlsAdapter(RecordingPanel& panel, RecordingRegionIndicator& indicator,
                                                   std::unique_ptr<LinkConsentPresenter> consent)
    : m_panel(panel), m_indicator(indicator), m_consent(std::move(consent)) {
    RecordingRegionIndicator* shownIndicator = &indicator;
    // Before the settings application opens, nothing of the set-up may stay on screen.
    m_panel.setBeforeOpeningSettings([shownIndicator] {
        // The panel runs this hook ahead of its own dismiss and starts the settings program 120 ms
        // later, so the selection and the indicator go first.
        RegionSelectionWindow::shared().finish(std::nullopt, false);
        shownIndicator->hide();
    });
}

// The panel can outlive this adapter; without the reset it would keep calling a hook that holds a
// bare indicator pointer.
RecordingControlsAdapter::~RecordingControlsAdapter() { m_panel.setBeforeOpeningSettings(nullptr); }

bool RecordingControlsAdapter::confirmRecordingFromLink(const CaptureRequest& request, bool microphoneOn, bool webcamOn) {
    return m_consent->ask(LinkConsentText::forRequest(request, microphoneOn, webcamOn));
}

void RecordingControlsAdapter::show(const RecordingPanelConfiguration& configuration, std::uint32_t displayId,
                                    const QRectF& recordedRect, OutputSizeProvider outputSizeProvider,
                                    ActionCallback actionCallback) {
    // Display 0 becomes no display, which places the panel on the primary screen; a rectangle
    // without positive width and height becomes no anchor. While a panel is already open its show
    // returns at once, dropping the new configuration and callbacks.
    m_panel.show(configuration, displayId ? std::optional(displayId) : std::nullopt,
                 recordedRect.isValid() ? std::optional(recordedRect) : std::nullopt, std::move(outputSizeProvider),
                 std::move(actionCallback));
}

void RecordingControlsAdapter::dismiss() { m_panel.dismiss(); }
bool RecordingControlsAdapter::isOpen() const { return m_panel.isOpen(); }
// The panel takes the callback out before running it, so it fires at most once each time it is
// set.
void RecordingControlsAdapter::setOnDismiss(std::function<void()> onDismiss) { m_panel.setOnDismiss(std::move(onDismiss)); }

std::optional<RecordingPanelConfiguration> RecordingControlsAdapter::currentConfiguration() const {
    if (RecordingPanelView* view = m_panel.view())
        return view->currentConfiguration();
    return std::nullopt;
}

void RecordingControlsAdapter::setPermissionPending(Device device, bool pending) {
    if (RecordingPanelView* view = m_panel.view()) {
        if (device == Device::microphone)
            view->setMicrophonePermissionPending(pending);
        else
            view->setCameraPermissionPending(pending);
    }
}

bool RecordingControlsAdapter::permissionPending(Device device) const {
    const RecordingPanelView* view = m_panel.view();
    if (!view)
        return false;
    return device == Device::microphone ? view->microphonePermissionPending() : view->cameraPermissionPending();
}

void RecordingControlsAdapter::updateStartButtonEnabled() {
    if (RecordingPanelView* view = m_panel.view())
        view->updateStartButtonEnabled();
}

void RecordingControlsAdapter::syncToggleButtons(bool microphoneOn, bool webcamOn) {
    if (RecordingPanelView* view = m_panel.view())
        view->syncToggleButtons(microphoneOn, webcamOn);
}

void RecordingControlsAdapter::disableAllControls() {
    if (RecordingPanelView* view = m_panel.view())
        view->disableAllControls();
}

void RecordingControlsAdapter::showPermissionAlert(Device device) {
    m_panel.showPermissionAlert(device == Device::camera ? MediaDevice::camera : MediaDevice::microphone);
}

void RecordingControlsAdapter::showSetup(const QRectF& rect) { m_indicator.show(true, rect); }

// The indicator's area is grown by kPadding on each side before the panel is tested against it.
// Without an area, or without an overlap, the panel stays where it is.
void RecordingControlsAdapter::showRecordingIndicator(const QRectF& rect) {
    m_indicator.show(false, rect);
    // The indicator's whole window must stay clear of the panel, and the panel of the area.
    if (const auto area = indicator::indicatorArea(rect))
        m_panel.moveClearOf(QRectF(area->adjusted(-indicator::kPadding, -indicator::kPadding, indicator::kPadding,
                                                  indicator::kPadding)));
}

void RecordingControlsAdapter::hide() { m_indicator.hide(); }
// A hidden indicator is never in set-up mode, whatever mode it last had.
bool RecordingControlsAdapter::isSetupMode() const { return m_indicator.isShown() && m_indicator.isSetupMode(); }

void RecordingControlsAdapter::updateWebcamPreview(bool on, WebcamPosition position, double scale) {
    m_indicator.updateWebcamPreview(on, position, scale);
}

std::vector<std::uint32_t> RecordingControlsAdapter::windowIds() const {
    std::vector<std::uint32_t> ids;
    // The panel's id is 0 without a native window or off X11. Zeros are left out, so the list
    // holds at most two ids, the panel's first.
    for (const std::uint32_t id : {m_panel.windowId(), m_indicator.windowId()})
        if (id)
            ids.push_back(id);
    return ids;
}

} // namespace vesk
