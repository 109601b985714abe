/*
 * Pins how export options cross into and out of text: format names, file extensions, TIFF
 * compression numbers and the JSON kept from the last export. A format has a raw value, used in
 * logs and storage, and a set of extensions accepted on a path; for JPEG 2000 the two differ,
 * jpeg2000 against jp2. Unknown input comes back as nullopt, an error or a default, depending on
 * the entry point. The extension check is judged by its error and the last log line together,
 * while the options tests compare whole ImageExportOptions values.
 */
#include "export/ImageExport.h"
#include "export/ImageExportFormat.h"

#include "foundation/Defaults.h"

#include "support/LogLines.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using F = ImageExportFormat;
using C = ImageExportTIFFCompression;

namespace {

TEST(ImageExportFormat, VocabularyAndExtensions) {
    // A raw value need not be the enumerator's name: openEXR is written exr, and its own spelling
    // is refused.
    EXPECT_EQ(ImageExportFormats::fromRaw(u"exr"), F::openEXR);
    EXPECT_EQ(ImageExportFormats::fromRaw(u"openEXR"), std::nullopt);
    EXPECT_EQ(ImageExportFormats::fromRaw(u"jpeg2000"), F::jpeg2000);
    // Lookup ignores case, as JPG and Tif show, but does not guess: the variant jpe finds no
    // format, and neither does the raw value jpeg2000.
    const std::pair<const char*, std::optional<F>> extensions[] = {
        {"png", F::png}, {"JPG", F::jpeg}, {"jpeg", F::jpeg}, {"Tif", F::tiff}, {"tiff", F::tiff},
        {"heic", F::heic}, {"jp2", F::jpeg2000}, {"exr", F::openEXR}, {"pdf", F::pdf},
        {"jpe", std::nullopt}, {"", std::nullopt}, {"gif", std::nullopt}, {"jpeg2000", std::nullopt},
    };
    for (const auto& [extension, format] : extensions)
        EXPECT_EQ(ImageExportFormats::fromFileExtension(extension), format) << extension;
    EXPECT_EQ(ImageExportFormats::fileExtensions(F::jpeg), (QStringList{"jpeg", "jpg"}));
    EXPECT_EQ(ImageExportFormats::label(F::jpeg2000), "JPEG-2000");
    // TIFF compressions are looked up by number. 32773 gives packBits; 2 is no known value and
    // gives nullopt.
    EXPECT_EQ(ImageExportTIFFCompressions::fromRaw(32773), C::packBits);
    EXPECT_EQ(ImageExportTIFFCompressions::fromRaw(2), std::nullopt);
    // The input is a list of MIME types. One without an export format, here image/gif, drops out
    // and does not spoil the rest.
    EXPECT_EQ(ImageExportFormats::available({"image/png", "application/pdf", "image/gif"}),
              (std::vector<F>{F::png, F::pdf}));
}

TEST(ImageExportFormat, ExtensionCheckNamesTheFormatByItsRawValue) {
    struct Case {
        const char* path;
        F format;
        // Empty for a path that must pass; the loop then moves on before it reads line.
        std::optional<ImageExportError> error;
        const char* line;
    };
    const Case cases[] = {
        {"/d/photo.JPG", F::jpeg, std::nullopt, nullptr},
        {"/d/scan.tif", F::tiff, std::nullopt, nullptr},
        {"/d/photo.jpe", F::jpeg, ImageExportError::unsupportedExtension, "[ImageExport] Unsupported output extension: jpe"},
        {"/d/photo", F::png, ImageExportError::unsupportedExtension, "[ImageExport] Unsupported output extension: "},
        {"/d/photo.png", F::jpeg, ImageExportError::extensionMismatch,
         "[ImageExport] Output extension png does not match format jpeg"},
        {"/d/photo.jpg", F::jpeg2000, ImageExportError::extensionMismatch,
         "[ImageExport] Output extension jpg does not match format jpeg2000"},
        {"/d/photo.png", F::openEXR, ImageExportError::extensionMismatch,
         "[ImageExport] Output extension png does not match format exr"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto result = validateExportExtension(c.path, c.format);
        if (!c.error) {
            EXPECT_TRUE(result);
            continue;
        }
        // Stops the test on an unexpected success, since the error is read next.
        ASSERT_FALSE(result);
        EXPECT_EQ(imageExportError(result.error()), c.error);
        EXPECT_EQ(test::loggedLines().last(), c.line);
    }
}

TEST(ImageExportFormat, NormalizedOptionsKeepOnlyWhatTheFormatUses) {
    // The two PNG options differ in quality and compression but share the alpha flag, the one
    // setting here that PNG keeps.
    const ImageExportOptions png10{F::png, 10, true, C::none};
    const ImageExportOptions png90{F::png, 90, true, C::packBits};
    EXPECT_EQ(png10.normalizedForEstimate(), png90.normalizedForEstimate());
    EXPECT_NE(png10.normalizedForEstimate(), (ImageExportOptions{F::png, 10, false, C::none}).normalizedForEstimate());
    // The right side is not normalized, so it pins the neutral values themselves: a JPEG keeps its
    // quality of 40, while alpha goes to true and compression to lzw.
    EXPECT_EQ((ImageExportOptions{F::jpeg, 40, false, C::none}).normalizedForEstimate(),
              (ImageExportOptions{F::jpeg, 40, true, C::lzw}));
    // TIFF is the reverse case: quality 40 becomes the neutral 85, and both alpha and compression
    // stay as chosen.
    EXPECT_EQ((ImageExportOptions{F::tiff, 40, false, C::packBits}).normalizedForEstimate(),
              (ImageExportOptions{F::tiff, 85, false, C::packBits}));
    EXPECT_EQ((ImageExportOptions{F::openEXR, 3, false, C::none}).normalizedForEstimate(),
              (ImageExportOptions{F::openEXR, 85, true, C::lzw}));
}

TEST(ImageExportFormat, LastOptionsFallBackEntryByEntry) {
    QTemporaryDir dir;
    Defaults defaults(dir.filePath("defaults.json"));
    const auto cases = ImageExportFormats::allCases();
    const std::vector<F> all(cases.begin(), cases.end());
    const ImageExportOptions fallback{F::png, 85, true, C::lzw};
    // The file holds no options yet, so each entry takes its default.
    EXPECT_EQ(ImageExportOptions::loadLast(defaults, all), fallback);

    const ImageExportOptions chosen{F::jpeg, 42, false, C::packBits};
    chosen.saveLast(defaults);
    EXPECT_EQ(ImageExportOptions::loadLast(defaults, all), chosen);

    struct Case {
        const char* stored;
        std::vector<F> formats;
        ImageExportOptions expected;
    };
    // Each entry is judged alone, so a bad one does not discard its neighbours. Quality must be a
    // whole number from 0 to 100: 150, -1 and 30.5 give 85, while 0 and 30.0 are taken. Values of
    // the wrong JSON type, such as "no" or "32773", also fall back. A format that is unknown or
    // not offered becomes PNG, even when the offered list holds JPEG alone.
    const Case stored[] = {
        {R"({"format":"tiff","quality":150,"alpha":false,"tiffCompression":1})", all, {F::tiff, 85, false, C::none}},
        {R"({"format":"tiff","quality":0,"alpha":"no","tiffCompression":5})", all, {F::tiff, 0, true, C::lzw}},
        {R"({"format":"tiff","quality":-1,"tiffCompression":7})", all, {F::tiff, 85, true, C::lzw}},
        {R"({"format":"jpeg2000","quality":30.0})", {F::png, F::jpeg}, {F::png, 30, true, C::lzw}},
        {R"({"format":"openEXR","quality":30.5,"tiffCompression":"32773"})", all, {F::png, 85, true, C::lzw}},
        {R"({"format":"pdf","alpha":true,"tiffCompression":32773})", {F::jpeg}, {F::png, 85, true, C::packBits}},
        {R"(["png"])", all, fallback},
        {"not json", all, fallback},
    };
    for (const Case& c : stored) {
        SCOPED_TRACE(c.stored);
        // Writes the stored bytes directly, past saveLast, because saveLast could not produce
        // these damaged entries.
        defaults.set(ImageExportOptions::kLastOptionsKey, QByteArray(c.stored));
        EXPECT_EQ(ImageExportOptions::loadLast(defaults, c.formats), c.expected);
    }
}

} // namespace
