// Exporting a 4K screenshot: our PNG writer beside Qt's PNG writer and the PNG candidates
// it was chosen from (libspng, libdeflate), beside pngcrush and optipng run as whole
// programs. Our writer is measured on one thread beside Qt's (which has one) at the same
// zlib level, 4 (what project files are written at) and 6 (libpng's default, so Qt's), as
// well as on every core at those levels and at its own default, 7; JPEG at quality 85 beside cjpeg; HEIC and
// JPEG 2000 at 85 for the record. Every benchmark reports its median over the repetitions
// (wall time: the parallel writer and the programs run outside the benchmark's thread) and
// the file size in bytes.

#include "export/ImageExport.h"
#include "export/png/PngEncoder.h"
#include "support/Quick.h"
#include "support/Screenshot.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <libdeflate.h>
#include <spng.h>

#include <cmath>
#include <vector>

using namespace vesk;

namespace {

const int kRepetitions = bench::runs(9, 3);

const QImage& screenshot() {
    static const QImage image = bench::drawScreenshot();
    return image;
}

// Qt's writer at a zlib level, or at libpng's default (6) for -1.
QByteArray qtPng(const QImage& image, int level = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    // Qt's PNG writer takes its compression as 0 to 100, which it scales onto zlib's 0 to 9.
    if (level >= 0)
        writer.setCompression((level * 100 + 8) / 9);
    writer.write(image);
    return bytes;
}

// Reference inputs the programs read: Qt's PNG and a PPM of the same pixels.
struct Files {
    QTemporaryDir dir;
    QString png, ppm;
    Files() {
        png = dir.filePath("screenshot.png");
        ppm = dir.filePath("screenshot.ppm");
        QFile out(png);
        out.open(QIODevice::WriteOnly);
        out.write(qtPng(screenshot()));
        out.close();
        screenshot().save(ppm, "ppm");
    }
};
const Files& files() {
    static const Files f;
    return f;
}

void report(benchmark::State& state, qint64 bytes) {
    state.counters["bytes"] = double(bytes);
    state.counters["MB/s"] = benchmark::Counter(double(screenshot().sizeInBytes()) * double(state.iterations()),
                                                benchmark::Counter::kIsRate, benchmark::Counter::kIs1024);
}

std::vector<std::uint8_t> packedRgb(const QImage& image) {
    const std::size_t stride = std::size_t(image.width()) * 3;
    std::vector<std::uint8_t> rgb(stride * std::size_t(image.height()));
    for (int y = 0; y < image.height(); ++y)
        png::packRow(image, y, false, rgb.data() + std::size_t(y) * stride);
    return rgb;
}

void BM_PngOurs(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state) {
        const auto bytes = encodePng(screenshot());
        size = bytes->size();
        benchmark::DoNotOptimize(bytes->constData());
    }
    report(state, size);
}

// Our writer at other zlib levels (6 is libpng's default, so Qt's).
void BM_PngOursLevel(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state)
        size = encodePng(screenshot(), {.level = int(state.range(0))})->size();
    report(state, size);
}

// Our writer on a single thread, as Qt's writes: the image filtered whole and deflated in
// one pass by libdeflate.
void BM_PngOursOneThread(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state) {
        const auto bytes = encodePng(screenshot(), {.level = int(state.range(0)), .threads = 1});
        size = bytes->size();
    }
    report(state, size);
}

void BM_PngQtWriter(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state)
        size = qtPng(screenshot(), int(state.range(0))).size();
    report(state, size);
}

void BM_PngLibspng(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state) {
        const QImage& image = screenshot();
        std::vector<std::uint8_t> rgb = packedRgb(image);
        spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
        spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
        spng_ihdr ihdr{};
        ihdr.width = std::uint32_t(image.width());
        ihdr.height = std::uint32_t(image.height());
        ihdr.bit_depth = 8;
        ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR;
        spng_set_ihdr(ctx, &ihdr);
        spng_set_srgb(ctx, 0);
        if (spng_encode_image(ctx, rgb.data(), rgb.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE) != 0)
            state.SkipWithError("libspng failed");
        std::size_t length = 0;
        int error = 0;
        void* png = spng_get_png_buffer(ctx, &length, &error);
        size = qint64(length);
        std::free(png);
        spng_ctx_free(ctx);
    }
    report(state, size);
}

void BM_PngLibdeflate(benchmark::State& state) {
    qint64 size = 0;
    libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
    for (auto _ : state) {
        const QImage& image = screenshot();
        const std::size_t rowBytes = std::size_t(image.width()) * 3;
        std::vector<std::uint8_t> rows(2 * rowBytes);
        std::vector<std::uint8_t> filtered((rowBytes + 1) * std::size_t(image.height()));
        for (int y = 0; y < image.height(); ++y) {
            std::uint8_t* current = rows.data() + std::size_t(y % 2) * rowBytes;
            const std::uint8_t* previous = rows.data() + std::size_t((y + 1) % 2) * rowBytes;
            png::packRow(image, y, false, current);
            png::filterRow({current, rowBytes}, y ? std::span<const std::uint8_t>(previous, rowBytes) : std::span<const std::uint8_t>(), 3,
                           filtered.data() + std::size_t(y) * (rowBytes + 1));
        }
        std::vector<std::uint8_t> zlib(libdeflate_zlib_compress_bound(compressor, filtered.size()));
        zlib.resize(libdeflate_zlib_compress(compressor, filtered.data(), filtered.size(), zlib.data(), zlib.size()));
        QByteArray file = png::header(image, false);
        file += png::chunk("IDAT", zlib);
        file += png::chunk("IEND", {});
        size = file.size();
    }
    libdeflate_free_compressor(compressor);
    report(state, size);
}

