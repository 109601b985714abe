// The Save As panel as a user meets it: a real window on the X display, the format grid,
// the name field and the quality slider worked through XTEST, the estimate on a manual
// clock, and a confirmed name checked, refused or written through the guarded write.
#include "export/view/ImageSavePanel.h"

#include "editor/EditorVM.h"
#include "export/ApprovedExportWrite.h"
#include "export/MediaWatermark.h"
#include "export/WatermarkPause.h"
#include "export/view/ImageExportOptionsView.h"
#include "export/view/ImageSavePanelPresenter.h"
#include "export/view/QualitySlider.h"
#include "foundation/ByteCountText.h"
#include "layers/RectLayer.h"
#include "ui/ChoiceGrid.h"
#include "ui/SegmentedPicker.h"

#include "ViewTestWindow.h"
#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/ScreenGrab.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QLabel>
#include <QLineEdit>
#include <QStyleOptionSlider>
#include <QTemporaryDir>

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <atomic>

using namespace vesk;
using namespace std::chrono_literals;
using F = ImageExportFormat;
using C = ImageExportTIFFCompression;
using State = ImageExportSizeEstimator::State;

namespace {

// Keeps the refusal messages in the order they arrive, so a test can check both their wording and
// how many there were. The widget argument is ignored.
struct RecordingPresenter final : ImageSavePanelPresenter {
    QStringList refusals;
    void showRefusal(QWidget*, const QString& message) override { refusals << message; }
};

// An edited capture: a base image with one box on it, exported as the main window does,
// with the watermark unless it is paused.
class EditedCapture {
public:
    // The box spans x 40 to 160 and y 30 to 110, well inside the 320 by 200 base. With the stroke
    // width at 0 only its fill is drawn.
    EditedCapture() : m_vm(base()) {
        RectLayer::Fields box;
        box.rect = QRectF(40, 30, 120, 80);
        box.color = CodableColor{0.9, 0.1, 0.2, 1};
        box.fillColor = box.color;
        box.strokeWidth = 0;
        m_vm.addLayer(RectLayer::make(box));
    }
    // The returned closure captures this object, so the capture must outlive every panel that was
    // given it. Each call is counted before rendering starts, so a render that yields no image
    // counts too and a second call to the closure can't go unnoticed.
    ImageExportFinalImageCache::Render render() {
        return [this]() -> std::optional<QImage> {
            ++renders;
            std::optional<QImage> image = m_vm.renderOutputImage();
            // The watermark goes on only when no pause time is left. A missing image skips the
            // step and is passed on as it is.
            if (image && WatermarkPause::remainingSeconds() <= 0)
                image = MediaWatermark::apply(*image);
            return image;
        };
    }
    EditorVM& vm() { return m_vm; }
    int renders = 0;

private:
    // Static because the constructor calls it to build m_vm, before the object is complete. The
    // fill is needed as a new QImage starts with undefined pixels.
    static QImage base() {
        QImage image(320, 200, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(40, 120, 220));
        return image;
    }
    EditorVM m_vm;
};

// Each test gets a fresh fixture. The panels hold pointers and closures into it (the clock, the
// encode counter, the capture), and as locals of the test body they are destroyed before these
// members.
class SavePanelTest : public ::testing::Test {
protected:
    // Starts from the system environment and replaces only the encoder and the timers, so the list
    // of formats is the one this machine really offers. The sizes are real as well, since the
    // counting encoder passes the image on to countExportBytes.
    std::unique_ptr<ImageSavePanel> open(ImageExportOptions options, const QString& name = "capture") {
        auto environment = ImageExportPanelModel::Environment::system();
        environment.encoder = [this](const QImage& image, const ImageExportOptions& o) {
            ++encodes;
            return ImageExportSizeEstimator::countExportBytes(image, o);
        };
        // With the manual clock a timed wait ends only when a test calls advance, however slow the
        // machine is.
        environment.timers = &clock;
        ImageExportPanelSetup setup{name, dir.path(), options, QSizeF(320, 200), capture.render()};
        auto panel = std::make_unique<ImageSavePanel>(setup, std::move(environment), presenter);
        // A non-fatal check, because the fatal ASSERT macros can't be used in a function that
        // returns a value.
        EXPECT_TRUE(test::showOnScreen(*panel));
        return panel;
    }

