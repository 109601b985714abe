// The panel's settings sections in real windows on X, driven through XTEST: the webcam
// position as the editor's preview shows it, the wallpaper and the crop as the export's
// compositor draws them, the shadow and scale sliders, the track buttons, and a project
// whose values the controls cannot show.
#include "media/MediaWriter.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/video/VideoModelFixture.h"
#include "ui/FusionAppearance.h"
#include "ui/InspectorColors.h"
#include "ui/NumberField.h"
#include "ui/SwitchToggle.h"
#include "ui/ValueSlider.h"
#include "export/video/VideoFrameCompositor.h"
#include "video/effects/BackgroundSection.h"
#include "video/effects/CanvasSection.h"
#include "video/effects/EffectsSection.h"
#include "video/effects/PanelSectionBuilders.h"
#include "video/effects/SettingsSectionBuilders.h"
#include "video/effects/TracksSection.h"
#include "video/effects/VideoEffectsPanel.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/WebcamSection.h"
#include "video/view/VideoEditorView.h"
#include "video/view/VeskPlayerView.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <functional>

#include <chrono>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// TearDown removes the builder of each section listed here. If installSettingsSectionBuilders
// gains a section, it needs an entry here too, or its builder outlives the test.
constexpr PanelSectionId kSettingsSections[] = {PanelSectionId::video,   PanelSectionId::background,
                                                PanelSectionId::canvas,  PanelSectionId::effects,
                                                PanelSectionId::tracks,  PanelSectionId::webcam};

// No grey can pass for this colour: within a tolerance of 40 the red channel needs at least 190
// and the green at most 60, while a grey has equal channels.
const QColor kWebcamColor(230, 20, 220);

// Global coordinates, because the pointer is moved on the screen and not inside a widget.
QPointF sectionCentre(const QWidget& widget) { return widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)); }

// Every channel has to be within the tolerance by itself, so a large error in one can't be hidden
// by the other two. The default leaves room for what encoding and scaling do to a flat colour.
bool nearColour(QRgb pixel, const QColor& color, int tolerance = 40) {
    return std::abs(qRed(pixel) - color.red()) <= tolerance && std::abs(qGreen(pixel) - color.green()) <= tolerance &&
           std::abs(qBlue(pixel) - color.blue()) <= tolerance;
}

// Squared distance of two colours: which of two references a pixel is closer to.
int distance(QRgb pixel, const CodableColor& color) {
    // The squares are compared as they are, since a root would not change which one is smaller.
    // The largest sum, 3 × 255 × 255 = 195,075, fits an int easily. Alpha plays no part.
    const QColor c = color.toQColor();
    const int r = qRed(pixel) - c.red(), g = qGreen(pixel) - c.green(), b = qBlue(pixel) - c.blue();
    return r * r + g * g + b * b;
}

// A pixel exactly between the two colours counts as the end colour, because the comparison is
// strict.
bool closerToStart(QRgb pixel, const GradientFill& gradient) {
    return distance(pixel, gradient.startColor) < distance(pixel, gradient.endColor);
}

// A webcam movie of one colour, written with our own writer.
void writeSolidMovie(const QString& path, const QColor& color, QSize size, double length) {
    using namespace std::chrono;
    // The assertions in this helper end only the helper, so the calling test goes on after a
    // failure and has to check for the webcam itself.
    auto created = media::MediaWriter::create(path, {});
    ASSERT_TRUE(created) << created.error().description.toStdString();
    media::MediaWriter& writer = **created;
    media::VideoInputSettings video;
    video.width = size.width();
    video.height = size.height();
    video.averageBitRate = 500'000;
    video.expectedFrameRate = 10;
    // Ten frames for each second, in step with the expected frame rate above and the 100 ms
    // spacing below: a length of 3 gives 30 frames. All three have to change together.
    const int frames = int(length * 10);
    // The loop below appends all frames without waiting for the encoder, so the queue must be able
    // to hold the whole movie.
    video.queueCapacity = frames + 1;
    auto input = writer.addVideoInput(video);
    ASSERT_TRUE(input);
    ASSERT_TRUE(writer.startWriting());
    // Timestamps count from the session's start and not from zero: with this origin the frame with
    // index 3 is stamped 1000.3 s and lies 0.3 s into the movie.
    const nanoseconds origin = seconds(1000);
    writer.startSession(origin);
    QImage frame(size, QImage::Format_ARGB32_Premultiplied);
    frame.fill(color);
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(writer.appendVideoFrame(*input, frame, origin + nanoseconds(i * 100'000'000LL)));
    writer.finishWriting();
    // Finishing goes on in the background, so the file may be opened only after this wait. The
    // status is checked as well, because a writer can also come to an end by failing.
    ASSERT_TRUE(writer.waitForCompletion(seconds(60)));
    ASSERT_EQ(writer.status(), media::MediaWriterStatus::completed);
}

