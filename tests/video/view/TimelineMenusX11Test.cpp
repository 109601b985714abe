// The timeline's context menus and the chapter rename dialog, opened and answered with
// real clicks and keys.
#include "TimelineWindow.h"

#include "PatternMovie.h"
#include "analysis/view/OcrResultWindowController.h"

#include "video/view/timeline/ChapterSpanView.h"
#include "video/view/timeline/SpanView.h"
#include "video/view/timeline/TimelineChrome.h"
#include "video/view/timeline/VideoChapterRenameSheet.h"

#include <QClipboard>
#include <QPainter>
#include <QPlainTextEdit>
#include <QCursor>
#include <QScreen>
#include <QLineEdit>
#include <QWidgetAction>

#include <X11/keysym.h>

namespace vesk::test {
namespace {

// Drives the timeline with real pointer and key input and checks what each context menu offers,
// what a chosen item does to the model and how many undo steps it leaves. The tests share one
// pattern: fill the model, let the view settle, turn a time and a row into a point, and open the
// menu there with a callback that inspects it and then chooses an item or closes it. RenameSheet
// builds on the same fixture and adds the dialog, whose tests type only once its field has the
// focus. Results that arrive through the event loop are polled for, not read at once.
class TimelineMenus : public TimelineTest {
protected:
    // Leaves exactly two chapters that meet at 4 s. The ids are read back from the model after
    // settling, so later lookups use the ones it really holds.
    void twoChapters() {
        model->setChapterSegments({chapter(0, 4), chapter(4, 10)});
        settle();
        first = model->chapterSegments()[0].id;
        second = model->chapterSegments()[1].id;
    }
    QPointF onChapter(double t) const { return at(xOf(t), rowY(RowKind::chapters)); }
    // Lists the item texts in menu order and leaves the separators out, so a comparison checks
    // both which items there are and their order.
    std::vector<QString> texts(const QMenu& menu) const {
        std::vector<QString> out;
        for (QAction* a : menu.actions())
            if (!a->isSeparator())
                out.push_back(a->text());
        return out;
    }
    QUuid first, second;
};

TEST_F(TimelineMenus, AChapterSpanOpensItsMenuWithAPreviewCard) {
    twoChapters();
    // Shows at the end that the callback ran: without it a menu that never opened would pass
    // unnoticed. An ASSERT inside the lambda leaves only the lambda, not the test.
    bool looked = false;
    withMenu(onChapter(2), [&](QMenu& menu) {
        looked = true;
        // Opening the menu has also selected the chapter under the pointer.
        EXPECT_EQ(model->selectedRegionId(), (RegionRef{RegionKind::chapter, first}));
        auto* card = qobject_cast<QWidgetAction*>(menu.actions().value(0));
        ASSERT_NE(card, nullptr);
        auto* preview = qobject_cast<ChapterMenuPreviewView*>(card->defaultWidget());
        ASSERT_NE(preview, nullptr);
        EXPECT_EQ(preview->title(), QStringLiteral("Chapter 1"));
        EXPECT_EQ(preview->timeText(), QStringLiteral("0:00-0:04"));
        // The chapter runs from 0 to 4 s, so the preview time is 0 + 0.12 * 4 = 0.48.
        EXPECT_NEAR(preview->timeSec(), 0.48, 1e-9); // 12 % into the chapter
        // The frame arrives after the menu opened, and shows in the card.
        EXPECT_TRUE(waitUntil([&] {
            if (preview->image().isNull())
                return false;
            // The grabbed picture can be larger than the view on a scaled screen, so the row 40
            // below the top is converted: a view 100 high grabbed at 200 is read at 40 * 200 / 100
            // = 80. Every seventh pixel between the side margins is tried, and one brighter than
            // grey 60 is enough.
            const QImage shot = grab.grabWidget(*preview);
            for (int x = 20; x < shot.width() - 20; x += 7)
                if (qGray(shot.pixel(x, 40 * shot.height() / preview->height())) > 60)
                    return true;
            return false;
        }));
        // The first chapter starts with the movie and has no marker to delete. The second begins
        // at the marker at 4 s, which is why the same item is enabled there.
        EXPECT_FALSE(item(menu, QStringLiteral("Delete Marker"))->isEnabled());
        EXPECT_TRUE(item(menu, QStringLiteral("Rename Chapter..."))->isEnabled());
        EXPECT_TRUE(item(menu, QStringLiteral("Split Chapter"))->isEnabled());
        menu.close();
    });
    EXPECT_TRUE(looked);
    // Deleting the marker at 4 s takes away the only boundary, so one chapter is left of the two.
    withMenu(onChapter(6), [&](QMenu& menu) {
        EXPECT_TRUE(item(menu, QStringLiteral("Delete Marker"))->isEnabled());
        choose(menu, QStringLiteral("Delete Marker"));
    });
    EXPECT_EQ(model->chapterSegments().size(), 1u);
}

TEST_F(TimelineMenus, WithoutAChapterTheChapterMenuExplainsWhatItCannotDo) {
    const QString tip = QStringLiteral("No chapter to rename - split first");
    // Splitting is refused close to a boundary. Without chapters the ends of the movie count: 0.02
    // and 9.97 lie 0.02 and 0.03 s from them. With chapters the join at 4 counts too: 4.02 is too
    // close, while 3.9, a tenth of a second away, is allowed.
    const struct {
        bool chapters;
        double playhead;
        bool canSplit;
    } cases[] = {{false, 5, true}, {false, 0.02, false}, {false, 9.97, false},
                 {true, 2, true},  {true, 4.02, false},  {true, 3.9, true}};
    for (const auto& c : cases) {
        // Each case replaces the chapters as a whole, so nothing carries over from the case
        // before.
        model->setChapterSegments(c.chapters ? std::vector<ChapterSegment>{chapter(0, 4), chapter(4, 10)}
                                             : std::vector<ChapterSegment>{});
        model->seek(c.playhead);
        settle();
        // The chapters row's title column: no chapter lies under it.
        withMenu(at(30, rowY(RowKind::chapters)), [&](QMenu& menu) {
            // The rename item in first place also shows that no preview card is put above it when
            // no chapter is under the pointer.
            EXPECT_EQ(texts(menu).front(), QStringLiteral("Rename Chapter..."));
            QAction* rename = item(menu, QStringLiteral("Rename Chapter..."));
            QAction* remove = item(menu, QStringLiteral("Delete Marker"));
            // Rename and delete depend on the chapter under the pointer, so they stay off even in
            // the cases that have chapters. Split depends on the playhead instead, which is why
            // its state changes from case to case.
            EXPECT_FALSE(rename->isEnabled());
            EXPECT_EQ(rename->toolTip(), tip);
            EXPECT_FALSE(remove->isEnabled());
            EXPECT_EQ(remove->toolTip(), tip);
            EXPECT_EQ(item(menu, QStringLiteral("Split Chapter"))->isEnabled(), c.canSplit)
                << c.chapters << " " << c.playhead;
            menu.close();
        });
    }
}

TEST_F(TimelineMenus, ElsewhereTheTimelineOffersTextRecognitionOfTheFrame) {
    TrimRegion t;
    t.startSec = 2;
    t.endSec = 3;
    model->setTrimRegions({t});
    settle();
    // A trim span has no menu of its own: it is selected, the playhead moves, and the
    // trim row's menu opens, ending with the timeline's item. Without the editor's
    // commands (no editor page around the timeline) adding is off.
    withMenu(at(xOf(2.5), rowY(RowKind::trim)), [&](QMenu& menu) {
        EXPECT_EQ(texts(menu), (std::vector<QString>{QStringLiteral("Add Trim Region"), QStringLiteral("Delete Trim Region"),
                                                     QStringLiteral("Extract Frame for OCR")}));
        EXPECT_FALSE(item(menu, QStringLiteral("Add Trim Region"))->isEnabled());
        EXPECT_TRUE(item(menu, QStringLiteral("Delete Trim Region"))->isEnabled());
        EXPECT_TRUE(item(menu, QStringLiteral("Extract Frame for OCR"))->isEnabled());
        // The region's id is compared with the selection, so the model has to keep the id it was
        // given.
        EXPECT_EQ(model->selectedRegionId(), (RegionRef{RegionKind::trim, t.id}));
        EXPECT_NEAR(model->playheadPosition(), 2.5, 0.01);
        menu.close();
    });
    // The title column of the speed row has no span and no row items, which leaves the timeline's
    // own item alone.
    withMenu(at(30, rowY(RowKind::speed)), [&](QMenu& menu) {
        EXPECT_EQ(texts(menu), std::vector<QString>{QStringLiteral("Extract Frame for OCR")});
        menu.close();
    });
}

// The menu item end to end: the frame at the playhead is read from the movie, its text
// recognised and shown in the result window; a frame without text shows an empty result
// and beeps.
TEST_F(TimelineMenus, ExtractFrameForOcrShowsTheFramesTextOrBeepsWithoutAny) {
    // Writes a one-second movie in which each frame is the same picture, so it doesn't matter
    // which one is read. An empty text draws nothing and leaves a plain white frame. The font size
    // is set in pixels to keep the letters equally large on any screen resolution.
    const auto movie = [&](const QString& name, const QString& text) {
        PatternMovieSettings clip;
        clip.seconds = 1;
        clip.size = QSize(640, 360);
        clip.frame = [text](int, QSize size) {
            QImage frame(size, QImage::Format_RGB32);
            frame.fill(Qt::white);
            QPainter painter(&frame);
            QFont font(QStringLiteral("DejaVu Sans"));
            font.setPixelSize(48);
            painter.setFont(font);
            painter.setPen(Qt::black);
            painter.drawText(frame.rect(), Qt::AlignCenter, text);
            return frame;
        };
        const QString file = path(name);
        const std::optional<QString> failed = writePatternMovie(file, clip);
        EXPECT_FALSE(failed) << failed.value_or(QString()).toStdString();
        return file;
    };
    // The controller and its window are shared and outlive a single case, so what one case shows
    // is still there when the next begins.
    OcrResultWindowController& results = OcrResultWindowController::shared();
    // Gives an empty string while the window is missing or hidden, so text left in a hidden window
    // can't pass for a result.
    const auto shown = [&] {
        return results.window() && results.window()->isVisible() ? results.textView()->toPlainText() : QString();
    };
    const struct {
        const char* name;
        QString text;
        int beeps;
    } cases[] = {{"Words.mp4", QStringLiteral("Quiet harbour 42"), 0}, {"Blank.mp4", QString(), 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build(1, movie(QString::fromLatin1(c.name), c.text));
        // Half a second is inside the one-second clip.
        model->setPlayheadPosition(0.5);
        // A window still visible from the previous case would end the wait below at once, before
        // the new frame has been read.
        if (results.window())
            results.window()->hide();
        // The beep counter keeps running, so only the difference from this value is compared.
        const int beeps = viewBeeps.count();
        withMenu(at(30, rowY(RowKind::speed)), [&](QMenu& menu) { choose(menu, QStringLiteral("Extract Frame for OCR")); });
        // Reading the frame and recognising its text can be slow, hence the long limit.
        ASSERT_TRUE(waitUntil([&] { return results.window() && results.window()->isVisible(); },
                              std::chrono::seconds(60)));
        // The beep may follow the window, so it is waited for. With text, the count must not have
        // moved.
        if (c.text.isEmpty()) {
            ASSERT_TRUE(waitUntil([&] { return viewBeeps.count() == beeps + 1; }));
            EXPECT_TRUE(shown().trimmed().isEmpty()) << shown().toStdString();
        } else {
            // Line breaks and repeated spaces from the recognition are folded to single spaces
            // before comparing.
            EXPECT_EQ(shown().simplified(), c.text);
            EXPECT_EQ(viewBeeps.count(), beeps);
        }
    }
    results.window()->hide();
}

TEST_F(TimelineMenus, TrackMenusAddMutesDeleteThemAndSwitchTracksWithOneStepEach) {
    build(60);
    model->setHasAudioTrack(true);
    model->setHasSeparateAudioTracks(true);
    settle();
    // The row position is read after settling, when the track flags set above have reached the
    // view.
    const double y = rowY(RowKind::mic);
    // Raised by one before each comparison below, so an action that records no step, or two, fails
    // right there.
    std::size_t steps = undoSteps();
    withMenu(at(xOf(1), y), [&](QMenu& menu) {
        EXPECT_EQ(texts(menu), (std::vector<QString>{QStringLiteral("Disable Mic Track"), QStringLiteral("Mute 5s Here"),
                                                     QStringLiteral("Clear Muted Segments")}));
        EXPECT_FALSE(item(menu, QStringLiteral("Clear Muted Segments"))->isEnabled());
        choose(menu, QStringLiteral("Mute 5s Here"));
    });
    ASSERT_EQ(model->micMuteRegions().size(), 1u);
    // The click was at 1 s, yet the range is 0 to 5 and not 1 to 6: it doesn't start at the
    // pointer, and next to the movie's start it still has its full five seconds.
    EXPECT_DOUBLE_EQ(model->micMuteRegions()[0].startSec, 0);
    EXPECT_DOUBLE_EQ(model->micMuteRegions()[0].endSec, 5);
    EXPECT_EQ(undoSteps(), ++steps);

    // A muted range offers its own "Delete Segment".
    withMenu(at(xOf(2.5), y), [&](QMenu& menu) {
        EXPECT_EQ(texts(menu), std::vector<QString>{QStringLiteral("Delete Segment")});
        choose(menu, QStringLiteral("Delete Segment"));
    });
    EXPECT_TRUE(model->micMuteRegions().empty());
    EXPECT_EQ(undoSteps(), ++steps);

    // 30 s is clear of the range that was muted, so the track's own menu opens and not the one of
    // a segment.
    withMenu(at(xOf(30), y), [&](QMenu& menu) { choose(menu, QStringLiteral("Disable Mic Track")); });
    EXPECT_FALSE(model->micTrackEnabled());
    EXPECT_EQ(undoSteps(), ++steps);
    withMenu(at(xOf(30), rowY(RowKind::systemAudio)),
             [&](QMenu& menu) { choose(menu, QStringLiteral("Disable System Track")); });
    EXPECT_FALSE(model->systemAudioTrackEnabled());
    EXPECT_EQ(undoSteps(), ++steps);
    // Without a webcam movie its row is empty and its menu does nothing.
    withMenu(at(xOf(30), rowY(RowKind::webcam)), [&](QMenu& menu) {
        // The loop accepts a menu without items as well as one whose items are all disabled.
        for (QAction* a : menu.actions())
            EXPECT_FALSE(a->isEnabled()) << a->text().toStdString();
        menu.close();
    });
}

TEST_F(TimelineMenus, SplitHereExplainsWhyItCannotSplitNextToAnEdge) {
    RecordingSegment one, two;
    one.endSec = 5;
    two.startSec = 5;
    two.endSec = 10;
    model->setRecordingSegments({one, two});
    settle();
    const double y = rowY(RowKind::recording);
    // One point right of the join the pointer is already over the second segment, but too near its
    // start to split it.
    withMenu(at(xOf(5) + 1, y), [&](QMenu& menu) {
        QAction* split = item(menu, QStringLiteral("Split Here"));
        ASSERT_NE(split, nullptr);
        EXPECT_FALSE(split->isEnabled());
        EXPECT_EQ(split->toolTip(), QStringLiteral("Too close to a segment edge to split"));
        menu.close();
    });
    // 2.5 s is far enough from the join at 5, so the split goes through and two segments become
    // three.
    withMenu(at(xOf(2.5), y), [&](QMenu& menu) { choose(menu, QStringLiteral("Split Here")); });
    EXPECT_EQ(model->recordingSegments().size(), 3u);
}

TEST_F(TimelineMenus, TheDisplayStyleSubmenuRestylesEveryChaptersRow) {
    twoChapters();
    // A second editor's timeline over the same recording.
    TimelineEditorView other(*model);
    other.resize(kWidth, kHeight);
    withMenu(onChapter(2), [&](QMenu& menu) {
        QAction* display = item(menu, QStringLiteral("Chapter Display"));
        ASSERT_NE(display, nullptr);
        QMenu* styles = display->menu();
        ASSERT_NE(styles, nullptr);
        // The styles exclude each other: one is ticked, and it is the one used when nothing else
        // was chosen.
        int checked = 0;
        for (QAction* a : styles->actions())
            checked += a->isChecked() ? 1 : 0;
        EXPECT_EQ(checked, 1);
        EXPECT_TRUE(item(*styles, QStringLiteral("Detailed Titles"))->isChecked());
        // Choosing the parent item only opens the submenu. That is a window of its own and can't
        // take a real click until it is on screen.
        choose(menu, QStringLiteral("Chapter Display"));
        ASSERT_TRUE(waitUntil([&] { return styles->windowHandle() && styles->windowHandle()->isExposed(); }));
        choose(*styles, QStringLiteral("Segment Meter"));
    });
    for (ChapterSpanView* span : spans<ChapterSpanView>(RowKind::chapters))
        EXPECT_EQ(span->displayStyle(), VideoChapterDisplayStyle::meter);
    EXPECT_EQ(Defaults::shared().string(QString::fromLatin1(VideoChapterDisplayStyles::kDefaultsKey)),
              QStringLiteral("meter"));
    // Looks at the first span only. An empty row gives titles, not meter, so the wait below can't
    // succeed without a chapter span.
    const auto styleOfOther = [&] {
        for (const auto& s : other.row(RowKind::chapters)->spanContainer()->spans())
            return dynamic_cast<ChapterSpanView&>(*s).displayStyle();
        return VideoChapterDisplayStyle::titles;
    };
    EXPECT_TRUE(waitUntil([&] { return styleOfOther() == VideoChapterDisplayStyle::meter; }));
}

// Starts each test with two untitled chapters and makes sure no dialog survives it.
class RenameSheet : public TimelineMenus {
protected:
    void SetUp() override {
        TimelineMenus::SetUp();
        twoChapters();
    }
    // A test that stopped early can leave the sheet open. It goes first, because the base class
    // then takes down the model and window it was presented with.
    void TearDown() override {
        if (VideoChapterRenameSheet* sheet = VideoChapterRenameSheet::current())
            delete sheet;
        TimelineMenus::TearDown();
    }
    // Presents the sheet for the chapter with this id. An id the model doesn't know presents
    // nothing, and the wait then fails.
    VideoChapterRenameSheet& open(const QUuid& id) {
        for (const ChapterSegment& c : model->chapterSegments())
            if (c.id == id)
                VideoChapterRenameSheet::present(c, *model, window.get());
        return waitForSheet();
    }
    // Real keys go to whatever has the focus, so being visible isn't enough: the window must also
    // be active and its title field focused before a test may type.
    VideoChapterRenameSheet& waitForSheet() {
        VideoChapterRenameSheet* sheet = nullptr;
        EXPECT_TRUE(waitUntil([&] {
            sheet = VideoChapterRenameSheet::current();
            return sheet && sheet->windowHandle() && sheet->windowHandle()->isExposed() && sheet->isActiveWindow() &&
                   sheet->titleField()->hasFocus();
        }));
        return *sheet;
    }
    // An untitled chapter and one that no longer exists both give no value; tests that need to
    // tell them apart count the chapters.
    std::optional<QString> title(const QUuid& id) const {
        for (const ChapterSegment& c : model->chapterSegments())
            if (c.id == id)
                return c.title;
        return std::nullopt;
    }
    bool closed() const { return VideoChapterRenameSheet::current() == nullptr; }
};

TEST_F(RenameSheet, OpensFromTheMenuAndReturnSavesTheTitle) {
    withMenu(onChapter(6), [&](QMenu& menu) { choose(menu, QStringLiteral("Rename Chapter...")); });
    VideoChapterRenameSheet& sheet = waitForSheet();
    EXPECT_EQ(sheet.windowTitle(), QStringLiteral("Rename Chapter..."));
    EXPECT_EQ(sheet.size(), QSize(420, 150));
    EXPECT_EQ(sheet.titleField()->text(), QString());
    // The field is empty because the chapter has no title. The placeholder shows the name it goes
    // by meanwhile, numbered from one.
    EXPECT_EQ(sheet.titleField()->placeholderText(), QStringLiteral("Chapter 2"));
    // Counted with the sheet already open, so the one step expected below belongs to the save
    // alone.
    const std::size_t steps = undoSteps();
    input.type(QStringLiteral("Intro"));
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return title(second) == QStringLiteral("Intro"); }));
    EXPECT_EQ(undoSteps(), steps + 1);
    EXPECT_TRUE(waitUntil([&] { return closed(); }));
    settle();
    EXPECT_EQ(spans<ChapterSpanView>(RowKind::chapters).at(1)->title(), QStringLiteral("Intro"));
}

