/*
 * Checks camera listing, failed camera starts, pixel conversion and webcam movie settings with no
 * real camera attached. DeviceTree builds a temporary folder with a sys half and a dev half, and
 * its roots() lead either the listing functions or a V4l2CameraPort into that folder instead of
 * the real system. startPort() runs one start and returns its outcome together with the log lines
 * added meanwhile, which is how the tests tell one failure from another. The converter and movie
 * settings tests need no tree: they pass in bytes or sizes and compare the result.
 */
#include "platform/v4l2/V4l2Camera.h"
#include "platform/v4l2/V4l2Devices.h"
#include "platform/v4l2/V4l2Error.h"
#include "platform/v4l2/V4l2FrameConverter.h"
#include "recording/CameraFrameRouter.h"
#include "recording/devices/V4l2CameraPort.h"

#include "support/LogLines.h"
#include "support/Unprivileged.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace vesk;

namespace {

// A made-up /sys and /dev: class entries with their index and name, the nodes as
// regular files (no real device), and udev's by-id links.
class DeviceTree {
public:
    // QTemporaryDir creates its folder for the owner alone. Mode 0755 lets the unprivileged run in
    // the denied case reach the node, so that the refusal there comes from the node's own mode and
    // not from the folder above it.
    DeviceTree() {
        ::chmod(QFile::encodeName(dir.path()).constData(), 0755);
        QDir(dir.path()).mkpath(QStringLiteral("sys/class/video4linux"));
        QDir(dir.path()).mkpath(QStringLiteral("dev/v4l/by-id"));
    }
    v4l2::DeviceRoots roots() const { return {dir.filePath(QStringLiteral("sys")), dir.filePath(QStringLiteral("dev"))}; }