// Puts the real panel in a window and drives it with pointer and keyboard events from the X
// server. Input and redraws arrive asynchronously, so the tests wait for a condition after an
// action and don't read the result straight away. A test that needs another model replaces vm
// before it calls build, because the views are tied to the model they are built with.
class SettingsSections : public test::VideoModelTest {
protected:
    // The builders have to be registered before build makes the panel, which gets its sections
    // from them.
    void SetUp() override { installSettingsSectionBuilders(); }
    void TearDown() override {
        // The window goes first and takes the panel and the editor with it, while the model they
        // refer to is still alive and before the builders are removed. Both raw pointers are
        // dangling from here on.
        window.reset();
        for (const PanelSectionId id : kSettingsSections)
            PanelSectionBuilders::remove(id);
    }

    // The panel alone, or beside the editor's view of the model.
    void build(bool withEditor = false) {
        window = std::make_unique<QWidget>();
        QPalette palette = FusionAppearance::darkPalette();
        palette.setColor(QPalette::Window, inspectorPaneBackground());
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        if (withEditor) {
            // The editor gets a plain reference to the model, so it must not outlive vm and does
            // not follow a later change of that pointer.
            editor = new VideoEditorView(*vm, window.get());
            row->addWidget(editor, 1);
        }
        panel = new VideoEffectsPanel(vm, std::nullopt, window.get());
        // The panel keeps 300 of the width, which leaves 700 for the editor when both are shown.
        panel->setFixedWidth(300);
        row->addWidget(panel);
        window->setGeometry(40, 40, withEditor ? 1000 : 300, 980);
        window->show();
        // Until the server has exposed the window there is nothing to grab from the screen and
        // nothing to receive a click.
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        window->activateWindow();
        // The result is not checked: a window that fails to become active within five seconds does
        // not end the test here.
        waitUntil([&] { return window->isActiveWindow(); }, 5s);
    }
    // Finds the content widget of type T inside a section. It gives null both when the panel has
    // no such section and when the section holds no T, so callers assert the pointer before they
    // use it.
    template <typename T>
    T* part(PanelSectionId id) const {
        VideoPanelSection* section = panel->section(id);
        return section ? section->findChild<T*>() : nullptr;
    }
    // Scrolls `widget` into the panel's view, then clicks its middle.
    void click(QWidget& widget) {
        panel->scrollArea()->ensureWidgetVisible(&widget, 0, 20);
        // A widget can be visible in Qt's sense and still be scrolled out of sight; only its
        // visible region shows that the pointer can reach it.
        ASSERT_TRUE(waitUntil([&] { return widget.isVisible() && !widget.visibleRegion().isEmpty(); }));
        // Lets pending layout and scroll events run first, since the click position is worked out
        // from where the widget is now.
        QCoreApplication::processEvents();
        input.click(sectionCentre(widget));
    }
    // Clicks `widget` until `done` holds: a loaded display may lose a click, and one that
    // arrives late is waited for before the next, so a toggle is not clicked twice.
    bool clickUntil(QWidget& widget, const std::function<bool()>& done) {
        return waitUntil([&] {
            // Asked before each click, so a condition that already holds costs no click, and a
            // click that took effect late is not followed by a second one.
            if (done())
                return true;
            click(widget);
            return waitUntil(done, std::chrono::seconds(5));
        });
    }
    // A drag of the slider's knob to the fraction `to` of its length.
    void dragSlider(ValueSlider& slider, double from, double to) {
        panel->scrollArea()->ensureWidgetVisible(&slider, 0, 20);
        ASSERT_TRUE(waitUntil([&] { return !slider.visibleRegion().isEmpty(); }));
        QCoreApplication::processEvents();
        const double y = slider.height() / 2.0;
        // The groove leaves half a knob at either end.
        const double inset = 8;
        // The fraction is mapped onto the length without the two insets: on a slider 116 wide,
        // 0.25 lands at 8 + 0.25 × 100 = 33. Fractions below 0 or above 1 go past the end, which
        // the tests use to reach the exact minimum or maximum whatever the pixel rounding.
        auto at = [&](double f) { return slider.mapToGlobal(QPointF(inset + f * (slider.width() - 2 * inset), y)); };
        input.drag(at(from), at(to), {}, 12);
    }
    void typeInto(NumberField& field, const QString& text) {
        click(field);
        // Keys go to whatever has the focus, so typing before the field has it would send the text
        // elsewhere.
        ASSERT_TRUE(waitUntil([&] { return field.hasFocus(); }));
        // Selects the old text so that the typing replaces it; otherwise 120 typed into a field
        // showing 0 would be added to it.
        input.key(XK_a, Qt::ControlModifier);
        input.type(text);
        input.key(XK_Return);
    }
    // The frame the export draws at the playhead for a source picture of `source`.
    QImage renderedFrame(const QImage& source) const {
        // The settings are taken from the model on each call, so a frame shows the edits made up
        // to that moment. Nothing here depends on the screen.
        VideoFrameCompositor compositor(vm->makeFrameSettings(QSizeF(source.size()), false));
        return compositor.render(source, vm->playheadPosition());
    }

