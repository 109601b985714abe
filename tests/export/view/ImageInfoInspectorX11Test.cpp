// The image information inspector as a user meets it: a real window, sizes typed and
// committed with Return, Tab or a click elsewhere, the reset, the fit note, the
// orientation buttons and the copy preference, all driven through XTEST.
#include "export/view/ImageInfoInspector.h"

#include "editor/EditorVM.h"
#include "export/pixels/ImageCopyPrefs.h"
#include "foundation/Defaults.h"

#include "ViewTestWindow.h"
#include "support/LogLines.h"
#include "support/ScreenGrab.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <X11/keysym.h>
#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// 1920 x 1080, red on the left half and blue on the right, so turns and flips show.
QImage splitBase() {
    QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::blue);
    QPainter(&image).fillRect(0, 0, 960, 1080, Qt::red);
    return image;
}

class InspectorTest : public ::testing::Test {
protected:
    InspectorTest() {
        window.setWindowTitle("Inspector");
        auto* layout = new QVBoxLayout(&window);
        inspector = new ImageInfoInspector(vm, prefs, &window);
        layout->addWidget(inspector);
        // Somewhere else to click, as the canvas would be.
        elsewhere = new QLineEdit(&window);
        elsewhere->setObjectName("elsewhere");
        layout->addWidget(elsewhere);
        window.setFixedWidth(300);
        // Room for the wrapped explanations and the fit note.
        window.resize(300, 440);
    }

    void SetUp() override { ASSERT_TRUE(test::showOnScreen(window)); }

    void typeInto(QLineEdit* field, const QString& text) {
        ASSERT_TRUE(test::clickWidget(input, *field));
        ASSERT_TRUE(test::waitUntil([&] { return field->hasFocus(); }));
        input.key(XK_a, Qt::ControlModifier);
        input.type(text);
        ASSERT_TRUE(test::waitUntil([&] { return field->text() == text; }));
    }

    void click(QAbstractButton* button) {
        ASSERT_TRUE(button->isEnabled());
        ASSERT_TRUE(test::clickWidget(input, *button));
    }

    QTemporaryDir dir;
    Defaults defaults{dir.filePath("defaults.json")};
    ImageCopyPrefs prefs{defaults};
    EditorVM vm{splitBase()};
    QWidget window;
    ImageInfoInspector* inspector = nullptr;
    QLineEdit* elsewhere = nullptr;
    test::XTestInput input;
};

TEST_F(InspectorTest, TypedSizesCommitOnReturnOrWhenTheFocusLeavesTheField) {
    EXPECT_EQ(inspector->originalSizeLabel()->text(), "1920 × 1080 px");
    EXPECT_EQ(inspector->outputSizeLabel()->text(), "1920 × 1080 px");
    EXPECT_EQ(inspector->widthField()->text(), "1920");
    EXPECT_EQ(inspector->heightField()->text(), "1080");
    // Shown without a commit: the window opening moves no focus out of a field.
    EXPECT_EQ(vm.undoStack().size(), 0u);

    // Typing changes nothing but the pending text.
    typeInto(inspector->widthField(), "960");
    EXPECT_EQ(vm.pendingOutputWidthText(), "960");
    EXPECT_EQ(vm.outputScale(), ImageOutputScale{});
    EXPECT_EQ(inspector->outputSizeLabel()->text(), "1920 × 1080 px");
    input.key(XK_Return);
    ASSERT_TRUE(test::waitUntil([&] { return vm.outputScale() == ImageOutputScale{0.5, 0.5}; }));
    EXPECT_EQ(vm.pendingOutputWidthText(), std::nullopt);
    EXPECT_EQ(inspector->outputSizeLabel()->text(), "960 × 540 px");
    EXPECT_EQ(inspector->heightField()->text(), "540"); // the ratio is locked

    // Unlocked, Width to Height by Tab commits the width only; the height's pending text
    // stays until it is committed in turn.
    ASSERT_TRUE(test::clickCheckBox(input, *inspector->lockRatioToggle()));
    ASSERT_TRUE(test::waitUntil([&] { return !vm.outputLockRatio(); }));
    vm.setPendingOutputHeightText("270");
    typeInto(inspector->widthField(), "480");
    input.key(XK_Tab);
    ASSERT_TRUE(test::waitUntil([&] { return inspector->heightField()->hasFocus(); }));
    ASSERT_TRUE(test::waitUntil([&] { return vm.outputScale() == ImageOutputScale{0.25, 0.5}; }));
    EXPECT_EQ(vm.pendingOutputHeightText(), "270");
    EXPECT_EQ(inspector->heightField()->text(), "270");
    EXPECT_EQ(inspector->outputSizeLabel()->text(), "480 × 540 px");

    // Clicking elsewhere commits the field that was left.
    ASSERT_TRUE(test::clickWidget(input, *elsewhere));
    ASSERT_TRUE(test::waitUntil([&] { return vm.outputScale() == ImageOutputScale{0.25, 0.25}; }));
    EXPECT_EQ(inspector->outputSizeLabel()->text(), "480 × 270 px");

    // A size the model refuses leaves the scale and shows the current size again.
    const qsizetype before = test::loggedLines().size();
    typeInto(inspector->widthField(), "12.5");
    input.key(XK_Return);
    ASSERT_TRUE(test::waitUntil([&] { return inspector->widthField()->text() == "480"; }));
    EXPECT_EQ(vm.outputScale(), (ImageOutputScale{0.25, 0.25}));
    EXPECT_EQ(test::loggedLines().mid(before), QStringList{"[ImageInfo] Rejected output size input for width"});
}

