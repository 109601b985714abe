#include "editor/canvas/ViewportComposer.h"

#include "editor/canvas/CanvasCache.h"
#include "foundation/ImageBands.h"
#include "foundation/ScratchImages.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vesk {
namespace {

constexpr QRgb kViewportBackground = 0xFF000000;
constexpr QRgb kCheckerLight = 0xFFEDEDED; // white 0.93
constexpr QRgb kCheckerDark = 0xFFD4D4D4;  // white 0.83
constexpr QRgb kBandLight = 0xFFEBEBEB;    // white 0.92
constexpr QRgb kBandDark = 0xFFCCCCCC;     // white 0.8
constexpr double kCheckerCell = 8;         // document units
constexpr double kBandCellDevicePixels = 8;

// Two channels at a time: a·(256 − w) + b·w, w in 0…256.
inline quint32 mix(quint32 a, quint32 b, quint32 w) {
    const quint32 inv = 256 - w;
    const quint32 rb = (((a & 0xFF00FF) * inv + (b & 0xFF00FF) * w) >> 8) & 0xFF00FF;
    const quint32 ag = (((a >> 8) & 0xFF00FF) * inv + ((b >> 8) & 0xFF00FF) * w) & 0xFF00FF00;
    return rb | ag;
}

// One row of the scaled pass: pixel i mixes columns index[i] and index[i] + 1 of two rows
// by weight[i], then the rows by `wy`, as mix(mix(top…), mix(bottom…), wy) does.
void scaleRow(const quint32* top, const quint32* bottom, const int* index, const quint32* weight, quint32 wy,
              quint32* out, int count) {
    int i = 0;
#if defined(__SSE2__)
    // Two pixels at a time, each channel in a 16-bit lane (a product of a channel and a
    // weight stays below 2^16): the same sums as below, for a view of a million pixels
    // and more at every first paint.
    const __m128i zero = _mm_setzero_si128(), full = _mm_set1_epi16(256);
    const __m128i down = _mm_set1_epi16(short(wy)), up = _mm_sub_epi16(full, down);
    for (; i + 2 <= count; i += 2) {
        const int first = index[i], second = index[i + 1];
        const auto pair = [&](const quint32* line) { // first's two pixels, second's two, interleaved
            return _mm_unpacklo_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + first)),
                                      _mm_loadl_epi64(reinterpret_cast<const __m128i*>(line + second)));
        };
        const short w0 = short(weight[i]), w1 = short(weight[i + 1]);
        const __m128i right = _mm_set_epi16(w1, w1, w1, w1, w0, w0, w0, w0), left = _mm_sub_epi16(full, right);
        const auto across = [&](__m128i pixels) {
            return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(pixels, zero), left),
                                                _mm_mullo_epi16(_mm_unpackhi_epi8(pixels, zero), right)),
                                  8);
        };
        const __m128i mixed =
            _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(across(pair(top)), up), _mm_mullo_epi16(across(pair(bottom)), down)), 8);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(mixed, mixed));
    }
#endif
    for (; i < count; ++i) {
        const int column = index[i];
        out[i] = mix(mix(top[column], top[column + 1], weight[i]), mix(bottom[column], bottom[column + 1], weight[i]), wy);
    }
}

// Every channel times a / 255, rounded.
inline quint32 scaled(quint32 x, quint32 a) {
    quint32 t = (x & 0xFF00FF) * a;
    t = ((t + ((t >> 8) & 0xFF00FF) + 0x800080) >> 8) & 0xFF00FF;
    x = ((x >> 8) & 0xFF00FF) * a;
    x = (x + ((x >> 8) & 0xFF00FF) + 0x800080) & 0xFF00FF00;
    return x | t;
}

// Premultiplied source over destination.
inline quint32 over(quint32 src, quint32 dst) { return src + scaled(dst, 255 - (src >> 24)); }

// Where each device pixel along one axis samples a level image: its first pixel in the
// image that is read and the weight of the next one (0…256).
struct AxisSamples {
    std::vector<int> index;
    std::vector<quint32> weight;
    int first = 0;  // level pixel of the read image's first pixel
    int length = 0; // level pixels read
};

