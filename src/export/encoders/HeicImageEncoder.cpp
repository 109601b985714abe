/*
 * Encodes one image as a HEIC file through libheif and writes it to the caller's device. The
 * factory probes for an HEVC encoder first, so an encoder object is made only where the probe
 * succeeded. encode() then converts the image to sRGB pixels, copies them into a libheif picture,
 * attaches the colour profile, compresses into a fresh context and lastly serialises that context
 * through a write callback. Nothing is carried over between calls.
 */
#include "export/encoders/ImageEncoder.h"

#include "export/pixels/ImageExportError.h"
#include "export/png/PngEncoder.h"

#include <QIODevice>

#include <libheif/heif.h>

#include <memory>

namespace vesk {
namespace {

// Each deleter pairs a libheif type with its own release function, so an early return in encode()
// frees whatever exists by then, in reverse order of creation.
struct HeifContextFree { void operator()(heif_context* c) const { heif_context_free(c); } };
struct HeifEncoderFree { void operator()(heif_encoder* e) const { heif_encoder_release(e); } };
struct HeifImageFree { void operator()(heif_image* i) const { heif_image_release(i); } };
struct HeifHandleFree { void operator()(heif_image_handle* h) const { heif_image_handle_release(h); } };
struct HeifOptionsFree { void operator()(heif_encoding_options* o) const { heif_encoding_options_free(o); } };
struct HeifNclxFree { void operator()(heif_color_profile_nclx* n) const { heif_nclx_color_profile_free(n); } };

// `userdata` must be the QIODevice pointer itself, because the cast back from void* adjusts
// nothing. A short write fails just as -1 does, and the error returned here makes
// heif_context_write fail. The messages are literals since heif_error holds only a pointer.
heif_error writeToDevice(heif_context*, const void* data, size_t size, void* userdata) {
    auto* device = static_cast<QIODevice*>(userdata);
    if (device->write(static_cast<const char*>(data), qint64(size)) != qint64(size))
        return {heif_error_Encoding_error, heif_suberror_Cannot_write_output_data, "write failed"};
    return {heif_error_Ok, heif_suberror_Unspecified, "ok"};
}

std::unique_ptr<heif_encoder, HeifEncoderFree> hevcEncoder(heif_context* context) {
    heif_encoder* encoder = nullptr;
    if (heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder).code != heif_error_Ok)
        return nullptr;
    return std::unique_ptr<heif_encoder, HeifEncoderFree>(encoder);
}

// HEVC through libheif (x265): lossy at the user's quality, the alpha plane kept when the
// image has transparency, colour tagged sRGB (nclx: BT.709 primaries, sRGB transfer, full
// range). Sides HEVC cannot code (odd ones) are padded and cropped back by libheif.
class HeicImageEncoder final : public ImageEncoder {
public:
    ImageExportFormat format() const override { return ImageExportFormat::heic; }
    Result<void> encode(const QImage& image, int quality, ImageExportTIFFCompression, QIODevice& out) const override {
        const auto failed = [] { return fail(toError(ImageExportError::encodeFailed)); };
        const QImage source = encoding::rgbPixels(image);
        if (source.isNull() || source.width() < 1 || source.height() < 1)
            return failed();
        // Decided once because the chroma, the packed rows and save_alpha_channel must agree: 4
        // bytes a pixel with alpha, 3 without.
        const bool alpha = png::hasTransparency(source);

        std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
        if (!context)
            return failed();
        auto encoder = hevcEncoder(context.get());
        if (!encoder)
            return failed();
        heif_encoder_set_logging_level(encoder.get(), 0);
        // Out-of-range values are pulled to the nearest end: 130 becomes 100, -5 becomes 0.
        heif_encoder_set_lossy_quality(encoder.get(), std::clamp(quality, 0, 100));

        heif_image* raw = nullptr;
        if (heif_image_create(source.width(), source.height(), heif_colorspace_RGB,
                              alpha ? heif_chroma_interleaved_RGBA : heif_chroma_interleaved_RGB, &raw)
                .code != heif_error_Ok)
            return failed();
        std::unique_ptr<heif_image, HeifImageFree> picture(raw);
        if (heif_image_add_plane(raw, heif_channel_interleaved, source.width(), source.height(), 8).code != heif_error_Ok)
            return failed();
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(raw, heif_channel_interleaved, &stride);
        if (!plane)
            return failed();
        // libheif picks the stride, which may exceed the pixel bytes (303 for 101 RGB pixels), so
        // rows are placed by it. The offset is widened before multiplying: row 40000 at stride
        // 80000 starts at 3.2 billion, beyond int.
        for (int y = 0; y < source.height(); ++y)
            png::packRow(source, y, alpha, plane + std::ptrdiff_t(y) * stride);

        std::unique_ptr<heif_color_profile_nclx, HeifNclxFree> nclx(heif_nclx_color_profile_alloc());
        if (!nclx)
            return failed();
        nclx->color_primaries = heif_color_primaries_ITU_R_BT_709_5;
        nclx->transfer_characteristics = heif_transfer_characteristic_IEC_61966_2_1;
        // The matrix governs the RGB to YCbCr conversion and is independent of the primaries;
        // decoders read it from this tag to undo the conversion.
        nclx->matrix_coefficients = heif_matrix_coefficients_ITU_R_BT_601_6;
        nclx->full_range_flag = 1;
        if (heif_image_set_nclx_color_profile(raw, nclx.get()).code != heif_error_Ok)
            return failed();

        std::unique_ptr<heif_encoding_options, HeifOptionsFree> options(heif_encoding_options_alloc());
        options->save_alpha_channel = alpha;
        // The options only borrow this pointer, so `nclx` has to live until the encode call
        // returns.
        options->output_nclx_profile = nclx.get();
        // libheif leaves the colour box out for sRGB by default; the file is to say sRGB.
        options->macOS_compatibility_workaround_no_nclx_profile = 0;
        heif_image_handle* handle = nullptr;
        if (heif_context_encode_image(context.get(), raw, encoder.get(), options.get(), &handle).code != heif_error_Ok)
            return failed();
        // Held only for its release; the write below takes the coded image from the context.
        std::unique_ptr<heif_image_handle, HeifHandleFree> coded(handle);

        heif_writer writer{};
        writer.writer_api_version = 1;
        writer.write = writeToDevice;
        if (heif_context_write(context.get(), &writer, &out).code != heif_error_Ok)
            return failed();
        return {};
    }
};

} // namespace

// The probe's context and encoder are dropped here, and encode() obtains its own.
std::unique_ptr<ImageEncoder> makeHeicEncoder() {
    std::unique_ptr<heif_context, HeifContextFree> context(heif_context_alloc());
    if (!context || !hevcEncoder(context.get()))
        return nullptr;
    return std::make_unique<HeicImageEncoder>();
}

} // namespace vesk
