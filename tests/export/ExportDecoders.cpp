/*
 * Decodes exported files back to pixels so that tests can check them, mostly through the format
 * libraries themselves. The picture decoders return Format_ARGB32 images, some with a flag for
 * sRGB tagging, and an empty optional when decoding fails. JPEG 2000 and OpenEXR read the caller's
 * bytes through small in-memory streams, while PDF and TIFF go through a temporary file. compare
 * then measures how far two pictures differ.
 */
#include "ExportDecoders.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <ImfArray.h>
#include <ImfChromaticities.h>
#include <ImfIO.h>
#include <ImfRgbaFile.h>
#include <ImfStandardAttributes.h>
#include <libheif/heif.h>
#include <openjpeg.h>
#include <png.h>
#include <tiffio.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace vesk::test {
namespace {

// Read position for the three OpenJPEG callbacks below. It refers to the caller's bytes without
// copying them, so they must outlive the stream.
struct MemoryReader {
    const QByteArray& bytes;
    qint64 pos = 0;
};

// Copies at most what is left and returns that count; at the end it returns -1 cast to the
// unsigned type, which OpenJPEG takes as end of stream. With 10 bytes left, a request for 64
// returns 10 and the next one -1.
OPJ_SIZE_T opjRead(void* buffer, OPJ_SIZE_T size, void* user) {
    auto* m = static_cast<MemoryReader*>(user);
    const qint64 left = m->bytes.size() - m->pos;
    if (left <= 0)
        return OPJ_SIZE_T(-1);
    const qint64 n = std::min<qint64>(left, qint64(size));
    std::memcpy(buffer, m->bytes.constData() + m->pos, size_t(n));
    m->pos += n;
    return OPJ_SIZE_T(n);
}
// The position may pass the end here; the next opjRead then finds nothing left and reports the
// end.
OPJ_OFF_T opjSkip(OPJ_OFF_T n, void* user) {
    auto* m = static_cast<MemoryReader*>(user);
    m->pos += n;
    return n;
}
OPJ_BOOL opjSeek(OPJ_OFF_T n, void* user) {
    static_cast<MemoryReader*>(user)->pos = n;
    return OPJ_TRUE;
}

class MemoryStream final : public Imf::IStream {
public:
    explicit MemoryStream(const QByteArray& bytes) : Imf::IStream("memory"), m_bytes(bytes) {}
    // Follows the OpenEXR stream contract: deliver exactly n bytes or throw. The result only says
    // whether more bytes follow, so a read that ends on the last byte succeeds and returns false.
    bool read(char c[], int n) override {
        if (m_pos + n > m_bytes.size())
            throw std::runtime_error("read past the end");
        std::memcpy(c, m_bytes.constData() + m_pos, size_t(n));
        m_pos += n;
        return m_pos < m_bytes.size();
    }
    uint64_t tellg() override { return uint64_t(m_pos); }
    void seekg(uint64_t pos) override { m_pos = qint64(pos); }
    void clear() override {}

private:
    const QByteArray& m_bytes;
    qint64 m_pos = 0;
};

int srgbEncode(float linear) {
    const double v = std::clamp(double(linear), 0.0, 1.0);
    const double e = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1 / 2.4) - 0.055;
    return int(std::lround(e * 255));
}

} // namespace

std::optional<Decoded> decodeWithQt(const QByteArray& bytes, const char* format) {
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, format);
    QImage image = reader.read();
    if (image.isNull())
        return std::nullopt;
    Decoded decoded;
    // An untagged picture has an invalid colour space, which does not equal sRGB, so the flag is
    // false for it.
    decoded.srgbTagged = image.colorSpace() == QColorSpace(QColorSpace::SRgb);
    decoded.image = image.convertToFormat(QImage::Format_ARGB32);
    return decoded;
}

std::optional<QImage> decodePngWithLibpng(const QByteArray& bytes) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(&png, bytes.constData(), size_t(bytes.size())))
        return std::nullopt;
    png.format = PNG_FORMAT_BGRA; // the byte order of Format_ARGB32 on this machine
    QImage image(int(png.width), int(png.height), QImage::Format_ARGB32);
    // The first call has read only the header, which gave the size for the image; this one writes
    // the pixels. The format has one byte per component, so bytesPerLine is also the stride in
    // components, and a positive stride puts the top row first.
    if (!png_image_finish_read(&png, nullptr, image.bits(), png_int_32(image.bytesPerLine()), nullptr)) {
        png_image_free(&png);
        return std::nullopt;
    }
    return image;
}