    // Declared before the window so that it is destroyed after it, in case the window is still
    // there when the members go.
    std::shared_ptr<VideoEditorVM> vm = makeModel();
    std::unique_ptr<QWidget> window;
    // Set by build and owned by the window; null until then. The editor stays null unless build is
    // asked for it.
    VideoEffectsPanel* panel = nullptr;
    VideoEditorView* editor = nullptr;
    test::XTestInput input;
    test::ScreenGrab grab;
};

TEST_F(SettingsSections, PositionMenuMovesTheWebcamPictureAndUndoPutsItBack) {
    const QString source = copyOfMovie(QStringLiteral("Demo.mp4"));
    writeSolidMovie(path(QStringLiteral("Demo.webcam.mp4")), kWebcamColor, QSize(160, 120), 3);
    // The call does not name the webcam movie, so the check that follows shows that the model
    // found it by itself.
    vm = openModel(source, std::nullopt, std::nullopt);
    ASSERT_TRUE(vm->webcamPath());
    // The movie's facts arrive from a load; the silent movie's would undo the audio below.
    ASSERT_TRUE(waitUntil([&] { return !vm->sourceVideoSize().isEmpty(); }));
    vm->setHasAudioTrack(true); // the Mic block's button is the earlier undoable edit
    vm->setShowChapterProgressBar(false); // the bar would cover the lower corners
    vm->cancelPendingAutosave();
    build(true);
    VeskPlayerView* picture = editor->playerView();
    // A point well inside the webcam picture when it sits in that corner (16 points in,
    // a fifth of the width wide).
    auto cornerPoint = [&](bool left, bool top) {
        // 46 is the 16 points of margin plus 30 more, so the point is inside the webcam picture as
        // long as that is more than 30 wide and high.
        const double x = left ? 46 : picture->width() - 46;
        const double y = top ? 46 : picture->height() - 46;
        return picture->mapToGlobal(QPointF(x, y));
    };
    ASSERT_TRUE(waitUntil([&] { return nearColour(grab.pixelAt(cornerPoint(false, false)), kWebcamColor); }, 10s))
        << "the webcam shows in its default corner, bottom right";
    // Checked only after the webcam has appeared in its own corner; before that it would pass
    // simply because nothing was drawn yet.
    EXPECT_FALSE(nearColour(grab.pixelAt(cornerPoint(true, true)), kWebcamColor));

    auto* tracks = part<TracksSection>(PanelSectionId::tracks);
    ASSERT_TRUE(tracks && tracks->blockView(TrackBlock::mic));
    // This edit records the state that the undo at the end returns to, and the webcam is still at
    // the bottom right in it. Moving the webcam first would change what that undo restores.
    click(*tracks->blockView(TrackBlock::mic)->addButton());
    ASSERT_TRUE(waitUntil([&] { return vm->micMuteRegions().size() == 1; }));

    auto* webcam = part<WebcamSection>(PanelSectionId::webcam);
    ASSERT_TRUE(webcam);
    QComboBox& menu = *webcam->positionMenu();
    click(menu);
    // The list is a popup window of its own: it takes clicks once the server shows it.
    ASSERT_TRUE(waitUntil([&] {
        // The popup has no native window until it is first shown, so the handle can be null while
        // this waits.
        QWindow* popup = menu.view()->window()->windowHandle();
        return menu.view()->isVisible() && popup && popup->isExposed();
    }));
    const QModelIndex topLeft = menu.model()->index(menu.findText(QStringLiteral("Top Left")), 0);
    // The rectangle is relative to the view's viewport, not to the view or the menu, so it has to
    // be mapped from the viewport.
    const QRect item = menu.view()->visualRect(topLeft);
    input.click(menu.view()->viewport()->mapToGlobal(QPointF(item.center())));
    ASSERT_TRUE(waitUntil([&] { return vm->webcamLayout() && vm->webcamLayout()->anchor == WebcamAnchor::topLeft; }));
    EXPECT_EQ(vm->webcamLayout()->layoutPreset, WebcamLayoutPreset::topLeft);
    EXPECT_EQ(menu.currentText(), QStringLiteral("Top Left"));
    EXPECT_TRUE(waitUntil([&] { return nearColour(grab.pixelAt(cornerPoint(true, true)), kWebcamColor); }, 10s));
    // The old corner has to be clear as well; otherwise a second picture drawn in the new place
    // would pass.
    EXPECT_FALSE(nearColour(grab.pixelAt(cornerPoint(false, false)), kWebcamColor));

    vm->undo(); // the mute range, and with it the layout of that moment
    EXPECT_TRUE(vm->micMuteRegions().empty());
    EXPECT_EQ(vm->webcamLayout()->anchor, WebcamAnchor::bottomRight);
    EXPECT_TRUE(waitUntil([&] { return nearColour(grab.pixelAt(cornerPoint(false, false)), kWebcamColor); }, 10s));
    // The menu has to follow a change that did not come from the menu itself.
    EXPECT_EQ(menu.currentText(), QStringLiteral("Bottom Right"));
}

