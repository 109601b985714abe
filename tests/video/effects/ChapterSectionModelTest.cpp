// The Chapter section's rules over a real editor: which chapters a search matches, the
// batch and card writes with their undo steps, the colours, the time fields' limits and
// the split tooltip.
#include "foundation/Cfg.h"
#include "support/video/VideoModelFixture.h"
#include "video/effects/model/ChapterSectionModel.h"
#include "video/effects/model/PanelFunctions.h"
#include "video/effects/model/VideoEffectsPanelModel.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Each test gets a fresh sixty-second editor. The members must stay in this order, since panel is
// built from vm and section from panel.
class ChapterSectionRules : public test::VideoModelTest {
protected:
    std::shared_ptr<VideoEditorVM> vm = makeModel(Setup().withDuration(60));
    VideoEffectsPanelModel panel{vm};
    ChapterSectionModel section{panel};

    // `count` chapters of equal length over the movie, titled as given ("" for none).
    void makeChapters(int count, const std::vector<QString>& titles = {}) {
        std::vector<ChapterSegment> chapters;
        // Twenty chapters come out at 3 s each, two at 30 s; the expected times in the tests below
        // rest on this division.
        const double length = vm->duration() / count;
        for (int i = 0; i < count; ++i) {
            ChapterSegment chapter;
            chapter.startSec = i * length;
            chapter.endSec = (i + 1) * length;
            // The list of titles may be shorter than count. A missing or empty entry leaves title
            // unset, so the chapter shows its numbered default.
            if (std::size_t(i) < titles.size() && !titles[std::size_t(i)].isEmpty())
                chapter.title = titles[std::size_t(i)];
            chapters.push_back(chapter);
        }
        vm->setChapterSegments(chapters);
    }
    // Looks up each match by id in the full ordered list and gives its place counted from 1. The
    // numbers keep the filter's order, so the comparisons check that too.
    std::vector<int> matchingNumbers(const QString& query) const {
        const auto all = section.orderedChapters();
        std::vector<int> numbers;
        for (const ChapterSegment& chapter : section.filteredChapters(query))
            for (std::size_t i = 0; i < all.size(); ++i)
                if (all[i].id == chapter.id)
                    numbers.push_back(int(i) + 1);
        return numbers;
    }
    const ChapterSegment& at(int number) const {
        // The returned reference points into this one vector, which the next call refills, so a
        // chapter needed later has to be copied. vector::at throws for a number past the end, and
        // for 0 as well, because 0 - 1 wraps to a huge size_t.
        static thread_local std::vector<ChapterSegment> ordered;
        ordered = section.orderedChapters();
        return ordered.at(std::size_t(number - 1));
    }
};

TEST_F(ChapterSectionRules, OrderIsByStartThenEndAndKeepsEqualChaptersInStoredOrder) {
    ChapterSegment a{QUuid::createUuid(), 10, 20, QStringLiteral("a"), std::nullopt, false};
    ChapterSegment b{QUuid::createUuid(), 0, 10, QStringLiteral("b"), std::nullopt, false};
    ChapterSegment c{QUuid::createUuid(), 10, 15, QStringLiteral("c"), std::nullopt, false};
    ChapterSegment d{QUuid::createUuid(), 10, 15, QStringLiteral("d"), std::nullopt, false};
    std::vector<QString> titles;
    // b starts at 0 and leads. The other three start at 10; c and d end at 15, before a at 20, and
    // as they tie on both times they must keep the order they were passed in.
    for (const auto& chapter : ChapterSectionModel::ordered({a, b, c, d}))
        titles.push_back(*chapter.title);
    EXPECT_EQ(titles, (std::vector<QString>{"b", "c", "d", "a"}));
}

