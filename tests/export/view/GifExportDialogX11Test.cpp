// The GIF export as a new user tries it: the options dialog on a real window, its slider
// dragged and its buttons clicked through XTEST, then the export under the progress sheet.
#include "MovieFixtures.h"
#include "PatternMovie.h"

#include "export/view/ExportProgressSheet.h"
#include "export/view/GifExportDialog.h"

#include "support/CountingBeeper.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFile>
#include <QImageReader>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTemporaryDir>
#include <QWindow>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// The style alone knows where it draws the handle, so the slider's state is copied into an option
// and the style is asked for the rectangle. QSlider's own function for filling the option is
// protected. The result is in screen coordinates, as the pointer input needs, and is out of date
// once the slider moves.
QPointF handleCentre(QSlider* slider) {
    QStyleOptionSlider option;
    option.initFrom(slider);
    option.orientation = slider->orientation();
    option.minimum = slider->minimum();
    option.maximum = slider->maximum();
    option.sliderPosition = slider->sliderPosition();
    option.sliderValue = slider->value();
    option.singleStep = slider->singleStep();
    option.pageStep = slider->pageStep();
    option.tickPosition = slider->tickPosition();
    option.tickInterval = slider->tickInterval();
    option.subControls = QStyle::SC_All;
    const QRect handle = slider->style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, slider);
    return slider->mapToGlobal(QPointF(handle.center()));
}

class GifExportDialogTest : public ::testing::Test {
protected:
    // The clip is written once and only read by the tests. At 640 x 480 and half a second it fixes
    // the size and the frame count expected of the GIF. An empty result from writePatternMovie
    // means success.
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        test::PatternMovieSettings clip;
        clip.seconds = 0.5;
        clip.size = QSize(640, 480);
        ASSERT_FALSE(test::writePatternMovie(s_dir->filePath(QStringLiteral("clip.mp4")), clip).has_value());
    }
    // Deleting the QTemporaryDir also removes the directory with the clip and the exported GIF.
    static void TearDownTestSuite() { delete s_dir; }
    void SetUp() override {
        host.resize(900, 700);
        host.show();
        ASSERT_TRUE(test::waitUntil([&] { return host.windowHandle() && host.windowHandle()->isExposed(); }));
    }
    QDialog* optionsSheet() const { return host.findChild<QDialog*>(QStringLiteral("gifOptionsSheet")); }
    // Waits until the dialog is on screen and its window manager frame is in place.
    bool waitForShown(QWidget* widget) {
        // The exposure is asked of the top-level window, because a child widget usually has no
        // window handle of its own.
        return test::waitUntil([&] { return widget->isVisible() && widget->window()->windowHandle()->isExposed(); });
    }
    // The click goes to the middle of the widget on the real screen, so the widget must be visible
    // there. Its effect arrives later through the event loop, and the callers wait for it.
    void click(QWidget* widget) { input.click(widget->mapToGlobal(QPointF(widget->rect().center()))); }

    static QTemporaryDir* s_dir;
    QWidget host;
    test::XTestInput input;
    test::ScopedAppBeeper beeper;
};
QTemporaryDir* GifExportDialogTest::s_dir = nullptr;

