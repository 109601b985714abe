/*
 * Plays the user's side of a recording for code that drives the consent alert, the panel and the
 * region indicator, without drawing anything. What that code passes in is stored in public fields
 * for the test to check, and the callbacks handed to show() are kept so that act() and shownSize()
 * can call back into it. The panel and the indicator keep separate state: dismiss() leaves the
 * indicator as it is, and hide() does not close the panel.
 */
#pragma once

#include "capture/RecordingControls.h"

#include <QStringList>

#include <functional>
#include <optional>

namespace vesk::test {

// The recording controls (consent alert, panel, region indicator) as the test sees them:
// they keep what they were shown, log each call in `calls`, and send the panel's
// actions when the test says so with act().
struct TestRecordingControls final : RecordingControls {
    // --- Consent: `whileOpen` runs while the alert is "on screen", then `answer` is the
    // user's choice.
    bool answer = false;
    std::function<void()> whileOpen;
    int asked = 0;
    bool microphoneOn = false;
    bool webcamOn = false;

    bool confirmRecordingFromLink(const CaptureRequest&, bool microphone, bool webcam) override {
        ++asked;
        microphoneOn = microphone;
        webcamOn = webcam;
        // The arguments are stored first, so whileOpen can already check them; answer is read only
        // afterwards, so whileOpen may still change the returned choice.
        if (whileOpen)
            whileOpen();
        return answer;
    }

    // --- The panel ---
    bool open = false;
    int shown = 0;
    RecordingPanelConfiguration configuration;
    std::uint32_t displayId = 0;
    QRectF recordedRect;
    OutputSizeProvider provider;
    ActionCallback callback;
    std::function<void()> onDismiss;
    bool micPending = false;
    bool cameraPending = false;
    bool startEnabled = true;
    std::optional<std::pair<bool, bool>> toggles; // microphone, webcam
    QStringList calls;

    void show(const RecordingPanelConfiguration& c, std::uint32_t display, const QRectF& rect, OutputSizeProvider p,
              ActionCallback a) override {
        open = true;
        ++shown;
        configuration = c;
        displayId = display;
        recordedRect = rect;
        provider = std::move(p);
        callback = std::move(a);
        calls << QStringLiteral("show");
    }
    // The state is cleared before onDismiss runs, so the handler sees a closed panel. Taking the
    // handler out first makes it run once: a second dismiss(), even from inside it, finds none. It
    // runs even when the panel was not open, though no entry is logged then.
    void dismiss() override {
        const bool wasOpen = open;
        open = false;
        provider = nullptr;
        callback = nullptr;
        if (wasOpen)
            calls << QStringLiteral("dismiss");
        if (auto done = std::exchange(onDismiss, nullptr))
            done();
    }
    bool isOpen() const override { return open; }
    void setOnDismiss(std::function<void()> f) override { onDismiss = std::move(f); }
    // configuration outlives dismiss(), so the open check is what keeps a closed panel from
    // reporting its last values.
    std::optional<RecordingPanelConfiguration> currentConfiguration() const override {
        if (!open)
            return std::nullopt;
        return configuration;
    }
    void setPermissionPending(Device device, bool pending) override {
        (device == Device::camera ? cameraPending : micPending) = pending;
    }
    bool permissionPending(Device device) const override { return device == Device::camera ? cameraPending : micPending; }
    // Recomputed only here: after setPermissionPending(Device::camera, true), startEnabled stays
    // true until this call turns it false.
    void updateStartButtonEnabled() override { startEnabled = !micPending && !cameraPending; }
    void syncToggleButtons(bool microphone, bool webcam) override { toggles = std::make_pair(microphone, webcam); }
    void disableAllControls() override { calls << QStringLiteral("disableAllControls"); }
    void showPermissionAlert(Device device) override {
        calls << (device == Device::camera ? QStringLiteral("cameraAlert") : QStringLiteral("microphoneAlert"));
    }

    // Sends one action as the panel would; the controls as a user changed them go with it.
    void act(const RecordingPanelAction& action) {
        using K = RecordingPanelAction::Kind;
        // The switches change before the callback runs, so a callback that reads
        // currentConfiguration() of an open panel gets the new positions.
        if (action.kind == K::toggleMicrophone)
            configuration.microphoneOn = action.on();
        if (action.kind == K::toggleWebcam)
            configuration.webcamOn = action.on();
        if (callback)
            callback(action);
    }
    std::optional<QSizeF> shownSize() const { return provider ? provider() : configuration.outputDimensions; }

    // --- The indicator ---
    std::optional<QRectF> indicator;
    bool setupMode = false;
    std::optional<std::tuple<bool, WebcamPosition, double>> preview;

    void showSetup(const QRectF& rect) override {
        indicator = rect;
        setupMode = true;
        calls << QStringLiteral("showSetup");
    }
    void showRecordingIndicator(const QRectF& rect) override {
        indicator = rect;
        setupMode = false;
    }
    void hide() override {
        // A hide with no indicator showing is not logged, so two in a row leave one entry.
        if (indicator)
            calls << QStringLiteral("hide");
        indicator.reset();
        setupMode = false;
        preview.reset();
    }
    bool isSetupMode() const override { return setupMode; }
    void updateWebcamPreview(bool on, WebcamPosition position, double scale) override {
        preview = std::make_tuple(on, position, scale);
    }
    std::vector<std::uint32_t> windowIds() const override { return {}; }
};

} // namespace vesk::test