TEST_F(ChapterSectionRules, SearchMatchesTitleNumberAndRangeLiterally) {
    // 20 chapters of 3 s: the third is untitled, the first says INTRO.
    makeChapters(20, {QStringLiteral("INTRO scene"), QStringLiteral("Setup")});
    struct Case {
        const char* query;
        std::vector<int> expected;
    };
    // Chapter n runs from 3(n-1) to 3n seconds. For "1", chapters 4 to 8 match through their
    // ranges, while 2, 3 and 9 (0:24 – 0:27) hold no 1. "0:3" begins with chapter 10, which ends
    // at 0:30, and stops with 14, which starts at 0:39. "chapter 3" misses 13, whose title reads
    // "Chapter 13". The regex signs count as plain characters, and blank text matches the whole
    // list.
    const Case cases[] = {
        {"  Intro  ", {1}},
        {"chapter 3", {3}},
        {"CHAPTER 3", {3}},
        // Number 1 and 10-19, plus ranges holding a 1 ("0:09 – 0:12" of chapter 4, "0:57 – 1:00" of 20).
        {"1", {1, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {"0:3", {10, 11, 12, 13, 14}},
        {"0:3[", {}},
        {".*", {}},
        {"", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        {" \n ", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(matchingNumbers(QString::fromUtf8(c.query)), c.expected);
    }
}

TEST_F(ChapterSectionRules, DefaultTitleFollowsTheChapterAfterAMarkerGoes) {
    makeChapters(3);
    const QUuid third = at(3).id;
    EXPECT_EQ(section.headerTitle(at(3)), QStringLiteral("Chapter 3"));
    ASSERT_TRUE(vm->deleteChapterMarker(at(2).id));
    EXPECT_EQ(at(2).id, third);
    EXPECT_EQ(section.headerTitle(at(2)), QStringLiteral("Chapter 2"));
    EXPECT_EQ(matchingNumbers(QStringLiteral("chapter 2")), std::vector<int>{2});
    EXPECT_TRUE(matchingNumbers(QStringLiteral("chapter 3")).empty());
}

TEST_F(ChapterSectionRules, BatchRenameNumbersTheMatchesAndAnEmptyPrefixClearsThem) {
    // Chapters 2 and 5 are the two that match, so the names Part 1 and Part 2 below show that the
    // numbering counts matches, not chapter numbers.
    makeChapters(6, {"", QStringLiteral("keep a"), "", "", QStringLiteral("keep b")});
    panel.setChapterSearchText(QStringLiteral("keep"));
    panel.setChapterBatchPrefix(QStringLiteral("Part"));
    const std::size_t steps = vm->undoStack().size();
    section.renameMatchingChapters();
    EXPECT_EQ(vm->undoStack().size(), steps + 1);
    EXPECT_EQ(at(2).title, QStringLiteral("Part 1"));
    EXPECT_EQ(at(5).title, QStringLiteral("Part 2"));
    EXPECT_FALSE(at(1).title.has_value());

    // The rename has replaced both titles, so the old search would now find nothing; the new one
    // matches them regardless of case.
    panel.setChapterSearchText(QStringLiteral("part"));
    panel.setChapterBatchPrefix(QString());
    section.renameMatchingChapters();
    EXPECT_FALSE(at(2).title.has_value());
    EXPECT_FALSE(at(5).title.has_value());
    EXPECT_EQ(section.headerTitle(at(5)), QStringLiteral("Chapter 5"));
}

TEST_F(ChapterSectionRules, SkipMatchingRecordsOneStepAndNoneWhenNothingChanges) {
    makeChapters(4);
    panel.setChapterSearchText(QStringLiteral("chapter"));
    const std::size_t steps = vm->undoStack().size();
    section.setMatchingChaptersSkipped(true);
    EXPECT_EQ(vm->undoStack().size(), steps + 1);
    for (int n = 1; n <= 4; ++n)
        EXPECT_TRUE(section.skipped(at(n)));
    section.setMatchingChaptersSkipped(true);
    EXPECT_EQ(vm->undoStack().size(), steps + 1);
    section.setMatchingChaptersSkipped(false);
    EXPECT_FALSE(section.skipped(at(1)));
}

TEST_F(ChapterSectionRules, TitleFieldWritesEveryChangeAsItsOwnStep) {
    makeChapters(2);
    // A copy, because at() would overwrite a reference. title() and headerTitle() go by its id and
    // return the chapter's present text, not the text held in this copy.
    const ChapterSegment card = at(2);
    const std::size_t steps = vm->undoStack().size();
    section.setTitle(card.id, QStringLiteral("I"));
    section.setTitle(card.id, QStringLiteral("In"));
    EXPECT_EQ(vm->undoStack().size(), steps + 2);
    vm->undo();
    EXPECT_EQ(section.title(card), QStringLiteral("I"));

    // Spaces only: stored as typed, the header falls back to the default title.
    section.setTitle(card.id, QStringLiteral("   "));
    EXPECT_EQ(section.title(card), QStringLiteral("   "));
    EXPECT_EQ(section.headerTitle(card), QStringLiteral("Chapter 2"));

    section.setTitle(card.id, QString(10'000, u'x'));
    EXPECT_EQ(section.title(card), QString(80, u'x'));
}

TEST_F(ChapterSectionRules, TimeFieldsClampRefuseShortChaptersAndRecordNoStep) {
    makeChapters(2);
    const ChapterSegment first = at(1);
    const ChapterSegment second = at(2);
    const std::size_t steps = vm->undoStack().size();
    section.setEnd(second, 10'000);
    EXPECT_DOUBLE_EQ(section.endSec(second), 60);
    section.setStart(first, -5);
    EXPECT_DOUBLE_EQ(section.startSec(first), 0);
    // Above End - 0.1: nothing changes.
    section.setStart(second, 59.95);
    // The latest allowed start is 60 - 0.1 = 59.9, so 59.95 is refused outright and not pulled
    // back to 59.9, unlike the out-of-range values above.
    EXPECT_DOUBLE_EQ(section.startSec(second), 30);
    section.setStart(second, 40);
    EXPECT_DOUBLE_EQ(section.startSec(second), 40);
    EXPECT_EQ(vm->undoStack().size(), steps);
    EXPECT_TRUE(vm->isAutosavePending());
}

TEST_F(ChapterSectionRules, CardsFallBackToTheirCopyOnceTheChapterHasGone) {
    makeChapters(2, {"", QStringLiteral("Gone")});
    ChapterSegment copy = at(2);
    copy.isSkipped = true;
    ASSERT_TRUE(vm->deleteChapterMarker(copy.id));
    EXPECT_FALSE(section.skipped(copy));
    // Neither the skip flag nor the title comes from the copy, which still says true and "Gone".
    // The two times below do come from it.
    EXPECT_EQ(section.title(copy), QString());
    EXPECT_DOUBLE_EQ(section.startSec(copy), 30);
    EXPECT_DOUBLE_EQ(section.endSec(copy), 60);
    // Writes to a chapter that has gone change nothing.
    const auto before = vm->chapterSegments();
    section.setStart(copy, 10);
    EXPECT_EQ(vm->chapterSegments(), before);
}

TEST_F(ChapterSectionRules, ColoursArePickedOpaqueAndResetToThePalette) {
    makeChapters(9);
    section.pickColor(at(1).id, CodableColor{0.2, 0.4, 0.6, 0.3});
    EXPECT_EQ(at(1).colorRGBA, (CodableColor{0.2, 0.4, 0.6, 1}));
    // Shown through a screen colour: equal to its code.
    EXPECT_EQ(hexString(section.allChaptersDisplayColor()), QStringLiteral("#336699"));
    section.resetColor(at(1).id);
    EXPECT_FALSE(at(1).colorRGBA.has_value());
    // The ninth chapter comes round to the first one's palette colour.
    EXPECT_EQ(section.chapterDisplayColor(at(1)), section.chapterDisplayColor(at(9)));
    EXPECT_NE(section.chapterDisplayColor(at(1)), section.chapterDisplayColor(at(2)));

    section.pickAllColors(CodableColor{1, 0, 0, 0.5});
    for (int n = 1; n <= 9; ++n)
        EXPECT_EQ(at(n).colorRGBA, (CodableColor{1, 0, 0, 1}));
    section.resetAllColors();
    EXPECT_FALSE(at(5).colorRGBA.has_value());

    vm->setChapterSegments({});
    EXPECT_EQ(section.allChaptersDisplayColor(), CodableColor::fromQColor(SystemColors::dark(SystemColor::teal)));
}

TEST_F(ChapterSectionRules, SelectionAndGoToStart) {
    makeChapters(3);
    const ChapterSegment second = at(2);
    section.goToChapterStart(second);
    EXPECT_TRUE(section.isSelected(second.id));
    EXPECT_FALSE(section.isSelected(at(1).id));
    // The selection is read at once, but the playhead after settling, since the seek needs time.
    // The second of three chapters starts at 20 s.
    settle(*vm);
    EXPECT_NEAR(vm->playheadPosition(), 20, 0.05);
}

TEST_F(ChapterSectionRules, SplitTooltipShowsTheCommandLetterWithCtrl) {
    EXPECT_EQ(ChapterSectionModel::splitChapterHelp(QStringLiteral("B")), QStringLiteral("Split Chapter (Ctrl+B)"));
    EXPECT_EQ(ChapterSectionModel::splitChapterHelp(QStringLiteral("K")), QStringLiteral("Split Chapter (Ctrl+K)"));
    EXPECT_EQ(ChapterSectionModel::splitChapterHelp(std::nullopt), QStringLiteral("Split Chapter"));

    Cfg& cfg = Cfg::shared();
    // Cfg::shared() serves the whole process, so the overrides are saved here and put back at the
    // end. The checks between are EXPECTs, which go on after a failure; an ASSERT there could
    // leave the test before the restore.
    const ShortcutOverrides saved = cfg.commandShortcutOverrides();
    EXPECT_EQ(ChapterSectionModel::splitChapterHelp(cfg), QStringLiteral("Split Chapter (Ctrl+B)"));
    cfg.setCommandShortcutOverrides({{QStringLiteral("splitChapter"), QStringLiteral("K")}});
    EXPECT_EQ(ChapterSectionModel::splitChapterHelp(cfg), QStringLiteral("Split Chapter (Ctrl+K)"));
    // An empty override takes the shortcut away: the tooltip drops the brackets instead of falling
    // back to B.
    cfg.setCommandShortcutOverrides({{QStringLiteral("splitChapter"), QString()}});
    EXPECT_EQ(ChapterSectionModel::splitChapterHelp(cfg), QStringLiteral("Split Chapter"));
    cfg.setCommandShortcutOverrides(saved);
}

} // namespace
} // namespace vesk
