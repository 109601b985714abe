/*
 * Holds the facts about each export format, the rules that follow from them, and the storing of
 * the last used options as JSON. One table indexed by the enum feeds the extension, MIME type and
 * label lookups, while searches walk the enum cases in order. Loading starts from default options
 * and overwrites a field only when its stored entry passes its own check, so one bad entry does
 * not cost the others. Saving writes the same four keys that loading reads, so the two must change
 * together.
 */
#include "export/ImageExportFormat.h"

#include "foundation/Defaults.h"
#include "foundation/JsonParser.h"
#include "foundation/JsonWriter.h"
#include "foundation/Localization.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>

namespace vesk {
namespace {

struct FormatInfo {
    // A null second entry marks a format with a single extension; fileExtensions skips it.
    const char* extensions[2];
    const char* contentType;
    const char* label;
};

const FormatInfo& info(ImageExportFormat format) {
    static const FormatInfo table[] = {
        {{"png", nullptr}, "image/png", "PNG"},
        {{"jpeg", "jpg"}, "image/jpeg", "JPEG"},
        {{"heic", nullptr}, "image/heic", "HEIC"},
        {{"tiff", "tif"}, "image/tiff", "TIFF"},
        {{"jp2", nullptr}, "image/jp2", "JPEG-2000"},
        {{"exr", nullptr}, "image/x-exr", "OpenEXR"},
        {{"pdf", nullptr}, "application/pdf", "PDF"},
    };
    // The enum value is the row number, so the rows must stand in enum order: jpeg2000 is 4 and
    // reaches the "jp2" row. A new format needs its row at the matching place, or this reads the
    // wrong row or past the end.
    return table[int(format)];
}

// Settings are tiny; a larger stored value is damage, not options.
constexpr qsizetype kMaxStoredOptionsBytes = 4 * 1024 * 1024;

} // namespace

namespace ImageExportFormats {

std::optional<ImageExportFormat> fromRaw(QStringView raw) { return kImageExportFormats.fromRaw(raw); }

std::optional<ImageExportFormat> fromFileExtension(const QString& extension) {
    const QString lower = extension.toLower();
    for (ImageExportFormat format : allCases())
        if (fileExtensions(format).contains(lower))
            return format;
    return std::nullopt;
}

QStringList fileExtensions(ImageExportFormat format) {
    QStringList list;
    for (const char* extension : info(format).extensions)
        if (extension)
            list << QString::fromLatin1(extension);
    return list;
}

QString contentType(ImageExportFormat format) { return QString::fromLatin1(info(format).contentType); }
QString label(ImageExportFormat format) { return QString::fromLatin1(info(format).label); }

bool isLossy(ImageExportFormat format) {
    return format == ImageExportFormat::jpeg || format == ImageExportFormat::heic || format == ImageExportFormat::jpeg2000;
}

bool hasAlphaChoice(ImageExportFormat format) {
    return format == ImageExportFormat::png || format == ImageExportFormat::heic || format == ImageExportFormat::tiff;
}

bool flattens(ImageExportFormat format, bool includeAlpha) {
    return format == ImageExportFormat::jpeg || (hasAlphaChoice(format) && !includeAlpha);
}

std::vector<ImageExportFormat> available(const QStringList& types) {
    std::vector<ImageExportFormat> formats;
    // The match is exact and case-sensitive, so `types` has to spell a MIME type just as the table
    // does.
    for (ImageExportFormat format : allCases())
        if (types.contains(contentType(format)))
            formats.push_back(format);
    return formats;
}

} // namespace ImageExportFormats

namespace ImageExportTIFFCompressions {

std::optional<ImageExportTIFFCompression> fromRaw(qint64 raw) {
    for (ImageExportTIFFCompression compression : allCases())
        if (qint64(compression) == raw)
            return compression;
    return std::nullopt;
}

QString label(ImageExportTIFFCompression compression) {
    switch (compression) {
    case ImageExportTIFFCompression::none: return localized("None");
    case ImageExportTIFFCompression::lzw: return QStringLiteral("LZW");
    case ImageExportTIFFCompression::packBits: return QStringLiteral("PackBits");
    }
    return {};
}

} // namespace ImageExportTIFFCompressions

ImageExportOptions ImageExportOptions::normalizedForEstimate() const {
    ImageExportOptions normal = *this;
    // PNG at quality 40 and PNG at 90 both become 85 here and compare equal, which lets the size
    // estimator skip the second request.
    if (!ImageExportFormats::isLossy(format))
        normal.quality = 85;
    // These are the formats for which hasAlphaChoice is false; a change to that list has to be
    // made here too.
    if (format == ImageExportFormat::jpeg || format == ImageExportFormat::jpeg2000
        || format == ImageExportFormat::openEXR || format == ImageExportFormat::pdf)
        normal.includeAlpha = true;
    if (format != ImageExportFormat::tiff)
        normal.tiffCompression = ImageExportTIFFCompression::lzw;
    return normal;
}

ImageExportOptions ImageExportOptions::loadLast(const Defaults& defaults, const std::vector<ImageExportFormat>& formats) {
    ImageExportOptions options;
    const auto data = defaults.data(QString::fromLatin1(kLastOptionsKey));
    // The size is checked before parsing, so an oversized value costs no parse.
    if (!data || data->size() > kMaxStoredOptionsBytes)
        return options;
    const auto tree = parseJSON(*data);
    if (!tree || !tree->is_object())
        return options;

    if (const auto it = tree->find("format"); it != tree->end() && it->is_string()) {
        const auto format = ImageExportFormats::fromRaw(QString::fromStdString(it->get<std::string>()));
        // A stored "heic" on a system whose encoders lack it fails this search and leaves the
        // default, png.
        if (format && std::find(formats.begin(), formats.end(), *format) != formats.end())
            options.format = *format;
    }
    // An integer, also when written as a whole double.
    const auto integer = [&](const char* key) -> std::optional<qint64> {
        const auto it = tree->find(key);
        if (it == tree->end() || !it->is_number())
            return std::nullopt;
        if (it->is_number_integer())
            return it->get<qint64>();
        const double value = it->get<double>();
        // 85.0 passes and 85.5 does not. NaN fails the first test because it never equals itself,
        // and the 1e15 bound stops infinity and values too large for the cast to qint64, which
        // would be undefined.
        if (std::trunc(value) != value || std::abs(value) > 1e15)
            return std::nullopt;
        return qint64(value);
    };
    // The range is tested on the 64-bit value, before the narrowing to int could change it.
    if (const auto quality = integer("quality"); quality && *quality >= 0 && *quality <= 100)
        options.quality = int(*quality);
    if (const auto it = tree->find("alpha"); it != tree->end() && it->is_boolean())
        options.includeAlpha = it->get<bool>();
    if (const auto compression = integer("tiffCompression")) {
        // LZW needs no branch: a stored 5, like an unknown number, leaves the default, which is
        // LZW already.
        if (*compression == 1)
            options.tiffCompression = ImageExportTIFFCompression::none;
        else if (*compression == 32773)
            options.tiffCompression = ImageExportTIFFCompression::packBits;
    }
    return options;
}

void ImageExportOptions::saveLast(Defaults& defaults) const {
    const nlohmann::json tree = {{"format", kImageExportFormats.toRaw(format).toStdString()},
                                 {"quality", quality},
                                 {"alpha", includeAlpha},
                                 {"tiffCompression", int(tiffCompression)}};
    // When no text can be written, nothing is set and the previously stored options stay.
    if (const auto text = writeJSON(tree, JsonStyle::compact))
        defaults.set(QString::fromLatin1(kLastOptionsKey), *text);
}

} // namespace vesk
