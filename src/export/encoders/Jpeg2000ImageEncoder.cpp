/*
 * Compresses an image to JP2 with OpenJPEG, one tile at a time, through callbacks that write to a
 * QIODevice. The calls depend on each other: parameters and image description first, then codec
 * and stream, then start, tiles and end. Within a tile, interleaved rows from png::packRow are
 * rearranged into one plane per component. Any step that fails returns encodeFailed, and whatever
 * was already written stays in the device.
 */
#include "export/encoders/ImageEncoder.h"

#include "export/pixels/ImageExportError.h"
#include "export/png/PngEncoder.h"

#include <QIODevice>
#include <QThread>

#include <openjpeg.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace vesk {
namespace {

// Tiles keep memory to one tile's samples however large the image is.
constexpr int kJp2TileSide = 1024;

// These deleters let encode return early at any step without leaking. Locals are destroyed in
// reverse order, so the stream goes first, then the codec, then the image.
struct OpjCodecFree { void operator()(opj_codec_t* c) const { opj_destroy_codec(c); } };
struct OpjStreamFree { void operator()(opj_stream_t* s) const { opj_stream_destroy(s); } };
struct OpjImageFree { void operator()(opj_image_t* i) const { opj_image_destroy(i); } };

// OpenJPEG takes -1 as a write error, so a short write is reported as a failure instead of a
// smaller count.
OPJ_SIZE_T opjWrite(void* buffer, OPJ_SIZE_T size, void* user) {
    const qint64 n = static_cast<QIODevice*>(user)->write(static_cast<const char*>(buffer), qint64(size));
    return n == qint64(size) ? OPJ_SIZE_T(n) : OPJ_SIZE_T(-1);
}
// Moves relative to the current position and returns the distance moved, or -1 when the device
// refuses the seek.
OPJ_OFF_T opjSkip(OPJ_OFF_T count, void* user) {
    auto* device = static_cast<QIODevice*>(user);
    return device->seek(device->pos() + count) ? count : -1;
}
OPJ_BOOL opjSeek(OPJ_OFF_T position, void* user) { return static_cast<QIODevice*>(user)->seek(position) ? OPJ_TRUE : OPJ_FALSE; }

// How many times smaller than the raw samples the code stream may be, per quality below
// 100: 1.5 at 99, doubling every ten points down (3:1 around 90, 48:1 at 50). Lower
// quality never asks for more bytes, so files shrink with the quality.
float compressionRatio(int quality) { return float(1.5 * std::pow(2.0, (99 - std::clamp(quality, 0, 99)) / 10.0)); }

// OpenJPEG, JP2 container, sRGB (enumerated colour space), transparency as a fourth
// component marked as alpha. Quality 100 is lossless (reversible 5/3 wavelet and colour
// transform, a bit-exact round trip); below it the 9/7 wavelet at the compression ratio
// above.
class Jpeg2000ImageEncoder final : public ImageEncoder {
public:
    ImageExportFormat format() const override { return ImageExportFormat::jpeg2000; }
    Result<void> encode(const QImage& image, int quality, ImageExportTIFFCompression, QIODevice& out) const override {
        const auto failed = [] { return fail(toError(ImageExportError::encodeFailed)); };
        const QImage source = encoding::rgbPixels(image);
        if (source.isNull() || source.width() < 1 || source.height() < 1)
            return failed();
        // A false result here gives three components even if the pixel format has an alpha
        // channel.
        const bool alpha = png::hasTransparency(source);
        const int components = alpha ? 4 : 3;
        const int width = source.width(), height = source.height();
        // A small image gets a tile of its own size: 600 x 400 is one tile. The shorter side also
        // limits the resolutions below: 1024 gives 10 + 1, capped at 6, while 5 gives 2 + 1 = 3.
        const int tileW = std::min(kJp2TileSide, width), tileH = std::min(kJp2TileSide, height);

        opj_cparameters_t params;
        opj_set_default_encoder_parameters(&params);
        params.tile_size_on = OPJ_TRUE;
        params.cp_tdx = tileW;
        params.cp_tdy = tileH;
        // Each resolution halves the tile; the smallest must keep a pixel.
        params.numresolution = std::min(6, int(std::floor(std::log2(double(std::min(tileW, tileH))))) + 1);
        // The colour transform mixes the first three components; a fourth, alpha, is left out of
        // it.
        params.tcp_mct = 1;
        params.tcp_numlayers = 1;
        // Sizes the single layer by the compression ratio in tcp_rates[0]; the two belong
        // together.
        params.cp_disto_alloc = 1;
        if (quality >= 100) {
            params.irreversible = 0;
            params.tcp_rates[0] = 0; // lossless
        } else {
            params.irreversible = 1;
            // Quality 89 gives 1.5 * 2^1 = 3, a third of the raw size; 79 gives 6.
            params.tcp_rates[0] = compressionRatio(quality);
        }

        std::vector<opj_image_cmptparm_t> parts(static_cast<std::size_t>(components));
        for (opj_image_cmptparm_t& part : parts) {
            part = {};
            // A step of 1 both ways means no component is subsampled, so each has the full width
            // and height.
            part.dx = part.dy = 1;
            part.w = OPJ_UINT32(width);
            part.h = OPJ_UINT32(height);
            part.prec = 8;
            part.sgnd = 0;
        }
        // Creates the component descriptions without sample buffers. The pixels arrive later
        // through opj_write_tile, which is what keeps memory to one tile.
        std::unique_ptr<opj_image_t, OpjImageFree> picture(opj_image_tile_create(OPJ_UINT32(components), parts.data(), OPJ_CLRSPC_SRGB));
        if (!picture)
            return failed();
        // The encoder works out its tile grid from this extent, so it must be set before
        // opj_setup_encoder.
        picture->x0 = picture->y0 = 0;
        picture->x1 = OPJ_UINT32(width);
        picture->y1 = OPJ_UINT32(height);
        if (alpha)
            picture->comps[3].alpha = 1;

        std::unique_ptr<opj_codec_t, OpjCodecFree> codec(opj_create_compress(OPJ_CODEC_JP2));
        if (!codec || !opj_setup_encoder(codec.get(), &params, picture.get()))
            return failed();
        // The result is ignored, because a failure here costs speed and not correctness.
        opj_codec_set_threads(codec.get(), std::max(1, QThread::idealThreadCount()));
        std::unique_ptr<opj_stream_t, OpjStreamFree> stream(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE));
        if (!stream)
            return failed();
        // The null free function leaves the device to the caller when the stream is destroyed.
        opj_stream_set_user_data(stream.get(), &out, nullptr);
        opj_stream_set_write_function(stream.get(), opjWrite);
        opj_stream_set_skip_function(stream.get(), opjSkip);
        // Seeking back is needed because the length of the JP2 code stream box is known only after
        // the tiles are written.
        opj_stream_set_seek_function(stream.get(), opjSeek);
        if (!opj_start_compress(codec.get(), picture.get(), stream.get()))
            return failed();

