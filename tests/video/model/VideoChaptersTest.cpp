// Chapters: splitting, marker deletion, range and edge moves, titles, colours, skipping,
// the tiled reading and the opening defaults.

#include "support/video/VideoModelFixture.h"

#include <limits>

namespace vesk::test {
namespace {

// Holds the bounds of a chapter alone, so that lists can be compared without their ids. The
// defaulted comparison is exact, with no tolerance for rounding.
struct Span {
    double start;
    double end;
    bool operator==(const Span&) const = default;
};

// GoogleTest finds this through the namespace of Span and prints failures as [0, 10] instead of
// raw bytes.
void PrintTo(const Span& s, std::ostream* os) { *os << "[" << s.start << ", " << s.end << "]"; }

// Keeps the stored order and does not sort, so a comparison also checks the order of the chapters.
std::vector<Span> spans(const std::vector<ChapterSegment>& chapters) {
    std::vector<Span> out;
    for (const ChapterSegment& c : chapters)
        out.push_back({c.startSec, c.endSec});
    return out;
}

// Title, colour and skip flag stay at their defaults. The id does too, and the tests rely on two
// calls giving different ids.
ChapterSegment chapterOf(double start, double end) {
    ChapterSegment c;
    c.startSec = start;
    c.endSec = end;
    return c;
}

class VideoChaptersTest : public VideoModelTest {
protected:
    // The 30 s duration is the right-hand bound that the expected spans below depend on.
    void SetUp() override { model = makeModel(Setup().withDuration(30)); }
    // Releasing a model writes its pending edits. Cancelling here keeps these tests from leaving a
    // project file behind.
    void TearDown() override { model->cancelPendingAutosave(); }

    // Gives nullopt when nothing is selected and also when the selection is a region of another
    // kind.
    std::optional<QUuid> selectedChapter() const {
        const auto& s = model->selectedRegionId();
        return s && s->kind == RegionKind::chapter ? std::optional(s->id) : std::nullopt;
    }

