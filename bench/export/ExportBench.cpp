// Exporting a 4K screenshot: our PNG writer beside Qt's default PNG writer and the PNG
// candidates it was chosen from (libspng, libdeflate, our row bands on one thread), beside
// pngcrush and optipng run as whole programs; JPEG at quality 85 beside cjpeg; HEIC and
// JPEG 2000 at 85 for the record. Every benchmark reports its median over the repetitions
// (wall time: the parallel writer and the programs run outside the benchmark's thread) and
// the file size in bytes.

#include "export/ImageExport.h"
#include "export/png/PngEncoder.h"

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

constexpr int kRepetitions = 9;

// A 3840 x 2160 desktop: window chrome and flat panels, a sidebar, lines of text and code,
// buttons, and a photograph (smooth light with fine grain) in one window.
QImage drawScreenshot() {
    QImage image(3840, 2160, QImage::Format_RGB32);
    image.fill(QColor(236, 238, 242));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.fillRect(0, 0, 3840, 56, QColor(40, 42, 48)); // top bar
    p.setPen(QColor(230, 230, 235));
    QFont ui(QStringLiteral("DejaVu Sans"));
    ui.setPixelSize(22);
    p.setFont(ui);
    p.drawText(QRect(24, 0, 800, 56), Qt::AlignVCenter, QStringLiteral("Files   Edit   View   Window   Help"));
    // Editor window with a sidebar and code.
    const QRect editor(60, 110, 2000, 1960);
    p.fillRect(editor, Qt::white);
    p.fillRect(QRect(editor.topLeft(), QSize(editor.width(), 48)), QColor(246, 246, 248));
    p.fillRect(QRect(editor.left(), editor.top() + 48, 360, editor.height() - 48), QColor(243, 244, 247));
    QFont mono(QStringLiteral("DejaVu Sans Mono"));
    mono.setPixelSize(20);
    QRandomGenerator random(42);
    p.setFont(ui);
    for (int i = 0; i < 60; ++i) {
        p.setPen(QColor(60, 64, 72));
        p.drawText(editor.left() + 28, editor.top() + 90 + i * 30, QStringLiteral("folder-item-%1.cpp").arg(i * 7919 % 1000));
    }
    p.setFont(mono);
    const QStringList code{QStringLiteral("for (int y = 0; y < image.height(); ++y) {"),
                           QStringLiteral("    const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));"),
                           QStringLiteral("    total += std::accumulate(row, row + image.width(), 0u);"),
                           QStringLiteral("}"), QStringLiteral("// Keep the whole band in memory: it is small."),
                           QStringLiteral("return Result<void>(); // done")};
    const QColor syntax[] = {QColor(30, 30, 30), QColor(160, 30, 120), QColor(20, 110, 40), QColor(30, 80, 180)};
    for (int line = 0; line < 62; ++line) {
        p.setPen(QColor(150, 150, 160));
        p.drawText(editor.left() + 380, editor.top() + 90 + line * 30, QString::number(line + 1));
        p.setPen(syntax[random.bounded(4)]);
        p.drawText(editor.left() + 440 + 40 * (line % 4), editor.top() + 90 + line * 30, code[line % code.size()]);
    }
    // A browser window with a paragraph, buttons and a photograph.
    const QRect browser(2120, 110, 1660, 1960);
    p.fillRect(browser, Qt::white);
    p.fillRect(QRect(browser.topLeft(), QSize(browser.width(), 90)), QColor(222, 225, 231));
    p.setFont(ui);
    p.setPen(QColor(35, 35, 40));
    const QString paragraph = QStringLiteral(
        "Screenshots mix flat interface colours, sharp text and photographs. A good PNG writer keeps every "
        "pixel while the file stays small, and does it quickly enough that saving never makes anyone wait.");
    for (int block = 0; block < 4; ++block)
        p.drawText(QRect(browser.left() + 60, browser.top() + 140 + block * 150, browser.width() - 120, 140),
                   Qt::TextWordWrap, paragraph);
    for (int b = 0; b < 5; ++b) {
        const QRect button(browser.left() + 60 + b * 300, browser.top() + 760, 260, 64);
        p.setBrush(b == 0 ? QColor(40, 110, 230) : QColor(240, 241, 244));
        p.setPen(QColor(200, 202, 208));
        p.drawRoundedRect(button, 12, 12);
        p.setPen(b == 0 ? Qt::white : QColor(40, 40, 45));
        p.drawText(button, Qt::AlignCenter, QStringLiteral("Button %1").arg(b + 1));
    }
    p.end();
    // The photograph: soft light, a horizon and grain.
    const QRect photo(browser.left() + 60, browser.top() + 880, browser.width() - 120, 1000);
    for (int y = photo.top(); y <= photo.bottom(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        const double v = double(y - photo.top()) / photo.height();
        for (int x = photo.left(); x <= photo.right(); ++x) {
            const double u = double(x - photo.left()) / photo.width();
            const double sky = v < 0.55 ? 1.0 : 0.0;
            const double hills = 0.5 + 0.5 * std::sin(u * 9 + std::sin(v * 5) * 2);
            const int grain = int(random.bounded(13)) - 6;
            const int r = int(sky * (120 + 100 * v) + (1 - sky) * (60 + 50 * hills)) + grain;
            const int g = int(sky * (160 + 80 * v) + (1 - sky) * (90 + 70 * hills)) + grain;
            const int b = int(sky * (230 - 40 * v) + (1 - sky) * (40 + 30 * hills)) + grain;
            row[x] = qRgb(std::clamp(r, 0, 255), std::clamp(g, 0, 255), std::clamp(b, 0, 255));
        }
    }
    return image;
}

const QImage& screenshot() {
    static const QImage image = drawScreenshot();
    return image;
}

QByteArray qtPng(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "png").write(image);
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

void BM_PngOursBandsOneThread(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state) {
        const auto bytes = encodePng(screenshot(), {.threads = 1});
        size = bytes->size();
    }
    report(state, size);
}

void BM_PngQtDefaultWriter(benchmark::State& state) {
    qint64 size = 0;
    for (auto _ : state)
        size = qtPng(screenshot()).size();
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
#define VESK_EXPORT_PROGRAM_BENCH(fn, name) VESK_EXPORT_BENCH_N(fn, name, 5)

VESK_EXPORT_BENCH(BM_PngQtDefaultWriter, "PNG/Qt QImageWriter (reference)");
VESK_EXPORT_BENCH(BM_PngOurs, "PNG/ours: row bands in parallel, zlib 7 (chosen)");
VESK_EXPORT_BENCH(BM_PngOursLevel, "PNG/candidate: row bands in parallel, zlib")->Arg(6)->Arg(9);
VESK_EXPORT_BENCH(BM_PngOursBandsOneThread, "PNG/candidate: row bands on one thread, zlib 7");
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
