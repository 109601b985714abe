#pragma once

#include "capture/RecordingEngine.h"
#include "platform/ScreenSource.h"
#include "recording/values/RecordingError.h"
#include "recording/values/RecordingGeometry.h"
#include "ui/MainScreen.h"

#include <QGuiApplication>
#include <QPromise>
#include <QScreen>

#include <deque>
#include <map>
#include <memory>

namespace vesk::test {

// The recording engine as the capture coordinator drives it, with everything the test
// decides: its state, device access (answered by the test, in any order), and screens
// (the application's own by default, else those in `frames`/`scales`). Counts warm-ups.
class TestRecordingEngine final : public RecordingEngine {
public:
    RecordingPanelConfiguration options;
    std::vector<RecordingPanelConfiguration> applied;
    MediaAccess microphone = MediaAccess::authorized;
    MediaAccess camera = MediaAccess::authorized;
    // Access requests not yet answered, oldest first.
    std::deque<std::shared_ptr<QPromise<bool>>> microphoneRequests;
    std::deque<std::shared_ptr<QPromise<bool>>> cameraRequests;
    int warmupStarts = 0;
    int warmupStops = 0;
    bool warmupActive = false;
    // Frames (y-up) and scales of displays by id; absent ones come from the Qt screens.
    std::map<std::uint32_t, QRectF> frames;
    std::map<std::uint32_t, double> scales;
    int pauses = 0;
    int resumes = 0;

    RecordingState state() const override { return m_state; }
    void setState(RecordingState state) {
        m_state = state;
        emit stateChanged(state);
    }
    void applyConfiguration(const RecordingPanelConfiguration& c) override {
        options = c;
        applied.push_back(c);
    }
    RecordingPanelConfiguration currentConfiguration() const override { return options; }
    MediaAccess microphoneAccess() const override { return microphone; }
    MediaAccess cameraAccess() const override { return camera; }
    QFuture<bool> requestMicrophoneAccess() override { return ask(microphoneRequests); }
    QFuture<bool> requestCameraAccess() override { return ask(cameraRequests); }
    // Answers the request at `index` (0: the oldest still open).
    static void answer(std::deque<std::shared_ptr<QPromise<bool>>>& requests, std::size_t index, bool granted) {
        auto promise = requests.at(index);
        requests.erase(requests.begin() + std::ptrdiff_t(index));
        promise->addResult(granted);
        promise->finish();
    }
    // Refuses every open request. Qt 6.4 asserts when a request's continuation outlives
    // the coordinator it was bound to, so a test answers before its coordinator goes.
    void refuseOpenRequests() {
        while (!microphoneRequests.empty())
            answer(microphoneRequests, 0, false);
        while (!cameraRequests.empty())
            answer(cameraRequests, 0, false);
    }
    void startWebcamWarmup() override {
        ++warmupStarts;
        warmupActive = true;
    }
    QFuture<void> stopWebcamWarmup() override {
        ++warmupStops;
        warmupActive = false;
        QPromise<void> done;
        done.start();
        done.finish();
        return done.future();
    }
    bool webcamWarmupActive() const override { return warmupActive; }

    double backingScale(std::uint32_t displayId) const override {
        if (const auto it = scales.find(displayId); it != scales.end())
            return it->second;
        const QScreen* s = screenOf(displayId);
        return s ? s->devicePixelRatio() : 2.0;
    }
    QRectF screenFrame(std::uint32_t displayId) const override {
        if (const auto it = frames.find(displayId); it != frames.end())
            return it->second;
        const QScreen* s = screenOf(displayId);
        if (!s)
            s = QGuiApplication::primaryScreen();
        return s ? RecordingGeometry::flipVertically(QRectF(s->geometry()), mainScreenHeight()) : QRectF();
    }

    QFuture<Result<QString>> start(std::uint32_t, std::optional<QRectF>, std::optional<std::uint32_t>,
                                   const std::vector<std::uint32_t>&) override {
        QPromise<Result<QString>> refused;
        refused.start();
        refused.addResult(Result<QString>(fail(RecordingError::invalidConfig())));
        refused.finish();
        return refused.future();
    }
    void pause() override { ++pauses; }
    void resume() override { ++resumes; }
    QFuture<RecordingStopResult> stop() override {
        QPromise<RecordingStopResult> done;
        done.start();
        done.addResult(RecordingStopResult{});
        done.finish();
        return done.future();
    }

private:
    static const QScreen* screenOf(std::uint32_t displayId) {
        for (const QScreen* s : QGuiApplication::screens())
            if (displayIdForName(s->name().toUtf8()) == displayId)
                return s;
        return nullptr;
    }
    static QFuture<bool> ask(std::deque<std::shared_ptr<QPromise<bool>>>& requests) {
        auto promise = std::make_shared<QPromise<bool>>();
        promise->start();
        requests.push_back(promise);
        return promise->future();
    }

    RecordingState m_state = RecordingState::idle;
};

} // namespace vesk::test