    // An empty byId leaves the node without a stable link. The link target is relative to
    // dev/v4l/by-id, so ../../video2 resolves to dev/video2 inside the same temporary tree.
    void addNode(const QString& node, int index, const QString& name, const QString& byId = {}) {
        const QString entry = dir.filePath(QStringLiteral("sys/class/video4linux/") + node);
        QDir().mkpath(entry);
        write(entry + QStringLiteral("/index"), QByteArray::number(index) + '\n');
        write(entry + QStringLiteral("/name"), name.toUtf8() + '\n');
        write(nodePath(node), "not a device");
        if (!byId.isEmpty())
            QFile::link(QStringLiteral("../../") + node, dir.filePath(QStringLiteral("dev/v4l/by-id/") + byId));
    }
    QString nodePath(const QString& node) const { return dir.filePath(QStringLiteral("dev/") + node); }

private:
    // The ASSERT returns from this helper only: a failed open is recorded, but the calling test
    // runs on.
    static void write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Removes the whole tree when it is destroyed, so paths from roots() and nodePath() are good
    // only while the DeviceTree lives.
    QTemporaryDir dir;
};

TEST(CameraDevicesTest, OneEntryPerDeviceNamedByItsStableLinkWhenItHasOne) {
    DeviceTree tree;
    // Added first, and as text "video10" sorts before "video2", yet the list must start with
    // video2. Neither the order of creation nor a plain sort of node names would pass.
    tree.addNode(QStringLiteral("video10"), 0, QStringLiteral("Second Cam"));
    tree.addNode(QStringLiteral("video2"), 0, QStringLiteral("Laptop Cam"), QStringLiteral("usb-Laptop_Cam-video-index0"));
    // The metadata node of the same camera.
    tree.addNode(QStringLiteral("video3"), 1, QStringLiteral("Laptop Cam"), QStringLiteral("usb-Laptop_Cam-video-index1"));

    const auto cameras = v4l2::cameraNodes(tree.roots());
    ASSERT_EQ(cameras.size(), 2u);
    EXPECT_EQ(cameras[0].id, QStringLiteral("usb-Laptop_Cam-video-index0"));
    EXPECT_EQ(cameras[0].title, QStringLiteral("Laptop Cam"));
    EXPECT_EQ(cameras[0].node, tree.nodePath(QStringLiteral("video2")));
    EXPECT_EQ(cameras[1].id, QStringLiteral("video10"));

    // The list arrives through a future. The bounded wait comes first because result() would block
    // without a limit if the listing hung.
    auto listed = v4l2::listCameras(tree.roots());
    ASSERT_TRUE(test::waitUntil([&] { return listed.isFinished(); }, std::chrono::seconds(10)));
    const CaptureDeviceList list = listed.result();
    ASSERT_EQ(list.size(), 2u);
    // The first entry is the default one, and the second must not claim to be.
    EXPECT_EQ(list[0], (CaptureDevice{QStringLiteral("usb-Laptop_Cam-video-index0"), QStringLiteral("Laptop Cam"), true}));
    EXPECT_FALSE(list[1].isDefault);
}

// What the camera port logs for one start, and whether it started.
struct PortStart {
    bool started = false;
    QStringList lines;
};
// The log is shared by the whole process, so the line count is taken before the start and only
// what came after it is returned. The port is local and ends with this call, even after a start
// that worked.
PortStart startPort(const v4l2::DeviceRoots& roots, const std::optional<QString>& id) {
    V4l2CameraPort port(roots);
    const qsizetype before = test::loggedLines().size();
    PortStart result;
    result.started = port.start(id, [](CameraFrame) {});
    result.lines = test::loggedLines().mid(before);
    return result;
}

TEST(CameraDevicesTest, NoCameraAndANodeThatIsNoDeviceFailTheStartWithTheirOwnLines) {
    DeviceTree empty;
    const PortStart none = startPort(empty.roots(), std::nullopt);
    EXPECT_FALSE(none.started);
    EXPECT_EQ(none.lines, QStringList{QStringLiteral("[Recording] No camera device found")});

    DeviceTree tree;
    tree.addNode(QStringLiteral("video0"), 0, QStringLiteral("Fake"));
    const PortStart fake = startPort(tree.roots(), std::nullopt);
    EXPECT_FALSE(fake.started);
    // Asserted, not just expected, because the next check reads element 0.
    ASSERT_EQ(fake.lines.size(), 1);
    EXPECT_TRUE(fake.lines[0].startsWith(QStringLiteral("[Recording] Failed to create camera input: "))) << fake.lines[0].toStdString();
}

TEST(CameraDevicesTest, AnIdNotInTheListIsMissingAndNeverOpensAPath) {
    DeviceTree tree;
    tree.addNode(QStringLiteral("video0"), 0, QStringLiteral("Fake"), QStringLiteral("usb-Fake-video-index0"));
    // A file a crafted id could reach if it were joined to a folder.
    for (const QString& id : {QStringLiteral("../../x"), QStringLiteral("../video0"), tree.nodePath(QStringLiteral("video0")),
                              QString(), QString(10000, QLatin1Char('v')), QStringLiteral("usb-Fake-video-index0/")}) {
        // One of the ids is 10000 characters long; the trace shows at most 40 of them.
        SCOPED_TRACE(id.left(40).toStdString());
        const PortStart start = startPort(tree.roots(), id);
        EXPECT_FALSE(start.started);
        // At least one line, not exactly one: after the missing camera is reported, the default
        // device is tried, and that is a regular file which fails with a line of its own.
        ASSERT_GE(start.lines.size(), 1);
        EXPECT_EQ(start.lines[0], QStringLiteral("[Recording] Selected camera missing; using the default device"));
    }
    // The id the list gives is found.
    const PortStart known = startPort(tree.roots(), QStringLiteral("usb-Fake-video-index0"));
    // This start cannot succeed either, since the node is no device. Only the absence of the
    // missing line shows that the id was matched.
    EXPECT_FALSE(known.lines.contains(QStringLiteral("[Recording] Selected camera missing; using the default device")));
}

TEST(CameraDevicesTest, ANodeWeMayNotOpenIsTheDeniedCase) {
    DeviceTree tree;
    tree.addNode(QStringLiteral("video0"), 0, QStringLiteral("Locked"));
    const QString node = tree.nodePath(QStringLiteral("video0"));
    // Mode 0 keeps out ordinary users but not root, which is why the open below runs without root
    // privileges.
    ASSERT_EQ(::chmod(QFile::encodeName(node).constData(), 0), 0);
    // Still listed, so that choosing it says why it cannot record.
    ASSERT_EQ(v4l2::cameraNodes(tree.roots()).size(), 1u);
    EXPECT_TRUE(test::runWithoutRootPrivileges([&] {
        auto camera = v4l2::V4l2Camera::open(node);
        // The left side has to come first: error() may only be read when the open gave no camera.
        return !camera && v4l2::V4l2Error::isAccessDenied(camera.error());
    }));
}

TEST(CameraFrameConverterTest, YuyvAndRgbBecomeOpaqueBgraAndShortFramesAreRefused) {
    v4l2::V4l2FrameConverter converter;
    // Two pixels per four bytes: white on the left pair, black on the right, a padded
    // stride.
    const QSize size(4, 2);
    // Four YUYV pixels take 8 bytes, so a stride of 12 leaves 4 bytes of padding per row and the
    // two rows fill 24 bytes.
    const int stride = 12;
    std::vector<std::uint8_t> yuyv(std::size_t(stride) * 2, 0);
    for (int row = 0; row < 2; ++row) {
        std::uint8_t* line = yuyv.data() + row * stride;
        // Byte order is Y, U, Y, V for two pixels. In video range 235 is white and 16 is black,
        // and 128 for both colour values means no colour.
        const std::uint8_t pixels[8] = {235, 128, 235, 128, 16, 128, 16, 128};
        std::copy(pixels, pixels + 8, line);
    }
    const QImage image = converter.convert(yuyv, v4l2::V4l2FrameConverter::Format::yuyv, size, stride);
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.format(), QImage::Format_RGB32);
    // Read from the second row on purpose: it starts at byte 12, so a converter that ignored the
    // stride would start at byte 8, in the padding. The margins of 5 leave room for rounding.
    EXPECT_GE(qGray(image.pixel(0, 1)), 250);
    EXPECT_LE(qGray(image.pixel(3, 1)), 5);

