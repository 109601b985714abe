// The Save As panel's model without a window: the name rules, the check of a confirmed
// name, the options handed out, the texts of the pane, and the final image rendered once.
#include "export/ImageExportPanelModel.h"
#include "export/pixels/ImageExportError.h"

#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace vesk;
using namespace std::chrono_literals;
using F = ImageExportFormat;
using C = ImageExportTIFFCompression;
using State = ImageExportSizeEstimator::State;

namespace {

const std::vector<F> kAll{F::png, F::jpeg, F::heic, F::tiff, F::jpeg2000, F::openEXR, F::pdf};

// Supplies a model with a fake encoder, a manual clock and a counted render. The environment
// points at clock and the render callback captures this, so the fixture must outlive the model;
// the tests declare it first for that reason.
struct Fixture {
    test::ManualClock clock;
    int renders = 0;
    // Shared with the encodes: an estimate still running on the pool when a test ends
    // counts into its own test's tally, never into the stack of the next test.
    std::shared_ptr<std::atomic<int>> encodeCount = std::make_shared<std::atomic<int>>(0);
    bool renderFails = false;

    ImageExportPanelModel::Environment environment(std::vector<F> formats = kAll) {
        // The callback takes its own copy of the shared counter and does not capture the fixture,
        // which may be gone when a late encode runs.
        return {std::move(formats),
                [encodes = encodeCount](const QImage& image, const ImageExportOptions& o) -> Result<qint64> {
                    ++*encodes;
                    // Makes the byte count reveal its input. The rendered image is 4 pixels wide,
                    // so quality 85 gives 4 * 1000 + 85 = 4085 and quality 50 gives 4050.
                    return qint64(image.width()) * 1000 + o.quality;
                },
                &clock};
    }
    ImageExportPanelSetup setup(ImageExportOptions options = {}, std::optional<QSizeF> size = QSizeF(1920, 1080)) {
        return {"capture", "/tmp", options, size, [this]() -> std::optional<QImage> {
                    // Counted before the failure check, so failed attempts show up in renders too.
                    ++renders;
                    if (renderFails)
                        return std::nullopt;
                    return QImage(4, 3, QImage::Format_ARGB32_Premultiplied);
                }};
    }
};

TEST(ImageExportPanelModel, FileNameFollowsTheFormat) {
    struct Case {
        const char* name;
        F format;
        const char* expected;
    };
    // A known image extension is replaced, an unknown one is part of the name and gets the new
    // extension added: a.jpg becomes a.tiff, but scan.raw becomes scan.raw.png. A trailing dot is
    // used up, not doubled. An extension that already fits stays as typed, so Shot.JPG and a.tif
    // are untouched. Dots in a directory do not count, and the names "" and "." come back
    // unchanged.
    const Case cases[] = {
        {"capture.", F::jpeg, "capture.jpeg"},
        {"capture", F::jpeg, "capture.jpeg"},
        {"", F::jpeg, ""},
        {".", F::png, "."},
        {"a.jpg", F::tiff, "a.tiff"},
        {"a.tif", F::png, "a.png"},
        {"a.tif", F::tiff, "a.tif"},
        {"Shot.JPG", F::jpeg, "Shot.JPG"},
        {"Shot.JPG", F::jpeg2000, "Shot.jp2"},
        {"scan.raw", F::png, "scan.raw.png"},
        {"scan.raw.", F::openEXR, "scan.raw.exr"},
        {"report 2.1.pdf", F::heic, "report 2.1.heic"},
        {"dir.v2/shot", F::pdf, "dir.v2/shot.pdf"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ImageExportPanelModel::fileName(c.name, c.format), c.expected) << c.name;
}

TEST(ImageExportPanelModel, AConfirmedNameMustNameTheChosenFormat) {
    Fixture f;
    ImageExportPanelModel model(f.setup({F::jpeg, 85, true, C::lzw}), f.environment());
    struct Case {
        const char* path;
        const char* line; // the warning, or nothing for an accepted name
    };
    const Case cases[] = {
        {"/home/u/Shot.JPG", nullptr},
        {"/home/u/shot.jpeg", nullptr},
        {"/home/u/shot.png", "[ImageSaveAsPanel] Rejected file name extension png for format jpeg"},
        {"/home/u/shot", "[ImageSaveAsPanel] Rejected file name extension  for format jpeg"},
        {"/home/u/scan.raw", "[ImageSaveAsPanel] Rejected file name extension raw for format jpeg"},
        {"/home/u/shot.jpe", "[ImageSaveAsPanel] Rejected file name extension jpe for format jpeg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The log is shared and keeps growing, so the count taken here lets mid() cut out the
        // lines this one call adds. An accepted name must add none.
        const qsizetype before = test::loggedLines().size();
        const Result<void> valid = model.validate(c.path);
        const QStringList lines = test::loggedLines().mid(before);
        if (!c.line) {
            EXPECT_TRUE(valid);
            EXPECT_TRUE(lines.isEmpty());
            continue;
        }
        ASSERT_FALSE(valid);
        EXPECT_EQ(valid.error().domain, ImageExportPanelModel::kErrorDomain);
        EXPECT_EQ(valid.error().code, 1);
        EXPECT_EQ(valid.error().description, "The file name extension does not match the selected format. Change the "
                                             "file name or the Format option.");
        // Compares the whole list, so a second warning for the same name would fail as well. For a
        // name without an extension the text has two spaces in a row, where the empty extension
        // stands.
        EXPECT_EQ(lines, QStringList{c.line});
    }
    // The OpenEXR and JPEG 2000 names are their raw values, not their extensions.
    model.setFormat(F::openEXR);
    (void)model.validate("/x/a.jp2");
    EXPECT_EQ(test::loggedLines().last(), "[ImageSaveAsPanel] Rejected file name extension jp2 for format exr");
}

TEST(ImageExportPanelModel, ApprovalClosesTheEstimateAndChecksTheExtensionOnceMore) {
    Fixture f;
    ImageExportPanelModel model(f.setup({F::tiff, 40, false, C::packBits}), f.environment());
    // Starts an estimate, so that the approval below has something to close.
    model.requestInitialEstimate();
    const auto approved = model.approvedOptions("/d/a.tif");
    ASSERT_TRUE(approved);
    // Handed out as chosen: the quality a TIFF does not use stays for the next JPEG.
    EXPECT_EQ(*approved, (ImageExportOptions{F::tiff, 40, false, C::packBits}));
    // Approval closes the estimator for good and puts it back to idle, even if the encode it
    // started is still running on the pool.
    EXPECT_TRUE(model.estimator().isClosed());
    EXPECT_EQ(model.estimator().state(), State::idle());
    // A second approval after the close still checks the path. The error here comes from the
    // export's own domain, not from the panel's as in validate().
    const auto mismatch = model.approvedOptions("/d/a.png");
    ASSERT_FALSE(mismatch);
    EXPECT_EQ(imageExportError(mismatch.error()), ImageExportError::extensionMismatch);
}

TEST(ImageExportPanelModel, TheOpeningFormatIsTheRequestedOneWhenOffered) {
    struct Case {
        F requested;
        std::vector<F> offered;
        F opened;
    };
    // If the requested format is not offered, the first one in the offered list opens: HEIC
    // against PNG and JPEG gives PNG, against JPEG and TIFF gives JPEG. An empty list gives PNG.
    const Case cases[] = {
        {F::heic, kAll, F::heic},
        {F::heic, {F::png, F::jpeg}, F::png},
        {F::heic, {F::jpeg, F::tiff}, F::jpeg},
        {F::jpeg, {}, F::png},
    };
    for (const Case& c : cases) {
        Fixture f;
        ImageExportPanelModel model(f.setup({c.requested, 85, true, C::lzw}), f.environment(c.offered));
        EXPECT_EQ(model.format(), c.opened);
        // The suggested name must follow the format that opened, not the one requested, or the
        // panel would propose a name that its own check refuses.
        EXPECT_EQ(model.initialFileName(), ImageExportPanelModel::fileName("capture", c.opened));
    }
    // Nothing offered: PNG, and names are checked against PNG.
    Fixture f;
    ImageExportPanelModel none(f.setup({F::jpeg, 85, true, C::lzw}), f.environment({}));
    EXPECT_TRUE(none.validate("/d/x.png"));
    EXPECT_FALSE(none.validate("/d/x.jpg"));
}

TEST(ImageExportPanelModel, QualityIsHandedOutRoundedHalfAwayFromZeroAndSurvivesFormatSwitches) {
    Fixture f;
    ImageExportPanelModel model(f.setup({F::jpeg, 60, true, C::lzw}), f.environment());
    // The values at one half tell this rounding from rounding to even, which would turn 84.5 into
    // 84 and 0.5 into 0.
    const std::pair<double, int> roundings[] = {{84.5, 85}, {84.49, 84}, {0.5, 1}, {0.49, 0}, {99.5, 100}, {100, 100}};
    for (const auto& [quality, handed] : roundings) {
        model.setQuality(quality);
        EXPECT_EQ(model.currentOptions().quality, handed) << quality;
        EXPECT_EQ(model.qualityText(), QString::number(handed) + "%");
    }
    // The model keeps the fraction and rounds on the way out. Were the rounded 72 stored instead,
    // the switch to PNG and back would lose the quarter.
    model.setQuality(72.25);
    model.setFormat(F::png);
    model.setFormat(F::jpeg);
    EXPECT_DOUBLE_EQ(model.quality(), 72.25);
    EXPECT_EQ(model.currentOptions().quality, 72);
}

TEST(ImageExportPanelModel, FormatChangesAreAnnouncedOnceAndEstimatedAfterTheDebounce) {
    Fixture f;
    ImageExportPanelModel model(f.setup({F::png, 85, true, C::lzw}), f.environment());
    model.requestInitialEstimate();
    // The encode runs on a thread pool, so its result has to be waited for. 4085 is the 4 pixel
    // width times 1000 plus quality 85.
    ASSERT_TRUE(test::waitUntil([&] { return model.estimator().state() == State::ready(4085); }));
    EXPECT_EQ(f.renders, 1);
    int formatChanges = 0;
    QObject::connect(&model, &ImageExportPanelModel::formatChanged, [&] { ++formatChanges; });
    // Choosing the current format again must stay silent.
    model.setFormat(F::png);
    EXPECT_EQ(formatChanges, 0);
    model.setFormat(F::jpeg);
    EXPECT_EQ(formatChanges, 1);
    // The previous count stays in the calculating state, so the pane can go on showing a size
    // until the new one arrives.
    EXPECT_EQ(model.estimator().state(), State::calculating(4085));
    f.clock.advance(ImageExportPanelModel::kEstimateDebounce);
    // JPEG at quality 85 gives the same 4085 as the PNG did, but the state was calculating just
    // before, so ready proves that a new encode ended.
    ASSERT_TRUE(test::waitUntil([&] { return model.estimator().state() == State::ready(4085); }));
    // The three changes fall into one debounce window and end in a single encode, at quality 50.
    model.setQuality(50);
    model.setIncludeAlpha(false); // JPEG: no change of what is encoded
    model.setTiffCompression(C::none);
    f.clock.advance(ImageExportPanelModel::kEstimateDebounce);
    ASSERT_TRUE(test::waitUntil([&] { return model.estimator().state() == State::ready(4050); }));
    // The image was rendered once, by the first estimate, whatever changed since.
    EXPECT_EQ(f.renders, 1);
    // One encode for the PNG, one for JPEG at 85 and one for JPEG at 50.
    EXPECT_EQ(f.encodeCount->load(), 3);
}

TEST(ImageExportPanelModel, AFailedRenderIsTriedAgainOnTheNextDemand) {
    Fixture f;
    f.renderFails = true;
    ImageExportPanelModel model(f.setup(), f.environment());
    // A failure is not cached: both calls render again, which makes two. The first success is
    // kept, so the two calls after it add one render and the total is three.
    EXPECT_EQ(model.finalImageCache().image(), std::nullopt);
    EXPECT_EQ(model.finalImageCache().image(), std::nullopt);
    EXPECT_EQ(f.renders, 2);
    f.renderFails = false;
    ASSERT_TRUE(model.finalImageCache().image());
    ASSERT_TRUE(model.finalImageCache().image());
    EXPECT_EQ(f.renders, 3);
}

TEST(ImageExportPanelModel, PaneTexts) {
    // Both sides must be at least one pixel: 1 × 1 is shown, while 0.5 × 100 and 100 × 0 get the
    // dash, as does a missing size.
    const std::pair<std::optional<QSizeF>, const char*> sizes[] = {
        {QSizeF(1920, 1080), "1920 × 1080 px"}, {QSizeF(1, 1), "1 × 1 px"},
        {std::nullopt, "—"}, {QSizeF(0.5, 100), "—"}, {QSizeF(100, 0), "—"},
    };
    for (const auto& [size, text] : sizes) {
        Fixture f;
        ImageExportPanelModel model(f.setup({}, size), f.environment());
        EXPECT_EQ(model.outputSizeText(), text);
    }
    using D = ImageExportPanelModel::FileSizeDisplay;
    // Units are decimal: 340,200 bytes read as 340 KB, where division by 1024 would give 332.
    // While calculating, the last count remains as the text; without one there is no text at all,
    // not a dash. The dash belongs to idle and failed.
    EXPECT_EQ(ImageExportPanelModel::fileSizeDisplay(State::calculating(1'234'567)), (D{"1.2 MB", true, true}));
    EXPECT_EQ(ImageExportPanelModel::fileSizeDisplay(State::calculating(std::nullopt)), (D{std::nullopt, true, true}));
    EXPECT_EQ(ImageExportPanelModel::fileSizeDisplay(State::ready(340'200)), (D{"340 KB", false, false}));
    EXPECT_EQ(ImageExportPanelModel::fileSizeDisplay(State::idle()), (D{"—", false, false}));
    EXPECT_EQ(ImageExportPanelModel::fileSizeDisplay(State::failed()), (D{"—", false, false}));
}

} // namespace
