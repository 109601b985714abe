// The per-frame cost of the live overlays on 1920x1080 and 3840x2160 frames, beside one
// plain full-frame QPainter::drawImage of the same size (the Qt baseline). Each iteration
// is the next frame of a 60 fps recording: the pointer moves on a path that never repeats
// (sampled at 30 per second on whole pixels, as the X server reports it) and clicks every
// 700 ms, so a cache meets only what a recording would meet. The copy of the samples a
// frame draws from, made by the recording under its lock, is part of each iteration.
//   BM_CursorOverlays   halo + trail (500 ms) + ripples (600 ms), drawn and laid over the
//                       frame as the recording does; each alone; with the recording's
//                       sprite cache (last argument 1) and without it (0)
//   BM_PictureInPicture a 1280x720 camera delivering a new picture every second frame (a
//                       30 fps camera in a 60 fps recording), scaled to 20 % of the frame's
//                       width with rounded corners; cached (1) and drawn afresh (0)
//   BM_PictureInPictureFramePath
//                       the same camera as the recording meets it: each camera frame's
//                       picture is made on the camera stage when the frame arrives
//                       (outside the timing here, see the next), so the frame path only
//                       fetches the ready picture and lays it on
//   BM_CameraStagePicture
//                       that camera stage's part: making the picture of one new 1280x720
//                       camera frame, per camera frame
//   BM_AllOverlays      all of the above together on the frame path, as the recording
//                       draws them (camera stage outside the timing, argument 1 = 0), and
//                       with the camera stage's scaling counted in the same loop (1), i.e.
//                       the process's whole cost per recorded frame
//   BM_FullFrameDraw    one frame-sized image drawn over the frame
// Goal: all overlays together at most a quarter of the full-frame draw. CPU time is the
// whole process's: Qt hands larger fills and scalings to its thread pool, and that work
// is as much the overlays' cost as the calling thread's.
#include "recording/render/CursorRenderers.h"
#include "recording/render/OverlaySpriteCache.h"
#include "recording/render/PictureInPicture.h"
#include "recording/render/PictureInPictureSlot.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <deque>
#include <vector>

using namespace vesk;

namespace {

QSize frameSize(const benchmark::State& state) { return state.range(0) == 0 ? QSize(1920, 1080) : QSize(3840, 2160); }

QImage frame(QSize size) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 60, 90));
    return image;
}

enum Parts { kHalo = 1, kTrail = 2, kRipples = 4 };

constexpr std::array<double, 4> kTrailColour{1.0, 0.9, 0.3, 0.9};
constexpr std::array<double, 4> kRippleColour{1.0, 0.3, 0.3, 0.85};

// The pointer of a recording, frame after frame: the samples of the last 700 ms (what the
// recorder's snapshot hands over) and the clicks among them.
class PointerScript {
public:
    explicit PointerScript(QSize frame) : m_frame(frame) {}

    // Moves on to frame `index` of a 60 fps recording; its time in milliseconds.
    std::int64_t advance(std::int64_t index) {
        const std::int64_t now = index * 1000 / 60;
        while (m_nextSampleMs <= now) {
            const CursorSample s = sampleAt(m_nextSampleMs);
            m_points.push_back(s);
            if (m_nextSampleMs >= m_nextClickMs) {
                m_clicks.push_back(s);
                m_lastClickMs = s.timeMs;
                m_nextClickMs += 700;
            }
            m_nextSampleMs += 33;
        }
        while (!m_points.empty() && m_points.front().timeMs < now - 700)
            m_points.pop_front();
        while (!m_clicks.empty() && m_clicks.front().timeMs < now - 700)
            m_clicks.pop_front();
        m_pointsCopy.assign(m_points.begin(), m_points.end());
        m_clicksCopy.assign(m_clicks.begin(), m_clicks.end());
        return now;
    }

