// The Chapter, Cursor Trail, Click Ripple, Trim Regions and Speed Regions sections in real
// windows on X, driven through XTEST: the trail as the export's compositor draws it, the
// chapter cards as the user searches, selects, types and re-times them, and the region
// rows' trash buttons.
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/video/VideoModelFixture.h"
#include "export/video/VideoFrameCompositor.h"
#include "ui/FusionAppearance.h"
#include "ui/InspectorColors.h"
#include "ui/NumberField.h"
#include "ui/SwitchToggle.h"
#include "ui/ValueSlider.h"
#include "video/CursorTelemetry.h"
#include "video/effects/ChapterCard.h"
#include "video/effects/ChapterSection.h"
#include "video/effects/CursorEffectSections.h"
#include "video/effects/PanelSectionBuilders.h"
#include "video/effects/RegionListSection.h"
#include "video/effects/RegionSectionBuilders.h"
#include "video/effects/VideoEffectsPanel.h"
#include "video/effects/VideoPanelSection.h"
#include "video/effects/model/VideoEffectsPanelModel.h"
#include "video/effects/model/VideoPanelActions.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QWindow>

#include <X11/keysym.h>

#include <gtest/gtest.h>

#include <chrono>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// The ids whose builders TearDown takes out again, so that they do not stay registered for tests
// that follow.
constexpr PanelSectionId kRegionSectionIds[] = {PanelSectionId::chapter, PanelSectionId::cursorTrail,
                                        PanelSectionId::clickRipple, PanelSectionId::trimRegions,
                                        PanelSectionId::speedRegions};

// Half sizes are kept as doubles, so an odd width does not lose half a pixel. The result is in
// screen coordinates, which is what XTEST input works in.
QPointF regionWidgetCentre(const QWidget& widget) { return widget.mapToGlobal(QPointF(widget.width() / 2.0, widget.height() / 2.0)); }

// Pixels of the frame near the trail's default colour (yellow over black).
int trailPixelCount(const QImage& frame) {
    // A pixel counts if red is over 60, green over 50 and blue below 60% of red. Pure yellow (255,
    // 255, 0) passes, black fails on red, and white fails on blue because 255 is not below 153.
    int count = 0;
    for (int y = 0; y < frame.height(); ++y)
        for (int x = 0; x < frame.width(); ++x) {
            const QRgb p = frame.pixel(x, y);
            if (qRed(p) > 60 && qGreen(p) > 50 && qBlue(p) < qRed(p) * 0.6)
                ++count;
        }
    return count;
}

// Rows of the trail at one column crossing it: its drawn width there.
int trailRowsAt(const QImage& frame, int x) {
    // Uses the same colour rule as trailPixelCount, and the two have to stay in step. The rows
    // need not be adjacent to be counted, so the column should cross the trail once. x must lie
    // inside the frame.
    int count = 0;
    for (int y = 0; y < frame.height(); ++y) {
        const QRgb p = frame.pixel(x, y);
        if (qRed(p) > 60 && qGreen(p) > 50 && qBlue(p) < qRed(p) * 0.6)
            ++count;
    }
    return count;
}

// Holds one model and one window with the panel in it. A test prepares the model first, then calls
// build(), since the panel is given the model that vm holds at that moment; only then can part(),
// click() and focus() be used.
class RegionSections : public test::VideoModelTest {
protected:
    // The builders go in before any build(), because the panel's sections come from them.
    void SetUp() override { installRegionSectionBuilders(); }
    void TearDown() override {
        // The window goes first, and the panel with it as its child, so no section is alive when
        // its builder is removed.
        window.reset();
        for (const PanelSectionId id : kRegionSectionIds)
            PanelSectionBuilders::remove(id);
    }