    // Two red pixels in one row of 6 bytes. Red at 255 with blue at 0 shows that the channels were
    // not swapped on the way to BGRA.
    const std::vector<std::uint8_t> red{255, 0, 0, 255, 0, 0};
    const QImage rgb = converter.convert(red, v4l2::V4l2FrameConverter::Format::rgb24, QSize(2, 1), 6);
    ASSERT_FALSE(rgb.isNull());
    EXPECT_EQ(qRed(rgb.pixel(1, 0)), 255);
    EXPECT_EQ(qBlue(rgb.pixel(1, 0)), 0);

    // The last row cut short by a byte; a stride below the row's own bytes.
    EXPECT_TRUE(converter.convert({yuyv.data(), std::size_t(stride + 7)}, v4l2::V4l2FrameConverter::Format::yuyv, size, stride).isNull());
    // The buffer is complete here, so the stride alone is the reason to refuse: 4 bytes cannot
    // hold the 8 that a row needs.
    EXPECT_TRUE(converter.convert(yuyv, v4l2::V4l2FrameConverter::Format::yuyv, size, 4).isNull());
}

// Odd sizes lose one pixel per side, and the bit rate is four bits per movie pixel but at least
// 2,000,000. 1279x721 becomes 1278x720 with 3,680,640; 640x480 would give 1,228,800 and is raised
// to the floor; 1920x1080 gives 8,294,400.
TEST(CameraFrameRouterTest, TheWebcamMovieIsEvenSizedWithAFlooredBitRate) {
    struct Case {
        QSize camera;
        QSize movie;
        std::int64_t bitRate;
    };
    for (const Case& c : {Case{{1279, 721}, {1278, 720}, 4LL * 1278 * 720}, Case{{640, 480}, {640, 480}, 2'000'000},
                          Case{{1920, 1080}, {1920, 1080}, 4LL * 1920 * 1080}}) {
        const auto settings = CameraFrameRouter::movieSettings(c.camera, media::VideoCodec::h264);
        EXPECT_EQ(QSize(settings.width, settings.height), c.movie);
        EXPECT_EQ(settings.averageBitRate, c.bitRate);
        EXPECT_EQ(settings.maxKeyFrameInterval, 60);
    }
}

} // namespace
