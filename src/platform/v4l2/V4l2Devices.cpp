/*
 * Finds cameras by joining three sources: the video4linux entries in sysfs, the device nodes they
 * name, and the by-id links that resolve to those nodes. The walk keeps no state between calls, so
 * each call sees the devices of that moment. The same walk serves direct callers and the worker
 * task, while the lookup by id only searches a list already made.
 */
#include "platform/v4l2/V4l2Devices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace vesk::v4l2 {
namespace {

// Small sysfs attribute files only.
QString readAttribute(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(file.read(4096)).trimmed();
}

// False only when the node answered and cannot capture video.
bool mayCapture(const QString& node) {
    const int fd = ::open(QFile::encodeName(node).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return true;
    v4l2_capability caps{};
    int result;
    do {
        result = ::ioctl(fd, VIDIOC_QUERYCAP, &caps);
    } while (result < 0 && errno == EINTR);
    ::close(fd);
    if (result < 0)
        return true;
    // capabilities covers the whole device, device_caps just this node. Without the choice, a
    // metadata node would pass because its sibling captures video.
    const std::uint32_t device = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    return (device & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

// "video10" gives 10 and so sorts after "video2", which plain text order would reverse. A rest
// that is not a number gives 0.
int nodeNumber(const QString& name) { return name.mid(5).toInt(); }

} // namespace

std::vector<CameraNode> cameraNodes(const DeviceRoots& roots) {
    const QDir classDir(roots.sys + QStringLiteral("/class/video4linux"));
    QStringList names = classDir.entryList({QStringLiteral("video*")}, QDir::Dirs | QDir::System | QDir::NoDotAndDotDot);
    std::ranges::sort(names, {}, nodeNumber);

    // The stable names udev gives: links in by-id to the nodes.
    const QDir byId(roots.dev + QStringLiteral("/v4l/by-id"));
    // QDir::System is needed because the links lead to device nodes, which are not regular files.
    const QFileInfoList links = byId.entryInfoList(QDir::System | QDir::Files | QDir::NoDotAndDotDot, QDir::Name);

    std::vector<CameraNode> cameras;
    for (const QString& name : names) {
        const QString entry = classDir.filePath(name);
        const QString index = readAttribute(entry + QStringLiteral("/index"));
        // A missing or unreadable index file reads as empty and keeps the node.
        if (!index.isEmpty() && index != QLatin1String("0"))
            continue;
        const QString node = roots.dev + QLatin1Char('/') + name;
        if (!QFileInfo::exists(node) || !mayCapture(node))
            continue;
        CameraNode camera;
        camera.node = node;
        camera.id = name;
        const QString canonical = QFileInfo(node).canonicalFilePath();
        for (const QFileInfo& link : links) {
            // Both sides are fully resolved, so relative links compare equal. With several links
            // to one node, the first by name wins.
            if (link.isSymLink() && link.canonicalFilePath() == canonical) {
                camera.id = link.fileName();
                break;
            }
        }
        camera.title = readAttribute(entry + QStringLiteral("/name"));
        if (camera.title.isEmpty())
            camera.title = name;
        cameras.push_back(std::move(camera));
    }
    return cameras;
}

std::optional<CameraNode> findCamera(const std::vector<CameraNode>& cameras, const QString& id) {
    const auto it = std::ranges::find(cameras, id, &CameraNode::id);
    if (it == cameras.end())
        return std::nullopt;
    return *it;
}

QFuture<CaptureDeviceList> listCameras(const DeviceRoots& roots) {
    // The roots are copied, since the caller's object may be gone when the worker runs.
    return QtConcurrent::run([roots] {
        CaptureDeviceList list;
        // The last field is worked out before the push, so it is true for the first camera alone.
        for (const CameraNode& camera : cameraNodes(roots))
            list.push_back({camera.id, camera.title, list.empty()});
        return list;
    });
}

} // namespace vesk::v4l2
