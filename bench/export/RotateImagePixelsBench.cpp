#include "export/pixels/RotateImagePixels.h"

#include <QImage>
#include <QTransform>

#include <benchmark/benchmark.h>

// Turning a 5K screenshot is what the rotate commands do to the base image; Qt's own
// 90-degree transform of the same image runs beside it for comparison.
namespace {

QImage sourceImage() {
    QImage image(5120, 2880, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] = qRgba(x & 0xff, y & 0xff, (x ^ y) & 0xff, 0xff);
    }
    return image;
}

const QImage& image5k() {
    static const QImage image = sourceImage();
    return image;
}

void BM_RotateImagePixelsRight(benchmark::State& state) {
    const QImage& image = image5k();
    for (auto _ : state) {
        auto turned = vesk::rotateImagePixels(image, 1, false);
        benchmark::DoNotOptimize(turned->constBits());
    }
    state.SetBytesProcessed(state.iterations() * image.sizeInBytes());
}
BENCHMARK(BM_RotateImagePixelsRight)->Unit(benchmark::kMillisecond);

void BM_QImageTransformed90(benchmark::State& state) {
    const QImage& image = image5k();
    const QTransform turn = QTransform().rotate(90);
    for (auto _ : state) {
        QImage turned = image.transformed(turn);
        benchmark::DoNotOptimize(turned.constBits());
    }
    state.SetBytesProcessed(state.iterations() * image.sizeInBytes());
}
BENCHMARK(BM_QImageTransformed90)->Unit(benchmark::kMillisecond);

// The floor under both: making and first touching an image of the turned size, which on
// a 59 MB result is most of the cost.
void BM_AllocateTurnedImage(benchmark::State& state) {
    const QImage& image = image5k();
    for (auto _ : state) {
        QImage turned(image.height(), image.width(), image.format());
        turned.fill(0);
        benchmark::DoNotOptimize(turned.constBits());
    }
    state.SetBytesProcessed(state.iterations() * image.sizeInBytes());
}
BENCHMARK(BM_AllocateTurnedImage)->Unit(benchmark::kMillisecond);

} // namespace