std::optional<Decoded> decodeHeic(const QByteArray& bytes) {
    std::unique_ptr<heif_context, void (*)(heif_context*)> context(heif_context_alloc(), heif_context_free);
    // The context reads straight from bytes, which the caller keeps alive for the whole call.
    if (heif_context_read_from_memory_without_copy(context.get(), bytes.constData(), size_t(bytes.size()), nullptr).code)
        return std::nullopt;
    heif_image_handle* h = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &h).code)
        return std::nullopt;
    // Declared after the context, so it is released before it; the decoded picture below goes
    // first of all.
    std::unique_ptr<heif_image_handle, void (*)(const heif_image_handle*)> handle(h, heif_image_handle_release);
    heif_image* img = nullptr;
    if (heif_decode_image(h, &img, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code)
        return std::nullopt;
    std::unique_ptr<heif_image, void (*)(const heif_image*)> picture(img, heif_image_release);
    int stride = 0;
    const uint8_t* plane = heif_image_get_plane_readonly(img, heif_channel_interleaved, &stride);
    Decoded decoded;
    decoded.image = QImage(heif_image_get_width(img, heif_channel_interleaved),
                           heif_image_get_height(img, heif_channel_interleaved), QImage::Format_ARGB32);
    for (int y = 0; y < decoded.image.height(); ++y) {
        auto* out = reinterpret_cast<QRgb*>(decoded.image.scanLine(y));
        // Rows are found by the stride libheif reports, which may be larger than four bytes times
        // the width.
        const uint8_t* in = plane + std::ptrdiff_t(y) * stride;
        for (int x = 0; x < decoded.image.width(); ++x)
            out[x] = qRgba(in[4 * x], in[4 * x + 1], in[4 * x + 2], in[4 * x + 3]);
    }
    heif_color_profile_nclx* nclx = nullptr;
    // The profile is allocated for the caller and must be freed here. A file without one leaves
    // the flag at its initial value.
    if (heif_image_handle_get_nclx_color_profile(h, &nclx).code == heif_error_Ok && nclx) {
        decoded.srgbTagged = nclx->color_primaries == heif_color_primaries_ITU_R_BT_709_5
                             && nclx->transfer_characteristics == heif_transfer_characteristic_IEC_61966_2_1
                             && nclx->full_range_flag == 1;
        heif_nclx_color_profile_free(nclx);
    }
    return decoded;
}

std::optional<Decoded> decodeJpeg2000(const QByteArray& bytes) {
    MemoryReader reader{bytes};
    std::unique_ptr<opj_stream_t, void (*)(opj_stream_t*)> stream(opj_stream_create(1 << 16, OPJ_TRUE), opj_stream_destroy);
    // No free function is passed because the reader is a local, declared before the stream and so
    // destroyed after it.
    opj_stream_set_user_data(stream.get(), &reader, nullptr);
    // OpenJPEG cannot ask a custom stream for its size, so it has to be told how many bytes there
    // are.
    opj_stream_set_user_data_length(stream.get(), OPJ_UINT64(bytes.size()));
    opj_stream_set_read_function(stream.get(), opjRead);
    opj_stream_set_skip_function(stream.get(), opjSkip);
    opj_stream_set_seek_function(stream.get(), opjSeek);
    std::unique_ptr<opj_codec_t, void (*)(opj_codec_t*)> codec(opj_create_decompress(OPJ_CODEC_JP2), opj_destroy_codec);
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    opj_image_t* raw = nullptr;
    if (!opj_setup_decoder(codec.get(), &params) || !opj_read_header(stream.get(), codec.get(), &raw))
        return std::nullopt;
    // Owns the image from the header onwards, so that the early returns below release it too.
    std::unique_ptr<opj_image_t, void (*)(opj_image_t*)> image(raw, opj_image_destroy);
    if (!opj_decode(codec.get(), stream.get(), raw) || !opj_end_decompress(codec.get(), stream.get()))
        return std::nullopt;
    if (raw->numcomps < 3)
        return std::nullopt;
    // A fourth component counts as alpha only if the file marks it so; otherwise the picture is
    // taken as opaque.
    const bool alpha = raw->numcomps == 4 && raw->comps[3].alpha;
    Decoded decoded;
    decoded.srgbTagged = raw->color_space == OPJ_CLRSPC_SRGB;
    const int w = int(raw->comps[0].w), h = int(raw->comps[0].h);
    decoded.image = QImage(w, h, QImage::Format_ARGB32);
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<QRgb*>(decoded.image.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // One index serves all components, so they must share the size of the first. The
            // samples go into qRgba unscaled, which presumes 8 bits each.
            const std::size_t i = std::size_t(y) * std::size_t(w) + std::size_t(x);
            out[x] = qRgba(raw->comps[0].data[i], raw->comps[1].data[i], raw->comps[2].data[i],
                           alpha ? raw->comps[3].data[i] : 255);
        }
    }
    return decoded;
}