AxisSamples sampleAxis(int deviceStart, int count, double dpr, double scroll, double m, double origin, int level,
                       bool nearest) {
    AxisSamples s;
    s.index.resize(std::size_t(count));
    s.weight.resize(std::size_t(count));
    const double unit = double(1 << level);
    std::vector<double> position(static_cast<std::size_t>(count));
    double lowest = 0, highest = 0;
    for (int i = 0; i < count; ++i) {
        // Image coordinate of the device pixel's centre, then the level's pixel grid.
        const double image = ((deviceStart + i + 0.5) / dpr + scroll) / m - origin;
        const double u = nearest ? std::floor(image) : image / unit - 0.5;
        position[std::size_t(i)] = u;
        lowest = i == 0 ? u : std::min(lowest, u);
        highest = i == 0 ? u : std::max(highest, u);
    }
    s.first = int(std::floor(lowest));
    s.length = int(std::floor(highest)) - s.first + 2;
    for (int i = 0; i < count; ++i) {
        const double u = position[std::size_t(i)];
        const double whole = std::floor(u);
        s.index[std::size_t(i)] = int(whole) - s.first;
        s.weight[std::size_t(i)] = nearest ? 0 : quint32(std::lround((u - whole) * 256));
    }
    return s;
}

// The coverage of a path in device pixels of `deviceRect`.
QImage coverageOf(const QPainterPath& path, const QTransform& imageToDevice, const QRect& deviceRect) {
    QImage mask(deviceRect.size(), QImage::Format_Alpha8);
    mask.fill(0);
    QPainter p(&mask);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    p.setTransform(imageToDevice * QTransform::fromTranslate(-deviceRect.left(), -deviceRect.top()));
    p.drawPath(path);
    return mask;
}

} // namespace

int ViewportComposer::levelFor(double deviceScale) {
    int level = 0;
    while (level < CanvasCache::kMaxLevel && deviceScale <= 1.0 / double(2 << level))
        ++level;
    return level;
}

