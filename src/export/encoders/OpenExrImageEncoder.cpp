#include "export/encoders/ImageEncoder.h"

#include "export/pixels/ImageExportError.h"

#include <QIODevice>

#include <ImfChromaticities.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <ImfStdIO.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace vesk {
namespace {

// sRGB-encoded 8-bit values to linear light.
const std::array<float, 256>& linearFromSrgb() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int i = 0; i < 256; ++i) {
            const double v = i / 255.0;
            t[std::size_t(i)] = float(v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// Rows written per call: ZIP compresses blocks of 16 scan lines.
constexpr int kRowsPerWrite = 16;

// OpenEXR, half RGBA, ZIP. EXR holds linear light with premultiplied alpha by convention,
// so the sRGB-encoded pixels are linearised and then multiplied by their alpha; the
// chromaticities are sRGB's (Rec. 709 primaries, D65). Never flattened.
class OpenExrImageEncoder final : public ImageEncoder {
public:
    ImageExportFormat format() const override { return ImageExportFormat::openEXR; }
    Result<void> encode(const QImage& image, int, ImageExportTIFFCompression, QIODevice& out) const override {
        const QImage source = encoding::rgbPixels(image);
        if (source.isNull() || source.width() < 1 || source.height() < 1)
            return fail(toError(ImageExportError::encodeFailed));
        try {
            const int width = source.width(), height = source.height();
            Imf::Header header(width, height, 1.0f, Imath::V2f(0, 0), 1.0f, Imf::INCREASING_Y, Imf::ZIP_COMPRESSION);
            Imf::addChromaticities(header, Imf::Chromaticities());
            if (source.dotsPerMeterX() > 0)
                Imf::addXDensity(header, float(source.dotsPerMeterX() * 0.0254));
            // Written into memory and then out: a stream class of our own would tie the
            // program to OpenEXR's type data at start, and the library loads on first use.
            Imf::StdOSStream stream;
            {
                Imf::RgbaOutputFile file(stream, header, Imf::WRITE_RGBA);
                const auto& linear = linearFromSrgb();
                const bool premultiplied = source.format() == QImage::Format_ARGB32_Premultiplied;
                std::vector<Imf::Rgba> block(std::size_t(width) * kRowsPerWrite);
                for (int y0 = 0; y0 < height; y0 += kRowsPerWrite) {
                    const int rows = std::min(kRowsPerWrite, height - y0);
                    for (int r = 0; r < rows; ++r) {
                        const auto* in = reinterpret_cast<const QRgb*>(source.constScanLine(y0 + r));
                        Imf::Rgba* to = block.data() + std::size_t(r) * std::size_t(width);
                        for (int x = 0; x < width; ++x) {
                            const QRgb p = premultiplied ? qUnpremultiply(in[x]) : in[x];
                            const float a = float(qAlpha(p)) / 255.0f;
                            to[x] = Imf::Rgba(linear[std::size_t(qRed(p))] * a, linear[std::size_t(qGreen(p))] * a,
                                              linear[std::size_t(qBlue(p))] * a, a);
                        }
                    }
                    // The frame buffer's origin is pixel (0, 0); this block holds rows y0...
                    file.setFrameBuffer(block.data() - std::ptrdiff_t(y0) * width, 1, std::size_t(width));
                    file.writePixels(rows);
                }
            } // the file writes its line offsets as it closes
            const std::string bytes = stream.str();
            if (out.write(bytes.data(), qint64(bytes.size())) != qint64(bytes.size()))
                return fail(toError(ImageExportError::encodeFailed));
        } catch (const std::exception&) {
            return fail(toError(ImageExportError::encodeFailed));
        }
        return {};
    }
};

} // namespace

std::unique_ptr<ImageEncoder> makeOpenExrEncoder() { return std::make_unique<OpenExrImageEncoder>(); }

} // namespace vesk
