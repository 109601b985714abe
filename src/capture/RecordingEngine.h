#pragma once

#include "foundation/Error.h"
#include "recording/values/RecordingPanelConfiguration.h"
#include "recording/values/RecordingState.h"
#include "video/TimeRangeRecords.h"

#include <QFuture>
#include <QObject>
#include <QRectF>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace vesk {

// What a finished stop hands over, as the capture coordinator sees it.
struct RecordingStopResult {
    std::optional<QString> mainURL;   // the finished movie
    std::optional<QString> webcamURL; // the finished separate webcam movie
    std::vector<RecordingSegment> recordingSegments;
    std::vector<QString> recoveryURLs;

    bool operator==(const RecordingStopResult&) const = default;
};

// Whether the microphone or the camera may be used. Outside a sandbox the desktop asks
// nobody, so a real device is never notDetermined; the set-up still keeps the road for
// a system that would prompt.
enum class MediaAccess { notDetermined, authorized, denied };

// The recording engine as the capture coordinator drives it: its state, its options in
// the panel's terms, device access, the camera warm-up of the set-up, the screens'
// scales and frames, and the take itself. The capture library cannot link the engine
// (the engine links the capture library); the application shell registers the one
// implementation. GUI thread.
class RecordingEngine : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual RecordingState state() const = 0;

    // The engine's options from the panel's values; the engine keeps the values it
    // cannot use as they are (see CaptureMgr::applyRecordingConfiguration).
    virtual void applyConfiguration(const RecordingPanelConfiguration& configuration) = 0;
    // The engine's options as panel values; outputDimensions is absent.
    virtual RecordingPanelConfiguration currentConfiguration() const = 0;

    virtual MediaAccess microphoneAccess() const = 0;
    virtual MediaAccess cameraAccess() const = 0;
    // True when access is or becomes granted; may answer late.
    virtual QFuture<bool> requestMicrophoneAccess() = 0;
    virtual QFuture<bool> requestCameraAccess() = 0;

    // A user has started on the way to a recording (the area, window or screen is still to
    // be chosen): the engine may get ready for a take meanwhile. Nothing by default.
    virtual void prepareForTake() {}

    virtual void startWebcamWarmup() = 0;
    virtual QFuture<void> stopWebcamWarmup() = 0;
    virtual bool webcamWarmupActive() const = 0;

    // The device-pixel ratio of the display's screen (2 without any screen) and its
    // frame in global points, y-up.
    virtual double backingScale(std::uint32_t displayId) const = 0;
    virtual QRectF screenFrame(std::uint32_t displayId) const = 0;

    // The take: an area is y-up global points. Finishes with the movie's path or why it
    // could not start.
    virtual QFuture<Result<QString>> start(std::uint32_t displayId, std::optional<QRectF> area,
                                           std::optional<std::uint32_t> windowId,
                                           const std::vector<std::uint32_t>& excludedWindowIds) = 0;
    virtual void pause() = 0;
    virtual void resume() = 0;
    virtual QFuture<RecordingStopResult> stop() = 0;
    // Whether a reason of stopRequested is the failure of the movie's writer (rather than
    // a capture source that went away).
    virtual bool isWriterFailure(const Error& reason) const = 0;
    // Writes the cursor file of a movie whose recorder ended before it could, from the
    // positions it kept on the way; true when it did. Never replaces a cursor file.
    // Blocks on the files; any thread. Nothing by default.
    virtual bool recoverCursorFile(const QString& moviePath) {
        (void)moviePath;
        return false;
    }

signals:
    void stateChanged(vesk::RecordingState state);
    // The take cannot go on (a failed writer, an ended stream); the coordinator stops it.
    void stopRequested(std::optional<vesk::Error> reason);
};

} // namespace vesk