QImage ViewportComposer::compose(const QRect& deviceRect, const ComposeScene& scene, CanvasCache& cache) {
    // Every pixel is written below.
    QImage out = ScratchImages::shared().take(deviceRect.size(), QImage::Format_ARGB32_Premultiplied);
    if (deviceRect.isEmpty())
        return out;
    const CanvasTransform& t = scene.transform;
    const double m = t.magnification, dpr = scene.devicePixelRatio;
    const int width = deviceRect.width(), height = deviceRect.height();

    // Per column and per row: the image coordinate of the device pixel's centre, whether
    // it lies in the document, the image and the canvas, and its checkerboard column.
    struct Line {
        double image = 0;
        bool document = false, inImage = false, inCanvas = false;
        int cell = 0; // parity of the checkerboard square
    };
    auto lineOf = [&](int device, double scroll, double origin, double documentLength, double imageStart,
                      double imageEnd, double canvasStart, double canvasEnd) {
        Line l;
        l.image = ((device + 0.5) / dpr + scroll) / m - origin;
        const double document = l.image + origin;
        l.document = document >= 0 && document < documentLength;
        l.inImage = l.image >= imageStart && l.image < imageEnd;
        l.inCanvas = l.image >= canvasStart && l.image < canvasEnd;
        l.cell = int(std::floor(document / kCheckerCell)) & 1;
        return l;
    };
    std::vector<Line> columns(static_cast<std::size_t>(width)), rows(static_cast<std::size_t>(height));
    for (int i = 0; i < width; ++i)
        columns[std::size_t(i)] =
            lineOf(deviceRect.left() + i, t.scroll.x(), t.drawOrigin.x(), scene.documentSize.width(),
                   scene.imageRect.left(), scene.imageRect.right(), scene.canvasRect.left(), scene.canvasRect.right());
    for (int j = 0; j < height; ++j)
        rows[std::size_t(j)] =
            lineOf(deviceRect.top() + j, t.scroll.y(), t.drawOrigin.y(), scene.documentSize.height(),
                   scene.imageRect.top(), scene.imageRect.bottom(), scene.canvasRect.top(), scene.canvasRect.bottom());
    // The backdrop of a pixel: black, or the checkerboard over the image and the canvas.
    auto backdrop = [](const Line& c, const Line& r) -> quint32 {
        if ((c.inImage && r.inImage) || (c.inCanvas && r.inCanvas))
            return ((c.cell ^ r.cell) == 0) ? kCheckerLight : kCheckerDark;
        return kViewportBackground;
    };

    // Cut-out bands, each a checkerboard of cells 8 device pixels wide (at least 2 image
    // units) anchored on its own box; their coverage in device pixels.
    struct BandCover {
        QImage coverage;
        double anchorX = 0, anchorY = 0;
    };
    std::vector<BandCover> bands;
    const double cell = std::max(2.0, kBandCellDevicePixels / (dpr * m));
    if (scene.hasLayerPass) {
        const QTransform imageToDevice = t.imageToViewport() * QTransform::fromScale(dpr, dpr);
        for (const ComposeScene::Band& band : scene.bands) {
            if (!(band.box.width() > 0) || !(band.box.height() > 0) ||
                !imageToDevice.mapRect(band.box).intersects(QRectF(deviceRect)))
                continue;
            bands.push_back({coverageOf(band.mask, imageToDevice, deviceRect), std::floor(band.box.left() / cell),
                             std::floor(band.box.top() / cell)});
        }
    }
    auto under = [&](int i, int j) {
        const Line& c = columns[std::size_t(i)];
        const Line& r = rows[std::size_t(j)];
        quint32 pixel = backdrop(c, r);
        for (const BandCover& band : bands) {
            const uchar cover = band.coverage.constScanLine(j)[i];
            if (cover == 0)
                continue;
            const long row = long(std::floor(r.image / cell) - band.anchorY);
            const long column = long(std::floor(c.image / cell) - band.anchorX);
            const quint32 colour = ((row + column) & 1) == 0 ? kBandDark : kBandLight;
            pixel = over(scaled(colour, cover), pixel);
        }
        return pixel;
    };

    if (!scene.hasLayerPass) {
        for (int j = 0; j < height; ++j) {
            auto* line = reinterpret_cast<quint32*>(out.scanLine(j));
            const Line& r = rows[std::size_t(j)];
            for (int i = 0; i < width; ++i)
                line[i] = r.document && columns[std::size_t(i)].document ? backdrop(columns[std::size_t(i)], r)
                                                                         : kViewportBackground;
        }
        return out;
    }

    // The layer pass, over what lies under it where it is not opaque.
    const double deviceScale = m * dpr;
    const bool nearest = deviceScale >= 2;
    const int level = nearest ? 0 : levelFor(deviceScale);
    const AxisSamples xs = sampleAxis(deviceRect.left(), width, dpr, t.scroll.x(), m, t.drawOrigin.x(), level, nearest);
    const AxisSamples ys = sampleAxis(deviceRect.top(), height, dpr, t.scroll.y(), m, t.drawOrigin.y(), level, nearest);
    // The pass is read where it lies in the cache's tiles, each band of rows taking the
    // few rows of the pass it samples: a copy of the whole level first would cost more
    // than the scaling itself, in the first touch of its pages.
    const CanvasCache::Rows pass = cache.rows(level, QRect(xs.first, ys.first, xs.length, ys.length));
    // Rows in bands on several threads: each device pixel depends on its own position
    // alone. Rows are reached from one pointer, as QImage::scanLine detaches each time.
    uchar* const bits = out.bits();
    const qsizetype outLine = out.bytesPerLine();
    // A row reads two rows of the pass and writes one of its own.
    ImageBands::forEach(height, qint64(width) * 12, [&](int firstRow, int endRow) {
        // The two pass rows last taken, by row: neighbouring device rows mostly sample the
        // same ones.
        std::vector<quint32> held[2] = {std::vector<quint32>(std::size_t(xs.length)),
                                        std::vector<quint32>(std::size_t(xs.length))};
        int heldRow[2] = {-1, -1};
        int older = 0;
        const auto passRow = [&](int row) -> const quint32* {
            for (int k = 0; k < 2; ++k)
                if (heldRow[k] == row) {
                    older = 1 - k;
                    return held[k].data();
                }
            const int k = older;
            pass.copy(ys.first + row, held[k].data());
            heldRow[k] = row;
            older = 1 - k;
            return held[k].data();
        };
        for (int j = firstRow; j < endRow; ++j) {
            auto* line = reinterpret_cast<quint32*>(bits + j * outLine);
            const Line& r = rows[std::size_t(j)];
            if (!r.document) {
                std::fill_n(line, width, kViewportBackground);
                continue;
            }
            const int row = ys.index[std::size_t(j)];
            const quint32 wy = ys.weight[std::size_t(j)];
            const quint32* top = passRow(row);
            const quint32* bottom = passRow(row + 1);
            scaleRow(top, bottom, xs.index.data(), xs.weight.data(), wy, line, width);
            for (int i = 0; i < width; ++i) {
                if (!columns[std::size_t(i)].document)
                    line[i] = kViewportBackground;
                else if ((line[i] >> 24) != 255)
                    line[i] = over(line[i], under(i, j));
            }
        }
    });
    return out;
}

} // namespace vesk