    static ImageExportOptionsView& pane(ImageSavePanel& panel) { return *panel.optionsView(); }

    // Grid buttons are addressed by the format's position in the model's list, and the label is
    // compared before the click so that a grid in another order fails here. A failed ASSERT leaves
    // only this helper, and the calling test goes on.
    void chooseFormat(ImageSavePanel& panel, F format) {
        const auto& formats = panel.model().formats();
        const auto at = std::find(formats.begin(), formats.end(), format);
        ASSERT_NE(at, formats.end());
        QAbstractButton* button = pane(panel).formatGrid()->button(int(at - formats.begin()));
        ASSERT_EQ(button->text(), ImageExportFormats::label(format));
        ASSERT_TRUE(test::clickWidget(input, *button));
        ASSERT_TRUE(test::waitUntil([&] { return panel.model().format() == format; }));
    }

    void typeName(ImageSavePanel& panel, const QString& name) {
        QLineEdit* field = panel.nameField();
        ASSERT_TRUE(test::clickWidget(input, *field));
        // Keys go to whatever has the focus, so typing before the field has it would lose the
        // first characters.
        ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
        // Selecting the whole text first makes the typed name replace the old one instead of being
        // inserted into it.
        input.key(XK_a, Qt::ControlModifier);
        input.type(name);
        ASSERT_TRUE(test::waitUntil([&] { return field->text() == name; }));
    }

    // Returns at once if the estimate is already ready. A test that waits for a new estimate must
    // first see the state leave ready, as the drag test does by checking for calculating.
    bool waitReady(ImageSavePanel& panel) {
        return test::waitUntil([&] { return panel.model().estimator().state().kind == State::Kind::ready; });
    }

