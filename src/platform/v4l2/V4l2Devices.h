#pragma once

#include "platform/CaptureDevice.h"

#include <QFuture>
#include <QString>

#include <optional>
#include <vector>

namespace vesk::v4l2 {

// Where the devices are looked for: the kernel's view (/sys) and the device nodes
// (/dev). Tests point both at a folder of their own.
struct DeviceRoots {
    QString sys = QStringLiteral("/sys");
    QString dev = QStringLiteral("/dev");
};

// A camera: its stable id, its name, and the device node it is opened through.
struct CameraNode {
    QString id;    // the link name under <dev>/v4l/by-id, else the node name ("video0")
    QString title; // the driver's name of the device
    QString node;  // <dev>/videoN
};

// The cameras, one per physical device (the node of index 0), in the order of their
// node numbers. A node whose capabilities can be read and that cannot capture video is
// left out; one that cannot be opened or asked (no permission, not a real device) stays,
// so that choosing it tells why it cannot record. Reading the capabilities never
// starts a stream and never takes the camera from another program.
std::vector<CameraNode> cameraNodes(const DeviceRoots& roots = {});

// The node of the camera whose id is exactly `id`; none when no camera has that id.
// The id is only ever compared, never made into a path.
std::optional<CameraNode> findCamera(const std::vector<CameraNode>& cameras, const QString& id);

// The cameras for the recording panel, listed on a worker; the first is the default.
QFuture<CaptureDeviceList> listCameras(const DeviceRoots& roots = {});

} // namespace vesk::v4l2
