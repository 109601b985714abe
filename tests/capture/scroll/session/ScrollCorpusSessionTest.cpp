// Whole scroll sessions over the corpus of pages (tests/support/ScrollCorpus): the real
// loop, acquisition and registration on a manual clock, over a program played in process
// that scrolls as Qt, GTK and browsers do. Every page must come out row for row; a page
// whose rows cannot tell one position from another may instead say it may be incomplete,
// never come out wrong without a word.

#include "ScrollCorpus.h"

#include "LogLines.h"

#include <gtest/gtest.h>

#include <QDir>

using namespace vesk;
using vesk::test::CorpusPage;
using vesk::test::ScrollPage;

class Corpus : public testing::TestWithParam<CorpusPage> {};

INSTANTIATE_TEST_SUITE_P(Pages, Corpus, testing::ValuesIn(test::scrollCorpus()),
                         [](const testing::TestParamInfo<CorpusPage>& info) { return std::string(info.param.name); });

TEST_P(Corpus, EveryRowOfThePageOrAWordThatItMayBeIncomplete) {
    const CorpusPage& page = GetParam();
    AppLogger::shared().setRecentLogs({});
    const test::CorpusRun run = test::runCorpusPage(page);
    ASSERT_TRUE(run.result) << "the run gave nothing";
    std::printf("corpus %s: %dx%d, first different row %d, incomplete %d, exact steps %d / %d, frames %zu\n", page.name,
                run.result->image.width(), run.result->image.height(), run.firstDifferentRow,
                int(run.result->isIncomplete), run.exactSteps, run.steps, run.registered.size());
    if (run.firstDifferentRow != -1 || run.result->isIncomplete) {
        run.result->image.save(QDir::current().filePath(QStringLiteral("scroll-corpus-%1.png").arg(QLatin1String(page.name))));
        for (const QString& line : test::loggedLines())
            if (line.contains(QStringLiteral("[ScrollSession]")))
                std::printf("  %s\n", qPrintable(line));
    }
    if (page.kind == ScrollPage::Kind::repeated) {
        // Identical rows: only the scroll distance tells one offset from another, and not at
        // the first step or where the page's end stopped a step short.
        EXPECT_TRUE(run.firstDifferentRow == -1 || run.result->isIncomplete);
        return;
    }
    EXPECT_EQ(run.firstDifferentRow, -1);
    EXPECT_FALSE(run.result->isIncomplete);
    EXPECT_EQ(run.exactSteps, run.steps);
}
