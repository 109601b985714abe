/*
 * Cuts the rows of an image into bands by byte size and runs a callback on each band through
 * QtConcurrent; the copy and the opacity scan both rest on this. Copying threads write separate
 * rows of one buffer, while scanning threads share one atomic flag. Since the split blocks until
 * its bands are done, callbacks may capture locals by reference.
 */
#include "foundation/ImageBands.h"

#include "foundation/HugePages.h"

#include <QColorSpace>
#include <QtConcurrent/QtConcurrentMap>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace vesk::ImageBands {

void forEach(int height, qint64 rowBytes, const std::function<void(int, int)>& work) {
    if (height <= 0)
        return;
    // Rows of 20480 bytes give 204 per band, so 2880 rows make 15 bands, the last of 24. A row
    // longer than a band still gets a band of its own.
    const int rowsPerBand = int(std::clamp<qint64>(kBandBytes / std::max<qint64>(1, rowBytes), 1, height));
    if (rowsPerBand >= height) {
        work(0, height);
        return;
    }
    std::vector<int> firstRows;
    for (int y = 0; y < height; y += rowsPerBand)
        firstRows.push_back(y);
    QtConcurrent::blockingMap(firstRows, [&](int first) { work(first, std::min(height, first + rowsPerBand)); });
}

namespace {

// A bitmap whose first touch costs few page faults (see HugePages).
QImage inHugePages(QSize size, QImage::Format format) {
    // Pads each row to a multiple of 4 bytes: 5 pixels of 24 bits are 120 bits, so 16 bytes.
    const qsizetype line = ((qsizetype(size.width()) * QImage::toPixelFormat(format).bitsPerPixel() + 31) / 32) * 4;
    void* memory = HugePages::allocate(std::size_t(line) * std::size_t(size.height()));
    if (!memory)
        return {};
    // QImage does not own a buffer passed in, so the cleanup function frees it once the last image
    // sharing it is gone.
    return QImage(static_cast<uchar*>(memory), size.width(), size.height(), line, format, [](void* p) { std::free(p); },
                  memory);
}

} // namespace

QImage copied(const QImage& image) {
    if (image.isNull() || qint64(image.bytesPerLine()) * image.height() < 2 * kBandBytes)
        return image.copy();
    QImage out = inHugePages(image.size(), image.format());
    if (out.isNull())
        return out;
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.setColorSpace(image.colorSpace());
    out.setDotsPerMeterX(image.dotsPerMeterX());
    out.setDotsPerMeterY(image.dotsPerMeterY());
    out.setOffset(image.offset());
    if (!image.colorTable().isEmpty())
        out.setColorTable(image.colorTable());
    for (const QString& key : image.textKeys())
        out.setText(key, image.text(key));
    // The source may have wider row padding than the copy, so the shorter stride keeps memcpy
    // inside both rows.
    const std::size_t rowBytes = std::size_t(std::min(image.bytesPerLine(), out.bytesPerLine()));
    // The rows are reached from one pointer taken here: QImage::scanLine counts a detach
    // each time, which several threads must not do at once.
    uchar* const bits = out.bits();
    const qsizetype outLine = out.bytesPerLine();
    forEach(image.height(), image.bytesPerLine(), [&](int first, int end) {
        for (int y = first; y < end; ++y)
            std::memcpy(bits + y * outLine, image.constScanLine(y), rowBytes);
    });
    return out;
}

bool isOpaque(const QImage& image) {
    if (!image.hasAlphaChannel())
        return true;
    const QImage::Format format = image.format();
    // The converted image is ARGB32, so this recurses only once.
    if (format != QImage::Format_ARGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return isOpaque(image.convertToFormat(QImage::Format_ARGB32));
    // Relaxed access suffices because the flag only ever turns false and guards no other data.
    std::atomic<bool> opaque{true};
    const int width = image.width();
    forEach(image.height(), image.bytesPerLine(), [&](int first, int end) {
        // Row by row without a branch per pixel: a screenshot is opaque, so every pixel is read.
        for (int y = first; y < end && opaque.load(std::memory_order_relaxed); ++y) {
            const auto* p = reinterpret_cast<const QRgb*>(image.constScanLine(y));
            QRgb all = 0xFF000000;
            // The AND keeps any cleared alpha bit: FF with 80 leaves 80, so one translucent pixel
            // marks the row.
            for (int x = 0; x < width; ++x)
                all &= p[x];
            if ((all & 0xFF000000) != 0xFF000000)
                opaque.store(false, std::memory_order_relaxed);
        }
    });
    return opaque.load();
}

} // namespace vesk::ImageBands