    QTemporaryDir dir;
    test::ManualClock clock;
    test::XTestInput input;
    EditedCapture capture;
    std::shared_ptr<RecordingPresenter> presenter = std::make_shared<RecordingPresenter>();
    // Atomic so that the count stays right even when the encoder is called from a worker thread.
    std::atomic<int> encodes{0};
};

TEST_F(SavePanelTest, TheNameAndTheOptionRowsFollowTheChosenFormat) {
    auto panel = open({F::png, 85, true, C::lzw});
    ImageExportOptionsView& view = pane(*panel);
    EXPECT_EQ(panel->nameFieldText(), "capture.png");
    EXPECT_EQ(view.outputSizeLabel()->text(), "320 × 200 px");
    EXPECT_EQ(panel->fileBrowser()->selectedNameFilter(), "PNG (*.png)");

    struct Step {
        F format;
        const char* name;
        bool quality, alpha, compression;
    };
    // PNG comes last because the panel opens with it: as the first step its click would change
    // nothing, while here it checks the way back. HEIC is left out, as not every system offers it.
    const Step steps[] = {
        {F::jpeg, "capture.jpeg", true, false, false},
        {F::tiff, "capture.tiff", false, true, true},
        {F::openEXR, "capture.exr", false, false, false},
        {F::jpeg2000, "capture.jp2", true, false, false},
        {F::pdf, "capture.pdf", false, false, false},
        {F::png, "capture.png", false, true, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        chooseFormat(*panel, s.format);
        EXPECT_EQ(panel->nameFieldText(), s.name);
        EXPECT_EQ(panel->fileBrowser()->selectedNameFilter(), ImageSavePanel::nameFilter(s.format));
        EXPECT_EQ(view.qualityRow()->isVisible(), s.quality);
        EXPECT_EQ(view.alphaRow()->isVisible(), s.alpha);
        EXPECT_EQ(view.compressionRow()->isVisible(), s.compression);
        // The block keeps its height, empty or not, so the pane does not jump.
        EXPECT_EQ(view.optionsBlock()->height(), ImageExportOptionsView::kOptionsBlockHeight);
        EXPECT_TRUE(view.formatGrid()->button(int(std::find(panel->model().formats().begin(),
                                                            panel->model().formats().end(), s.format)
                                                  - panel->model().formats().begin()))
                        ->isChecked());
    }

    // A typed name follows as well: an extension of another format is replaced.
    typeName(*panel, "a.jpg");
    // The name ends in jpg, not the jpeg the panel writes itself, so this shows that a second
    // spelling of a known extension is replaced too, not kept as a.jpg.tiff.
    chooseFormat(*panel, F::tiff);
    EXPECT_EQ(panel->nameFieldText(), "a.tiff");
    typeName(*panel, "a.tif");
    chooseFormat(*panel, F::png);
    EXPECT_EQ(panel->nameFieldText(), "a.png");
    typeName(*panel, "scan.raw");
    chooseFormat(*panel, F::jpeg);
    // The ending raw belongs to no offered format, so it counts as part of the name and the new
    // extension is added after it.
    EXPECT_EQ(panel->nameFieldText(), "scan.raw.jpeg");

    // The TIFF compression and the alpha switch reach the model.
    chooseFormat(*panel, F::tiff);
    ASSERT_TRUE(test::clickWidget(input, *view.compressionPicker()->segment(2)));
    ASSERT_TRUE(test::waitUntil([&] { return panel->model().tiffCompression() == C::packBits; }));
    ASSERT_TRUE(test::clickCheckBox(input, *view.alphaCheckBox()));
    ASSERT_TRUE(test::waitUntil([&] { return !panel->model().includeAlpha(); }));
    // The quality is still the 85 the panel was opened with, although several formats without a
    // quality row were chosen in between.
    EXPECT_EQ(panel->model().currentOptions(), (ImageExportOptions{F::tiff, 85, false, C::packBits}));

    // What the user sees: the chosen format's button is drawn pressed, the others not.
    const auto shade = [&](int index) {
        QAbstractButton* button = view.formatGrid()->button(index);
        // Reads one pixel 4 px in from the button's left edge at half its height. A new grab is
        // taken on each call, so the wait below sees a repaint that comes after the model has
        // changed.
        return qGray(test::ScreenGrab().pixelAt(QPointF(button->mapToGlobal(QPoint(4, button->height() / 2)))));
    };
    const auto& formats = panel->model().formats();
    const int tiff = int(std::find(formats.begin(), formats.end(), F::tiff) - formats.begin());
    // The chosen button must be more than 8 grey levels darker than the first one: if that one
    // reads 200, TIFF must read below 192. The check relies on TIFF being neither of the first two
    // buttons, which serve as the unpressed samples.
    ASSERT_TRUE(test::waitUntil([&] { return shade(tiff) < shade(0) - 8; })) << shade(tiff) << " " << shade(0);
    EXPECT_EQ(shade(1), shade(0));
}

TEST_F(SavePanelTest, DraggingTheQualityEncodesOnceTheDebounceHasPassed) {
    auto panel = open({F::jpeg, 85, true, C::lzw});
    ImageExportOptionsView& view = pane(*panel);
    // The first estimate runs at once, as the panel opens, and renders the image.
    ASSERT_TRUE(waitReady(*panel));
    EXPECT_EQ(encodes, 1);
    EXPECT_EQ(capture.renders, 1);
    const qint64 first = *panel->model().estimator().state().bytes;
    EXPECT_EQ(view.fileSizeLabel()->text(), formatFileByteCount(first));
    EXPECT_FALSE(view.calculatingLabel()->isVisible());

    QualitySlider* slider = view.qualitySlider();
    QStyleOptionSlider option;
    // initFrom copies only the general widget state. Range, position and orientation have to be
    // set by hand, or the style would compute the handle's place for an empty range and the press
    // would miss the handle.
    option.initFrom(slider);
    option.orientation = Qt::Horizontal;
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->value();
    option.sliderValue = slider->value();
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    const QPointF from = QPointF(slider->mapToGlobal(handle.center()));
    int moves = 0;
    QObject::connect(&panel->model(), &ImageExportPanelModel::qualityChanged, [&] { ++moves; });
    // A hand drag: the application sees each step before the next (the X connection
    // folds motion that queues up unread into one event).
    input.moveTo(from);
    input.press();
    for (int step = 1; step <= 24; ++step) {
        // The 24 steps together cover 60 percent of the slider's width to the left. On a slider
        // 200 px wide, for example, each step is 5 px and the last one ends 120 px from the start.
        input.moveTo(from - QPointF(slider->width() * 0.6 * step / 24, 0));
        // The result is ignored on purpose: a step that changes no value only costs up to 500 ms,
        // and the check after the release is content with more than 12 changes.
        test::waitUntil([&] { return moves >= step; }, 500ms);
    }
    input.release();
    ASSERT_TRUE(test::waitUntil([&] { return !slider->isSliderDown(); }));
    EXPECT_GT(moves, 12);

    // Every move asked for an estimate; none has been encoded while the debounce waits,
    // and the old size shows dimmed beside "Calculating…".
    EXPECT_LT(panel->model().quality(), 60);
    // The clock has not been advanced since the panel opened, so this holds however long the drag
    // took in real time.
    EXPECT_EQ(encodes, 1);
    EXPECT_EQ(panel->model().estimator().state(), State::calculating(first));
    EXPECT_TRUE(view.calculatingLabel()->isVisible());
    EXPECT_EQ(view.calculatingLabel()->text(), "Calculating…");
    EXPECT_EQ(view.fileSizeLabel()->text(), formatFileByteCount(first));
    const QString percent = QString::number(panel->model().currentOptions().quality) + "%";
    EXPECT_EQ(view.qualityValueLabel()->text(), percent);
    // Assistive technology hears the same rounded percent.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(slider);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Quality");
    EXPECT_EQ(accessible->text(QAccessible::Value), percent);
    ASSERT_NE(accessible->valueInterface(), nullptr);
    EXPECT_EQ(accessible->valueInterface()->currentValue().toInt(), panel->model().currentOptions().quality);

    // One advance by the full debounce lets a single encode through for the whole drag, which
    // brings the count from 1 to 2. The render count stays at 1, because a new quality needs only
    // a new encode of the cached image.
    clock.advance(ImageExportPanelModel::kEstimateDebounce);
    ASSERT_TRUE(waitReady(*panel));
    EXPECT_EQ(encodes, 2);
    EXPECT_EQ(capture.renders, 1);
    const qint64 lower = *panel->model().estimator().state().bytes;
    EXPECT_LT(lower, first);
    EXPECT_EQ(view.fileSizeLabel()->text(), formatFileByteCount(lower));
    EXPECT_FALSE(view.calculatingLabel()->isVisible());
}

TEST_F(SavePanelTest, ANameOfAnotherFormatIsRefusedAndThePanelStaysOpen) {
    auto panel = open({F::jpeg, 70, true, C::lzw});
    int finished = 0;
    QObject::connect(panel.get(), &QDialog::finished, [&] { ++finished; });
    typeName(*panel, "shot.png");
    // Remembers how many lines were logged so far, so that the comparison below sees only what
    // this attempt adds, and a second line would fail it.
    const qsizetype before = test::loggedLines().size();
    input.key(XK_Return);
    ASSERT_TRUE(test::waitUntil([&] { return presenter->refusals.size() == 1; }));
    EXPECT_EQ(presenter->refusals[0], "The file name extension does not match the selected format. Change the file "
                                      "name or the Format option.");
    const QStringList lines = test::loggedLines().mid(before);
    EXPECT_EQ(lines, QStringList{"[ImageSaveAsPanel] Rejected file name extension png for format jpeg"});
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->nameFieldText(), "shot.png"); // left as typed
    EXPECT_EQ(finished, 0);
    EXPECT_FALSE(QFile::exists(dir.filePath("shot.png")));

    // The extension is matched without regard to case, and jpg is accepted for the JPEG format.
    // The path keeps the capitals as typed.
    typeName(*panel, "Shot.JPG");
    input.key(XK_Return);
    ASSERT_TRUE(test::waitUntil([&] { return finished == 1; }));
    EXPECT_EQ(panel->result(), QDialog::Accepted);
    EXPECT_EQ(panel->selectedPath(), dir.filePath("Shot.JPG"));
    EXPECT_EQ(presenter->refusals.size(), 1);
    // The estimate ended with the panel.
    EXPECT_TRUE(panel->model().estimator().isClosed());
    // The panel is closed but still alive here, and its model can still give the options for the
    // chosen path.
    const auto options = panel->model().approvedOptions(panel->selectedPath());
    ASSERT_TRUE(options);
    EXPECT_EQ(*options, (ImageExportOptions{F::jpeg, 70, true, C::lzw}));
}

TEST_F(SavePanelTest, CancellingEndsTheEstimateAndChoosesNothing) {
    auto panel = open({F::png, 85, true, C::lzw});
    // The click gives the window the keyboard focus, without which Escape might never reach it.
    ASSERT_TRUE(test::clickWidget(input, *panel->nameField()));
    input.key(XK_Escape);
    ASSERT_TRUE(test::waitUntil([&] { return !panel->isVisible(); }));
    EXPECT_EQ(panel->result(), QDialog::Rejected);
    EXPECT_TRUE(panel->selectedPath().isEmpty());
    // The test doesn't wait for the first estimate, so Escape may arrive while it is still running
    // or after it is done. The state must be idle in either case.
    EXPECT_EQ(panel->model().estimator().state(), State::idle());
}

// Save As of an edited image in every format the system offers, as the main window will
// run it: panel, approval, the final image from the panel's cache, the guarded write.
TEST_F(SavePanelTest, SaveAsWritesTheEditedImageInEveryOfferedFormat) {
    const std::vector<F> formats = ImageExportPanelModel::Environment::system().formats;
    ASSERT_GE(formats.size(), 6u); // HEIC only with an HEVC encoder
    for (const F format : formats) {
        SCOPED_TRACE(kImageExportFormats.toRaw(format).toStdString());
        // All passes share one capture, so the count starts again for each format and the check
        // for exactly one render holds per panel.
        capture.renders = 0;
        // A new panel for every format, opened as PNG. For PNG itself the click lands on the
        // button that is already chosen and the wait in chooseFormat ends at once.
        auto panel = open({F::png, 90, true, C::lzw}, "edited");
        chooseFormat(*panel, format);
        const QString name = "edited." + ImageExportFormats::fileExtensions(format).first();
        ASSERT_EQ(panel->nameFieldText(), name);
        ASSERT_TRUE(test::clickWidget(input, *panel->nameField()));
        ASSERT_TRUE(test::waitUntil([&] { return panel->nameField()->hasFocus(); }));
        input.key(XK_Return);
        // If the panel stays open, the refusals are printed with the failure and tell why the name
        // was not accepted.
        ASSERT_TRUE(test::waitUntil([&] { return !panel->isVisible(); })) << presenter->refusals.join(";").toStdString();
        ASSERT_EQ(panel->result(), QDialog::Accepted);

        const auto options = panel->model().approvedOptions(panel->selectedPath());
        ASSERT_TRUE(options);
        // The cache belongs to the panel's model, so the image must be fetched while the panel
        // object exists, even though its window is closed.
        const std::optional<QImage> image = panel->model().finalImageCache().image();
        ASSERT_TRUE(image);
        EXPECT_EQ(capture.renders, 1); // the estimate's render served the write
        ASSERT_TRUE(writeImageToApprovedTarget(*image, panel->selectedPath(), *options, std::nullopt));
        QFile written(dir.filePath(name));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        // Only a low floor that catches an empty or barely started file. The three formats below
        // are also read back for their pixel size.
        EXPECT_GT(written.size(), 100);
        if (format == F::png || format == F::jpeg || format == F::tiff) {
            QImageReader reader(written.fileName());
            EXPECT_EQ(reader.size(), QSize(320, 200));
        }
    }
}

} // namespace