TEST_F(SettingsSections, WallpaperGradientReachesTheExportedFrameAndUndoTakesItAway) {
    // Gives undo a step to go back to. The panel's own edits add none, so without this one there
    // would be nothing to undo at the end.
    vm->addMicMuteRegion(1, 2); // an earlier undoable edit
    build();
    auto* background = part<BackgroundSection>(PanelSectionId::background);
    auto* canvas = part<CanvasSection>(PanelSectionId::canvas);
    ASSERT_TRUE(background && canvas);
    EXPECT_FALSE(background->styleRows()->isVisible());
    // The switch in the header and the toggle in the section show the same setting, so the toggle
    // has to follow a click on the other one.
    click(*background->accessorySwitch());
    ASSERT_TRUE(waitUntil([&] { return vm->showBackground(); }));
    EXPECT_EQ(vm->backgroundPadding(), 32);
    EXPECT_TRUE(background->showToggle()->isChecked());
    EXPECT_TRUE(waitUntil([&] { return background->styleRows()->isVisible(); }));
    EXPECT_EQ(background->paddingValue()->text(), QStringLiteral("32"));

    EXPECT_FALSE(canvas->gradientRows()->isVisible());
    click(*canvas->wallpaperSwatch());
    ASSERT_TRUE(waitUntil([&] { return vm->wallpaperGradient().has_value(); }));
    const GradientFill gradient = *vm->wallpaperGradient();
    EXPECT_EQ(gradient, GradientFill::defaultGradient());
    EXPECT_TRUE(waitUntil([&] { return canvas->gradientRows()->isVisible(); }));
    EXPECT_EQ(canvas->angleValue()->text(), QStringLiteral("90°"));

    QImage source(160, 90, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::gray);
    QImage frame = renderedFrame(source);
    ASSERT_EQ(frame.size(), QSize(224, 154)); // 32 of padding on each side
    // At 90° the gradient runs from top to bottom. Row 4 lies in the upper band, which covers rows
    // 0 to 31, and row 150 in the lower one, which starts at 122.
    EXPECT_TRUE(closerToStart(frame.pixel(112, 4), gradient)) << "blue at the top of the band";
    EXPECT_FALSE(closerToStart(frame.pixel(112, 150), gradient)) << "purple at the bottom";
    EXPECT_TRUE(nearColour(frame.pixel(112, 77), QColor(Qt::gray), 8)) << "the video in the middle";

    // The knob for 90° is taken at a quarter of the length and pulled past the left end, so the
    // angle becomes exactly 0 and can be compared without a tolerance.
    dragSlider(*canvas->angleSlider(), 0.25, -0.2);
    ASSERT_TRUE(waitUntil([&] { return vm->wallpaperGradient() && vm->wallpaperGradient()->angle == 0; }));
    EXPECT_EQ(canvas->angleValue()->text(), QStringLiteral("0°"));
    frame = renderedFrame(source);
    // At 0° the same colours run from left to right, so the samples move to the side bands, 4
    // pixels in from either edge.
    EXPECT_TRUE(closerToStart(frame.pixel(4, 77), gradient)) << "blue on the left";
    EXPECT_FALSE(closerToStart(frame.pixel(219, 77), gradient)) << "purple on the right";
    EXPECT_TRUE(vm->undoStack().size() == 1) << "the panel's writes record no undo step";

    // The single step was recorded before the switch and the swatch were clicked, so one undo
    // takes back all the panel's edits together with the mute range.
    vm->undo();
    EXPECT_FALSE(vm->wallpaperGradient());
    EXPECT_TRUE(waitUntil([&] { return !canvas->gradientRows()->isVisible(); }));
    frame = renderedFrame(source);
    // With no padding left the frame shrinks from 224 × 154 back to the 160 × 90 of the source.
    EXPECT_EQ(frame.size(), source.size()) << "the background went with the same step";
}