    // May be called more than once in a test. The assignment destroys the earlier window with its
    // panel, so pointers to old sections are invalid afterwards. Without actions the panel gets no
    // editor commands.
    void build(std::optional<VideoPanelActions> actions = std::nullopt) {
        window = std::make_unique<QWidget>();
        QPalette palette = FusionAppearance::darkPalette();
        palette.setColor(QPalette::Window, inspectorPaneBackground());
        window->setPalette(palette);
        window->setAutoFillBackground(true);
        auto* row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        panel = new VideoEffectsPanel(vm, std::move(actions), window.get());
        row->addWidget(panel);
        window->setGeometry(40, 40, 320, 900);
        window->show();
        // Screen grabs and XTEST clicks need a window that is really on the screen, so exposure is
        // required. Activation is waited for, up to 5 seconds, but its result is not asserted.
        ASSERT_TRUE(waitUntil([&] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        window->activateWindow();
        waitUntil([&] { return window->isActiveWindow(); }, 5s);
    }
    template <typename T>
    T* part(PanelSectionId id) const {
        // Gives null both when the panel shows no such section and when the section holds no T, so
        // callers assert the result before using it. findChild also looks through nested children.
        VideoPanelSection* section = panel->section(id);
        return section ? section->findChild<T*>() : nullptr;
    }
    // The section list can be taller than the 900-pixel window, and XTEST hits whatever lies at a
    // screen position. The widget is scrolled in with 20 pixels to spare above and below;
    // visibleRegion() is empty while it is still clipped away. The last call handles pending
    // layout and scroll events before anyone maps coordinates.
    void reveal(QWidget& widget) {
        panel->scrollArea()->ensureWidgetVisible(&widget, 0, 20);
        ASSERT_TRUE(waitUntil([&] { return widget.isVisible() && !widget.visibleRegion().isEmpty(); }));
        QCoreApplication::processEvents();
    }
    void click(QWidget& widget) {
        // Has to come before the centre is computed, because scrolling moves the widget on the
        // screen.
        reveal(widget);
        input.click(regionWidgetCentre(widget));
    }
    void focus(QLineEdit& field) {
        click(field);
        // Key presses go to whichever widget has the focus, so typing must not start until the
        // click has taken effect.
        ASSERT_TRUE(waitUntil([&] { return field.hasFocus(); }));
    }
    // The movie with a cursor that crosses the middle of the picture from left to right
    // in the first two seconds, and clicks once.
    void openWithTelemetry() {
        // The telemetry file sits at a path derived from the movie's, so the test works on a copy.
        // It must be complete before openModel() opens that movie.
        const QString movie = copyOfMovie(QStringLiteral("Take.mp4"));
        QFile file(CursorTelemetry::pathForMovie(movie));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        QByteArray points;
        // 41 points, 50 ms apart, run from 0 to 2000 ms while cx goes from 0.1 to 0.9. Point 30 is
        // at 1500 ms with cx = 0.1 + 0.8 × 30 / 40 = 0.7, the position the trail test counts on.
        for (int i = 0; i <= 40; ++i)
            points += QByteArray(i ? "," : "") + "{\"t\":" + QByteArray::number(i * 50) + ",\"cx\":" +
                      QByteArray::number(0.1 + 0.8 * i / 40.0) + ",\"cy\":0.5}";
        file.write("{\"v\":1,\"points\":[" + points + "],\"clicks\":[{\"t\":1000,\"cx\":0.5,\"cy\":0.5}]}");
        // Closing flushes the buffered bytes to disk, so the model finds the whole JSON.
        file.close();
        // Replaces the fixture's default model, so it has to happen before build(); a panel built
        // earlier would still show the old one.
        vm = openModel(movie, std::nullopt, std::nullopt);
        // Points and picture size are filled in some time after the model is opened, hence a wait
        // for each.
        ASSERT_TRUE(waitUntil([&] { return !vm->cursorPoints().empty(); }, 10s));
        ASSERT_TRUE(waitUntil([&] { return !vm->sourceVideoSize().isEmpty(); }, 10s));
    }
    // The source is plain black, so trail-coloured pixels can only come from what the compositor
    // adds. The compositor is made anew for each call from the model's current settings, which
    // lets a frame taken after an edit show that edit.
    QImage renderedFrame(double t) const {
        QImage source(640, 360, QImage::Format_ARGB32_Premultiplied);
        source.fill(Qt::black);
        VideoFrameCompositor compositor(vm->makeFrameSettings(QSizeF(source.size()), false));
        return compositor.render(source, t);
    }

    std::shared_ptr<VideoEditorVM> vm = makeModel(Setup().withDuration(60));
    std::unique_ptr<QWidget> window;
    // Owned by the window through Qt's parent relation, so it is valid only until the next build()
    // or TearDown.
    VideoEffectsPanel* panel = nullptr;
    test::XTestInput input;
    test::ScreenGrab grab;
};

TEST_F(RegionSections, CursorTrailSwitchAndWidthReachTheExportedFrameAndUndoTakesThemBack) {
    openWithTelemetry();
    vm->setShowChapterProgressBar(false); // the bar would be drawn into the frame too
    // Gives the undo stack an entry before the trail is touched, so the undo at the end has
    // something to work with.
    ASSERT_TRUE(vm->splitChapter(20, false)); // the earlier undoable edit
    // The split selected its chapter, and with it the chapter tool: back to the full list.
    vm->setSelectedRegionId(std::nullopt);
    // With the chapter tool still current, the panel would show the chapter section alone and the
    // trail section asked for below would be missing.
    vm->setCurrentTool(ToolKind::selection);
    build();
    auto* trail = part<CursorTrailSection>(PanelSectionId::cursorTrail);
    ASSERT_TRUE(trail);
    ASSERT_TRUE(part<ClickRippleSection>(PanelSectionId::clickRipple));
    EXPECT_FALSE(trail->rows()->isVisible());
    // The baseline: with the switch off no pixel meets the colour rule, so pixels found later
    // belong to the trail.
    EXPECT_EQ(trailPixelCount(renderedFrame(1.5)), 0);

    click(*trail->toggle());
    ASSERT_TRUE(waitUntil([&] { return vm->showCursorTrail(); }));
    ASSERT_TRUE(waitUntil([&] { return trail->rows()->isVisible(); }));
    EXPECT_EQ(trail->firstValue()->text(), "0.5s");
    EXPECT_EQ(trail->secondValue()->text(), "10");
    const QImage thin = renderedFrame(1.5);
    ASSERT_GT(trailPixelCount(thin), 0) << "the trail is drawn along the cursor's path";

    ValueSlider& width = *trail->widthSlider();
    reveal(width);
    const double inset = 8;
    // Turns a trail width into a point on the slider. The range is 4 to 30, a span of 26, and the
    // handle's travel stops 8 pixels short of each end. A width of 10 lies at 6 / 26, about 0.23
    // of the travel, and 20 at 16 / 26, about 0.62.
    auto at = [&](double value) {
        const double f = (value - 4) / 26;
        return width.mapToGlobal(QPointF(inset + f * (width.width() - 2 * inset), width.height() / 2.0));
    };
    input.drag(at(10), at(20), {}, 12);
    // The drag moves in whole pixels, so the width may land slightly off 20. Later checks
    // therefore read the model's actual width instead of assuming 20.
    ASSERT_TRUE(waitUntil([&] { return std::abs(vm->cursorTrailWidth() - 20) < 1.5; }))
        << "width " << vm->cursorTrailWidth();
    // The label drops the fraction, so a width of 19.8 reads "19".
    EXPECT_EQ(trail->secondValue()->text(), QString::number(int(vm->cursorTrailWidth())));
    const QImage wide = renderedFrame(1.5);
    // A column the trail crosses near its head at 1.5 s (the cursor is at 0.7 of the
    // width then), where it has not faded yet.
    const int column = int(0.67 * thin.width());
    // In a frame 640 pixels wide the column is 428, some 20 pixels behind the cursor at 448. The
    // thin trail must be found there, since its row count is the divisor below.
    const int thinRows = trailRowsAt(thin, column);
    const int wideRows = trailRowsAt(wide, column);
    ASSERT_GT(thinRows, 0);
    // The thin frame was drawn at width 10, so the rows should grow by the same factor as the
    // setting. At width 20 the ratio may lie between 1.4 and 2.6; a trail that ignored the slider
    // would give 1 and fail.
    EXPECT_NEAR(double(wideRows) / thinRows, vm->cursorTrailWidth() / 10, 0.6)
        << thinRows << " rows, then " << wideRows;

    // A single undo after both the switch and the drag must hide the trail again, in the model, in
    // the panel and in the rendered frame.
    vm->undo();
    EXPECT_FALSE(vm->showCursorTrail());
    EXPECT_TRUE(waitUntil([&] { return !trail->rows()->isVisible(); }));
    EXPECT_FALSE(trail->toggle()->isChecked());
    EXPECT_EQ(trailPixelCount(renderedFrame(1.5)), 0);
}

TEST_F(RegionSections, WithoutTelemetryOnlyTheRegionListsShowAndTrashDeletesWithUndo) {
    build();
    EXPECT_FALSE(panel->section(PanelSectionId::cursorTrail));
    EXPECT_FALSE(panel->section(PanelSectionId::clickRipple));
    auto* trims = part<RegionListSection>(PanelSectionId::trimRegions);
    auto* speeds = part<RegionListSection>(PanelSectionId::speedRegions);
    ASSERT_TRUE(trims && speeds);
    EXPECT_TRUE(trims->noneText()->isVisible());
    EXPECT_TRUE(speeds->noneText()->isVisible());

    // The row texts are read straight after the two calls, with no wait, so the lists have to
    // follow the model synchronously. 72 seconds reads as 1:12.
    vm->addTrimRegion(5, 72);
    vm->addSpeedRegion(5, 12, 0.5);
    EXPECT_EQ(trims->rowTexts(), QStringList{QString::fromUtf8("0:05 – 1:12")});
    EXPECT_EQ(speeds->rowTexts(), QStringList{QString::fromUtf8("0:05 – 0:12 · 0.5x")});

    // The click travels through the X server, so its effect on the model has to be waited for.
    click(*trims->deleteButton(0));
    ASSERT_TRUE(waitUntil([&] { return vm->trimRegions().empty(); }));
    EXPECT_TRUE(trims->rowTexts().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return trims->noneText()->isVisible(); }));
    vm->undo();
    EXPECT_EQ(trims->rowTexts(), QStringList{QString::fromUtf8("0:05 – 1:12")});