    std::unique_ptr<VideoEditorVM> model;
};

TEST_F(VideoChaptersTest, SplitsAtATimeOrRefuses) {
    struct Case {
        const char* name;
        std::vector<Span> before;
        double time;
        bool beep;
        std::vector<Span> after; // empty: refused, nothing changed
    };
    // Both pieces must be at least 0.1 s long. A cut at 0.05 or 29.95 leaves 0.05 s at one end,
    // 10.04 leaves 0.04 s after the marker at 10, and 10.05 halves a chapter of 0.1 s. Without
    // stored chapters the whole 30 s counts as one, so a cut at 10 gives two.
    const Case cases[] = {
        {"no chapters, at 10", {}, 10, true, {{0, 10}, {10, 30}}},
        {"too near the start, with beep", {}, 0.05, true, {}},
        {"too near the end, without beep", {}, 29.95, false, {}},
        {"inside a chapter", {{0, 10}, {10, 20}, {20, 30}}, 15, true, {{0, 10}, {10, 15}, {15, 20}, {20, 30}}},
        {"too near a marker", {{0, 10}, {10, 20}, {20, 30}}, 10.04, true, {}},
        {"a 0.1 s chapter", {{0, 10}, {10, 10.1}, {10.1, 30}}, 10.05, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ChapterSegment> chapters;
        for (const Span& s : c.before)
            chapters.push_back(chapterOf(s.start, s.end));
        model->setChapterSegments(chapters);
        // Cleared so that a selection found after the split must have been made by the split.
        model->setSelectedRegionId(std::nullopt);
        const int beeps = beeper.count;
        const std::size_t undoSteps = model->undoStack().size();

        const bool split = model->splitChapter(c.time, c.beep);
        EXPECT_EQ(split, !c.after.empty());
        if (split) {
            EXPECT_EQ(spans(model->chapterSegments()), c.after);
            EXPECT_EQ(model->undoStack().size(), undoSteps + 1);
            // The later piece is new and selected.
            const auto later = std::find_if(model->chapterSegments().begin(), model->chapterSegments().end(),
                                            [&](const ChapterSegment& s) { return s.startSec == c.time; });
            ASSERT_NE(later, model->chapterSegments().end());
            EXPECT_EQ(selectedChapter(), later->id);
        } else {
            // A refusal leaves the chapters and the undo stack alone. It beeps once if the caller
            // asked for a beep.
            EXPECT_EQ(spans(model->chapterSegments()), c.before);
            EXPECT_EQ(model->undoStack().size(), undoSteps);
            EXPECT_EQ(beeper.count, beeps + (c.beep ? 1 : 0));
        }
    }
}

TEST_F(VideoChaptersTest, SplittingAGivenChapterFallsBackToItsMidpoint) {
    ChapterSegment first = chapterOf(0, 10);
    ChapterSegment middle = chapterOf(10, 20);
    middle.title = QStringLiteral("Setup");
    middle.colorRGBA = CodableColor{1, 0, 0, 1};
    middle.isSkipped = true;
    ChapterSegment tiny = chapterOf(20, 20.1);
    model->setChapterSegments({first, middle, tiny, chapterOf(20.1, 30)});

    // 10.04 is only 0.04 s after the chapter's start, too close to cut. The last argument allows
    // the fallback, so the cut lands at (10 + 20) / 2 = 15.
    EXPECT_TRUE(model->splitChapter(middle.id, 10.04, false, true));
    const std::vector<ChapterSegment>& after = model->chapterSegments();
    ASSERT_EQ(after.size(), 5u);
    EXPECT_EQ(spans({after[1], after[2]}), (std::vector<Span>{{10, 15}, {15, 20}}));
    // The left piece keeps everything; the right piece keeps only the skip flag.
    EXPECT_EQ(after[1].id, middle.id);
    EXPECT_EQ(after[1].title, middle.title);
    EXPECT_EQ(after[1].colorRGBA, middle.colorRGBA);
    EXPECT_TRUE(after[2].isSkipped);
    EXPECT_FALSE(after[2].title);
    EXPECT_FALSE(after[2].colorRGBA);

    const int beeps = beeper.count;
    // The fallback does not help here: even the midpoint of 20 to 20.1 leaves pieces of 0.05 s, so
    // the split is refused with a beep.
    EXPECT_FALSE(model->splitChapter(tiny.id, 20.05, true, true));
    EXPECT_EQ(beeper.count, beeps + 1);
}

TEST_F(VideoChaptersTest, SplitAtThePlayheadOnAMarkerSplitsAtAMidpoint) {
    ChapterSegment a = chapterOf(0, 10);
    ChapterSegment b = chapterOf(10, 20);
    ChapterSegment c = chapterOf(20, 30);
    // Selected chapter: its midpoint. Nothing selected: the chapter found at the playhead.
    for (const auto& [selection, expected] : {std::pair{std::optional(c.id), Span{20, 25}},
                                              std::pair{std::optional<QUuid>(), Span{10, 15}}}) {
        model->setChapterSegments({a, b, c});
        model->setSelectedRegionId(selection ? std::optional(RegionRef{RegionKind::chapter, *selection}) : std::nullopt);
        model->setPlayheadPosition(10.03);
        ASSERT_TRUE(model->splitChapterAtPlayhead());
        const auto& after = model->chapterSegments();
        EXPECT_TRUE(std::any_of(after.begin(), after.end(),
                                [&](const ChapterSegment& s) { return Span{s.startSec, s.endSec} == expected; }));
    }
}

TEST_F(VideoChaptersTest, DeletingAMarkerGivesItsTimeToTheChapterBefore) {
    ChapterSegment a = chapterOf(0, 10);
    a.title = QStringLiteral("Intro");
    a.colorRGBA = CodableColor{1, 0, 0, 1};
    ChapterSegment b = chapterOf(10, 20);
    model->setChapterSegments({b, a}); // stored out of start order
    model->setSelectedRegionId(RegionRef{RegionKind::chapter, b.id});

    // The chapter starting at 0 has no marker before it. It is stored second, so the answer must
    // come from start times and not from list positions.
    EXPECT_FALSE(model->canDeleteChapterMarker(a.id));
    EXPECT_TRUE(model->canDeleteChapterMarker(b.id));
    ASSERT_TRUE(model->deleteChapterMarker(b.id));
    ASSERT_EQ(model->chapterSegments().size(), 1u);
    const ChapterSegment& merged = model->chapterSegments()[0];
    EXPECT_EQ(merged.id, a.id);
    EXPECT_EQ(Span(merged.startSec, merged.endSec), (Span{0, 20}));
    EXPECT_EQ(merged.title, a.title);
    EXPECT_EQ(merged.colorRGBA, a.colorRGBA);
    // The selected chapter no longer exists, so the selection moves to the one that absorbed it.
    EXPECT_EQ(selectedChapter(), a.id);

    const int beeps = beeper.count;
    // Two refusals, each with a beep: the remaining chapter is now the first, and the other id is
    // unknown.
    EXPECT_FALSE(model->deleteChapterMarker(a.id));
    EXPECT_FALSE(model->deleteChapterMarker(QUuid::createUuid()));
    EXPECT_EQ(beeper.count, beeps + 2);
    // A single undo brings both chapters back, so the refused deletions have added no undo steps
    // of their own.
    model->undo();
    EXPECT_EQ(model->chapterSegments().size(), 2u);
}

TEST_F(VideoChaptersTest, RangeAndEdgeMovesKeepChaptersAtLeastATenthLong) {
    ChapterSegment a = chapterOf(0, 10);
    ChapterSegment b = chapterOf(10, 20);
    model->setChapterSegments({a, b});
    // A range of 0.05 s is below the minimum, so the call changes nothing.
    model->updateChapterRange(b.id, 5, 5.05);
    EXPECT_EQ(spans(model->chapterSegments()), (std::vector<Span>{{0, 10}, {10, 20}}));
    // The start is raised from -3 to 0. The neighbour is not moved along, so a gap from 8 to 10
    // remains, unlike with the edge moves below.
    model->updateChapterRange(a.id, -3, 8);
    EXPECT_EQ(spans(model->chapterSegments()), (std::vector<Span>{{0, 8}, {10, 20}}));

    struct Case {
        double to;
        double boundary;
    };
    // The edge is shared by 0 to 10 and 10 to 20, and both sides must keep 0.1 s. The target 0.05
    // is therefore raised to 0.1 and 25 is lowered to 20 - 0.1 = 19.9, while 4 is used as given.
    for (const Case c : {Case{0.05, 0.1}, Case{25, 19.9}, Case{4, 4}}) {
        SCOPED_TRACE(c.to);
        model->setChapterSegments({chapterOf(0, 10), b});
        // The first chapter is made anew in each round, so its id has to be read back from the
        // model.
        const QUuid first = model->chapterSegments()[0].id;
        model->setSelectedRegionId(std::nullopt);
        ASSERT_TRUE(model->moveChapterEdge(b.id, true, c.to));
        EXPECT_EQ(spans(model->chapterSegments()), (std::vector<Span>{{0, c.boundary}, {c.boundary, 20}}));
        EXPECT_EQ(selectedChapter(), b.id);
        EXPECT_FALSE(model->moveChapterEdge(first, true, 5)); // the first chapter has no leading edge
    }
}

TEST_F(VideoChaptersTest, TheTiledReadingAndTheLookupAtATime) {
    ChapterSegment a = chapterOf(0, 5);
    ChapterSegment b = chapterOf(3, 10);
    b.isSkipped = true;
    model->setChapterSegments({a, b});
    // The stored chapters overlap and stop at 10. In the tiled reading a chapter ends where the
    // next one starts and the last one runs to the end of the movie, so 0 to 5 becomes 0 to 3 and
    // 3 to 10 becomes 3 to 30. The active list then leaves out the skipped one.
    EXPECT_EQ(spans(model->normalizedChapters()), (std::vector<Span>{{0, 3}, {3, 30}}));
    EXPECT_EQ(spans(model->activeChapters()), (std::vector<Span>{{0, 3}}));

    // The end of the movie still belongs to the last chapter, and a time before 0 to the first.
    // NaN cannot be placed and finds nothing.
    EXPECT_EQ(model->chapter(30)->id, b.id);
    EXPECT_EQ(model->chapter(2.9)->id, a.id);
    EXPECT_EQ(model->chapter(-4)->id, a.id);
    EXPECT_FALSE(model->chapter(std::numeric_limits<double>::quiet_NaN()));
}

TEST_F(VideoChaptersTest, TitlesAreCutAtEightyUserPerceivedCharacters) {
    std::vector<ChapterSegment> chapters;
    for (int i = 0; i < 10; ++i)
        chapters.push_back(chapterOf(i * 3, i * 3 + 3));
    // A title of spaces counts as no title, so the chapter is shown by its position.
    chapters[1].title = QStringLiteral("   ");
    model->setChapterSegments(chapters);
    EXPECT_EQ(model->chapterTitle(model->chapterSegments()[1]), QStringLiteral("Chapter 2"));

    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character, 8 UTF-16 units
    const QString accented = QStringLiteral("e\u0301");                               // one character, 2 units
    struct Case {
        QString given;
        QString stored;
    };
    // Counting UTF-16 units would go wrong here. Eighty families take 640 units, and 79 letters
    // plus the accented e take 81. In the emoji row a cut at 80 units would split a surrogate
    // pair.
    const Case cases[] = {
        {QString(100, u'x'), QString(80, u'x')},
        {family.repeated(100), family.repeated(80)},
        {QString(79, u'a') + accented + QStringLiteral("zz"), QString(79, u'a') + accented},
        {QString(79, u'a') + QStringLiteral("\U0001F600\U0001F600"), QString(79, u'a') + QStringLiteral("\U0001F600")},
        {QStringLiteral("  Padded  "), QStringLiteral("  Padded  ")}, // stored as given, shown trimmed
    };
    const QUuid id = model->chapterSegments()[0].id;
    for (const Case& c : cases) {
        model->renameChapter(id, c.given);
        EXPECT_EQ(model->chapterSegments()[0].title, c.stored);
    }
    EXPECT_EQ(model->chapterTitle(model->chapterSegments()[0]), QStringLiteral("Padded"));
    const int beeps = beeper.count;
    // A null string clears the title and is not an error, hence no beep.
    model->renameChapter(id, QString());
    EXPECT_FALSE(model->chapterSegments()[0].title);
    EXPECT_EQ(beeper.count, beeps);

    // Several: numbered in start order whatever the stored order; blank clears.
    std::vector<ChapterSegment> three{chapterOf(20, 30), chapterOf(0, 10), chapterOf(10, 20)};
    model->setChapterSegments(three);
    // The name is trimmed before the number is added. The chapter stored first starts at 20 and is
    // the third in time, so it becomes "Take 3".
    model->renameChapters({three[0].id, three[1].id, three[2].id}, QStringLiteral(" Take "));
    EXPECT_EQ(model->chapterSegments()[0].title, QStringLiteral("Take 3"));
    EXPECT_EQ(model->chapterSegments()[1].title, QStringLiteral("Take 1"));
    EXPECT_EQ(model->chapterSegments()[2].title, QStringLiteral("Take 2"));
    // A blank name clears the titles and does not leave bare numbers.
    model->renameChapters({three[0].id, three[1].id, three[2].id}, QStringLiteral(" \n"));
    for (const ChapterSegment& c : model->chapterSegments())
        EXPECT_FALSE(c.title);
}

TEST_F(VideoChaptersTest, ColoursAreNormalisedAndUncolouredChaptersTakeThePalette) {
    std::vector<ChapterSegment> chapters;
    for (int i = 0; i < 10; ++i)
        chapters.push_back(chapterOf(i * 3, i * 3 + 3));
    model->setChapterSegments(chapters);
    // The palette starts again when it runs out: the tenth chapter, at index 9, takes entry 1.
    EXPECT_EQ(model->chapterColor(model->chapterSegments()[9]), VideoEditorVM::chapterPalette()[1]);

    const QUuid id = chapters[0].id;
    // Components are limited to 0 to 1, so 2 becomes 1 and -1 becomes 0. The missing alpha is
    // taken as 1.
    model->setChapterColor(id, std::vector<double>{0.5, 2, -1});
    EXPECT_EQ(model->chapterSegments()[0].colorRGBA, (CodableColor{0.5, 1, 0, 1}));
    const std::size_t steps = model->undoStack().size();
    // Setting an equal colour must not add an undo step that would appear to do nothing.
    model->setChapterColor(id, std::vector<double>{0.5, 1, 0, 1}); // the colour it has
    EXPECT_EQ(model->undoStack().size(), steps);
    // Two components do not make a colour, so the chapter loses its own and falls back to the
    // palette.
    model->setChapterColor(id, std::vector<double>{1, 0});
    EXPECT_FALSE(model->chapterSegments()[0].colorRGBA);

    model->setAllChapterColors(std::vector<double>{0, 0, 1, 0.5});
    for (const ChapterSegment& c : model->chapterSegments())
        EXPECT_EQ(c.colorRGBA, (CodableColor{0, 0, 1, 0.5}));

    // Two of ten chapters are skipped, which leaves 8 active. The ids of the local list still work
    // because the model keeps the ids it is given.
    model->setChaptersSkipped({chapters[2].id, chapters[3].id}, true);
    EXPECT_EQ(model->activeChapters().size(), 8u);
}

TEST_F(VideoChaptersTest, OpeningDefaultsMakeOneSegmentAndChapterOrOnePerSegment) {
    // Starts from a model without segments or chapters, so both defaults have to cover the full 30
    // s.
    model->ensureDefaultSegmentsAndChapters();
    ASSERT_EQ(model->recordingSegments().size(), 1u);
    EXPECT_TRUE(model->recordingSegments()[0].isEnabled);
    EXPECT_EQ(spans(model->chapterSegments()), (std::vector<Span>{{0, 30}}));

    RecordingSegment first{QUuid::createUuid(), 0, 12, true, QStringLiteral("One")};
    RecordingSegment second{QUuid::createUuid(), 12, 30, true, QStringLiteral("Two")};
    model->setRecordingSegments({first, second});
    // The call above has already stored a chapter. Emptying the list makes the next call build
    // chapters again, this time from the two recording segments.
    model->setChapterSegments({});
    model->ensureDefaultSegmentsAndChapters();
    EXPECT_EQ(spans(model->chapterSegments()), (std::vector<Span>{{0, 12}, {12, 30}}));
    // The new chapters take over the titles of the segments as well as their ranges.
    EXPECT_EQ(model->chapterSegments()[1].title, QStringLiteral("Two"));
}

} // namespace
} // namespace vesk::test
