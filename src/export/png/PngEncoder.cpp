#include "export/png/PngEncoder.h"

#include "export/pixels/ImageExportError.h"
#include "export/pixels/SrgbPixels.h"

#include <QBuffer>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentMap>

#include <libdeflate.h>
#include <zlib.h>

#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace vesk {
namespace {

constexpr std::size_t kWindow = 32768;
constexpr qint64 kBandBytes = 2 * 1024 * 1024;
// PNG chunks may hold up to 2^31 - 1 bytes; stay well below.
constexpr qsizetype kMaxChunkData = qsizetype(1) << 30;

void putBE32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}

// A residual's weight in the filter choice: its distance from zero as a signed byte.
inline int signedCost(std::uint8_t v) { return std::abs(int(std::int8_t(v))); }

// The Paeth predictor of the PNG specification, without branches so the loops vectorise.
inline std::uint8_t paeth(int a, int b, int c) {
    const int pa = std::abs(b - c), pb = std::abs(a - c), pc = std::abs(a + b - 2 * c);
    const int bOrC = pb <= pc ? b : c;
    return std::uint8_t(pa <= pb && pa <= pc ? a : bOrC);
}

// Set in a forked child. It has only the thread that forked: the pool's threads, which the
// pool still counts as its own, are gone, and waiting on them would never end, so the
// child encodes on the calling thread.
std::atomic<bool> inForkedChild{false};

QThreadPool& bandPool() {
    static QThreadPool* pool = [] {
        ::pthread_atfork(nullptr, nullptr, [] { inForkedChild.store(true, std::memory_order_relaxed); });
        auto* p = new QThreadPool; // lives as long as the process; threads end when idle
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount()));
        p->setExpiryTimeout(10'000);
        return p;
    }();
    return *pool;
}

Error encodeFailed() { return toError(ImageExportError::encodeFailed); }

struct Band {
    int first = 0; // rows [first, end)
    int end = 0;
    bool last = false;
    QByteArray compressed;
    std::uint32_t adler = 1;
    std::uint32_t length = 0; // filtered bytes of the band's own rows
    bool failed = false;
};

class BandEncoder {
public:
    BandEncoder(const QImage& image, bool alpha, int level)
        : m_image(image), m_alpha(alpha), m_level(level), m_bpp(alpha ? 4 : 3),
          m_rowBytes(std::size_t(image.width()) * std::size_t(m_bpp)) {}

    void operator()(Band& band) const {
        try {
            encode(band);
        } catch (const std::bad_alloc&) {
            band.failed = true;
        }
    }

private:
    void encode(Band& band) const {
        const std::size_t stride = m_rowBytes + 1;
        // The rows before the band that fill the 32 KiB the deflater may refer back to.
        const int primeRows = band.first == 0 ? 0 : int(std::min<std::size_t>((kWindow + stride - 1) / stride, std::size_t(band.first)));
        const int start = band.first - primeRows;
        std::vector<std::uint8_t> filtered(std::size_t(band.end - start) * stride);
        std::vector<std::uint8_t> rowA(m_rowBytes), rowB(m_rowBytes);
        std::uint8_t* current = rowA.data();
        std::uint8_t* previous = rowB.data();
        bool hasPrevious = start > 0;
        if (hasPrevious)
            png::packRow(m_image, start - 1, m_alpha, previous);
        for (int y = start; y < band.end; ++y) {
            png::packRow(m_image, y, m_alpha, current);
            png::filterRow({current, m_rowBytes}, hasPrevious ? std::span<const std::uint8_t>(previous, m_rowBytes)
                                                               : std::span<const std::uint8_t>(),
                           m_bpp, filtered.data() + std::size_t(y - start) * stride);
            std::swap(current, previous);
            hasPrevious = true;
        }

        const std::uint8_t* own = filtered.data() + std::size_t(primeRows) * stride;
        const std::size_t ownLength = std::size_t(band.end - band.first) * stride;
        band.length = std::uint32_t(ownLength);
        band.adler = std::uint32_t(adler32_z(1, own, ownLength));

        z_stream z{};
        if (deflateInit2(&z, m_level, Z_DEFLATED, -15, 8, Z_FILTERED) != Z_OK) {
            band.failed = true;
            return;
        }
        if (primeRows > 0) {
            const std::size_t prime = std::min(kWindow, std::size_t(primeRows) * stride);
            deflateSetDictionary(&z, own - prime, uInt(prime));
        }
        band.compressed.resize(qsizetype(deflateBound(&z, uLong(ownLength)) + 16));
        z.next_in = const_cast<Bytef*>(own);
        z.avail_in = uInt(ownLength);
        z.next_out = reinterpret_cast<Bytef*>(band.compressed.data());
        z.avail_out = uInt(band.compressed.size());
        const int rc = deflate(&z, band.last ? Z_FINISH : Z_SYNC_FLUSH);
        const bool ok = band.last ? rc == Z_STREAM_END : (rc == Z_OK && z.avail_in == 0);
        band.compressed.resize(qsizetype(z.total_out));
        deflateEnd(&z);
        band.failed = !ok;
    }