TEST_F(SettingsSections, TypedCropInsetsAreCheckedAndReachTheExportedFrame) {
    build();
    auto* canvas = part<CanvasSection>(PanelSectionId::canvas);
    ASSERT_TRUE(canvas);
    EXPECT_FALSE(canvas->edgeGrid()->isVisible());
    click(*canvas->cropBox());
    ASSERT_TRUE(waitUntil([&] { return vm->cropRect().has_value(); }));
    EXPECT_EQ(*vm->cropRect(), QRectF(0, 0, 1, 1));
    NumberField& left = *canvas->edgeField(CropEdge::left);
    ASSERT_TRUE(waitUntil([&] { return left.isVisible(); }));
    EXPECT_EQ(left.text(), QStringLiteral("0"));

    // Text that is no number must leave the crop alone, and the field must go back to the stored
    // value instead of keeping what was typed.
    typeInto(left, QStringLiteral("abc"));
    ASSERT_TRUE(waitUntil([&] { return left.text() == QStringLiteral("0"); }));
    EXPECT_EQ(*vm->cropRect(), QRectF(0, 0, 1, 1));

    // An inset over the limit is accepted and cut to 95, unlike the text above, which is refused.
    // The field then has to show 95 and not the 120 that was typed.
    typeInto(left, QStringLiteral("120"));
    ASSERT_TRUE(waitUntil([&] { return vm->cropRect()->x() > 0.9; }));
    EXPECT_NEAR(vm->cropRect()->x(), 0.95, 1e-9);
    EXPECT_NEAR(vm->cropRect()->width(), 0.05, 1e-9);
    EXPECT_TRUE(waitUntil([&] { return left.text() == QStringLiteral("95"); }));
    EXPECT_EQ(canvas->edgeSlider(CropEdge::left)->doubleValue(), 95);

    // The source: red but for its right twentieth, which is green.
    QImage source(400, 100, QImage::Format_ARGB32_Premultiplied);
    source.fill(Qt::red);
    // The green part is exactly what a left inset of 95 percent keeps: 0.95 × 400 = 380, the first
    // green column.
    for (int y = 0; y < source.height(); ++y)
        for (int x = 380; x < 400; ++x)
            source.setPixel(x, y, qRgb(0, 255, 0));
    const QImage frame = renderedFrame(source);
    ASSERT_FALSE(frame.isNull());
    // One sample near each side and one in the middle: red at the left one would mean that the
    // crop starts too early. The samples keep a pixel away from the border, where neighbouring
    // colours may blend.
    for (const int x : {1, frame.width() / 2, frame.width() - 2})
        EXPECT_TRUE(nearColour(frame.pixel(x, frame.height() / 2), Qt::green, 60)) << x;
}