// A whole program run on Qt's PNG of the screenshot, output size of what it wrote.
void runProgram(benchmark::State& state, const QString& program, const QStringList& arguments, const QString& output) {
    qint64 size = 0;
    for (auto _ : state) {
        QFile::remove(output);
        QProcess process;
        process.setStandardOutputFile(QProcess::nullDevice());
        process.setStandardErrorFile(QProcess::nullDevice());
        process.start(program, arguments);
        if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
            state.SkipWithError(qPrintable(program + " failed"));
            return;
        }
        size = QFile(output).size();
    }
    report(state, size);
}

void BM_PngPngcrush(benchmark::State& state) {
    const QString out = files().dir.filePath("crushed.png");
    runProgram(state, "pngcrush", {"-q", files().png, out}, out);
}

void BM_PngOptipng(benchmark::State& state) {
    const QString out = files().dir.filePath("optimized.png");
    runProgram(state, "optipng", {"-quiet", "-clobber", "-out", out, files().png}, out);
}

void BM_JpegOurs85(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state)
        size = encodeExportImage(screenshot(), {ImageExportFormat::jpeg, 85, true, ImageExportTIFFCompression::lzw})->size();
    report(state, size);
}

void BM_JpegCjpeg85(benchmark::State& state) {
    const QString out = files().dir.filePath("screenshot.jpg");
    runProgram(state, "cjpeg", {"-quality", "85", "-outfile", out, files().ppm}, out);
}

void BM_Heic85(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state)
        size = encodeExportImage(screenshot(), {ImageExportFormat::heic, 85, true, ImageExportTIFFCompression::lzw})->size();
    report(state, size);
}

void BM_Jpeg2000_85(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state)
        size = encodeExportImage(screenshot(), {ImageExportFormat::jpeg2000, 85, true, ImageExportTIFFCompression::lzw})->size();
    report(state, size);
}

// Our whole PNG export to disk: flattening rule, streamed write, fsync and rename.
void BM_PngOursExportToFile(benchmark::State& state) {
    const QString out = files().dir.filePath("export.png");
    for (auto _ : state)
        if (!writeExportedImage(screenshot(), out, {ImageExportFormat::png, 85, true, ImageExportTIFFCompression::lzw}))
            state.SkipWithError("export failed");
    report(state, QFile(out).size());
}

#define VESK_EXPORT_BENCH_N(fn, name, repetitions) \
    BENCHMARK(fn)->Name(name)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(repetitions) \
        ->ReportAggregatesOnly(true)->Iterations(1)
#define VESK_EXPORT_BENCH(fn, name) VESK_EXPORT_BENCH_N(fn, name, kRepetitions)
// The optimisers take seconds a run.
#define VESK_EXPORT_PROGRAM_BENCH(fn, name) VESK_EXPORT_BENCH_N(fn, name, bench::runs(5, 2))

VESK_EXPORT_BENCH(BM_PngQtWriter, "PNG/Qt QImageWriter (reference), zlib")->Arg(4)->Arg(6);
VESK_EXPORT_BENCH(BM_PngOursOneThread, "PNG/ours on one thread, libdeflate")->Arg(4)->Arg(6)->Arg(7);
VESK_EXPORT_BENCH(BM_PngOurs, "PNG/ours: row bands in parallel, zlib 7 (chosen)");
VESK_EXPORT_BENCH(BM_PngOursLevel, "PNG/ours: row bands in parallel, zlib")->Arg(4)->Arg(6)->Arg(9);
VESK_EXPORT_BENCH(BM_PngLibspng, "PNG/candidate: libspng, zlib 6");
VESK_EXPORT_BENCH(BM_PngLibdeflate, "PNG/candidate: libdeflate 6, one pass");
VESK_EXPORT_PROGRAM_BENCH(BM_PngPngcrush, "PNG/pngcrush program (reference)");
VESK_EXPORT_PROGRAM_BENCH(BM_PngOptipng, "PNG/optipng program (reference)");
VESK_EXPORT_BENCH(BM_PngOursExportToFile, "PNG/ours: whole export to a file");
VESK_EXPORT_BENCH(BM_JpegOurs85, "JPEG 85/ours (Qt, libjpeg-turbo)");
VESK_EXPORT_BENCH(BM_JpegCjpeg85, "JPEG 85/cjpeg program (reference)");
VESK_EXPORT_BENCH(BM_Heic85, "HEIC 85/ours (libheif, x265)");
VESK_EXPORT_BENCH(BM_Jpeg2000_85, "JPEG 2000 85/ours (OpenJPEG)");

} // namespace