    const QImage& m_image;
    bool m_alpha;
    int m_level;
    int m_bpp;
    std::size_t m_rowBytes;
};

Result<void> put(QIODevice& out, const QByteArray& bytes) {
    if (out.write(bytes) != bytes.size())
        return fail(FileError::writeUnknown());
    return {};
}

// The IDAT chunks of a zlib stream.
Result<void> putIdat(QIODevice& out, const std::uint8_t* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += std::size_t(kMaxChunkData)) {
        const std::size_t length = std::min(std::size_t(kMaxChunkData), size - at);
        if (auto written = put(out, png::chunk("IDAT", {data + at, length})); !written)
            return written;
    }
    return {};
}

// On one thread the image is filtered whole and deflated in one pass by libdeflate, which
// takes about half the time zlib takes at the same level for a file a few per cent
// smaller. It keeps no state between calls, so it cannot end a band where the next one
// carries on: the bands on several threads stay with zlib's sync flushes.
Result<void> writeOnePass(const QImage& source, bool alpha, int level, QIODevice& out) {
    const int bpp = alpha ? 4 : 3;
    const std::size_t rowBytes = std::size_t(source.width()) * std::size_t(bpp);
    const std::size_t stride = rowBytes + 1;
    std::vector<std::uint8_t> filtered, rows;
    try {
        filtered.resize(stride * std::size_t(source.height()));
        rows.resize(2 * rowBytes);
    } catch (const std::bad_alloc&) {
        return fail(encodeFailed());
    }
    for (int y = 0; y < source.height(); ++y) {
        std::uint8_t* current = rows.data() + std::size_t(y % 2) * rowBytes;
        const std::uint8_t* previous = rows.data() + std::size_t((y + 1) % 2) * rowBytes;
        png::packRow(source, y, alpha, current);
        png::filterRow({current, rowBytes}, y > 0 ? std::span<const std::uint8_t>(previous, rowBytes) : std::span<const std::uint8_t>(),
                       bpp, filtered.data() + std::size_t(y) * stride);
    }
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> compressor(
        libdeflate_alloc_compressor(std::clamp(level, 0, 12)), &libdeflate_free_compressor);
    if (!compressor)
        return fail(encodeFailed());
    std::vector<std::uint8_t> zlib;
    try {
        zlib.resize(libdeflate_zlib_compress_bound(compressor.get(), filtered.size()));
    } catch (const std::bad_alloc&) {
        return fail(encodeFailed());
    }
    const std::size_t length =
        libdeflate_zlib_compress(compressor.get(), filtered.data(), filtered.size(), zlib.data(), zlib.size());
    if (length == 0)
        return fail(encodeFailed());
    return putIdat(out, zlib.data(), length);
}

} // namespace

namespace png {

void packRow(const QImage& image, int y, bool alpha, std::uint8_t* out) {
    const auto* in = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int width = image.width();
    QImage straight;
    if (alpha && image.format() == QImage::Format_ARGB32_Premultiplied) {
        // Qt's own conversion, whose rounding differs from qUnpremultiply's: the file then
        // holds exactly what QImage (and its PNG writer) make of these pixels.
        straight = QImage(image.constScanLine(y), width, 1, image.bytesPerLine(), image.format())
                       .convertToFormat(QImage::Format_ARGB32);
        in = reinterpret_cast<const QRgb*>(straight.constScanLine(0));
    }
    if (alpha) {
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            out[0] = std::uint8_t(qRed(p));
            out[1] = std::uint8_t(qGreen(p));
            out[2] = std::uint8_t(qBlue(p));
            out[3] = std::uint8_t(qAlpha(p));
            out += 4;
        }
    } else {
        // Opaque pixels (or an image drawn over white already): premultiplying changes
        // nothing where alpha is 255.
        for (int x = 0; x < width; ++x) {
            const QRgb p = in[x];
            out[0] = std::uint8_t(qRed(p));
            out[1] = std::uint8_t(qGreen(p));
            out[2] = std::uint8_t(qBlue(p));
            out += 3;
        }
    }
}