TEST_F(SettingsSections, ShadowSliderStaysWhileTheShadowIsOff) {
    build();
    auto* effects = part<EffectsSection>(PanelSectionId::effects);
    ASSERT_TRUE(effects);
    EXPECT_EQ(effects->percentLabel()->text(), QStringLiteral("50%"));
    // The control stays in place and is only dimmed and disabled, so the stored intensity can be
    // read while the shadow is off.
    EXPECT_FALSE(effects->intensitySlider()->isEnabled());
    EXPECT_DOUBLE_EQ(effects->sliderOpacity(), 0.45);
    EXPECT_DOUBLE_EQ(effects->percentOpacity(), 0.55);

    // Tries to move the disabled slider. The events are then processed before the check, so that a
    // change, if there were one, would have reached the model.
    dragSlider(*effects->intensitySlider(), 0.5, 1.0);
    QCoreApplication::processEvents();
    EXPECT_EQ(vm->shadowIntensity(), 0.5);

    ASSERT_TRUE(clickUntil(*effects->shadowBox(), [&] { return vm->showShadow(); }));
    EXPECT_TRUE(effects->intensitySlider()->isEnabled());
    EXPECT_DOUBLE_EQ(effects->sliderOpacity(), 1.0);
    // Released past the right end, so the value stops at exactly 1.0 and the comparison below
    // needs no tolerance.
    dragSlider(*effects->intensitySlider(), 0.5, 1.1);
    ASSERT_TRUE(waitUntil([&] { return vm->shadowIntensity() == 1.0; }));
    EXPECT_EQ(effects->percentLabel()->text(), QStringLiteral("100%"));
}

TEST_F(SettingsSections, TrackButtonsAddRangesAndEachTrashRemovesItsOwn) {
    vm->setHasAudioTrack(true);
    vm->setPlayheadPosition(30);
    settle(*vm);
    build();
    auto* tracks = part<TracksSection>(PanelSectionId::tracks);
    ASSERT_TRUE(tracks);
    // The model has audio but neither a webcam nor separate tracks, which leaves the mic block
    // alone.
    EXPECT_EQ(tracks->shownBlocks(), std::vector<TrackBlock>{TrackBlock::mic});
    ASSERT_TRUE(tracks->blockView(TrackBlock::mic)->emptyLabel());
    EXPECT_EQ(tracks->blockView(TrackBlock::mic)->emptyLabel()->text(), QStringLiteral("No muted mic segments"));

    click(*tracks->blockView(TrackBlock::mic)->addButton());
    ASSERT_TRUE(waitUntil([&] { return vm->micMuteRegions().size() == 1; }));
    // The model changes before the rows do, so the label is waited for separately; the second
    // click comes only once the first range is on show.
    ASSERT_TRUE(waitUntil([&] { return tracks->blockView(TrackBlock::mic)->rangeLabels().size() == 1; }));
    click(*tracks->blockView(TrackBlock::mic)->addButton());
    ASSERT_TRUE(waitUntil([&] { return tracks->blockView(TrackBlock::mic)->rangeLabels().size() == 2; }));
    TrackBlockView& block = *tracks->blockView(TrackBlock::mic);
    // The playhead is at 30 for both clicks, so both rows carry this same text and only the ids
    // can show which one was deleted.
    EXPECT_EQ(block.rangeLabels()[0]->text(), QStringLiteral("0:27 \u2013 0:32"));
    // Copied now, because once the first range is gone the second one moves to index 0.
    const QUuid second = vm->micMuteRegions()[1].id;

    click(*block.deleteButtons()[0]);
    ASSERT_TRUE(waitUntil([&] { return vm->micMuteRegions().size() == 1; }));
    EXPECT_EQ(vm->micMuteRegions()[0].id, second);
    EXPECT_TRUE(waitUntil([&] { return tracks->blockView(TrackBlock::mic)->rangeLabels().size() == 1; }));

    // The switch records its step; Undo turns the track back on.
    click(*tracks->blockView(TrackBlock::mic)->toggle());
    ASSERT_TRUE(waitUntil([&] { return !vm->micTrackEnabled(); }));
    vm->undo();
    EXPECT_TRUE(vm->micTrackEnabled());
    EXPECT_TRUE(waitUntil([&] { return tracks->blockView(TrackBlock::mic)->toggle()->isChecked(); }));
}