    // A row click selects nothing.
    vm->setSelectedRegionId(std::nullopt);
    // The selection was cleared just before, so a selected region afterwards could only come from
    // this click.
    input.click(speeds->mapToGlobal(QPointF(10, speeds->height() / 2.0)));
    QCoreApplication::processEvents();
    EXPECT_FALSE(vm->selectedRegionId());
}

// The sections' add buttons run the editor's commands; a speed row's field changes the
// region's speed as one undo step and follows an undo.
TEST_F(RegionSections, AddButtonsRunTheEditorsCommandsAndTheSpeedFieldEditsTheSpeed) {
    build();
    // This first panel was built without actions. The build(actions) below replaces it, and the
    // button must then be there.
    EXPECT_EQ(panel->section(PanelSectionId::trimRegions)->accessory(), nullptr) << "no commands, no button";

    int trims = 0;
    int speeds = 0;
    VideoPanelActions actions;
    actions.addTrim = [&] { ++trims; };
    actions.addSpeed = [&] { ++speeds; };
    build(actions);
    // Each id is paired with a pointer to the counter its action raises, so the loop can tell that
    // a button ran its own command exactly once.
    for (const auto& [id, count] : {std::pair{PanelSectionId::trimRegions, &trims}, std::pair{PanelSectionId::speedRegions, &speeds}}) {
        // The cast gives null for a missing accessory as well as for one that is not a tool
        // button.
        auto* add = qobject_cast<QToolButton*>(panel->section(id)->accessory());
        ASSERT_TRUE(add);
        click(*add);
        EXPECT_TRUE(waitUntil([&] { return *count == 1; }));
    }

    vm->addSpeedRegion(5, 12, 2);
    auto* list = part<RegionListSection>(PanelSectionId::speedRegions);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->rowTexts(), QStringList{QString::fromUtf8("0:05 – 0:12 · 2.0x")});
    QDoubleSpinBox* field = list->speedField(0);
    ASSERT_TRUE(field);
    // Counted after the region was added, so that step is not part of the comparison.
    const std::size_t steps = vm->undoStack().size();
    click(*field);
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    // Selecting everything first makes the typed text replace the old number instead of being
    // inserted into it.
    input.key(XK_a, Qt::ControlModifier);
    input.type(QStringLiteral("3.5"));
    input.key(XK_Return);
    // Exact comparison of doubles works here because 3.5, and 3.75 below, are binary fractions
    // without rounding error.
    ASSERT_TRUE(waitUntil([&] { return vm->speedRegions().front().speed == 3.5; }));
    // Three typed characters and Return make one undo step, not one for each key.
    EXPECT_EQ(vm->undoStack().size(), steps + 1);
    EXPECT_EQ(list->rowTexts(), QStringList{QString::fromUtf8("0:05 – 0:12 · 3.5x")});
    // The arrow key steps a quarter; undo puts the field back.
    input.key(XK_Up);
    ASSERT_TRUE(waitUntil([&] { return vm->speedRegions().front().speed == 3.75; }));
    // The first undo takes back the arrow key, 3.75 to 3.5, the second the typed value, 3.5 to 2.
    // The stack is then as deep as before the edits, with the added region still in place.
    vm->undo();
    vm->undo();
    EXPECT_EQ(field->value(), 2);
    EXPECT_EQ(vm->speedRegions().front().speed, 2);
    EXPECT_EQ(vm->undoStack().size(), steps);
}

