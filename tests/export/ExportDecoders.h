#pragma once

// Readers of the exported files for the tests, each through the format's own library
// (Qt's readers where Qt has one), so a file is judged the way other programs will read it.

#include <QByteArray>
#include <QColorSpace>
#include <QImage>
#include <QString>

#include <optional>

namespace vesk::test {

struct Decoded {
    QImage image;          // Format_ARGB32
    bool srgbTagged = false;
    int tiffCompression = 0; // TIFF only
};

// PNG, JPEG and TIFF through QImageReader; the tag is the reader's colour space.
std::optional<Decoded> decodeWithQt(const QByteArray& bytes, const char* format);
// PNG through libpng's own simplified reader.
std::optional<QImage> decodePngWithLibpng(const QByteArray& bytes);
// HEIC through libheif; tagged when its nclx profile says sRGB, full range.
std::optional<Decoded> decodeHeic(const QByteArray& bytes);
// JPEG 2000 (JP2) through OpenJPEG; tagged when the colour space is sRGB. The fourth
// component is taken as alpha only when marked so.
std::optional<Decoded> decodeJpeg2000(const QByteArray& bytes);
// OpenEXR through its RGBA reader, turned back from premultiplied linear light into
// straight sRGB-encoded bytes; tagged when the chromaticities are sRGB's.
std::optional<Decoded> decodeOpenExr(const QByteArray& bytes);
// A PDF's first page rendered by poppler (pdftocairo) at 72 dpi onto white, and the page
// count.
std::optional<QImage> renderPdf(const QByteArray& bytes, int* pages = nullptr);
// The compression tag of the first TIFF directory, through libtiff.
int tiffCompressionTag(const QByteArray& bytes);

// Comparison in premultiplied values (colour under a transparent pixel does not count).
struct Difference {
    int maxChannel = 0;
    double psnr = 0; // infinity when identical
};
Difference compare(const QImage& a, const QImage& b);

} // namespace vesk::test
