#include "recording/render/CursorRenderers.h"
#include "recording/render/OverlaySpriteCache.h"
#include "recording/render/PictureInPicture.h"

#include <QColor>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

using namespace vesk;

namespace {

// The inputs of one frame's cursor overlays.
struct CursorFrame {
    QRectF rect{0, 0, 640, 360};
    std::int64_t ms = 0;
    std::vector<CursorSample> points;
    std::vector<CursorSample> clicks;
    std::optional<std::int64_t> lastClickMs;
    std::vector<double> trailColour;
    std::vector<double> rippleColour;
    double trailWidth = 10;
    double rippleRadius = 40;
};

QImage drawn(const CursorFrame& f, OverlaySpriteCache* cache) {
    QImage frame(f.rect.size().toSize(), QImage::Format_RGB32);
    frame.fill(QColor(30, 50, 70));
    const double t = double(f.ms) / 1000;
    if (!f.points.empty())
        if (auto halo = renderCursorHalo(f.ms, f.lastClickMs, f.points.back().cx, f.points.back().cy, f.rect, cache))
            compositeOver(frame, *halo);
    if (auto trail = renderCursorTrail(f.points, f.trailColour, t, 0.5, f.rect, f.trailWidth, cache))
        compositeOver(frame, *trail);
    if (auto ripples = renderClickRipples(f.clicks, f.rippleColour, t, 0.6, f.rect, f.rippleRadius, cache))
        compositeOver(frame, *ripples);
    return frame;
}

// Frame `index` of a 60 fps recording: a pointer sampled every 33 ms on a curved path,
// on fractional pixels as a scaled recording gives them, with a click every 300 ms
// (overlapping ripples, the halo's pulse).
CursorFrame recordingFrame(int index) {
    CursorFrame f;
    f.ms = index * 1000 / 60;
    for (std::int64_t ms = std::max<std::int64_t>(0, f.ms - 700) / 33 * 33; ms <= f.ms; ms += 33) {
        const double s = double(ms) / 1000;
        const CursorSample sample{ms, 0.5 + 0.2 * std::sin(2.1 * s) + 0.0013, 0.5 + 0.15 * std::cos(1.3 * s) - 0.0007};
        f.points.push_back(sample);
        if (ms % 297 == 0) {
            f.clicks.push_back(sample);
            f.lastClickMs = ms;
        }
    }
    return f;
}

TEST(OverlaySpriteCacheTest, ARecordingDrawnFromTheCacheEqualsFreshDrawing) {
    OverlaySpriteCache cache;
    for (int index = 0; index < 60; ++index) {
        const CursorFrame f = recordingFrame(index);
        ASSERT_EQ(drawn(f, &cache), drawn(f, nullptr)) << "frame " << index;
        cache.endFrame();
    }
    // Not by drawing everything afresh: most sprites come back from the cache.
    EXPECT_GT(cache.hits(), cache.misses());
}

// A cached sprite must never stand in for one whose inputs differ: each change below is
// drawn through a cache that already holds the unchanged frame's sprites.
TEST(OverlaySpriteCacheTest, AChangedInputIsDrawnAfresh) {
    struct Change {
        const char* name;
        std::function<void(CursorFrame&)> apply;
    };
    const Change changes[] = {
        {"trail colour", [](CursorFrame& f) { f.trailColour = {0.2, 0.9, 1.0, 0.7}; }},
        {"ripple colour", [](CursorFrame& f) { f.rippleColour = {0.1, 1.0, 0.1}; }},
        {"trail width", [](CursorFrame& f) { f.trailWidth = 14; }},
        {"ripple radius", [](CursorFrame& f) { f.rippleRadius = 70; }},
        {"frame size", [](CursorFrame& f) { f.rect = QRectF(0, 0, 1280, 720); }},
        {"pointer a quarter pixel on", [](CursorFrame& f) { f.points.back().cx += 0.25 / 640; }},
        {"click later", [](CursorFrame& f) { f.lastClickMs = *f.lastClickMs + 50; }},
    };
    const CursorFrame base = recordingFrame(40);
    ASSERT_TRUE(base.lastClickMs);
    const QImage unchanged = drawn(base, nullptr);
    for (const Change& change : changes) {
        OverlaySpriteCache cache;
        ASSERT_EQ(drawn(base, &cache), unchanged);
        CursorFrame f = base;
        change.apply(f);
        const QImage fresh = drawn(f, nullptr);
        if (fresh.size() == unchanged.size()) {
            EXPECT_NE(fresh, unchanged) << change.name << " changes nothing: the case tests nothing";
        }
        EXPECT_EQ(drawn(f, &cache), fresh) << change.name;
    }
}

// A trail's segments are let go 120 frames after their last use, the ones used since
// stay; the halo's pictures stay for the next click.
TEST(OverlaySpriteCacheTest, LetsGoOfTrailSegmentsNoLongerUsed) {
    auto trail = [](const CursorFrame& f, OverlaySpriteCache* cache) {
        return renderCursorTrail(f.points, f.trailColour, double(f.ms) / 1000, 0.5, f.rect, f.trailWidth, cache);
    };
    const CursorFrame early = recordingFrame(10);
    const CursorFrame later = recordingFrame(50);
    OverlaySpriteCache cache;
    ASSERT_TRUE(trail(early, &cache));
    const std::optional<PositionedImage> halo = renderCursorHalo(0, std::nullopt, 0.5, 0.5, early.rect, &cache);
    ASSERT_TRUE(halo);
    for (int frame = 0; frame < 180; ++frame) {
        if (frame % 20 == 0)
            trail(later, &cache);
        cache.endFrame();
    }
    OverlaySpriteCache onlyLater;
    trail(later, &onlyLater);
    EXPECT_EQ(cache.bytes(), onlyLater.bytes() + halo->image.sizeInBytes());
    EXPECT_EQ(trail(early, &cache)->image, trail(early, nullptr)->image);
}

TEST(OverlaySpriteCacheTest, StaysWithinItsBudgetAndStillDrawsRight) {
    OverlaySpriteCache cache(64 * 1024);
    for (int index = 0; index < 30; ++index) {
        const CursorFrame f = recordingFrame(index);
        ASSERT_EQ(drawn(f, &cache), drawn(f, nullptr)) << "frame " << index;
        EXPECT_LE(cache.bytes(), 64 * 1024);
    }
}

QImage withPicture(const QImage& camera, double scale, WebcamPosition position, OverlaySpriteCache* cache) {
    QImage frame(1920, 1080, QImage::Format_RGB32);
    frame.fill(Qt::black);
    EXPECT_TRUE(compositePictureInPicture(frame, camera, scale, position, cache));
    return frame;
}

// The webcam picture is kept for the camera frame it was made from, and made again for a
// new camera frame (the same QImage written to), a new scale or a new corner.
TEST(OverlaySpriteCacheTest, TheWebcamPictureFollowsEachNewCameraFrame) {
    QImage camera(1280, 720, QImage::Format_RGB32);
    camera.fill(QColor(0, 200, 0));
    OverlaySpriteCache cache;
    const QImage first = withPicture(camera, 0.2, WebcamPosition::bottomRight, nullptr);
    EXPECT_EQ(withPicture(camera, 0.2, WebcamPosition::bottomRight, &cache), first);
    EXPECT_EQ(withPicture(camera, 0.2, WebcamPosition::bottomRight, &cache), first);
    EXPECT_EQ(cache.hits(), 1);

    camera.fill(QColor(200, 0, 200));
    const QImage second = withPicture(camera, 0.2, WebcamPosition::bottomRight, nullptr);
    ASSERT_NE(second, first);
    EXPECT_EQ(withPicture(camera, 0.2, WebcamPosition::bottomRight, &cache), second);
    EXPECT_EQ(withPicture(camera, 0.3, WebcamPosition::bottomRight, &cache),
              withPicture(camera, 0.3, WebcamPosition::bottomRight, nullptr));
    EXPECT_EQ(withPicture(camera, 0.3, WebcamPosition::topLeft, &cache),
              withPicture(camera, 0.3, WebcamPosition::topLeft, nullptr));
}

} // namespace