// Adds a set of chapters to the fixture and opens the panel with the chapter tool, so that the
// chapter section is the one shown.
class ChapterCards : public RegionSections {
protected:
    void buildChapters(int count) {
        std::vector<ChapterSegment> chapters;
        // Splits the 60 seconds evenly: four chapters run 0–15, 15–30, 30–45 and 45–60, two run
        // 0–30 and 30–60. Each chapter starts exactly where the one before it ends.
        for (int i = 0; i < count; ++i)
            chapters.push_back(ChapterSegment{QUuid::createUuid(), i * 60.0 / count, (i + 1) * 60.0 / count,
                                              std::nullopt, std::nullopt, false});
        vm->setChapterSegments(chapters);
        vm->setCurrentTool(ToolKind::chapter);
        build();
        section = part<ChapterSection>(PanelSectionId::chapter);
        ASSERT_TRUE(section);
    }
    // Counts from 1 in the model's chapter order. A number outside the list makes at() throw; 0
    // does too, since it wraps round to a huge index.
    ChapterCard* cardAt(int number) const {
        const auto ordered = section->model().orderedChapters();
        return section->card(ordered.at(std::size_t(number - 1)).id);
    }
    ChapterSection* section = nullptr;
};

TEST_F(ChapterCards, SearchFiltersTheCardsAndAClickSelectsOne) {
    buildChapters(4);
    ASSERT_EQ(section->shownCards().size(), 4u);
    focus(*section->searchField());
    input.type(QStringLiteral("chapter 3"));
    ASSERT_TRUE(waitUntil([&] { return section->shownCards().size() == 1; }));
    EXPECT_EQ(section->shownCards().front(), cardAt(3));
    // Added to the text already in the field, so the search becomes "chapter 3x" and matches
    // nothing.
    input.type(QStringLiteral("x"));
    ASSERT_TRUE(waitUntil([&] { return section->shownCards().empty(); }));
    EXPECT_TRUE(section->noMatchText()->isVisible());
    // The commands that act on the shown chapters are disabled when none is shown, while the
    // colour picker stays in view.
    EXPECT_FALSE(section->renameButton()->isEnabled());
    EXPECT_FALSE(section->skipButton()->isEnabled());
    EXPECT_FALSE(section->clearSkipsButton()->isEnabled());
    EXPECT_TRUE(section->allColorsPicker()->isVisible());
    // Removes only the "x", which brings back "chapter 3" and its single card.
    input.key(XK_BackSpace);
    ASSERT_TRUE(waitUntil([&] { return section->shownCards().size() == 1; }));

    ChapterCard& card = *cardAt(3);
    // Taken before the click, to compare with the selected look.
    const QImage before = grab.grabWidget(card);
    // The card's own surface, left of the header buttons: no control takes this click.
    reveal(card);
    input.click(card.mapToGlobal(QPointF(4, 4)));
    ASSERT_TRUE(waitUntil([&] { return card.isSelected(); }));
    EXPECT_EQ(vm->selectedRegionId(), (RegionRef{RegionKind::chapter, card.chapter().id}));
    QImage after;
    // The card counts as selected before its new look has necessarily reached the screen, so it is
    // grabbed repeatedly until the picture changes. The last grab stays in "after" for the colour
    // check.
    ASSERT_TRUE(waitUntil([&] {
        after = grab.grabWidget(card);
        return after != before;
    }));
    // The accent tints the fill: the corner patch turns bluer than it was.
    const QColor accent = card.palette().color(QPalette::Highlight);
    // Both pixels are from the same spot, 4 pixels above the bottom edge. Blue minus red is
    // compared, not brightness: going from grey 30 to grey 60 leaves the difference at 0 and would
    // not pass.
    const QRgb was = before.pixel(before.width() / 2, before.height() - 4);
    const QRgb now = after.pixel(after.width() / 2, after.height() - 4);
    EXPECT_GT(qBlue(now) - qRed(now), qBlue(was) - qRed(was)) << accent.name().toStdString();
}