TEST_F(SettingsSections, WebcamRowsFollowTheChoicesAndAScaleDragSavesOnce) {
    vm = makeModel(Setup().withWebcam(path(QStringLiteral("cam.mp4"))));
    vm->cancelPendingAutosave();
    build();
    auto* webcam = part<WebcamSection>(PanelSectionId::webcam);
    ASSERT_TRUE(webcam);
    EXPECT_EQ(webcam->positionMenu()->currentText(), QStringLiteral("Bottom Right"));
    // These are the defaults for a model that holds no layout: a custom size at 20 percent, which
    // is why the scale row shows, and a corner position, which is why the x row does not.
    EXPECT_EQ(webcam->sizeMenu()->currentText(), QStringLiteral("Custom"));
    EXPECT_EQ(webcam->maskMenu()->currentText(), QStringLiteral("Rounded"));
    EXPECT_TRUE(webcam->scaleRow()->isVisible());
    EXPECT_EQ(webcam->scaleValue()->text(), QStringLiteral("20%"));
    EXPECT_FALSE(webcam->xRow()->isVisible());

    int writes = 0;
    QObject::connect(vm.get(), &VideoEditorVM::webcamLayoutChanged, [&] { ++writes; });
    // 20 % sits at (0.2 − 0.05) / 0.95 of the slider; the knob moves in steps, each
    // seen by the slider before the next (the server would fold quick moves into one).
    ValueSlider& scale = *webcam->scaleSlider();
    panel->scrollArea()->ensureWidgetVisible(&scale, 0, 20);
    ASSERT_TRUE(waitUntil([&] { return !scale.visibleRegion().isEmpty(); }));
    // The same mapping as in dragSlider, with 8 left free at either end. It is written out here
    // because this drag pauses after each step.
    auto along = [&](double f) { return scale.mapToGlobal(QPointF(8 + f * (scale.width() - 16), scale.height() / 2.0)); };
    input.moveTo(along(0.158));
    input.press();
    for (int step = 1; step <= 6; ++step) {
        // Before the first move the model may hold no layout, and the scale then counts as the
        // default 0.2.
        const double before = vm->webcamLayout() ? vm->webcamLayout()->scale : 0.2;
        // Six steps from 0.158 to 0.474 are about 0.053 of the length each, or 0.05 in scale. The
        // last one lands at 0.05 + 0.474 × 0.95 = 0.5, well above the 0.45 asked for below.
        input.moveTo(along(0.158 + step * (0.474 - 0.158) / 6));
        waitUntil([&] { return vm->webcamLayout() && vm->webcamLayout()->scale != before; }, 5s);
    }
    input.release();
    ASSERT_TRUE(waitUntil([&] { return vm->webcamLayout() && vm->webcamLayout()->scale > 0.45; }));
    // More than one write shows that the model follows the knob while it is still held and not
    // only on release.
    EXPECT_GT(writes, 1);
    EXPECT_TRUE(vm->isAutosavePending());
    EXPECT_TRUE(vm->undoStack().empty());
    // 1400 ms is just short of the 1.5 s delay and the 200 ms after it go past the end. The test
    // moves the clock by hand, so the waits during the drag don't use up any of that time.
    clock.advance(1400ms);
    EXPECT_TRUE(vm->isAutosavePending());
    clock.advance(200ms);
    EXPECT_FALSE(vm->isAutosavePending()) << "one save, 1.5 s after the last change";

    // Visible off hides every row but the header, with no undo step.
    click(*webcam->visibleSwitch());
    ASSERT_TRUE(waitUntil([&] { return !vm->webcamLayout()->visible; }));
    EXPECT_TRUE(waitUntil([&] { return !webcam->isVisible(); }));
    EXPECT_TRUE(vm->undoStack().empty());
}

