/*
 * Checks how a symbol's name becomes a tinted image: which names are known, where the drawing
 * comes from, and what a request for an unknown name or an empty size gives. The pixel checks go
 * through symbolInkOf, which counts the mostly opaque pixels and compares them with the tint. The
 * last test relies on QImage sharing its data between copies until one is written to.
 */
#include "foundation/ToolKind.h"
#include "layers/SymbolCatalog.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Opaque-ish pixels, and whether every one of them has the asked colour.
struct Ink {
    int pixels = 0;
    bool allInColor = true;
};

Ink symbolInkOf(const QImage& image, QColor color) {
    Ink ink;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // Faint edge pixels count neither as ink nor against the colour: at low alpha a
            // premultiplied colour is rounded too coarsely to be compared.
            if (c.alpha() < 128)
                continue;
            ++ink.pixels;
            // Stays false after the first pixel that is off by more than 2 in a channel. An image
            // without ink leaves it true, so by itself it does not show that something was drawn.
            ink.allInColor = ink.allInColor && std::abs(c.red() - color.red()) <= 2 &&
                             std::abs(c.green() - color.green()) <= 2 && std::abs(c.blue() - color.blue()) <= 2;
        }
    return ink;
}

} // namespace

TEST(SymbolCatalog, EveryToolSymbolDrawsInTheAskedColour) {
    const QColor tint(30, 140, 60);
    // Runs over every tool, so a tool added without a drawable symbol fails here under that
    // symbol's name.
    for (ToolKind tool : ToolKinds::allCases()) {
        const QString name = ToolKinds::symbolName(tool);
        SCOPED_TRACE(name.toStdString());
        ASSERT_TRUE(SymbolCatalog::contains(name));
        ASSERT_TRUE(SymbolCatalog::sourcePath(name));
        const QImage image = SymbolCatalog::render(name, QSize(32, 32), tint);
        ASSERT_EQ(image.size(), QSize(32, 32));
        const Ink ink = symbolInkOf(image, tint);
        // The two limits rule out a blank image and a filled square: ink must stay below 768 of
        // the 1024 pixels.
        EXPECT_GT(ink.pixels, 20);
        EXPECT_LT(ink.pixels, 32 * 32 * 3 / 4);
        EXPECT_TRUE(ink.allInColor);
    }
}

// The arrow panel's slider labels: a flat bar, and a cross taller than it.
TEST(SymbolCatalog, MinusAndPlusDraw) {
    const QColor grey(150, 150, 150);
    const QImage minus = SymbolCatalog::render(u"minus"_qs, QSize(22, 22), grey);
    const QImage plus = SymbolCatalog::render(u"plus"_qs, QSize(22, 22), grey);
    ASSERT_FALSE(minus.isNull());
    ASSERT_FALSE(plus.isNull());
    EXPECT_TRUE(symbolInkOf(minus, grey).allInColor);
    EXPECT_GT(symbolInkOf(minus, grey).pixels, 6);
    EXPECT_GT(symbolInkOf(plus, grey).pixels, symbolInkOf(minus, grey).pixels);
}

// The drawings of our own are there even where a theme icon would normally be used.
TEST(SymbolCatalog, OwnDrawingsAreCompiledIn) {
    for (const char* file : {"arrow.down.left.svg", "checkmark.seal.svg", "crop.svg", "hexagon.svg"})
        EXPECT_TRUE(QFile::exists(QStringLiteral(":/symbols/") + QLatin1StringView(file))) << file;
    // Qt paths that begin with a colon name resources built into the program and not files on
    // disk.
    EXPECT_TRUE(SymbolCatalog::sourcePath(u"arrow.down.left"_qs)->startsWith(u":/symbols/"));
}

TEST(SymbolCatalog, UnknownNamesAndEmptySizes) {
    // A known name with a further part added is not known: names match as a whole, not by their
    // beginning.
    EXPECT_FALSE(SymbolCatalog::contains(u"arrow.down.left.circle"_qs));
    EXPECT_EQ(SymbolCatalog::sourcePath(u"arrow.down.left.circle"_qs), std::nullopt);
    EXPECT_TRUE(SymbolCatalog::render(u"nope"_qs, QSize(16, 16), Qt::black).isNull());
    // The name is drawable, so the null image comes from the zero width alone.
    EXPECT_TRUE(SymbolCatalog::render(u"circle"_qs, QSize(0, 16), Qt::black).isNull());
    EXPECT_GE(SymbolCatalog::names().size(), 22);
}

// A repeated request is the same rendering; another size or colour is its own, and a
// caller drawing on its copy leaves the next caller's untouched.
TEST(SymbolCatalog, RepeatedRendersAreSharedAndStayUntouched) {
    const QColor grey(150, 150, 150);
    const QImage first = SymbolCatalog::render(u"circle"_qs, QSize(20, 20), grey);
    ASSERT_FALSE(first.isNull());
    // Equal cache keys mean that both images share one block of data, which is more than having
    // equal pixels; a fresh rendering would carry a new key.
    EXPECT_EQ(SymbolCatalog::render(u"circle"_qs, QSize(20, 20), grey).cacheKey(), first.cacheKey());

    const QImage red = SymbolCatalog::render(u"circle"_qs, QSize(20, 20), QColor(220, 30, 30));
    EXPECT_NE(red.cacheKey(), first.cacheKey());
    EXPECT_TRUE(symbolInkOf(red, QColor(220, 30, 30)).allInColor);
    EXPECT_EQ(SymbolCatalog::render(u"circle"_qs, QSize(24, 24), grey).size(), QSize(24, 24));

    QImage drawnOn = SymbolCatalog::render(u"circle"_qs, QSize(20, 20), grey);
    // Writing makes QImage detach, so the blue goes into a private copy while the shared data
    // stays as it was.
    drawnOn.fill(Qt::blue);
    const QImage again = SymbolCatalog::render(u"circle"_qs, QSize(20, 20), grey);
    EXPECT_TRUE(symbolInkOf(again, grey).allInColor);
    // Compares the pixels and not the keys, so it would hold for a new rendering too.
    EXPECT_EQ(again, first);
}