TEST_F(ChapterCards, TypingATitleKeepsTheCaretAndBadTimesAreRefused) {
    buildChapters(2);
    ChapterCard& card = *cardAt(2);
    QLineEdit& title = *card.titleField();
    focus(title);
    input.type(QStringLiteral("Outro"));
    // Every letter goes to the model while the field has the focus. The model's change must not
    // reset the text or the caret, hence the caret position of 5 after five letters.
    ASSERT_TRUE(waitUntil([&] { return section->model().title(card.chapter()) == "Outro"; }));
    EXPECT_EQ(title.text(), "Outro");
    EXPECT_EQ(title.cursorPosition(), 5);
    EXPECT_EQ(card.titleLabel()->text(), "Outro");
    // An undo from the menu replaces the text under the user's caret.
    vm->undo();
    // One undo removes one letter, so each keystroke in a title is its own step.
    EXPECT_EQ(title.text(), "Outr");

    // The second of two chapters starts at 30 seconds. Text that is not a number is refused on
    // Return, and the field goes back to that value.
    NumberField& start = *card.startField();
    focus(start);
    input.key(XK_a, Qt::ControlModifier);
    input.type(QStringLiteral("abc"));
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return start.text() == start.format(30); }));
    EXPECT_DOUBLE_EQ(vm->chapterSegments().at(1).startSec, 30);

    input.key(XK_a, Qt::ControlModifier);
    // A start of 59.95 would be valid as a number but would leave the chapter only 0.05 seconds
    // before its end at 60, so it is refused like the text above.
    input.type(QStringLiteral("59.95"));
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return start.text() == start.format(30); }));
    EXPECT_DOUBLE_EQ(section->model().startSec(card.chapter()), 30);

    NumberField& end = *card.endField();
    focus(end);
    input.key(XK_a, Qt::ControlModifier);
    // Lies far beyond the 60-second movie. Leaving the field with Tab commits it just as Return
    // does, and both model and field must end at 60.
    input.type(QStringLiteral("10000"));
    input.key(XK_Tab);
    ASSERT_TRUE(waitUntil([&] { return section->model().endSec(card.chapter()) == 60; }));
    EXPECT_EQ(end.text(), end.format(60));
    EXPECT_GE(end.width(), 58);
}