    const std::vector<CursorSample>& points() const { return m_pointsCopy; }
    const std::vector<CursorSample>& clicks() const { return m_clicksCopy; }
    std::optional<std::int64_t> lastClickMs() const { return m_lastClickMs; }

private:
    // Two incommensurate motions: the path never comes back to a place at the same phase.
    CursorSample sampleAt(std::int64_t ms) const {
        const double t = double(ms) / 1000.0;
        const double x = std::round((0.5 + 0.3 * std::sin(0.9 * t) + 0.06 * std::sin(5.3 * t)) * m_frame.width());
        const double y = std::round((0.5 + 0.3 * std::cos(0.7 * t) + 0.05 * std::cos(4.1 * t)) * m_frame.height());
        return {ms, x / m_frame.width(), 1.0 - y / m_frame.height()};
    }

    QSize m_frame;
    std::deque<CursorSample> m_points, m_clicks;
    std::vector<CursorSample> m_pointsCopy, m_clicksCopy;
    std::int64_t m_nextSampleMs = 0;
    std::int64_t m_nextClickMs = 350;
    std::optional<std::int64_t> m_lastClickMs;
};

void drawCursor(QImage& target, const PointerScript& script, std::int64_t ms, int parts, OverlaySpriteCache* cache) {
    const QRectF rect(0, 0, target.width(), target.height());
    const double t = double(ms) / 1000.0;
    std::optional<PositionedImage> halo, trail, ripples;
    if ((parts & kHalo) && !script.points().empty())
        halo = renderCursorHalo(ms, script.lastClickMs(), script.points().back().cx, script.points().back().cy, rect, cache);
    // The recording lays the trail's segments straight onto the frame; the renderer
    // without a cache gives the trail as one bitmap, as the export uses it.
    if ((parts & kTrail) && !cache)
        trail = renderCursorTrail(script.points(), kTrailColour, t, 0.5, rect, 10);
    if (parts & kRipples)
        ripples = renderClickRipples(script.clicks(), kRippleColour, t, 0.6, rect, 40, cache);
    QPainter painter(&target);
    if (halo)
        painter.drawImage(halo->offset, halo->image);
    if (trail)
        painter.drawImage(trail->offset, trail->image);
    else if ((parts & kTrail) && cache)
        drawCursorTrail(painter, script.points(), kTrailColour, t, 0.5, rect, 10, cache);
    if (ripples)
        painter.drawImage(ripples->offset, ripples->image);
}

// A camera whose picture changes every second frame of the recording.
struct Camera {
    QImage picture{1280, 720, QImage::Format_RGB32};
    Camera() { picture.fill(QColor(200, 120, 40)); }
    const QImage& at(std::int64_t index) {
        if (index % 2 == 0)
            picture.setPixel(int(index / 2 % 1280), 0, qRgb(int(index % 256), 0, 0)); // a new picture: new cache key
        return picture;
    }
};

void BM_CursorOverlays(benchmark::State& state) {
    QImage target = frame(frameSize(state));
    PointerScript script(target.size());
    const int parts = int(state.range(1));
    OverlaySpriteCache sprites;
    OverlaySpriteCache* cache = state.range(2) ? &sprites : nullptr;
    std::int64_t index = 0;
    for (auto _ : state) {
        const std::int64_t ms = script.advance(index++);
        drawCursor(target, script, ms, parts, cache);
        sprites.endFrame();
        benchmark::DoNotOptimize(target.constBits());
    }
    if (cache)
        state.counters["hit%"] = 100.0 * double(sprites.hits()) / double(std::max<std::int64_t>(1, sprites.hits() + sprites.misses()));
}

void BM_PictureInPicture(benchmark::State& state) {
    QImage target = frame(frameSize(state));
    Camera camera;
    OverlaySpriteCache sprites;
    OverlaySpriteCache* cache = state.range(1) ? &sprites : nullptr;
    std::int64_t index = 0;
    for (auto _ : state) {
        const QImage& picture = camera.at(index++);
        compositePictureInPicture(target, picture, 0.2, WebcamPosition::bottomRight, cache);
        benchmark::DoNotOptimize(target.constBits());
    }
}

