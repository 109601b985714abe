// The result records' equality and hashing, and reading order on synthetic boxes,
// including the chains that make a tolerance comparison intransitive.
#include "analysis/OcrResult.h"
#include "analysis/ReadingOrder.h"

#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace vesk {
namespace {

OcrTextBlock block(const char* text, double x, double y, double w = 0.1, double h = 0.02) {
    return {QString::fromUtf8(text), QRectF(x, y, w, h)};
}

QStringList textsOf(const std::vector<OcrTextBlock>& blocks) {
    QStringList texts;
    for (const OcrTextBlock& b : blocks)
        texts << b.text;
    return texts;
}

std::vector<OcrTextBlock> sorted(std::vector<OcrTextBlock> blocks) {
    ReadingOrder::sort(blocks, [](const OcrTextBlock& a, const OcrTextBlock& b) {
        return ReadingOrder::precedes(a.normalizedBoundingBox, b.normalizedBoundingBox);
    });
    return blocks;
}

TEST(OcrResult, BoxesCompareAndHashAsStandardisedRectangles) {
    const OcrTextBlock plain = block("a", 0.25, 0.5, 0.125, 0.0625);
    const OcrTextBlock flipped{QStringLiteral("a"), QRectF(0.375, 0.5625, -0.125, -0.0625)};
    EXPECT_EQ(plain, flipped);
    EXPECT_EQ(qHash(plain), qHash(flipped));
    const OcrTextBlock zero = block("a", 0.0, 0.0, 0.0, 0.1);
    const OcrTextBlock negativeZero{QStringLiteral("a"), QRectF(-0.0, -0.0, -0.0, 0.1)};
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(qHash(zero), qHash(negativeZero));
    // Exact, not fuzzy: a box a hair off is another box.
    EXPECT_NE(plain, block("a", 0.25 + 1e-13, 0.5, 0.125, 0.0625));
    EXPECT_NE(plain, block("b", 0.25, 0.5, 0.125, 0.0625));

    const OcrResult joined = OcrResult::fromBlocks({block("one", 0, 0.5), block("two", 0, 0.2)});
    EXPECT_EQ(joined.text, QStringLiteral("one\ntwo"));
    const OcrResult same = OcrResult::fromBlocks({block("one", 0, 0.5), block("two", 0, 0.2)});
    EXPECT_EQ(joined, same);
    EXPECT_EQ(qHash(joined), qHash(same));
    EXPECT_NE(joined, OcrResult::fromBlocks({block("one", 0, 0.5)}));
    EXPECT_TRUE(OcrResult{}.isEmpty());
    EXPECT_TRUE(OcrResult::fromBlocks({}).isEmpty());
}

TEST(ReadingOrder, OrdersLinesTopDownAndFragmentsLeftToRight) {
    struct Case {
        const char* name;
        std::vector<OcrTextBlock> input;
        QStringList expected;
    };
    const std::vector<Case> cases = {
        // Bottom edges 0.02 apart: two lines, the higher first whatever x says.
        {"lines", {block("low", 0.1, 0.50), block("high", 0.6, 0.52)}, {"high", "low"}},
        // 0.005 apart: one line, the left one first although it sits lower.
        {"fragments", {block("right", 0.6, 0.50), block("left", 0.1, 0.495)}, {"left", "right"}},
        // Three fragments of one line as an engine may return them, right to left.
        {"right to left", {block("c", 0.7, 0.3), block("b", 0.4, 0.3), block("a", 0.1, 0.3)}, {"a", "b", "c"}},
        // Equal places keep the engine's order.
        {"ties", {block("first", 0.1, 0.3), block("second", 0.1, 0.3)}, {"first", "second"}},
        // A chain 0.008 apart: a ~ b and b ~ c, yet a is above c by 0.016. The insertion
        // procedure decides: c passes b (left of it, same line) and stops at a (below it).
        {"chain", {block("a", 0.5, 0.516), block("b", 0.9, 0.508), block("c", 0.1, 0.500)}, {"a", "c", "b"}},
    };
    for (const Case& c : cases) {
        const std::vector<OcrTextBlock> result = sorted(c.input);
        EXPECT_EQ(textsOf(result), c.expected) << c.name;
        EXPECT_EQ(OcrResult::fromBlocks(result).text, c.expected.join('\n')) << c.name;
    }
}

TEST(ReadingOrder, LongListsMergeIntoTheSameOrderEveryRun) {
    // 300 fragments on 30 lines well apart, shuffled: the merge path gives lines top down,
    // fragments left to right, and chains of near lines give the same order on every run.
    std::vector<OcrTextBlock> blocks;
    for (int line = 0; line < 30; ++line)
        for (int col = 0; col < 10; ++col)
            blocks.push_back(block(QStringLiteral("%1:%2").arg(line).arg(col).toUtf8().constData(), col * 0.09,
                                   0.95 - line * 0.03));
    std::vector<OcrTextBlock> shuffled = blocks;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
    EXPECT_EQ(textsOf(sorted(shuffled)), textsOf(blocks));

    std::vector<OcrTextBlock> chains;
    for (int i = 0; i < 200; ++i)
        chains.push_back(block(QByteArray::number(i).constData(), (i * 37 % 100) / 100.0, 0.9 - i * 0.004));
    const QStringList once = textsOf(sorted(chains));
    EXPECT_EQ(textsOf(sorted(chains)), once);
    EXPECT_EQ(once.size(), 200);
}

} // namespace
} // namespace vesk
