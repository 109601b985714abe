/*
 * Opens a V4L2 camera and hands its pictures to the caller as CameraFrame values. start() lists
 * the cameras, takes the chosen one or else the first, opens it and starts it with a picture
 * handler and an error handler. m_camera is set only after all of this has worked, so a false
 * result leaves the port without a camera.
 */
#include "recording/devices/V4l2CameraPort.h"

#include "foundation/AppLogger.h"
#include "platform/v4l2/V4l2Camera.h"
#include "platform/v4l2/V4l2Error.h"

namespace vesk {
namespace {

void warnCamera(const QString& line) { AppLogger::log(line, LogLevel::warning); }

void inputFailed(const Error& error) {
    AppLogger::log(QStringLiteral("[Recording] Failed to create camera input: ") + describeErrorChain(error), LogLevel::error);
}

} // namespace

V4l2CameraPort::V4l2CameraPort(v4l2::DeviceRoots roots) : m_roots(std::move(roots)) {}

V4l2CameraPort::~V4l2CameraPort() { stop(); }

bool V4l2CameraPort::start(const std::optional<QString>& deviceId, FrameCallback onFrame) {
    stop();
    const std::vector<v4l2::CameraNode> cameras = v4l2::cameraNodes(m_roots);
    std::optional<v4l2::CameraNode> camera;
    if (deviceId) {
        camera = v4l2::findCamera(cameras, *deviceId);
        if (!camera)
            warnCamera(QStringLiteral("[Recording] Selected camera missing; using the default device"));
    }
    if (!camera && !cameras.empty())
        camera = cameras.front();
    if (!camera) {
        warnCamera(QStringLiteral("[Recording] No camera device found"));
        return false;
    }
    auto opened = v4l2::V4l2Camera::open(camera->node);
    if (!opened) {
        if (v4l2::V4l2Error::isAccessDenied(opened.error()))
            warnCamera(QStringLiteral("[Recording] Camera permission denied; skipping webcam"));
        else
            inputFailed(opened.error());
        return false;
    }
    // Both handlers below call the same callback, so they share one object that lives as long as
    // either handler does.
    auto deliver = std::make_shared<FrameCallback>(std::move(onFrame));
    auto started = (*opened)->start(
        [deliver](QImage image, std::chrono::nanoseconds time) { (*deliver)(CameraFrame{std::move(image), time}); },
        [deliver](const Error& error) {
            AppLogger::log(QStringLiteral("[Recording] Camera stopped delivering frames: ") + describeErrorChain(error),
                           LogLevel::error);
            (*deliver)(CameraFrame{});
        });
    if (!started) {
        inputFailed(started.error());
        // The opened camera is destroyed with the local result here; m_camera is already empty
        // from the stop() above.
        return false;
    }
    m_camera = std::move(*opened);
    return true;
}

// Stopping means destroying the camera object; on a port without a camera this does nothing.
void V4l2CameraPort::stop() { m_camera.reset(); }

} // namespace vesk
