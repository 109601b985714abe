// The panel's output details (movie size and size estimate), the device popups and the
// configuration read back from the controls.
#include "recording/controls/RecordingPanelView.h"

#include "foundation/Localization.h"
#include "recording/controls/PanelValues.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QSlider>
#include <QTimer>

namespace vesk {

namespace {
// How wide a device name may show in its popup; the whole name is the item's tooltip.
constexpr int kDeviceTitleWidth = 260;
} // namespace

std::optional<QSizeF> RecordingPanelView::currentOutputSize() const {
    if (m_outputDimensionsProvider)
        if (auto size = m_outputDimensionsProvider())
            return size;
    return m_outputDimensions;
}

void RecordingPanelView::refreshOutputDetails() {
    const std::optional<QSizeF> size = currentOutputSize();
    m_lastRenderedOutputDimensions = size;
    const std::optional<QSize> pixels = panel::wholePixelSize(size);
    const QString resolution = panel::resolutionText(pixels);
    std::optional<std::int64_t> bytes;
    if (pixels) {
        const int fps = panel::fpsAt(m_fpsPopup->currentIndex()).value_or(15);
        bytes = panel::estimatedBytesPerMinute(*pixels, fps, panel::qualityPresetAt(m_qualityPopup->currentIndex()),
                                               m_sysAudioBtn->isChecked(), m_micBtn->isChecked());
    }
    const QString estimate = panel::estimateText(bytes);
    if (m_outputDimensionValueLabel->text() != resolution)
        m_outputDimensionValueLabel->setText(resolution);
    if (m_estimatedSizeLabel->text() != estimate)
        m_estimatedSizeLabel->setText(estimate);
}

void RecordingPanelView::pollOutputSize() {
    const std::optional<QSizeF> size = currentOutputSize();
    const auto& last = m_lastRenderedOutputDimensions;
    if (size.has_value() == last.has_value() && (!size || *size == *last))
        return;
    refreshOutputDetails();
}

bool RecordingPanelView::outputPollRunning() const { return m_outputDetailsTimer && m_outputDetailsTimer->isActive(); }

RecordingPanelConfiguration RecordingPanelView::currentConfiguration() const {
    RecordingPanelConfiguration c;
    c.systemAudioOn = m_sysAudioBtn->isChecked();
    c.microphoneOn = m_micBtn->isChecked();
    c.selectedMicDeviceId = panel::deviceIdOf(m_micDevicePopup->currentData());
    c.webcamOn = m_webcamBtn->isChecked();
    c.selectedCameraDeviceId = panel::deviceIdOf(m_cameraDevicePopup->currentData());
    c.webcamSeparateFileOn = m_webcamSeparateFileOn;
    c.cursorHaloOn = m_cursorHaloOn;
    c.cursorTrailOn = m_cursorTrailBtn->isChecked();
    c.clickRippleOn = m_clickRippleBtn->isChecked();
    c.webcamPosition = panel::positionAt(m_webcamPosPopup->currentIndex()).value_or(panel::kFallbackPosition);
    c.webcamScale = m_webcamScaleSlider->value() / 1000.0;
    c.videoCodec = panel::codecAt(m_codecPopup->currentIndex());
    c.quality = panel::qualityAt(m_qualityPopup->currentIndex()).value_or(QStringLiteral("standard"));
    c.fps = panel::fpsAt(m_fpsPopup->currentIndex()).value_or(15);
    c.outputDimensions = currentOutputSize();
    return c;
}

void RecordingPanelView::fillDevicePopup(QComboBox* popup, const CaptureDeviceList& devices,
                                         const std::optional<QString>& stored) {
    popup->clear();
    popup->addItem(localized("Default"));
    const QFontMetrics metrics(popup->font());
    for (const CaptureDevice& device : devices) {
        // The name is only shown: elided to fit, whole in the tooltip, never taken apart.
        popup->addItem(metrics.elidedText(device.title, Qt::ElideMiddle, kDeviceTitleWidth), device.id);
        popup->setItemData(popup->count() - 1, device.title, Qt::ToolTipRole);
    }
    if (!stored)
        return;
    const int index = popup->findData(*stored);
    if (index > 0) {
        popup->setCurrentIndex(index);
        return;
    }
    // A saved device that is unplugged right now stays the choice: reading back "Default"
    // would overwrite the user's setting at the start. The engine finds no such device and
    // records from the default one, with its warning.
    popup->addItem(metrics.elidedText(localized("%1 (not connected)").arg(*stored), Qt::ElideMiddle, kDeviceTitleWidth),
                   *stored);
    popup->setItemData(popup->count() - 1, *stored, Qt::ToolTipRole);
    popup->setCurrentIndex(popup->count() - 1);
}

void RecordingPanelView::showSavedChoice(QComboBox* popup, const std::optional<QString>& stored) {
    // Until the list arrives the popup holds "Default" and the saved choice, so that a
    // start in that moment keeps it.
    popup->clear();
    popup->addItem(localized("Default"));
    if (stored) {
        popup->addItem(QFontMetrics(popup->font()).elidedText(*stored, Qt::ElideMiddle, kDeviceTitleWidth), *stored);
        popup->setCurrentIndex(1);
    }
}

void RecordingPanelView::paintEvent(QPaintEvent* event) {
    QWidget::paintEvent(event);
    if (m_devicesAsked)
        return;
    m_devicesAsked = true;
    // After this paint, not during it.
    QMetaObject::invokeMethod(
        this,
        [this] {
            listDevices(m_micDevicePopup, m_devices.microphones, &m_micUserChose);
            listDevices(m_cameraDevicePopup, m_devices.cameras, &m_cameraUserChose);
        },
        Qt::QueuedConnection);
}

void RecordingPanelView::listDevices(QComboBox* popup, const std::function<QFuture<CaptureDeviceList>()>& lister,
                                     bool* userChose) {
    if (!lister)
        return;
    // The list is asked of the sound server and the kernel on a worker; the GUI thread
    // never waits for them.
    lister().then(this, [this, popup, userChose](const CaptureDeviceList& devices) {
        if (*userChose)
            return;
        fillDevicePopup(popup, devices, panel::deviceIdOf(popup->currentData()));
    });
}

} // namespace vesk
