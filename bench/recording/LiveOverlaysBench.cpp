// The per-frame cost of the live overlays on 1920x1080 and 3840x2160 frames, beside one
// plain full-frame QPainter::drawImage of the same size (the Qt baseline):
//   BM_CursorOverlays   halo + trail (700 ms of samples at 30 per second) + two ripples,
//                       drawn and laid over the frame as the recording does; each alone
//   BM_PictureInPicture a 1280x720 camera picture, scaled to 20 % of the frame's width
//                       with rounded corners
//   BM_FullFrameDraw    one frame-sized image drawn over the frame
// Goal: all overlays together at most a quarter of the full-frame draw.
#include "recording/render/CursorRenderers.h"
#include "recording/render/PictureInPicture.h"

#include <QGuiApplication>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <array>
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

void BM_CursorOverlays(benchmark::State& state) {
    QImage target = frame(frameSize(state));
    const QRectF rect(0, 0, target.width(), target.height());
    std::vector<CursorSample> points;
    for (int i = 0; i <= 21; ++i)
        points.push_back({9300 + i * 33, 0.4 + i * 0.005, 0.5 + (i % 5) * 0.004});
    const std::vector<CursorSample> clicks{{9500, 0.45, 0.5}, {9900, 0.5, 0.52}};
    constexpr std::array<double, 4> trailColour{1.0, 0.9, 0.3, 0.9};
    constexpr std::array<double, 4> rippleColour{1.0, 0.3, 0.3, 0.85};
    for (auto _ : state) {
        const double t = 10.0;
        const int parts = int(state.range(1));
        std::optional<PositionedImage> halo, trail, ripples;
        if (parts & kHalo)
            halo = renderCursorHalo(10000, 9900, points.back().cx, points.back().cy, rect);
        if (parts & kTrail)
            trail = renderCursorTrail(points, trailColour, t, 0.5, rect, 10);
        if (parts & kRipples)
            ripples = renderClickRipples(clicks, rippleColour, t, 0.6, rect, 40);
        QPainter painter(&target);
        for (const auto* o : {&halo, &trail, &ripples})
            if (*o)
                painter.drawImage((*o)->offset, (*o)->image);
        painter.end();
        benchmark::DoNotOptimize(target.constBits());
    }
}

void BM_PictureInPicture(benchmark::State& state) {
    QImage target = frame(frameSize(state));
    QImage camera(1280, 720, QImage::Format_RGB32);
    camera.fill(QColor(200, 120, 40));
    for (auto _ : state) {
        compositePictureInPicture(target, camera, 0.2, WebcamPosition::bottomRight);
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

// Second argument: which cursor overlays (1 halo, 2 trail, 4 ripples; 7 all three).
BENCHMARK(BM_CursorOverlays)->ArgsProduct({{0, 1}, {7, 1, 2, 4}})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PictureInPicture)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FullFrameDraw)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