// Without a window to hang from, the sheet comes up in the middle of the pointer's screen.
TEST_F(RenameSheet, WithoutAWindowItIsCentredOnThePointersScreen) {
    // The last screen: with two, not the one the timeline's window is on.
    QScreen* screen = QGuiApplication::screens().back();
    input.moveTo(QPointF(screen->geometry().topLeft() + QPoint(40, 40)));
    input.sync();
    // The pointer is moved outside Qt, so the sheet may be presented only once Qt itself reports
    // the new screen.
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::screenAt(QCursor::pos()) == screen; }));
    VideoChapterRenameSheet::present(model->chapterSegments().front(), *model, nullptr);
    VideoChapterRenameSheet& sheet = waitForSheet();
    // The centre is that of the area left free by panels, not of the whole screen.
    const QPoint centre = screen->availableGeometry().center();
    // The window manager's frame may shift the contents by its title bar.
    EXPECT_LE(std::abs(sheet.geometry().center().x() - centre.x()), 4) << sheet.geometry().x();
    EXPECT_LE(std::abs(sheet.geometry().center().y() - centre.y()), 40) << sheet.geometry().y();
}

TEST_F(RenameSheet, KeepsEightyCharactersTypedOrPasted) {
    VideoChapterRenameSheet& sheet = open(first);
    input.type(QString(81, QLatin1Char('a')));
    ASSERT_TRUE(waitUntil([&] { return sheet.titleField()->text().size() == 80; }));
    // Gives a late 81st letter the chance to arrive, as the length was already 80 before it.
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(sheet.titleField()->text(), QString(80, QLatin1Char('a')));

    sheet.titleField()->clear();
    // This character takes two UTF-16 units, so a pair with "b" is two characters but three units.
    // The limit of 80 characters keeps 40 pairs, which are 120 units. A limit in units would stop
    // after 26 pairs, a "b" and half of the next smile.
    const QString smile = QStringLiteral("\U0001F600");
    QString pasted;
    for (int i = 0; i < 50; ++i)
        pasted += QStringLiteral("b") + smile;
    QGuiApplication::clipboard()->setText(pasted); // 100 characters, 150 code units
    input.key(XK_v, Qt::ControlModifier);
    QString kept;
    for (int i = 0; i < 40; ++i)
        kept += QStringLiteral("b") + smile;
    ASSERT_TRUE(waitUntil([&] { return sheet.titleField()->text() == kept; })) << sheet.titleField()->text().size();
}

TEST_F(RenameSheet, EmptySaveEscapeAndAChapterGoneMeanwhile) {
    // An untitled chapter saved empty stays untitled and records nothing.
    const std::size_t steps = undoSteps();
    open(first);
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_EQ(undoSteps(), steps);
    EXPECT_FALSE(title(first));

    // Escape cancels.
    open(first);
    input.type(QStringLiteral("Draft"));
    input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_FALSE(title(first));
    EXPECT_EQ(undoSteps(), steps);

    // The chapter deleted while the sheet is open: Save beeps and closes.
    VideoChapterRenameSheet& sheet = open(second);
    input.type(QStringLiteral("Gone"));
    // The chapter is removed only after the typing has arrived, so the save has a real change that
    // it can't apply.
    ASSERT_TRUE(waitUntil([&] { return sheet.titleField()->text() == QStringLiteral("Gone"); }));
    model->deleteChapterMarker(second);
    const int beeps = viewBeeps.count();
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return closed(); }));
    EXPECT_EQ(viewBeeps.count(), beeps + 1);
    // The failed save hasn't brought the deleted chapter back.
    EXPECT_EQ(model->chapterSegments().size(), 1u);
}

} // namespace
} // namespace vesk::test
