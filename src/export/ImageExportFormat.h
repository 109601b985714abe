#pragma once

#include "foundation/RawValueTable.h"

#include <QString>
#include <QStringList>

#include <array>
#include <optional>
#include <vector>

namespace vesk {

class Defaults;

// The seven formats an edited image exports to, in the order of every format list.
enum class ImageExportFormat { png, jpeg, heic, tiff, jpeg2000, openEXR, pdf };

inline constexpr RawValueTable<ImageExportFormat, 7> kImageExportFormats{{{
    {ImageExportFormat::png, "png"},
    {ImageExportFormat::jpeg, "jpeg"},
    {ImageExportFormat::heic, "heic"},
    {ImageExportFormat::tiff, "tiff"},
    {ImageExportFormat::jpeg2000, "jpeg2000"},
    {ImageExportFormat::openEXR, "exr"},
    {ImageExportFormat::pdf, "pdf"},
}}};

namespace ImageExportFormats {
inline std::array<ImageExportFormat, 7> allCases() { return kImageExportFormats.allCases(); }
std::optional<ImageExportFormat> fromRaw(QStringView raw);
// The format whose extensions hold `extension`, compared in lower case ("JPG" is jpeg,
// "jpe" and "" are none).
std::optional<ImageExportFormat> fromFileExtension(const QString& extension);
// Extensions, the preferred one first.
QStringList fileExtensions(ImageExportFormat format);
// The MIME type, which is also how the encoders are looked up.
QString contentType(ImageExportFormat format);
// What the options view shows; not localised.
QString label(ImageExportFormat format);
// Uses the quality (jpeg, heic, jpeg2000).
bool isLossy(ImageExportFormat format);
// Offers the transparency switch (png, heic, tiff).
bool hasAlphaChoice(ImageExportFormat format);
// Whether the image goes to the encoder drawn over white: jpeg always; png, heic and tiff
// when transparency is switched off; jpeg2000, exr and pdf never.
bool flattens(ImageExportFormat format, bool includeAlpha);
// The formats, in case order, whose content type is among `types` (the encoders' list).
std::vector<ImageExportFormat> available(const QStringList& types);
} // namespace ImageExportFormats

// TIFF compression, as its tag value.
enum class ImageExportTIFFCompression { none = 1, lzw = 5, packBits = 32773 };

namespace ImageExportTIFFCompressions {
inline constexpr std::array<ImageExportTIFFCompression, 3> allCases() {
    return {ImageExportTIFFCompression::none, ImageExportTIFFCompression::lzw, ImageExportTIFFCompression::packBits};
}
std::optional<ImageExportTIFFCompression> fromRaw(qint64 raw);
// "None" (localised), "LZW", "PackBits".
QString label(ImageExportTIFFCompression compression);
} // namespace ImageExportTIFFCompressions

// What one export is made with.
struct ImageExportOptions {
    static constexpr const char* kLastOptionsKey = "vesk.imageExport.last";

    ImageExportFormat format = ImageExportFormat::png;
    int quality = 85;          // percent; jpeg, heic and jpeg2000 only
    bool includeAlpha = true;  // png, heic and tiff only
    ImageExportTIFFCompression tiffCompression = ImageExportTIFFCompression::lzw; // tiff only

    bool operator==(const ImageExportOptions&) const = default;

    // The fields the format does not use set to fixed values, so two options that encode to
    // the same bytes compare equal.
    ImageExportOptions normalizedForEstimate() const;

    // The options of the last export under "vesk.imageExport.last", each entry that is
    // missing, of another type or out of range replaced by its default; a format that is
    // not among `formats` reads as png.
    static ImageExportOptions loadLast(const Defaults& defaults, const std::vector<ImageExportFormat>& formats);
    // Stores these options (as approved, not normalised) as the last ones.
    void saveLast(Defaults& defaults) const;
};

// The file and options approved in the save panel, kept until the write.
struct ApprovedImageExportOptions {
    std::optional<QString> url;
    std::optional<ImageExportOptions> options;
};

} // namespace vesk
