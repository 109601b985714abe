#pragma once

#include "platform/v4l2/V4l2Devices.h"
#include "recording/RecordingPorts.h"

#include <memory>

namespace vesk {

namespace v4l2 {
class V4l2Camera;
}

// The camera through V4L2: the chosen camera by its id, else the first one, opened at
// the size nearest 640 × 480. A camera that cannot be opened for lack of rights is the
// denied case; one that stops delivering while it runs ends with one log line and a
// null frame.
class V4l2CameraPort final : public CameraPort {
public:
    explicit V4l2CameraPort(v4l2::DeviceRoots roots = {});
    ~V4l2CameraPort() override;

    bool start(const std::optional<QString>& deviceId, FrameCallback onFrame) override;
    void stop() override;

private:
    v4l2::DeviceRoots m_roots;
    std::unique_ptr<v4l2::V4l2Camera> m_camera;
};

} // namespace vesk