TEST_F(GifExportDialogTest, ChosenOptionsExportUnderTheProgressSheet) {
    const QString destination = s_dir->filePath(QStringLiteral("clip.gif"));
    std::optional<ExportOutcome> outcome;
    GifExportDialog::present(&host, s_dir->filePath(QStringLiteral("clip.mp4")), destination, [&](ExportOutcome o) { outcome = o; });
    // The dialog exists as soon as present() returns, but is on the screen only after the wait
    // below.
    QDialog* dialog = optionsSheet();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitForShown(dialog));
    auto* view = dialog->findChild<GifOptionsView*>();
    ASSERT_NE(view, nullptr);

    // Every dialog starts at the defaults.
    EXPECT_EQ(view->currentOptions(), (GifExportOptions{15, 720, 0}));
    EXPECT_EQ(view->fpsLabel()->text(), QStringLiteral("15 fps"));
    QStringList widths;
    for (int i = 0; i < view->widthPopup()->count(); ++i)
        widths << view->widthPopup()->itemText(i);
    EXPECT_EQ(widths, (QStringList{QStringLiteral("240 px"), QStringLiteral("360 px"), QStringLiteral("480 px"),
                                   QStringLiteral("720 px"), QStringLiteral("1080 px")}));
    EXPECT_TRUE(dialog->findChild<QPushButton*>(QStringLiteral("exportButton"))->isDefault());

    // The slider stops only at multiples of 5, and the label follows.
    QSlider* slider = view->fpsSlider();
    const QPointF start = handleCentre(slider);
    // The drag ends 30 pixels beyond the slider's right edge, so the value stops at the maximum of
    // 30 wherever exactly the handle was gripped. The height stays that of the handle.
    input.drag(start, QPointF(slider->mapToGlobal(QPointF(slider->width() + 30, 0)).x(), start.y()));
    ASSERT_TRUE(test::waitUntil([&] { return slider->value() == 30; }));
    EXPECT_EQ(view->fpsLabel()->text(), QStringLiteral("30 fps"));
    // The handle has moved to the end; a press at the old point would hit the groove instead.
    const QPointF atEnd = handleCentre(slider);
    // Which stop lies nearest to 37 percent of the width depends on the style's measures, so the
    // checks ask only for a multiple of 5 below 30, and the value reached is kept for the checks
    // on the file.
    input.drag(atEnd, QPointF(slider->mapToGlobal(QPointF(slider->width() * 0.37, 0)).x(), atEnd.y()));
    ASSERT_TRUE(test::waitUntil([&] { return slider->value() < 30; }));
    EXPECT_EQ(slider->value() % 5, 0);
    EXPECT_EQ(view->fpsLabel()->text(), QStringLiteral("%1 fps").arg(slider->value()));
    const std::int64_t chosenFps = slider->value();

    // "Loop forever" off: the GIF plays once.
    // On the box itself: the check box's widget is wider than its box and title.
    QCheckBox* loop = view->loopCheckbox();
    input.click(loop->mapToGlobal(QPointF(8, loop->height() / 2.0)));
    ASSERT_TRUE(test::waitUntil([&] { return !view->loopCheckbox()->isChecked(); }));
    // Entry 0 is "240 px". The choice is made in code, not with the pointer.
    view->widthPopup()->setCurrentIndex(0);
    EXPECT_EQ(view->currentOptions(), (GifExportOptions{chosenFps, 240, 1}));

    // What a user sees: the dialog on screen with the chosen values.
    dialog->repaint();
    // Pending events are handled before the grab, so that it shows the values just chosen.
    QCoreApplication::processEvents();
    test::ScreenGrab grab;
    const QImage shown = grab.grabWidget(*dialog);
    EXPECT_FALSE(shown.isNull());
    if (!qEnvironmentVariableIsEmpty("VESK_KEEP_GRABS"))
        shown.save(qEnvironmentVariable("VESK_KEEP_GRABS") + QStringLiteral("/gif-options.png"));

    click(dialog->findChild<QPushButton*>(QStringLiteral("exportButton")));
    // The sheet shows while the export runs.
    ASSERT_TRUE(test::waitUntil([&] {
        // A clip this short may be exported before a poll ever sees the sheet, so a finished
        // outcome ends the wait as well.
        return outcome.has_value() || host.findChild<QDialog*>(QStringLiteral("exportProgressSheet"));
    }));
    // This block only saves a picture when VESK_KEEP_GRABS names a directory; no check depends on
    // it.
    if (QDialog* sheet = host.findChild<QDialog*>(QStringLiteral("exportProgressSheet")); sheet && !qEnvironmentVariableIsEmpty("VESK_KEEP_GRABS")) {
        test::waitUntil([&] { return outcome.has_value() || (sheet->isVisible() && sheet->windowHandle()->isExposed()); });
        sheet->repaint();
        grab.grabWidget(*sheet).save(qEnvironmentVariable("VESK_KEEP_GRABS") + QStringLiteral("/gif-progress.png"));
    }
    // The whole export runs within this wait, so it gets a minute.
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }, std::chrono::seconds(60)));
    EXPECT_EQ(outcome, ExportOutcome::success());
    EXPECT_EQ(activeExportSheetCount(), 0);
    QImageReader gif(destination, "gif");
    // The height follows the clip's proportions: 240 x 480 / 640 = 180.
    EXPECT_EQ(gif.size(), QSize(240, 180));
    // Half a second holds half as many frames as the rate, rounded down: 10 fps gives 5 frames and
    // 15 fps gives 7.
    EXPECT_EQ(gif.imageCount(), int(chosenFps / 2));
    QFile file(destination);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // A GIF carries its repeat count in the NETSCAPE2.0 application extension; without that block
    // it plays once.
    EXPECT_FALSE(file.readAll().contains("NETSCAPE2.0"));
}

// Closing the dialog with Cancel must still report an outcome, so that the caller is not left
// waiting.
TEST_F(GifExportDialogTest, CancelReportsCancelledAndStartsNothing) {
    const QString destination = s_dir->filePath(QStringLiteral("never.gif"));
    std::optional<ExportOutcome> outcome;
    GifExportDialog::present(&host, s_dir->filePath(QStringLiteral("clip.mp4")), destination, [&](ExportOutcome o) { outcome = o; });
    QDialog* dialog = optionsSheet();
    ASSERT_NE(dialog, nullptr);
    ASSERT_TRUE(waitForShown(dialog));
    click(dialog->findChild<QPushButton*>(QStringLiteral("cancelButton")));
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, ExportOutcome::cancellation());
    EXPECT_EQ(activeExportSheetCount(), 0);
    // Neither a sheet nor a file may appear: the export begins only with the Export button.
    EXPECT_EQ(host.findChild<QDialog*>(QStringLiteral("exportProgressSheet")), nullptr);
    EXPECT_FALSE(QFile::exists(destination));
    // A refusal while another export is running also ends in a cancellation, but with a beep. The
    // silence shows that this one came from the user's own click.
    EXPECT_EQ(beeper.count(), 0);
}

} // namespace
