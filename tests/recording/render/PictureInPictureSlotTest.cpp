#include "recording/render/PictureInPicture.h"
#include "recording/render/PictureInPictureSlot.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace vesk;

namespace {

// A gradient under a checkerboard of 40-pixel squares; `shade` makes another frame.
QImage cameraFrame(int shade, QSize size = {1280, 720}) {
    QImage camera(size, QImage::Format_RGB32);
    for (int y = 0; y < camera.height(); ++y)
        for (int x = 0; x < camera.width(); ++x)
            camera.setPixel(x, y, qRgb((x / 5 + shade) % 256, y / 3, (x / 40 + y / 40) % 2 * 230));
    return camera;
}

// The largest channel difference between two pictures of the same size, `inset` pixels
// in from their edges (the rounded corners left out).
int worstDifference(const QImage& a, const QImage& b, int inset) {
    int worst = 0;
    for (int y = inset; y < a.height() - inset; ++y)
        for (int x = inset; x < a.width() - inset; ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

const PictureInPictureSlot::Target kFullHdBottomRight{{1920, 1080}, 0.2, WebcamPosition::bottomRight};

} // namespace

// Whether the reader made the picture (the first frame asking for this target) or the
// camera stage did (every camera frame after that), it is the camera frame smoothly
// scaled to its place: within 3 levels of Qt's own smooth scaling of that frame, at
// 1516,844 (384 × 216, 20 pixels from the bottom-right corner).
TEST(PictureInPictureSlotTest, GivesTheNewestCameraFrameSmoothlyScaledAtItsPlace) {
    PictureInPictureSlot slot;
    EXPECT_FALSE(slot.picture(kFullHdBottomRight));
    for (int shade : {0, 90, 170}) {
        const QImage camera = cameraFrame(shade);
        slot.publish(camera);
        EXPECT_EQ(slot.latestFrame(), camera);
        const std::optional<PositionedImage> picture = slot.picture(kFullHdBottomRight);
        ASSERT_TRUE(picture) << shade;
        EXPECT_EQ(picture->offset, QPoint(1516, 844));
        ASSERT_EQ(picture->image.size(), QSize(384, 216));
        const QImage expected = camera.scaled(384, 216, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        EXPECT_LE(worstDifference(picture->image, expected, 4), 3) << shade;
    }
}

// The picture kept in the slot is what drawing afresh gives, exactly when any of its
// inputs changes: each row changes one of them after the slot has a picture for the
// first, and the picture must equal a fresh rendering of the new inputs (and differ from
// the old one in its pixels or its place).
TEST(PictureInPictureSlotTest, FollowsEachChangeOfCameraFrameAndTarget) {
    struct Row {
        const char* name;
        bool newCameraFrame;
        PictureInPictureSlot::Target target;
    };
    const Row rows[] = {
        {"new camera frame", true, kFullHdBottomRight},
        {"frame size", false, {{3840, 2160}, 0.2, WebcamPosition::bottomRight}},
        {"scale", false, {{1920, 1080}, 0.3, WebcamPosition::bottomRight}},
        {"corner", false, {{1920, 1080}, 0.2, WebcamPosition::topLeft}},
    };
    for (const Row& row : rows) {
        PictureInPictureSlot slot;
        slot.publish(cameraFrame(0));
        ASSERT_TRUE(slot.picture(kFullHdBottomRight));
        // A second camera frame, its picture made on the camera stage for the target
        // asked for above: the unchanged picture each row starts from.
        QImage camera = cameraFrame(60);
        slot.publish(camera);
        const std::optional<PositionedImage> before = slot.picture(kFullHdBottomRight);
        ASSERT_TRUE(before);
        if (row.newCameraFrame) {
            camera = cameraFrame(140);
            slot.publish(camera);
        }
        const std::optional<PositionedImage> after = slot.picture(row.target);
        const std::optional<PositionedImage> fresh = renderPictureInPicture(row.target.frame, camera, row.target.scale, row.target.position);
        ASSERT_TRUE(after && fresh) << row.name;
        EXPECT_EQ(after->offset, fresh->offset) << row.name;
        EXPECT_EQ(after->image, fresh->image) << row.name;
        EXPECT_TRUE(after->image != before->image || after->offset != before->offset) << row.name;
        // Asked again, it is the same picture, not scaled again.
        EXPECT_EQ(slot.picture(row.target)->image.cacheKey(), after->image.cacheKey()) << row.name;
    }
}

// A camera that goes away, or a session that ends, leaves no picture behind; the next
// camera frame brings one again for the target last asked for.
TEST(PictureInPictureSlotTest, NoPictureWithoutACameraFrame) {
    PictureInPictureSlot slot;
    slot.publish(cameraFrame(0));
    ASSERT_TRUE(slot.picture(kFullHdBottomRight));
    slot.publish(QImage());
    EXPECT_FALSE(slot.picture(kFullHdBottomRight));
    EXPECT_TRUE(slot.latestFrame().isNull());

    slot.publish(cameraFrame(30));
    ASSERT_TRUE(slot.picture(kFullHdBottomRight));
    slot.clear();
    EXPECT_FALSE(slot.picture(kFullHdBottomRight));

    const QImage camera = cameraFrame(200);
    slot.publish(camera);
    const std::optional<PositionedImage> picture = slot.picture(kFullHdBottomRight);
    ASSERT_TRUE(picture);
    EXPECT_EQ(picture->image, renderPictureInPicture({1920, 1080}, camera, 0.2, WebcamPosition::bottomRight)->image);
    // A target that gives no picture gives none, with or without a camera frame.
    EXPECT_FALSE(slot.picture({{1920, 1080}, 0.0, WebcamPosition::bottomRight}));
}