TEST_F(SettingsSections, StoredValuesBeyondTheControlsShowAsStoredAndAreNotWritten) {
    vm = makeModel(Setup().withWebcam(path(QStringLiteral("cam.mp4"))));
    WebcamLayout layout;
    // Beyond the slider's end on purpose, like the padding of 250 below; the frame rate of 25, the
    // height of 1000 and the ratio of 2.35 are values that no choice offers.
    layout.scale = 1.5;
    vm->setWebcamLayout(layout);
    vm->setExportFps(25);
    vm->setExportResolutionHeight(1000);
    vm->setCanvasAspectRatio(2.35);
    vm->setShowBackground(true);
    vm->setBackgroundPadding(250);
    vm->setWallpaperGradient(GradientFill{{0, 0, 1, 1}, {1, 0, 0, 1}, -0.5});
    vm->setCropRect(QRectF(0.97, 0, 0.03, 1));
    // The setup above has scheduled a save of its own, which would hide whether showing the panel
    // schedules one.
    vm->cancelPendingAutosave();
    // Connected after the setup and before build, so it counts only what building and showing the
    // panel writes.
    int changes = 0;
    QObject::connect(vm.get(), &VideoEditorVM::changed, [&] { ++changes; });
    build();

    auto* webcam = part<WebcamSection>(PanelSectionId::webcam);
    auto* background = part<BackgroundSection>(PanelSectionId::background);
    auto* canvas = part<CanvasSection>(PanelSectionId::canvas);
    ASSERT_TRUE(webcam && background && canvas);
    EXPECT_EQ(webcam->scaleValue()->text(), QStringLiteral("150%"));
    // The knob can go no further than its maximum while the label keeps the stored 150%. Moving
    // the knob there must not be taken for an edit, or the scale would be written back as the
    // slider's maximum.
    EXPECT_EQ(webcam->scaleSlider()->value(), webcam->scaleSlider()->maximum());
    EXPECT_EQ(background->paddingValue()->text(), QStringLiteral("250"));
    EXPECT_EQ(background->paddingSlider()->value(), background->paddingSlider()->maximum());
    // A combo box index of −1 means that nothing is selected; picking the nearest ratio would show
    // a setting the project does not have.
    EXPECT_EQ(canvas->aspectMenu()->currentIndex(), -1);
    // −0.5 radians is about −28.6°, which the text cuts toward zero. The slider has no place for
    // it and rests at its lower end.
    EXPECT_EQ(canvas->angleValue()->text(), QStringLiteral("-28°"));
    EXPECT_EQ(canvas->angleSlider()->value(), canvas->angleSlider()->minimum());
    EXPECT_EQ(canvas->edgeField(CropEdge::left)->text(), QStringLiteral("95"));

    // Runs what the controls may have queued while they were being filled, so that a late write
    // would still be counted.
    QCoreApplication::processEvents();
    EXPECT_EQ(changes, 0) << "showing writes nothing";
    EXPECT_FALSE(vm->isAutosavePending());
    EXPECT_EQ(vm->webcamLayout()->scale, 1.5);
    EXPECT_EQ(vm->exportFps(), 25);
    EXPECT_EQ(vm->canvasAspectRatio(), 2.35);
}

} // namespace
} // namespace vesk
