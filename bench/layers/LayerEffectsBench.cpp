// Flood fill and global fill on large screenshots, and the Gaussian mosaic at small and
// large radii.
//
// Peak memory (support/PeakMemory.h) is what the measured call adds to the resident set.
// The input image is resident before it, so the figure is what the fill itself adds.
// Reported as the counter peak_MB (the largest of the iterations).

#include "layers/FloodFill.h"
#include "layers/MosaicFilter.h"
#include "layers/MosaicLayer.h"
#include "support/PeakMemory.h"

#include <QPainter>
#include <QRandomGenerator>

#include <benchmark/benchmark.h>
#include <opencv2/imgproc.hpp>

#include <cstdio>
#include <vector>

namespace {

using namespace vesk;
using vesk::bench::peakGrowthMB;

// A page of "text": white, with short dark strokes in rows, like a document or a web page.
// The white is one connected area that the flood fill must walk around every stroke.
QImage documentImage(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    QPainter p(&image);
    QRandomGenerator random(3);
    for (int y = 12; y + 14 < height; y += 24)
        for (int x = 10; x + 60 < width;) {
            const int word = 12 + random.bounded(48);
            p.fillRect(x, y, word, 2 + random.bounded(10), QColor(30, 30, 30));
            x += word + 8;
        }
    return image;
}

const QImage& image(int which) {
    static const QImage wide = documentImage(5120, 2880);
    static const QImage tall = documentImage(1440, 40000);
    return which == 0 ? wide : tall;
}

// The search as first written: an RGBA copy of the image, a visited byte and a mask byte
// per pixel, and a first-in-first-out queue of 32-bit indices that is never shrunk.
std::size_t queueFill(const QImage& img, int sx, int sy, int threshold) {
    const int w = img.width(), h = img.height();
    const auto bytes = rgba8Pixels(img);
    const auto* px = reinterpret_cast<const uchar*>(bytes->constData());
    std::vector<uchar> visited(static_cast<std::size_t>(w) * h), mask(visited.size());
    std::vector<std::uint32_t> queue;
    queue.reserve(std::min<std::size_t>(visited.size(), 64000));
    const std::size_t seed = static_cast<std::size_t>(sy) * w + sx;
    const int r = px[seed * 4], g = px[seed * 4 + 1], b = px[seed * 4 + 2];
    visited[seed] = 1;
    queue.push_back(static_cast<std::uint32_t>(seed));
    std::size_t filled = 0;
    for (std::size_t head = 0; head < queue.size(); ++head) {
        const std::uint32_t i = queue[head];
        const uchar* p = px + static_cast<std::size_t>(i) * 4;
        if (std::max({std::abs(p[0] - r), std::abs(p[1] - g), std::abs(p[2] - b)}) > threshold)
            continue;
        mask[i] = 255;
        ++filled;
        const int x = static_cast<int>(i % w), y = static_cast<int>(i / w);
        auto visit = [&](std::uint32_t n) {
            if (!visited[n]) {
                visited[n] = 1;
                queue.push_back(n);
            }
        };
        if (x > 0) visit(i - 1);
        if (x < w - 1) visit(i + 1);
        if (y > 0) visit(i - w);
        if (y < h - 1) visit(i + w);
    }
    return filled;
}

void BM_FloodFill(benchmark::State& state) {
    const QImage& img = image(static_cast<int>(state.range(0)));
    double peak = 0;
    qint64 filled = 0;
    for (auto _ : state) {
        peak = std::max(peak, peakGrowthMB([&] {
            const auto result = floodFill(img, {1, 1}, 10);
            filled = result ? result->pixelsFilled : 0;
            benchmark::DoNotOptimize(result);
        }));
    }
    state.counters["peak_MB"] = peak;
    state.counters["filled_Mpx"] = filled / 1e6;
}

void BM_FloodFillQueueReference(benchmark::State& state) {
    const QImage& img = image(static_cast<int>(state.range(0)));
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, peakGrowthMB([&] { benchmark::DoNotOptimize(queueFill(img, 1, 1, fillThreshold(10))); }));
    state.counters["peak_MB"] = peak;
}

void BM_GlobalFill(benchmark::State& state) {
    const QImage& img = image(static_cast<int>(state.range(0)));
    double peak = 0;
    for (auto _ : state)
        peak = std::max(peak, peakGrowthMB([&] { benchmark::DoNotOptimize(globalFill(img, {1, 1}, 10)); }));
    state.counters["peak_MB"] = peak;
}

// A photo-like screenshot: soft colour gradients with detail on top.
const QImage& screenshot() {
    static const QImage shot = [] {
        QImage img = documentImage(5120, 2880);
        QPainter p(&img);
        QLinearGradient g(0, 0, 5120, 2880);
        g.setColorAt(0, QColor(200, 30, 60, 90));
        g.setColorAt(1, QColor(20, 120, 220, 90));
        p.fillRect(img.rect(), g);
        return img;
    }();
    return shot;
}

// The whole layer: area (2060, 940, 1000, 1000) of a 5120 x 2880 screenshot, drawn.
void BM_GaussianMosaicLayer(benchmark::State& state) {
    const QImage& source = screenshot();
    MosaicLayer::Fields f;
    f.rect = QRectF(2060, 940, 1000, 1000);
    f.style = MosaicStyle::gaussian;
    f.intensity = static_cast<double>(state.range(0));
    const auto layer = MosaicLayer::make(f);
    QImage canvas = source.copy();
    double peak = 0;
    for (auto _ : state) {
        peak = std::max(peak, peakGrowthMB([&] {
            QPainter painter(&canvas);
            layer->draw(painter, source);
        }));
    }
    state.counters["peak_MB"] = peak;
}

// The filter alone, and beside it OpenCV's exact Gaussian over the same pixels.
void BM_GaussianFilter(benchmark::State& state) {
    const QImage& source = screenshot();
    const double sigma = static_cast<double>(state.range(0));
    const QRect area(2060, 940, 1000, 1000);
    const int pad = static_cast<int>(std::ceil(sigma * 3));
    const QRect crop = area.adjusted(-pad, -pad, pad, pad) & source.rect();
    for (auto _ : state)
        benchmark::DoNotOptimize(MosaicFilter::gaussianBlur(source, crop, area, sigma));
}

void BM_GaussianExactReference(benchmark::State& state) {
    const QImage& source = screenshot();
    const double sigma = static_cast<double>(state.range(0));
    const QRect area(2060, 940, 1000, 1000);
    const int pad = static_cast<int>(std::ceil(sigma * 3));
    const QRect crop = area.adjusted(-pad, -pad, pad, pad) & source.rect();
    const cv::Mat view(crop.height(), crop.width(), CV_8UC4,
                       const_cast<uchar*>(source.constBits() + crop.y() * source.bytesPerLine() + crop.x() * 4),
                       static_cast<std::size_t>(source.bytesPerLine()));
    for (auto _ : state) {
        cv::Mat out;
        cv::GaussianBlur(view, out, cv::Size(0, 0), sigma, sigma, cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
        benchmark::DoNotOptimize(out.data);
    }
}

} // namespace

// 0: 5120 x 2880, 1: 1440 x 40000.
BENCHMARK(BM_FloodFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_FloodFillQueueReference)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_GlobalFill)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_GaussianMosaicLayer)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianFilter)->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GaussianExactReference)->Arg(10)->Arg(100)->Unit(benchmark::kMillisecond)->Iterations(2);