TEST_F(ChapterCards, StyleRowIsDimmedAndInertWhileTheBarIsOff) {
    buildChapters(2);
    vm->setShowChapterProgressBar(true);
    QWidget& row = *section->styleRow();
    reveal(row);
    QImage on;
    // The grab is made in the same pass as the opacity check, so "on" shows the row at full
    // opacity once the wait succeeds.
    ASSERT_TRUE(waitUntil([&] {
        on = grab.grabWidget(row);
        return section->styleRowOpacity() == 1.0;
    }));
    click(*section->progressBarSwitch());
    ASSERT_TRUE(waitUntil([&] { return !vm->showChapterProgressBar(); }));
    // Read as soon as the model has changed; the repaint comes later, which is why the picture is
    // waited for separately.
    EXPECT_DOUBLE_EQ(section->styleRowOpacity(), 0.45);
    QImage off;
    ASSERT_TRUE(waitUntil([&] {
        off = grab.grabWidget(row);
        return off != on;
    }));
    // The click lands on the dimmed picker. Once its events are handled the popup list must still
    // be closed, which shows that the row is inert and not merely pale.
    click(*section->stylePicker());
    QCoreApplication::processEvents();
    EXPECT_FALSE(section->stylePicker()->view()->isVisible());

    // The list stays usable: the split button still splits.
    const std::size_t chapters = vm->chapterSegments().size();
    // Puts the playhead inside the first chapter, which runs from 0 to 30 seconds, and lets the
    // seek finish before the button is pressed.
    vm->seek(5);
    settle(*vm);
    click(*section->splitButton());
    ASSERT_TRUE(waitUntil([&] { return vm->chapterSegments().size() == chapters + 1; }));
}

} // namespace
} // namespace vesk
