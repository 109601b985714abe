/*
 * Builds the question shown before a link may start a recording and puts it to the user in a modal
 * box. forRequest settles what would be recorded and fills it into a localized sentence; ask shows
 * that text and reports whether the start button was the one clicked.
 */
#include "recording/controls/LinkConsentAlert.h"

#include "foundation/Localization.h"

#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

namespace vesk {

LinkConsentText LinkConsentText::forRequest(const CaptureRequest& request, bool microphoneDefault, bool webcamDefault) {
    const std::optional<RecordingDeepLinkConfig>& link = request.recordingConfig;
    const bool microphone = link && link->microphone ? *link->microphone : microphoneDefault;
    const bool camera = link && link->webcam ? *link->webcam : webcamDefault;
    const bool wholeScreen = request.mode == CaptureMode::recordDirect || (link && link->directStart);
    const QString target = wholeScreen ? localized("the entire screen") : localized("the screen area you select");
    const auto onOff = [](bool on) { return on ? localized("On") : localized("Off"); };
    QString informative = localized("This link requests recording %@. Microphone: %@. Camera: %@. Continue only if you requested it.");
    // Each pass replaces the first marker still left, so area, microphone and camera go in by
    // position; a translation must keep that order.
    for (const QString& value : {target, onOff(microphone), onOff(camera)})
        informative.replace(informative.indexOf(QStringLiteral("%@")), 2, value);
    return {localized("Allow Recording from a Link?"), informative};
}

bool MessageBoxLinkConsent::ask(const LinkConsentText& text) {
    QMessageBox box(QMessageBox::Warning, QString(), text.message);
    box.setObjectName(QStringLiteral("LinkConsentAlert"));
    box.setInformativeText(text.informative);
    QPushButton* cancel = box.addButton(localized("Cancel"), QMessageBox::RejectRole);
    QPushButton* start = box.addButton(localized("Start Recording"), QMessageBox::AcceptRole);
    // Return never starts a recording, not even with the focus on this button.
    start->setAutoDefault(false);
    start->setDefault(false);
    cancel->setAutoDefault(true);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // Over the application that opened the link, and over our own floating windows.
    box.setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // The zero timer fires once exec runs its event loop, when the box is being shown and can be
    // raised and focused. With the box as context, the call is dropped if the box is gone.
    QTimer::singleShot(0, &box, [&box, cancel] {
        box.raise();
        box.activateWindow();
        cancel->setFocus();
    });
    box.exec();
    // Escape counts as a click on cancel, so it yields false.
    return box.clickedButton() == start;
}

} // namespace vesk
