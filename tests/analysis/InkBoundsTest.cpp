// Boxes of recognised text grown to the ink they hold, on drawn words whose glyphs are
// known: a box short of the last letter or of the first digit, a neighbour word beyond a
// space, descenders below the box, light text on dark.
#include "analysis/InkBounds.h"

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <gtest/gtest.h>

namespace vesk {
namespace {

struct Drawn {
    QImage gray;
    QRect ink; // of the word drawn at the left
    QRect neighbour; // of the word after it, beyond a space
};

// `word`, then a space and `next`, in 16 px DejaVu Sans from x = 20.
Drawn draw(const QString& word, const QString& next, bool dark = false) {
    QImage image(320, 48, QImage::Format_RGB32);
    image.fill(dark ? QColor(30, 30, 34) : QColor(250, 250, 250));
    QPainter painter(&image);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(16);
    painter.setFont(font);
    painter.setPen(dark ? QColor(230, 230, 230) : QColor(20, 20, 20));
    const QFontMetrics metrics(font);
    painter.drawText(20, 30, word + QLatin1Char(' ') + next);
    painter.end();
    const QImage gray = image.convertToFormat(QImage::Format_Grayscale8);
    const int background = gray.pixelColor(0, 0).red();
    auto inkBetween = [&](int from, int to) {
        QRect ink;
        for (int y = 0; y < gray.height(); ++y)
            for (int x = from; x < to; ++x)
                if (std::abs(gray.pixelColor(x, y).red() - background) > 60)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    };
    const int split = 20 + metrics.horizontalAdvance(word + QLatin1Char(' '));
    return {gray, inkBetween(0, split - metrics.horizontalAdvance(QLatin1Char(' ')) / 2), inkBetween(split, 320)};
}

TEST(InkBounds, GrowsToTheStrokesTheBoxMissesAndNoFurther) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        const Drawn garcia = draw(QStringLiteral("Garcia"), QStringLiteral("wrote"), dark);
        const int h = garcia.ink.height();
        // A box one glyph short of the last letter, and a few rows short at the top.
        const QRect shortBox = garcia.ink.adjusted(0, 2, -9, 0);
        const QRect grown = InkBounds::grow(garcia.gray, shortBox, InkBounds::gapLimit(h));
        EXPECT_TRUE(grown.contains(garcia.ink)) << grown.x() << "," << grown.y() << " " << grown.width() << "x" << grown.height();
        EXPECT_FALSE(grown.intersects(garcia.neighbour)) << "a space keeps the next word out";
        // Up to a limit only.
        const QRect limited =
            InkBounds::grow(garcia.gray, shortBox, InkBounds::gapLimit(h), {std::numeric_limits<int>::min(), shortBox.right() + 2});
        EXPECT_EQ(limited.right(), shortBox.right() + 2);
    }
    // The leading "1" of a number whose box begins at its second digit, and descenders below a
    // box of the letters' height.
    const Drawn id = draw(QStringLiteral("110105194912310003"), QStringLiteral("ok"));
    const QRect fromSecond = id.ink.adjusted(6, 0, 0, 0);
    EXPECT_EQ(InkBounds::grow(id.gray, fromSecond, InkBounds::gapLimit(id.ink.height())).left(), id.ink.left());
    const Drawn typed = draw(QStringLiteral("yping"), QStringLiteral("x"));
    const QRect aboveDescenders = typed.ink.adjusted(0, 0, 0, -4);
    EXPECT_TRUE(InkBounds::grow(typed.gray, aboveDescenders, InkBounds::gapLimit(typed.ink.height())).contains(typed.ink));
    // A box of paper alone stays as it is.
    EXPECT_EQ(InkBounds::grow(id.gray, QRect(200, 2, 40, 6), 4), QRect(200, 2, 40, 6));
}

TEST(InkBounds, MeasuresTheBlankBetweenWords) {
    const Drawn garcia = draw(QStringLiteral("Garcia"), QStringLiteral("wrote"));
    const InkBounds ink(garcia.gray, garcia.ink.united(garcia.neighbour));
    const int space = garcia.neighbour.left() - garcia.ink.right() - 1;
    EXPECT_EQ(ink.widestBlank(garcia.ink.right() + 1, garcia.neighbour.left() - 1), space);
    EXPECT_LT(ink.widestBlank(garcia.ink.left(), garcia.ink.right()), space) << "letters sit closer than words";
}

} // namespace
} // namespace vesk