TEST_F(InspectorTest, ResetFitNoteAndTheOrientationButtons) {
    QAbstractButton* reset = inspector->resetButton();
    EXPECT_FALSE(reset->isEnabled()); // at (1, 1)
    EXPECT_FALSE(inspector->fitNote()->isVisible());

    // A stored scale that no longer fits: the original size is used, and the note says so.
    vm.setOutputScale(400, 400);
    EXPECT_TRUE(inspector->fitNote()->isVisible());
    // …and the note is on the screen, drawn in text darker than the window.
    ASSERT_TRUE(test::waitUntil([&] {
        const QImage note = test::ScreenGrab().grabWidget(*inspector->fitNote());
        int dark = 0;
        for (int y = 0; y < note.height(); ++y)
            for (int x = 0; x < note.width(); ++x)
                dark += qGray(note.pixel(x, y)) < 160;
        return dark > 50;
    }));
    EXPECT_EQ(inspector->outputSizeLabel()->text(), "1920 × 1080 px");
    EXPECT_EQ(inspector->widthField()->text(), "1920");
    vm.setPendingOutputWidthText("100");
    click(reset);
    ASSERT_TRUE(test::waitUntil([&] { return vm.outputScale() == ImageOutputScale{}; }));
    EXPECT_EQ(vm.pendingOutputWidthText(), std::nullopt);
    EXPECT_FALSE(reset->isEnabled());
    EXPECT_FALSE(inspector->fitNote()->isVisible());

    // Rotate right: the sizes turn with the image.
    const std::size_t steps = vm.undoStack().size();
    click(inspector->orientationButton(1));
    ASSERT_TRUE(test::waitUntil([&] { return vm.baseImage().size() == QSize(1080, 1920); }));
    EXPECT_EQ(inspector->originalSizeLabel()->text(), "1080 × 1920 px");
    EXPECT_EQ(inspector->widthField()->text(), "1080");
    // Flip horizontal: the red half moves to the right.
    EXPECT_EQ(vm.baseImage().pixelColor(5, 5), QColor(Qt::red)); // top after the turn
    click(inspector->orientationButton(3));
    ASSERT_TRUE(test::waitUntil([&] { return vm.baseImage().pixelColor(5, 5) == QColor(Qt::blue); }));
    click(inspector->orientationButton(0));
    ASSERT_TRUE(test::waitUntil([&] { return vm.baseImage().size() == QSize(1920, 1080); }));
    click(inspector->orientationButton(2));
    ASSERT_TRUE(test::waitUntil([&] { return vm.undoStack().size() == steps + 4; }));
    EXPECT_EQ(inspector->orientationButton(2)->toolTip(), "Flip horizontal");
    EXPECT_EQ(inspector->orientationButton(3)->accessibleName(), "Flip vertical");
    // The buttons show their symbols.
    for (int i = 0; i < 4; ++i)
        EXPECT_FALSE(inspector->orientationButton(i)->icon().isNull()) << i;
    EXPECT_FALSE(reset->icon().isNull());

    // A canvas without a pixel size: dashes, empty fields, no note.
    vm.setOutputScale(2, 2);
    vm.setCanvasRect(QRectF(0, 0, 0, 10));
    EXPECT_EQ(inspector->originalSizeLabel()->text(), "—");
    EXPECT_EQ(inspector->outputSizeLabel()->text(), "—");
    EXPECT_EQ(inspector->widthField()->text(), "");
    EXPECT_FALSE(inspector->fitNote()->isVisible());
    vm.setPendingOutputHeightText("77");
    EXPECT_EQ(inspector->heightField()->text(), "77");
}

TEST_F(InspectorTest, TheKeepTransparencyToggleIsStoredAtOnceAndTouchesNothingElse) {
    QCheckBox* keep = inspector->keepPNGToggle();
    EXPECT_FALSE(keep->isChecked());
    const QString widthBefore = inspector->widthField()->text();
    ASSERT_TRUE(test::clickCheckBox(input, *keep));
    ASSERT_TRUE(test::waitUntil([&] { return prefs.keepPNG(); }));
    EXPECT_TRUE(keep->isChecked());
    EXPECT_EQ(vm.undoStack().size(), 0u);
    EXPECT_EQ(vm.outputScale(), ImageOutputScale{});
    EXPECT_EQ(inspector->widthField()->text(), widthBefore);
    // A new preference object, as after a restart, reads it back.
    EXPECT_TRUE(ImageCopyPrefs(defaults).keepPNG());
    Defaults reopened(defaults.filePath());
    EXPECT_TRUE(ImageCopyPrefs(reopened).keepPNG());

    // What the box shows follows the preference when something else changes it.
    prefs.setKeepPNG(false);
    EXPECT_FALSE(keep->isChecked());
}

} // namespace
