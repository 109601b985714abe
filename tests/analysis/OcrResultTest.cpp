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

// Lines of a page as boxes in pixels, with their lengths; texts name them.
struct PageLine {
    QString name;
    QRectF box;
    int characters;
};

// The names of the lines in reading order, separated by spaces.
std::string readingOrderOf(const std::vector<PageLine>& page, QSizeF size) {
    std::vector<ReadingOrder::LineShape> shapes;
    for (const PageLine& line : page)
        shapes.push_back({line.box, line.characters});
    QStringList names;
    for (std::size_t i : ReadingOrder::layoutOrder(shapes, size))
        names << page[i].name;
    return names.join(QLatin1Char(' ')).toStdString();
}

// `count` lines of `characters` from (x, top), `pitch` apart, named prefix1, prefix2, …
std::vector<PageLine> column(const QString& prefix, double x, double top, int count, double width = 400,
                             int characters = 60, double pitch = 22, double height = 14) {
    std::vector<PageLine> lines;
    for (int i = 0; i < count; ++i)
        lines.push_back({prefix + QString::number(i + 1), QRectF(x, top + i * pitch, width, height), characters});
    return lines;
}

template <typename... Parts> std::vector<PageLine> page(Parts... parts) {
    std::vector<PageLine> all;
    (all.insert(all.end(), parts.begin(), parts.end()), ...);
    return all;
}

TEST(ReadingOrder, ColumnsOfTextAreReadAsColumns) {
    const QSizeF size(1000, 800);
    // A title across the page, two columns of text, a footer across: the columns one
    // after the other, whatever order the engine gave the lines in.
    std::vector<PageLine> twoColumns = page(column("title", 40, 20, 1, 900), column("left", 40, 80, 4),
                                           column("right", 520, 80, 4), column("footer", 40, 300, 1, 900));
    std::shuffle(twoColumns.begin(), twoColumns.end(), std::mt19937(3));
    EXPECT_EQ(readingOrderOf(twoColumns, size), "title1 left1 left2 left3 left4 right1 right2 right3 right4 footer1");

    // A form's labels and values, a table's cells: rows, as before.
    const std::vector<PageLine> form =
        page(column("label", 40, 80, 4, 120, 8), column("value", 300, 80, 4, 400, 40));
    EXPECT_EQ(readingOrderOf(form, size), "label1 value1 label2 value2 label3 value3 label4 value4");
    // A chat's bubbles on the left and the right take turns: in their order down the page.
    std::vector<PageLine> chat;
    for (int i = 0; i < 6; ++i)
        chat.push_back({QStringLiteral("message%1").arg(i + 1), QRectF(i % 2 ? 560 : 40, 40 + i * 60, 380, 14), 50});
    EXPECT_EQ(readingOrderOf(chat, size), "message1 message2 message3 message4 message5 message6");
}

TEST(ReadingOrder, LinesApartAreReadTopDownHoweverSmallOnATallPage) {
    // 14 px lines 18 px apart on a 4000 px page: their bottom edges lie closer than the
    // tolerance of one line, yet they are separate lines and read top down, also when
    // they begin at different places (a list's indented lines).
    std::vector<PageLine> list;
    for (int i = 0; i < 6; ++i)
        list.push_back({QStringLiteral("item%1").arg(i + 1), QRectF(i % 2 ? 80 : 40, 100 + i * 18, 300, 14), 30});
    std::reverse(list.begin(), list.end());
    EXPECT_EQ(readingOrderOf(list, {1000, 4000}), "item1 item2 item3 item4 item5 item6");
    // Fragments of one row still go left to right by the rule of precedes().
    const std::vector<PageLine> row{{"c", QRectF(700, 100, 50, 14), 5}, {"a", QRectF(40, 102, 50, 14), 5},
                                    {"b", QRectF(300, 99, 50, 14), 5}};
    EXPECT_EQ(readingOrderOf(row, {1000, 4000}), "a b c");
}

} // namespace
} // namespace vesk