        // Rounds up so that a partial tile counts. A width of 2500 with 1024-pixel tiles gives
        // 3523 / 1024 = 3 tiles, the last 2500 - 2048 = 452 wide.
        const int tilesAcross = (width + tileW - 1) / tileW;
        const int tilesDown = (height + tileH - 1) / tileH;
        // Holds a full image row, not a tile's, because packRow packs whole rows. Each row is
        // therefore packed again for every tile across.
        std::vector<std::uint8_t> row(std::size_t(width) * std::size_t(components));
        std::vector<std::uint8_t> samples;
        for (int ty = 0; ty < tilesDown; ++ty) {
            const int y0 = ty * tileH, h = std::min(tileH, height - y0);
            for (int tx = 0; tx < tilesAcross; ++tx) {
                const int x0 = tx * tileW, w = std::min(tileW, width - x0);
                const std::size_t plane = std::size_t(w) * std::size_t(h);
                // Edge tiles are smaller, and OpenJPEG rejects a tile whose byte count does not
                // match its dimensions, so the size is set anew each time.
                samples.resize(plane * std::size_t(components));
                for (int y = 0; y < h; ++y) {
                    png::packRow(source, y0 + y, alpha, row.data());
                    for (int c = 0; c < components; ++c) {
                        // Sample (x, y) of component c goes to c * plane + y * w + x. In a 452 x
                        // 10 tile, component 1 starts at byte 4520.
                        std::uint8_t* to = samples.data() + std::size_t(c) * plane + std::size_t(y) * std::size_t(w);
                        const std::uint8_t* from = row.data() + std::size_t(x0) * std::size_t(components) + std::size_t(c);
                        for (int x = 0; x < w; ++x)
                            to[x] = from[std::size_t(x) * std::size_t(components)];
                    }
                }
                // OpenJPEG expects tile indices in rising order without gaps, which the row-by-row
                // loops provide.
                if (!opj_write_tile(codec.get(), OPJ_UINT32(ty * tilesAcross + tx), samples.data(),
                                    OPJ_UINT32(samples.size()), stream.get()))
                    return failed();
            }
        }
        // Completes the code stream and the container's box lengths; without it the output is not
        // a complete JP2.
        if (!opj_end_compress(codec.get(), stream.get()))
            return failed();
        return {};
    }
};

} // namespace

std::unique_ptr<ImageEncoder> makeJpeg2000Encoder() { return std::make_unique<Jpeg2000ImageEncoder>(); }

} // namespace vesk
