/*
 * Writes an image as a striped TIFF by running libtiff on a QIODevice. The callbacks translate
 * libtiff's file operations, and encode sets the tags, feeds the rows from top to bottom and
 * flushes. The tags come before the first row because libtiff lays out its strips from them. The
 * TIFF handle is owned here, while the device stays the caller's.
 */
#include "export/encoders/ImageEncoder.h"

#include "export/pixels/ImageExportError.h"
#include "export/png/PngEncoder.h"

#include <QColorSpace>
#include <QIODevice>

#include <tiffio.h>

#include <memory>
#include <vector>

namespace vesk {
namespace {

// libtiff on a QIODevice.
tsize_t tiffReadProc(thandle_t h, tdata_t data, tsize_t size) { return tsize_t(static_cast<QIODevice*>(h)->read(static_cast<char*>(data), size)); }
// A short count or -1 is passed on as it is; libtiff compares it with the size it asked for.
tsize_t tiffWriteProc(thandle_t h, tdata_t data, tsize_t size) { return tsize_t(static_cast<QIODevice*>(h)->write(static_cast<const char*>(data), size)); }
// QIODevice seeks to absolute positions, so the other two modes are converted first. A negative
// offset arrives wrapped in the unsigned toff_t, and the cast to qint64 restores its sign.
toff_t tiffSeekProc(thandle_t h, toff_t offset, int whence) {
    auto* device = static_cast<QIODevice*>(h);
    qint64 position = qint64(offset);
    if (whence == SEEK_CUR)
        position += device->pos();
    else if (whence == SEEK_END)
        position += device->size();
    return device->seek(position) ? toff_t(position) : toff_t(-1);
}
// Does nothing, so closing the TIFF leaves the device open for the caller.
int tiffCloseProc(thandle_t) { return 0; }
toff_t tiffSizeProc(thandle_t h) { return toff_t(static_cast<QIODevice*>(h)->size()); }
// Zero tells libtiff that the data cannot be memory-mapped, so it uses the read callback instead.
int tiffMapProc(thandle_t, tdata_t*, toff_t*) { return 0; }
void untiffMapProc(thandle_t, tdata_t, toff_t) {}

// libtiff reports through global handlers, which print to stderr by default; our
// failures come back as results.
void silence() {
    // A static initialiser runs once even when several threads encode at the same time. The
    // handlers are process-wide, so other uses of libtiff here fall silent too.
    static const bool once = [] {
        TIFFSetErrorHandler(nullptr);
        TIFFSetWarningHandler(nullptr);
        return true;
    }();
    (void)once;
}

struct TiffCloser {
    void operator()(TIFF* tiff) const { TIFFClose(tiff); }
};

// libtiff directly, for the compression the user picks (none, LZW or PackBits); Qt's
// TIFF writer offers no PackBits. Transparency is an extra, unassociated sample, so the
// stored values are exactly the image's; the sRGB profile is embedded.
class TiffImageEncoder final : public ImageEncoder {
public:
    ImageExportFormat format() const override { return ImageExportFormat::tiff; }
    Result<void> encode(const QImage& image, int, ImageExportTIFFCompression compression, QIODevice& out) const override {
        silence();
        const auto failed = [] { return fail(toError(ImageExportError::encodeFailed)); };
        const QImage source = encoding::rgbPixels(image);
        if (source.isNull() || source.width() < 1 || source.height() < 1)
            return failed();
        const bool alpha = png::hasTransparency(source);
        const int samples = alpha ? 4 : 3;

        std::unique_ptr<TIFF, TiffCloser> tiff(TIFFClientOpen("export", "w", &out, tiffReadProc, tiffWriteProc, tiffSeekProc,
                                                              tiffCloseProc, tiffSizeProc, tiffMapProc, untiffMapProc));
        if (!tiff)
            return failed();
        TIFF* t = tiff.get();
        TIFFSetField(t, TIFFTAG_IMAGEWIDTH, std::uint32_t(source.width()));
        TIFFSetField(t, TIFFTAG_IMAGELENGTH, std::uint32_t(source.height()));
        TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
        TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, samples);
        TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
        TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
        TIFFSetField(t, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT);
        // The enum's number is written straight into the tag, so its values must remain TIFF
        // compression codes.
        TIFFSetField(t, TIFFTAG_COMPRESSION, std::uint16_t(compression));
        // Tells readers that the fourth sample is alpha and that the colours are not multiplied by
        // it.
        if (alpha) {
            const std::uint16_t extra[] = {EXTRASAMPLE_UNASSALPHA};
            TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, extra);
        }
        // The default depends on the bytes per row, so width, bits and samples must already be
        // set. With libtiff's usual 8 KB target, 1000 RGB pixels take 3000 bytes, giving 2 rows
        // per strip.
        TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(t, 0));
        // Per metre becomes per centimetre: 11811 is stored as 118.11, about 300 dpi. Unless both
        // densities are known, no resolution is written.
        if (source.dotsPerMeterX() > 0 && source.dotsPerMeterY() > 0) {
            TIFFSetField(t, TIFFTAG_RESOLUTIONUNIT, RESUNIT_CENTIMETER);
            TIFFSetField(t, TIFFTAG_XRESOLUTION, float(source.dotsPerMeterX() / 100.0));
            TIFFSetField(t, TIFFTAG_YRESOLUTION, float(source.dotsPerMeterY() / 100.0));
        }
        const QByteArray profile = QColorSpace(QColorSpace::SRgb).iccProfile();
        TIFFSetField(t, TIFFTAG_ICCPROFILE, std::uint32_t(profile.size()), profile.constData());

        std::vector<std::uint8_t> row(std::size_t(source.width()) * std::size_t(samples));
        for (int y = 0; y < source.height(); ++y) {
            png::packRow(source, y, alpha, row.data());
            // Rows go in order because a compressed strip can't be filled at random positions.
            if (TIFFWriteScanline(t, row.data(), std::uint32_t(y), 0) < 0)
                return failed();
        }
        // TIFFClose returns nothing, so the last strip and the directory are written here, where a
        // failure can still be reported.
        if (!TIFFFlush(t))
            return failed();
        return {};
    }
};

} // namespace

std::unique_ptr<ImageEncoder> makeTiffEncoder() { return std::make_unique<TiffImageEncoder>(); }

} // namespace vesk