// Also built for AVX2, picked at load time where the processor has it: the five sums over
// every byte are a fifth of the encoder's time, and twice as wide registers halve it.
__attribute__((target_clones("avx2", "default")))
void filterRow(std::span<const std::uint8_t> row, std::span<const std::uint8_t> previous, int bpp, std::uint8_t* out) {
    const std::size_t n = row.size();
    const std::size_t b = std::min(std::size_t(bpp), n);
    const std::uint8_t* r = row.data();
    // Without a row above the filters see zeros there (Up becomes None, Paeth becomes Sub).
    thread_local std::vector<std::uint8_t> zeros;
    if (previous.empty() && zeros.size() < n)
        zeros.assign(n, 0);
    const std::uint8_t* u = previous.empty() ? zeros.data() : previous.data();

    // One pass sums every filter's residuals (as signed bytes, libpng's measure); a second
    // writes the cheapest. Ties go to the simpler filter.
    long cost[5] = {0, 0, 0, 0, 0};
    const auto add = [&](std::uint8_t x, std::uint8_t a, std::uint8_t up, std::uint8_t c) {
        cost[0] += signedCost(x);
        cost[1] += signedCost(std::uint8_t(x - a));
        cost[2] += signedCost(std::uint8_t(x - up));
        cost[3] += signedCost(std::uint8_t(x - ((a + up) >> 1)));
        cost[4] += signedCost(std::uint8_t(x - paeth(a, up, c)));
    };
    for (std::size_t i = 0; i < b; ++i)
        add(r[i], 0, u[i], 0);
    for (std::size_t i = b; i < n; ++i)
        add(r[i], r[i - b], u[i], u[i - b]);
    int type = 0;
    for (int t = 1; t < 5; ++t)
        if (cost[t] < cost[type])
            type = t;

    out[0] = std::uint8_t(type);
    std::uint8_t* o = out + 1;
    switch (type) {
    case 0: std::memcpy(o, r, n); break;
    case 1:
        for (std::size_t i = 0; i < b; ++i) o[i] = r[i];
        for (std::size_t i = b; i < n; ++i) o[i] = std::uint8_t(r[i] - r[i - b]);
        break;
    case 2:
        for (std::size_t i = 0; i < n; ++i) o[i] = std::uint8_t(r[i] - u[i]);
        break;
    case 3:
        for (std::size_t i = 0; i < b; ++i) o[i] = std::uint8_t(r[i] - (u[i] >> 1));
        for (std::size_t i = b; i < n; ++i) o[i] = std::uint8_t(r[i] - ((r[i - b] + u[i]) >> 1));
        break;
    default:
        for (std::size_t i = 0; i < b; ++i) o[i] = std::uint8_t(r[i] - paeth(0, u[i], 0));
        for (std::size_t i = b; i < n; ++i) o[i] = std::uint8_t(r[i] - paeth(r[i - b], u[i], u[i - b]));
        break;
    }
}

bool hasTransparency(const QImage& image) {
    if (!image.hasAlphaChannel())
        return false;
    if (image.format() != QImage::Format_ARGB32 && image.format() != QImage::Format_ARGB32_Premultiplied)
        return hasTransparency(image.convertToFormat(QImage::Format_ARGB32));
    // Row by row without a branch per pixel: a screenshot is opaque, so every pixel is read.
    const int width = image.width(), height = image.height();
    for (int y = 0; y < height; ++y) {
        const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        QRgb all = 0xFF000000;
        for (int x = 0; x < width; ++x)
            all &= p[x];
        if ((all & 0xFF000000) != 0xFF000000)
            return true;
    }
    return false;
}

QByteArray chunk(const char type[4], std::span<const std::uint8_t> data) {
    QByteArray out(qsizetype(12 + data.size()), Qt::Uninitialized);
    auto* p = reinterpret_cast<std::uint8_t*>(out.data());
    putBE32(p, std::uint32_t(data.size()));
    std::memcpy(p + 4, type, 4);
    if (!data.empty())
        std::memcpy(p + 8, data.data(), data.size());
    putBE32(p + 8 + data.size(), std::uint32_t(crc32_z(0, p + 4, 4 + data.size())));
    return out;
}

