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

    // --- The take, scripted so that a test can place a stop, restart or cancel at an
    // exact point: a start is refused (the default), succeeds at once, or waits in
    // pendingStarts (state preparing) until the test finishes it with finishStart().
    enum class StartMode { refuse, succeed, hold };
    StartMode startMode = StartMode::refuse;
    struct StartCall {
        std::uint32_t displayId = 0;
        std::optional<QRectF> area;
        std::optional<std::uint32_t> windowId;
        std::vector<std::uint32_t> excluded;
    };
    std::vector<StartCall> starts;
    std::deque<std::shared_ptr<QPromise<Result<QString>>>> pendingStarts;
    // What a take leaves when it is stopped while recording or paused; stops in any other
    // state return nothing, as the engine's skipped stop does. With holdStops a stop
    // waits in pendingStops until finishStop().
    RecordingStopResult takeResult;
    bool holdStops = false;
    std::deque<std::shared_ptr<QPromise<RecordingStopResult>>> pendingStops;
    int stops = 0;
    int skippedStops = 0;

    QFuture<Result<QString>> start(std::uint32_t displayId, std::optional<QRectF> area, std::optional<std::uint32_t> windowId,
                                   const std::vector<std::uint32_t>& excluded) override {
        starts.push_back({displayId, area, windowId, excluded});
        auto promise = std::make_shared<QPromise<Result<QString>>>();
        promise->start();
        QFuture<Result<QString>> future = promise->future();
        switch (startMode) {
        case StartMode::refuse:
            promise->addResult(Result<QString>(fail(RecordingError::invalidConfig())));
            promise->finish();
            break;
        case StartMode::succeed:
            setState(RecordingState::recording);
            promise->addResult(Result<QString>(takeResult.mainURL.value_or(QString())));
            promise->finish();
            break;
        case StartMode::hold:
            setState(RecordingState::preparing);
            pendingStarts.push_back(promise);
            break;
        }
        return future;
    }
    // The oldest waiting start ends: recording, or refused.
    void finishStart(bool ok = true) {
        auto promise = pendingStarts.front();
        pendingStarts.pop_front();
        if (ok) {
            setState(RecordingState::recording);
            promise->addResult(Result<QString>(takeResult.mainURL.value_or(QString())));
        } else {
            setState(RecordingState::idle);
            promise->addResult(Result<QString>(fail(RecordingError::invalidConfig())));
        }
        promise->finish();
    }
    void pause() override {
        ++pauses;
        if (m_state == RecordingState::recording)
            setState(RecordingState::paused);
    }
    void resume() override {
        ++resumes;
        if (m_state == RecordingState::paused)
            setState(RecordingState::recording);
    }
    QFuture<RecordingStopResult> stop() override {
        ++stops;
        auto promise = std::make_shared<QPromise<RecordingStopResult>>();
        promise->start();
        QFuture<RecordingStopResult> future = promise->future();
        if (m_state != RecordingState::recording && m_state != RecordingState::paused) {
            ++skippedStops;
            promise->addResult(RecordingStopResult{});
            promise->finish();
            return future;
        }
        setState(RecordingState::stopping);
        if (holdStops) {
            pendingStops.push_back(promise);
            return future;
        }
        setState(RecordingState::idle);
        promise->addResult(takeResult);
        promise->finish();
        return future;
    }
    void finishStop() {
        auto promise = pendingStops.front();
        pendingStops.pop_front();
        setState(RecordingState::idle);
        promise->addResult(takeResult);
        promise->finish();
    }
    static constexpr const char* kWriterFailureDomain = "test.writerFailure";
    bool isWriterFailure(const Error& reason) const override {
        return reason.domain == QLatin1StringView(kWriterFailureDomain);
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