// A 30 fps camera feeding the picture-in-picture slot of a 60 fps recording: a camera
// frame before every second recorded frame, two pictures taking turns (the converter's
// work of making them is not the overlay's). Publishing scales every frame it is given:
// it is the camera stage's work, timed only when `timed`.
void cameraStage(benchmark::State& state, PictureInPictureSlot& slot, std::int64_t index, bool timed) {
    static const std::array<QImage, 2> pictures = [] {
        std::array<QImage, 2> made{QImage(1280, 720, QImage::Format_RGB32), QImage(1280, 720, QImage::Format_RGB32)};
        made[0].fill(QColor(200, 120, 40));
        made[1].fill(QColor(40, 120, 200));
        return made;
    }();
    if (index % 2 != 0)
        return;
    if (!timed)
        state.PauseTiming();
    slot.publish(pictures[std::size_t(index / 2 % 2)]);
    if (!timed)
        state.ResumeTiming();
}

bool drawSlotPicture(QImage& target, PictureInPictureSlot& slot) {
    const std::optional<PositionedImage> picture = slot.picture({target.size(), 0.2, WebcamPosition::bottomRight});
    if (!picture)
        return false;
    QPainter painter(&target);
    painter.drawImage(picture->offset, picture->image);
    return true;
}

void BM_PictureInPictureFramePath(benchmark::State& state) {
    QImage target = frame(frameSize(state));
    PictureInPictureSlot slot;
    std::int64_t index = 0;
    for (auto _ : state) {
        cameraStage(state, slot, index++, false);
        drawSlotPicture(target, slot);
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_CameraStagePicture(benchmark::State& state) {
    const QSize size = frameSize(state);
    PictureInPictureSlot slot;
    QImage target = frame(size);
    std::int64_t index = 0;
    cameraStage(state, slot, 0, true);
    drawSlotPicture(target, slot); // the frame path asks once: from then on the camera stage makes the picture
    for (auto _ : state) {
        index += 2;
        cameraStage(state, slot, index, true);
    }
}

void BM_AllOverlays(benchmark::State& state) {
    QImage target = frame(frameSize(state));
    PointerScript script(target.size());
    PictureInPictureSlot slot;
    OverlaySpriteCache sprites;
    const bool cameraStageTimed = state.range(1) != 0;
    std::int64_t index = 0;
    for (auto _ : state) {
        cameraStage(state, slot, index, cameraStageTimed);
        const std::int64_t ms = script.advance(index++);
        drawSlotPicture(target, slot);
        drawCursor(target, script, ms, kHalo | kTrail | kRipples, &sprites);
        sprites.endFrame();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_FullFrameDraw(benchmark::State& state) {
    QImage target = frame(frameSize(state));
    const QImage source = frame(frameSize(state));
    for (auto _ : state) {
        QPainter painter(&target);
        painter.drawImage(0, 0, source);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

} // namespace

// Arguments: frame (0 1920x1080, 1 3840x2160); which cursor overlays (1 halo, 2 trail,
// 4 ripples; 7 all three); sprite cache (1) or none (0).
BENCHMARK(BM_CursorOverlays)->ArgsProduct({{0, 1}, {7, 1, 2, 4}, {1, 0}})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PictureInPicture)->ArgsProduct({{0, 1}, {1, 0}})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PictureInPictureFramePath)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CameraStagePicture)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
// Arguments: frame; camera stage outside the timing (0) or counted (1).
BENCHMARK(BM_AllOverlays)->ArgsProduct({{0, 1}, {0, 1}})->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullFrameDraw)->Arg(0)->Arg(1)->MeasureProcessCPUTime()->Unit(benchmark::kMicrosecond);