QByteArray header(const QImage& image, bool alpha) {
    QByteArray out("\x89PNG\r\n\x1a\n", 8);
    std::uint8_t ihdr[13];
    putBE32(ihdr, std::uint32_t(image.width()));
    putBE32(ihdr + 4, std::uint32_t(image.height()));
    ihdr[8] = 8;               // bits per sample
    ihdr[9] = alpha ? 6 : 2;   // RGBA or RGB
    ihdr[10] = ihdr[11] = ihdr[12] = 0; // deflate, adaptive filtering, no interlace
    out += chunk("IHDR", ihdr);
    const std::uint8_t perceptual = 0;
    out += chunk("sRGB", {&perceptual, 1});
    if (image.dotsPerMeterX() > 0 && image.dotsPerMeterY() > 0) {
        std::uint8_t phys[9];
        putBE32(phys, std::uint32_t(image.dotsPerMeterX()));
        putBE32(phys + 4, std::uint32_t(image.dotsPerMeterY()));
        phys[8] = 1; // per metre
        out += chunk("pHYs", phys);
    }
    return out;
}

} // namespace png

Result<void> writePng(const QImage& image, QIODevice& out, const PngWriteOptions& options) {
    if (image.isNull() || image.width() < 1 || image.height() < 1)
        return fail(encodeFailed());
    // The file says sRGB, so the values must be sRGB's.
    QImage source = srgbPixels(image);
    const QImage::Format format = source.format();
    if (!source.isNull() && format != QImage::Format_RGB32 && format != QImage::Format_ARGB32
        && format != QImage::Format_ARGB32_Premultiplied)
        source = source.convertToFormat(source.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    if (source.isNull())
        return fail(encodeFailed());
    const bool alpha = options.keepAlpha && png::hasTransparency(source);
    const std::size_t rowBytes = std::size_t(source.width()) * (alpha ? 4 : 3) + 1;

    const bool pooled = !inForkedChild.load(std::memory_order_relaxed);
    const int threads = options.threads > 0 ? options.threads : pooled ? bandPool().maxThreadCount() : 1;
    int bandRows = options.bandRows;
    if (bandRows <= 0) {
        const qint64 total = qint64(rowBytes) * source.height();
        qint64 bands = std::max<qint64>(threads, (total + kBandBytes - 1) / kBandBytes);
        bands = (bands + threads - 1) / threads * threads; // whole rounds keep every thread busy
        bandRows = int(std::max<qint64>(1, (source.height() + bands - 1) / bands));
    }
    std::vector<Band> bands;
    for (int y = 0; y < source.height(); y += bandRows)
    {
        Band& band = bands.emplace_back();
        band.first = y;
        band.end = std::min(source.height(), y + bandRows);
    }
    bands.back().last = true;

    if (auto written = put(out, png::header(source, alpha)); !written)
        return written;
    if (threads == 1 || !pooled) {
        if (auto written = writeOnePass(source, alpha, options.level, out); !written)
            return written;
        return put(out, png::chunk("IEND", {}));
    }

    // zlib header: deflate with a 32 KiB window and the level's hint.
    const int levelHint = options.level < 2 ? 0 : options.level < 6 ? 1 : options.level == 6 ? 2 : 3;
    int flags = levelHint << 6;
    flags += 31 - ((0x78 * 256 + flags) % 31);
    QByteArray pending;
    pending.append(char(0x78)).append(char(flags));

    const BandEncoder encoder(source, alpha, options.level);
    std::uint32_t adler = 1;
    // Rounds of a few bands per thread bound the memory held at once.
    const std::size_t round = std::size_t(std::max(1, threads) * 2);
    for (std::size_t begin = 0; begin < bands.size(); begin += round) {
        const auto first = bands.begin() + qsizetype(begin);
        const auto last = bands.begin() + qsizetype(std::min(bands.size(), begin + round));
        if (threads == 1 || !pooled)
            std::for_each(first, last, encoder);
        else
            QtConcurrent::blockingMap(&bandPool(), first, last, encoder);
        for (auto band = first; band != last; ++band) {
            if (band->failed)
                return fail(encodeFailed());
            adler = std::uint32_t(adler32_combine(adler, band->adler, z_off_t(band->length)));
            pending += band->compressed;
            band->compressed = QByteArray();
            if (band->last) {
                std::uint8_t trailer[4];
                putBE32(trailer, adler);
                pending.append(reinterpret_cast<const char*>(trailer), 4);
            }
            if (auto written = putIdat(out, reinterpret_cast<const std::uint8_t*>(pending.constData()), std::size_t(pending.size()));
                !written)
                return written;
            pending.clear();
        }
    }
    return put(out, png::chunk("IEND", {}));
}

Result<QByteArray> encodePng(const QImage& image, const PngWriteOptions& options) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (auto written = writePng(image, buffer, options); !written)
        return fail(written.error());
    return bytes;
}

} // namespace vesk