std::optional<Decoded> decodeOpenExr(const QByteArray& bytes) {
    try {
        MemoryStream stream(bytes);
        Imf::RgbaInputFile file(stream);
        const Imath::Box2i window = file.dataWindow();
        // The data window includes its maximum, so 0 to 639 is 640 pixels wide.
        const int w = window.max.x - window.min.x + 1, h = window.max.y - window.min.y + 1;
        Imf::Array2D<Imf::Rgba> pixels(h, w);
        // OpenEXR addresses pixels by their data window coordinates, so the base is moved back by
        // the window's origin. With an origin of (10, 5) and a width of 100 the shift is 510, and
        // pixel (10, 5) lands on 10 + 500 - 510 = 0.
        file.setFrameBuffer(&pixels[0][0] - window.min.x - window.min.y * w, 1, std::size_t(w));
        file.readPixels(window.min.y, window.max.y);
        Decoded decoded;
        // A default Chromaticities holds the Rec. 709 primaries and D65 white that sRGB uses. Only
        // red and white are compared, and exactly.
        const Imf::Chromaticities srgb;
        decoded.srgbTagged = Imf::hasChromaticities(file.header())
                             && Imf::chromaticities(file.header()).red == srgb.red
                             && Imf::chromaticities(file.header()).white == srgb.white;
        decoded.image = QImage(w, h, QImage::Format_ARGB32);
        for (int y = 0; y < h; ++y) {
            auto* out = reinterpret_cast<QRgb*>(decoded.image.scanLine(y));
            for (int x = 0; x < w; ++x) {
                const Imf::Rgba& p = pixels[y][x];
                const float a = p.a;
                // EXR colour is premultiplied and linear, so alpha is divided out before the curve
                // is applied. Red 0.25 at alpha 0.5 gives 0.5, stored as 188 with alpha 128. Zero
                // alpha gives black instead of a division by zero.
                const auto straight = [&](float v) { return a > 0 ? srgbEncode(v / a) : 0; };
                out[x] = qRgba(straight(p.r), straight(p.g), straight(p.b), int(std::lround(std::clamp(float(a), 0.f, 1.f) * 255)));
            }
        }
        return decoded;
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Renders the first page at 72 dpi, where one PDF point is one pixel, and counts the pages if
// pages is not null. Needs pdftocairo, and pdfinfo for the count, on the path.
std::optional<QImage> renderPdf(const QByteArray& bytes, int* pages) {
    QTemporaryDir dir;
    QFile file(dir.filePath("in.pdf"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return std::nullopt;
    // Closing flushes the data to disk before another process opens the file.
    file.close();
    // pdftocairo rather than pdftoppm: Splash filters images even at 1:1 and smears them by
    // a few levels, while cairo puts each sample on its pixel.
    if (QProcess::execute("pdftocairo", {"-r", "72", "-png", "-singlefile", dir.filePath("in.pdf"), dir.filePath("out")}) != 0)
        return std::nullopt;
    if (pages) {
        QProcess info;
        info.start("pdfinfo", {dir.filePath("in.pdf")});
        info.waitForFinished();
        *pages = 0;
        // A line such as "Pages: 3" yields 3; without such a line the count stays 0.
        for (const QByteArray& line : info.readAllStandardOutput().split('\n'))
            if (line.startsWith("Pages:"))
                *pages = line.mid(6).trimmed().toInt();
    }
    QImage image(dir.filePath("out.png"));
    if (image.isNull())
        return std::nullopt;
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Returns the raw number of the file's compression tag, for example 5 for LZW, or -1 if the file
// cannot be written or opened.
int tiffCompressionTag(const QByteArray& bytes) {
    QTemporaryDir dir;
    QFile file(dir.filePath("a.tiff"));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return -1;
    file.close();
    TIFF* tiff = TIFFOpen(QFile::encodeName(dir.filePath("a.tiff")).constData(), "r");
    if (!tiff)
        return -1;
    // TIFFGetField takes untyped variable arguments, so this must be exactly the 16-bit type the
    // tag is stored through.
    uint16_t compression = 0;
    TIFFGetField(tiff, TIFFTAG_COMPRESSION, &compression);
    TIFFClose(tiff);
    return compression;
}

Difference compare(const QImage& a, const QImage& b) {
    Difference d;
    if (a.size() != b.size()) {
        // One more than the largest possible channel difference, so no tolerance up to 255 accepts
        // pictures of different sizes.
        d.maxChannel = 256;
        return d;
    }
    // Premultiplying makes the colour of fully transparent pixels irrelevant and weighs the others
    // by their alpha.
    const QImage pa = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    const QImage pb = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    double squared = 0;
    for (int y = 0; y < pa.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(pa.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(pb.constScanLine(y));
        for (int x = 0; x < pa.width(); ++x) {
            for (int shift : {0, 8, 16, 24}) {
                const int diff = std::abs(int((ra[x] >> shift) & 0xff) - int((rb[x] >> shift) & 0xff));
                d.maxChannel = std::max(d.maxChannel, diff);
                squared += double(diff) * diff;
            }
        }
    }
    // The mean runs over all four channels, alpha included. If one channel is off by 10 in each
    // pixel, the mean is 100 / 4 = 25 and the PSNR about 34.2 dB. Equal pictures get infinity,
    // which avoids dividing by zero.
    const double mse = squared / (double(pa.width()) * pa.height() * 4);
    d.psnr = mse == 0 ? std::numeric_limits<double>::infinity() : 10 * std::log10(255.0 * 255.0 / mse);
    return d;
}

} // namespace vesk::test
