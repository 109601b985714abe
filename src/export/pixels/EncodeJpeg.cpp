#include "export/pixels/EncodeJpeg.h"

#include "export/pixels/ImageExportError.h"

#include <QBuffer>
#include <QImageWriter>
#include <QThread>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <optional>
#include <vector>

namespace vesk {
namespace {

// From about a megapixel, the picture is encoded in strips on several threads.
constexpr qint64 kStripedFromPixels = 1 << 20;
// Strips are whole rows of 16-pixel MCUs (4:2:0, the writer's sampling).
constexpr int kStripAlign = 16;
constexpr int kMaxRestartInterval = 65535;

// The parts of a baseline JPEG as the writer makes it: everything up to its scan's
// header, the scan's header, and the entropy-coded data between it and EOI.
struct JpegParts {
    QByteArray head;      // SOI up to (not including) SOS
    QByteArray scanHeader; // the SOS segment
    QByteArray entropy;
    qsizetype heightAt = -1; // offset of the frame height in `head`
    int maxH = 0, maxV = 0;  // the largest sampling factors
};

int be16(const QByteArray& b, qsizetype at) { return (uchar(b[at]) << 8) | uchar(b[at + 1]); }

std::optional<JpegParts> split(const QByteArray& jpeg) {
    const qsizetype size = jpeg.size();
    if (size < 4 || uchar(jpeg[0]) != 0xFF || uchar(jpeg[1]) != 0xD8 || uchar(jpeg[size - 2]) != 0xFF ||
        uchar(jpeg[size - 1]) != 0xD9)
        return std::nullopt;
    JpegParts parts;
    qsizetype at = 2;
    while (at + 4 <= size) {
        if (uchar(jpeg[at]) != 0xFF)
            return std::nullopt;
        const int marker = uchar(jpeg[at + 1]);
        const int length = be16(jpeg, at + 2);
        if (length < 2 || at + 2 + length > size)
            return std::nullopt;
        if (marker == 0xC0) { // baseline frame: length, precision, height, width, components
            if (length < 8)
                return std::nullopt;
            parts.heightAt = at + 5;
            const int components = uchar(jpeg[at + 9]);
            if (length != 8 + 3 * components)
                return std::nullopt;
            for (int c = 0; c < components; ++c) {
                const int factors = uchar(jpeg[at + 11 + 3 * c]);
                parts.maxH = std::max(parts.maxH, factors >> 4);
                parts.maxV = std::max(parts.maxV, factors & 15);
            }
        } else if ((marker >= 0xC1 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC) ||
                   marker == 0xDD) {
            return std::nullopt; // another coding, or restarts already: not ours to join
        } else if (marker == 0xDA) {
            if (parts.heightAt < 0 || parts.maxH < 1 || parts.maxV < 1)
                return std::nullopt;
            parts.head = jpeg.first(at);
            parts.scanHeader = jpeg.mid(at, 2 + length);
            parts.entropy = jpeg.mid(at + 2 + length, size - 2 - (at + 2 + length));
            return parts;
        }
        at += 2 + length;
    }
    return std::nullopt;
}

Result<QByteArray> encodeWhole(const QImage& image, int quality) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    if (auto written = writeJpeg(image, quality, buffer); !written)
        return fail(written.error());
    return bytes;
}

// The image encoded strip by strip on several threads and joined into one JPEG whose
// restart interval is one strip: the writer ends a strip's scan exactly as it ends a
// restart interval (the bits padded with ones, the DC predictions back to zero), and
// every 8x8 block is made from its own pixels alone, so the joined file holds the
// coefficients one pass over the whole image gives and decodes to the same pixels. Nothing
// when the strips cannot be joined (another sampling, a frame too wide for the
// interval); the caller then encodes in one pass.
std::optional<QByteArray> encodeStriped(const QImage& image, int quality) {
    const int width = image.width(), height = image.height();
    const int mcusPerRow = (width + kStripAlign - 1) / kStripAlign;
    const int maxMcuRows = kMaxRestartInterval / mcusPerRow;
    if (maxMcuRows < 1)
        return std::nullopt;
    const int threads = std::max(1, QThread::idealThreadCount());
    // About three strips per thread, so that strips of busy content even out.
    int mcuRows = std::clamp((height + kStripAlign * threads * 3 - 1) / (kStripAlign * threads * 3), 1, maxMcuRows);
    const int stripRows = mcuRows * kStripAlign;
    std::vector<int> firstRows;
    for (int y = 0; y < height; y += stripRows)
        firstRows.push_back(y);
    if (firstRows.size() < 2)
        return std::nullopt;

    std::vector<std::optional<JpegParts>> strips(firstRows.size());
    std::vector<std::size_t> order(firstRows.size());
    for (std::size_t i = 0; i < order.size(); ++i)
        order[i] = i;
    QtConcurrent::blockingMap(order, [&](std::size_t i) {
        // A copy keeps what the writer puts in the header (resolution, colour space, texts).
        const QImage strip = image.copy(0, firstRows[i], width, std::min(stripRows, height - firstRows[i]));
        if (const Result<QByteArray> bytes = encodeWhole(strip, quality))
            strips[i] = split(*bytes);
    });

    const std::optional<JpegParts>& top = strips.front();
    if (!top || stripRows % (8 * top->maxV) != 0)
        return std::nullopt;
    const qint64 interval = qint64((width + 8 * top->maxH - 1) / (8 * top->maxH)) * (stripRows / (8 * top->maxV));
    if (interval > kMaxRestartInterval)
        return std::nullopt;
    QByteArray head = top->head;
    head[top->heightAt] = char(height >> 8);
    head[top->heightAt + 1] = char(height & 0xFF);
    qsizetype total = head.size() + 6 + top->scanHeader.size() + 2;
    for (const std::optional<JpegParts>& strip : strips) {
        // Every strip must have been made with the same tables and header, its height aside.
        if (!strip || strip->scanHeader != top->scanHeader || strip->head.size() != top->head.size())
            return std::nullopt;
        QByteArray same = strip->head;
        same[top->heightAt] = head[top->heightAt];
        same[top->heightAt + 1] = head[top->heightAt + 1];
        if (same != head)
            return std::nullopt;
        total += strip->entropy.size() + 2;
    }
    QByteArray out;
    out.reserve(total);
    out += head;
    const char restart[] = {char(0xFF), char(0xDD), 0, 4, char(interval >> 8), char(interval & 0xFF)};
    out.append(restart, sizeof restart);
    out += top->scanHeader;
    for (std::size_t i = 0; i < strips.size(); ++i) {
        if (i > 0)
            out.append(char(0xFF)).append(char(0xD0 + (i - 1) % 8));
        out += strips[i]->entropy;
    }
    out.append(char(0xFF)).append(char(0xD9));
    return out;
}

bool stripable(const QImage& image) {
    const QImage::Format format = image.format();
    return qint64(image.width()) * image.height() >= kStripedFromPixels &&
           (format == QImage::Format_RGB32 || format == QImage::Format_ARGB32 || format == QImage::Format_ARGB32_Premultiplied);
}

} // namespace

Result<void> writeJpeg(const QImage& image, int quality, QIODevice& out) {
    if (image.isNull())
        return fail(toError(ImageExportError::encodeFailed));
    QImageWriter writer(&out, "jpeg");
    writer.setQuality(std::clamp(quality, 0, 100));
    if (!writer.write(image))
        return fail(toError(ImageExportError::encodeFailed));
    return {};
}

Result<QByteArray> encodeJpeg(const QImage& image, int quality) {
    if (stripable(image))
        if (std::optional<QByteArray> joined = encodeStriped(image, quality))
            return std::move(*joined);
    return encodeWhole(image, quality);
}

} // namespace vesk
