/*
 * Checks text layers from measuring to painting: the font chosen, the size of the text box, the
 * bounds round it, and the ink of glyphs, outlines, backgrounds and underlines. The tests start
 * from textFields, change a few fields, make a layer, and then read its sizes or look for red and
 * blue in a rendering on white. Two longer tests guard partial drawing: one compares a window with
 * the whole text, the other shows that two texts differ only near the pieces they do not share.
 * The final test moves, turns and flips a layer.
 */
#include "InkProbe.h"
#include "LayerPixels.h"
#include "PureColors.h"
#include "layers/LayerOrientation.h"
#include "layers/TextLayer.h"

#include <QFontInfo>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <set>

namespace vesk {
namespace {

using test::kBlue;
using test::kRed;

const QString kFamily = QStringLiteral("DejaVu Sans");

// The common start for the tests, whose expected numbers rest on it: the box begins at (20, 20),
// and at font size 40 an outline of 15 % is 6 wide. The transparent outline leaves red as the only
// ink.
TextLayer::Fields textFields(QString text) {
    TextLayer::Fields f;
    f.position = QPointF(20, 20);
    f.text = std::move(text);
    f.color = kRed;
    f.fontSize = 40;
    f.fontFamily = kFamily;
    f.outlineColor = CodableColor::clear();
    return f;
}

QImage renderText(const DrawingLayer& layer) { return test::renderOnWhite(layer, QSize(400, 240)); }

using test::countNear;
using test::inkOf;

TEST(TextLayerTest, NamedFamilyIsUsedAndUnknownFamilyFallsBackToTheDesktopFont) {
    auto named = TextLayer::make(textFields("Hi"));
    // QFontInfo tells which font is really used, while QFont would just repeat the name asked for.
    // The family must therefore be installed for this to pass.
    EXPECT_EQ(QFontInfo(named->font().font).family(), kFamily);

    auto fields = textFields("Hi");
    fields.fontFamily = QStringLiteral("No Such Family 4711");
    fields.italic = true;
    fields.fontWeight = TextFontWeight::bold;
    auto fallback = TextLayer::make(fields);
    // Here the QFont's own family is read: the layer has to put the desktop family in place of the
    // unknown name and not leave the choice to Qt's matching, while slant and weight carry over.
    EXPECT_EQ(fallback->font().font.family(), systemFontFamily());
    EXPECT_TRUE(fallback->font().font.italic());
    EXPECT_EQ(fallback->font().font.weight(), QFont::Bold);
    // The requested size survives Qt's whole-pixel font sizes.
    fields.fontSize = 27.5;
    EXPECT_DOUBLE_EQ(TextLayer::make(fields)->font().size, 27.5);
}

TEST(TextLayerTest, BoxIsTheMeasuredTextPlusPadding) {
    auto plain = TextLayer::make(textFields("Hello"));
    auto empty = TextLayer::make(textFields(""));
    auto blank = TextLayer::make(textFields(" "));
    // An empty text measures as one blank.
    EXPECT_EQ(empty->textSize(), blank->textSize());
    // Equal heights with different widths show that a box with no text in it still has the height
    // of a full line.
    EXPECT_GT(plain->textSize().width(), empty->textSize().width());
    EXPECT_DOUBLE_EQ(plain->textSize().height(), empty->textSize().height());

    auto padded = textFields("Hello");
    padded.backgroundPadding = 20;
    // With a transparent background the padding is ignored: 8 by 6.
    EXPECT_EQ(TextLayer::make(padded)->textSize(), plain->textSize());
    padded.backgroundColor = kBlue;
    // With a visible background, the padding of 20 takes the place of 8 at the sides and 6 above
    // and below, and each side counts twice: the width grows by 24 and the height by 28.
    const QSizeF grown = TextLayer::make(padded)->textSize();
    EXPECT_NEAR(grown.width() - plain->textSize().width(), 2 * (20 - 8), 1e-9);
    EXPECT_NEAR(grown.height() - plain->textSize().height(), 2 * (20 - 6), 1e-9);
}

TEST(TextLayerTest, LinesTrackingAndLineHeightShapeTheBox) {
    const QSizeF one = TextLayer::make(textFields("Ab"))->textSize();
    const QSizeF two = TextLayer::make(textFields("Ab\nAb"))->textSize();
    // The 12 is the padding of 6 above and 6 below. It has to come off first, since only the line
    // heights double with a second line.
    EXPECT_NEAR((two.height() - 12), 2 * (one.height() - 12), 1e-6);
    EXPECT_NEAR(two.width(), one.width(), 1e-6);

    auto tracked = textFields("Ab");
    tracked.trackingPt = 5;
    // Tracking is added after each of the two letters, the last one included: 2 × 5 = 10.
    EXPECT_NEAR(TextLayer::make(tracked)->textSize().width() - one.width(), 10, 0.5);

    auto tall = textFields("Ab");
    tall.lineHeightMultiple = 2;
    // The multiple stretches the line and not the padding, so the 12 comes off on both sides here
    // too.
    EXPECT_NEAR(TextLayer::make(tall)->textSize().height() - 12, 2 * (one.height() - 12), 1e-6);
}

// A missing percent means that no outline width was set; growth is how far the bounds reach past
// the text box on each side.
struct TextBoundsCase {
    std::optional<double> percent;
    ShadowStyle shadow;
    double growth;
};

class TextBoundsTest : public ::testing::TestWithParam<TextBoundsCase> {};

TEST_P(TextBoundsTest, GrowByOutlineAndShadowWhetherOrNotAnOutlineIsDrawn) {
    const TextBoundsCase c = GetParam();
    auto fields = textFields("Hi");
    fields.outlineWidthPercent = c.percent;
    // textFields leaves the outline transparent, so growth for a non-zero width shows that the
    // bounds go by the width alone and do not change when the outline's colour does.
    auto layer = TextLayer::make(fields, {c.shadow, 1.0});
    const QRectF box(fields.position, layer->textSize());
    EXPECT_EQ(layer->bounds(), box.adjusted(-c.growth, -c.growth, c.growth, c.growth));
}

// An unset width counts as 30 %. A negative one counts by its size, so -10 % of 40 gives 4, and 0
// % gives nothing. Either shadow adds 12; in the last row 2.5 % of 40 is 1, which makes 13.
INSTANTIATE_TEST_SUITE_P(Table, TextBoundsTest,
                         ::testing::Values(TextBoundsCase{std::nullopt, ShadowStyle::none, 12},   // 40 × 30 %
                                           TextBoundsCase{0.0, ShadowStyle::none, 0},
                                           TextBoundsCase{0.0, ShadowStyle::soft, 12},
                                           TextBoundsCase{-10.0, ShadowStyle::none, 4},
                                           TextBoundsCase{2.5, ShadowStyle::hard, 13}));           // ceil(1 + 12)

TEST(TextLayerTest, OutlineSurroundsTheGlyphsOnlyWhenVisible) {
    auto fields = textFields("HI");
    fields.outlineColor = kBlue;
    fields.outlineWidthPercent = 15; // 6 units around the glyphs
    const QImage outlined = renderText(*TextLayer::make(fields));
    const QRect red = inkOf(outlined, Qt::red);
    const QRect blue = inkOf(outlined, Qt::blue);
    ASSERT_FALSE(red.isEmpty());
    ASSERT_FALSE(blue.isEmpty());
    EXPECT_TRUE(blue.contains(red));
    // The distance between the outermost blue and the outermost red is the outline's width; the
    // tolerance of 2 takes in the blended pixels at both edges.
    EXPECT_NEAR(red.left() - blue.left(), 6, 2);
    EXPECT_NEAR(blue.bottom() - red.bottom(), 6, 2);

    fields.outlineWidthPercent = 0;
    EXPECT_EQ(countNear(renderText(*TextLayer::make(fields)), Qt::blue), 0);
    fields.outlineWidthPercent = 15;
    fields.outlineColor = kBlue.withAlpha(0.01);
    EXPECT_EQ(countNear(renderText(*TextLayer::make(fields)), Qt::blue), 0);
}

TEST(TextLayerTest, BackgroundBoxFillsTheBoxEvenForEmptyText) {
    auto fields = textFields("");
    fields.backgroundColor = kBlue;
    auto layer = TextLayer::make(fields);
    const QImage image = renderText(*layer);
    const QRect box = QRectF(fields.position, layer->textSize()).toAlignedRect();
    // Growing the ink by 1 and shrinking the box by 2 allows for three pixels of blended edge on
    // each side, so this holds only if the fill spans the whole box.
    EXPECT_EQ(inkOf(image, Qt::blue).adjusted(-1, -1, 1, 1).contains(box.adjusted(2, 2, -2, -2)), true);
    EXPECT_EQ(countNear(image, Qt::red), 0);
    // Corners are rounded by 6.
    EXPECT_EQ(image.pixelColor(box.topLeft()), QColor(Qt::white));
}

TEST(TextLayerTest, AlignmentPlacesShortLinesWithinTheWidestLine) {
    const auto inkOfShortLine = [](TextAlign align) {
        auto fields = textFields("WWWWW\nI");
        fields.align = align;
        auto layer = TextLayer::make(fields);
        QImage image = renderText(*layer);
        // Cuts the picture at half the height of the box, which leaves only the second line with
        // its short "I". The cut starts at column 0, so x positions stay those of the whole
        // picture.
        const int half = static_cast<int>(fields.position.y() + layer->textSize().height() / 2);
        return inkOf(image.copy(0, half, image.width(), image.height() - half), Qt::red);
    };
    auto layer = TextLayer::make(textFields("WWWWW\nI"));
    // The text area inside the padding: 20 + 8 on the left, and 8 in from the right edge of the
    // box. The wide first line fills it and the short one is placed within it.
    const double left = 28, right = 20 + layer->textSize().width() - 8;
    const double centre = (left + right) / 2;
    // The letter's own blank margins keep its ink a little away from the edge it is aligned to,
    // hence the room of 6 pixels.
    EXPECT_NEAR(inkOfShortLine(TextAlign::left).left(), left, 6);
    EXPECT_NEAR(inkOfShortLine(TextAlign::center).center().x(), centre, 4);
    EXPECT_NEAR(inkOfShortLine(TextAlign::right).right(), right, 6);
}

TEST(TextLayerTest, UnderlineStylesDrawBelowTheBaseline) {
    const auto underlineRows = [](std::optional<TextLineStyle> style) {
        // Neither letter goes below the baseline, so without an underline the lowest red row is
        // the foot of the letters, and anything lower must come from the line.
        auto fields = textFields("oo");
        fields.underline = style.has_value();
        fields.underlineStyle = style;
        const QImage image = renderText(*TextLayer::make(fields));
        // The lowest red row: the glyphs' own, or the decoration's below them.
        return inkOf(image, Qt::red).bottom();
    };
    const int none = underlineRows(std::nullopt);
    const int single = underlineRows(TextLineStyle::single);
    const int thick = underlineRows(TextLineStyle::thick);
    const int twin = underlineRows(TextLineStyle::doubleLine);
    EXPECT_GT(single, none);
    EXPECT_GT(thick, single);
    EXPECT_GT(twin, thick);
}

// Only the lines and glyphs that reach the drawn area are laid out and drawn; the area
// shows what the whole text gives there.
TEST(TextLayerTest, DrawsOnlyWhatReachesTheWindowWithTheWholeTextsPixels) {
    const QRect window(0, 0, 240, 160);
    QString manyLines;
    for (int i = 0; i < 120; ++i)
        manyLines += QStringLiteral("Line %1 of a long text, with words\n").arg(i);
    QString longLine;
    for (int i = 0; i < 6; ++i)
        longLine += QStringLiteral("One long line %1 ").arg(i);

    auto lines = textFields(manyLines);
    // The text begins 800 above the window, so many lines have to be left out while those after
    // them keep their exact places.
    lines.position = QPointF(-60, -800);
    lines.fontSize = 12;
    lines.outlineColor = kBlue;
    auto wide = textFields(longLine);
    // The line starts 2500 left of the window, so what shows comes from its middle, and the glyphs
    // cut by the window's edges must still be drawn.
    wide.position = QPointF(-2500, -40);
    wide.fontSize = 150;
    wide.outlineColor = kBlue;
    wide.outlineWidthPercent = 8;
    // Rings and stroke reaching well past the glyphs, of widely spaced lines: the lines
    // ending just above the window reach into it by their outline alone.
    const auto thickOutline = [](double top) {
        auto f = textFields(QStringLiteral("Wide gaps\nbetween\nthe lines"));
        f.position = QPointF(30, top);
        f.fontSize = 12;
        f.lineHeightMultiple = 5;
        f.outlineColor = CodableColor{0, 0.5, 0, 1};
        // The outline is 150 % of 12, so 18 wide, while the line height of five times the normal
        // leaves wide gaps. A choice of lines by their glyphs alone would miss the ink that such
        // an outline sends into the window.
        f.outlineWidthPercent = 150;
        return TextLayer::make(f);
    };
    auto decorated = textFields(manyLines.left(1000));
    decorated.position = QPointF(-300, -300);
    decorated.fontSize = 17;
    decorated.align = TextAlign::center;
    decorated.underline = true;
    decorated.strike = true;
    decorated.strikeStyle = TextLineStyle::doubleLine;
    decorated.italic = true;
    auto boxed = textFields(manyLines.left(800));
    boxed.position = QPointF(-200, -300);
    boxed.fontSize = 21;
    boxed.align = TextAlign::right;
    boxed.trackingPt = 3;
    boxed.backgroundColor = CodableColor{1, 1, 0, 0.8};
    // Box and outline are both translucent, so a part painted twice or left out changes the
    // blended colour.
    boxed.outlineColor = CodableColor{0, 0.6, 0, 0.7};
    const std::pair<const char*, LayerPtr> cases[] = {
        {"120 outlined lines at 12 pt", TextLayer::make(lines)},
        {"one outlined line at 150 pt", TextLayer::make(wide)},
        {"an outline wider than the glyphs, text at y = -85", thickOutline(-85)},
        {"an outline wider than the glyphs, text at y = -90", thickOutline(-90)},
        {"an outline wider than the glyphs, text at y = -95", thickOutline(-95)},
        {"centred, underlined and struck through, with a shadow", TextLayer::make(decorated, {ShadowStyle::soft, 0.8})},
        {"right-aligned and tracked on a box, outlined, with a shadow", TextLayer::make(boxed, {ShadowStyle::hard, 1})},
    };
    for (const auto& [name, layer] : cases) {
        SCOPED_TRACE(name);
        // The sheet holds the whole layer with 40 to spare, and the window as well, since both
        // pictures need the window's area.
        const QRect sheet = layer->bounds().toAlignedRect().adjusted(-40, -40, 40, 40).united(window);
        const auto [part, whole] = test::clippedAndWhole(*layer, window, sheet, Qt::white);
        EXPECT_NE(part, test::blankCanvas(window.width(), window.height(), Qt::white)); // the text reaches it
        EXPECT_EQ(part, whole);
    }
}

// A text typed into is repainted where its pieces changed: everywhere else the text as
// it was and the text as it is draw the same pixels.
TEST(TextLayerTest, TwoTextsDrawAlikeOutsideThePiecesOnlyOneOfThemHas) {
    struct Case {
        const char* name;
        QString before, after;
        // Applied to the text before and after alike, so that the two layers differ in nothing but
        // their words.
        std::function<void(TextLayer::Fields&)> style;
        DrawingLayer::Base base;
        bool small; // typing at an end: the changed pieces cover far less than the text
    };
    const auto outlined = [](TextLayer::Fields& f) {
        f.fontSize = 64;
        f.outlineColor = CodableColor{1, 1, 1, 1};
    };
    const DrawingLayer::Base soft{ShadowStyle::soft, 1};
    const Case cases[] = {
        {"a key typed at the end of an outlined text", "Release notes", "Release notesa", outlined, soft, true},
        {"the last key taken back", "Release notesa", "Release notes", outlined, soft, true},
        {"a key typed in the middle", "Relase", "Release", outlined, soft, false},
        {"a wide outline, a hard shadow", "Wide", "Wider",
         [](TextLayer::Fields& f) {
             f.fontSize = 30;
             f.outlineColor = kBlue;
             f.outlineWidthPercent = 150;
         },
         {ShadowStyle::hard, 0.7}, false},
        {"no outline, italic and bold", "Waves", "Waves!",
         [](TextLayer::Fields& f) {
             f.italic = true;
             f.fontWeight = TextFontWeight::bold;
         },
         soft, true},
        {"a ligature formed", "of", "offi", outlined, {}, false},
        {"a glyph from a fallback font", "Kanji", "Kanji\u6f22", outlined, soft, false},
        {"centred lines", "one\ntwo", "one\ntwos",
         [&](TextLayer::Fields& f) {
             outlined(f);
             f.align = TextAlign::center;
         },
         soft, false},
        {"underlined and struck through", "Note", "Notes",
         [](TextLayer::Fields& f) {
             f.underline = true;
             f.strike = true;
             f.strikeStyle = TextLineStyle::doubleLine;
         },
         soft, false},
        {"on a box", "Box", "Boxes",
         [&](TextLayer::Fields& f) {
             outlined(f);
             f.backgroundColor = CodableColor{1, 1, 0, 0.8};
         },
         soft, false},
        {"a new line begun", "first", "first\ns", outlined, soft, false},
    };
    // On a patterned paper, so that any difference in what is laid over it shows.
    const QRect sheet(0, 0, 1200, 440);
    QImage paper(sheet.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x)
            paper.setPixel(x, y, qRgb((x * 7) % 256, (y * 5) % 256, ((x + y) * 3) % 256));
    for (const Case& c : cases)
        for (double scale : {1.0, 2.0, 0.5}) {
            SCOPED_TRACE(testing::Message() << c.name << " at scale " << scale);
            auto before = textFields(c.before);
            auto after = textFields(c.after);
            c.style(before);
            c.style(after);
            const auto a = TextLayer::make(before, c.base);
            const auto b = TextLayer::make(after, c.base);
            const auto drawn = [&](const TextLayer& layer) {
                QImage image = paper;
                for (int pass = 0; pass < 2; ++pass) { // the second once the glyphs are cached
                    // Each pass begins on clean paper; otherwise the second would blend over the
                    // first. Only the second picture is returned.
                    image = paper;
                    QPainter p(&image);
                    p.scale(scale, scale);
                    layer.draw(p, QImage());
                }
                return image;
            };
            // The changed pieces, grown as the canvas grows them: by the reach of the
            // shadow and antialiasing, in device pixels.
            const double pixel = 1 / scale;
            // Worked out in text units, because the rectangles are grown before they are scaled.
            // With a shadow's reach r this is r + 2.5 at scale 2, but 2(r + 2) + 2 at scale 0.5,
            // where the shadow takes more room beside the shrunken text.
            const double reach = (ShadowStyles::paintReach(c.base.shadow) + 2) * std::max(1.0, pixel) + pixel;
            // Pieces with the same fingerprint in both texts are taken to paint the same pixels;
            // the comparison below puts that to the test.
            std::multiset<std::uint64_t> ofA, ofB;
            for (const auto& piece : a->pieces())
                ofA.insert(piece.fingerprint);
            for (const auto& piece : b->pieces())
                ofB.insert(piece.fingerprint);
            // Collects in both directions: the pieces that only the first text has, which must be
            // cleared away, and those that only the second has, which must be painted.
            QRegion changed;
            double changedArea = 0;
            for (const auto& [layer, other] : {std::pair{a.get(), &ofB}, std::pair{b.get(), &ofA}})
                for (const auto& piece : layer->pieces())
                    if (!other->contains(piece.fingerprint)) {
                        // Grow first, then scale, then round outwards to whole pixels, so that a
                        // pixel touched only in part still belongs to the changed region.
                        const QRectF device = QTransform::fromScale(scale, scale)
                                                  .mapRect(piece.rect.adjusted(-reach, -reach, reach, reach));
                        changed += device.toAlignedRect();
                        // A plain sum: where grown pieces overlap, the shared area counts more
                        // than once, which makes the size limit at the end harder to meet, not
                        // easier.
                        changedArea += device.width() * device.height();
                    }
            const QImage imageA = drawn(*a), imageB = drawn(*b);
            int outside = 0, inside = 0;
            for (int y = 0; y < sheet.height(); ++y) {
                // The format has 32 bits per pixel, so a row can be read as QRgb values. They are
                // compared exactly, and a difference of one step in one channel counts.
                const auto* rowA = reinterpret_cast<const QRgb*>(imageA.constScanLine(y));
                const auto* rowB = reinterpret_cast<const QRgb*>(imageB.constScanLine(y));
                for (int x = 0; x < sheet.width(); ++x)
                    if (rowA[x] != rowB[x])
                        ++(changed.contains(QPoint(x, y)) ? inside : outside);
            }
            EXPECT_EQ(outside, 0);
            // The texts must differ somewhere inside the region; otherwise the zero outside would
            // also hold if nothing had been drawn.
            EXPECT_GT(inside, 0);
            // Zoomed out, the shadow's reach in device pixels is large beside a glyph.
            if (c.small && scale >= 1) {
                // Typing at the end of the text may touch less than 40 % of its bounds. Without
                // this limit, marking the whole text as changed would pass the other two checks.
                const QRectF whole = QTransform::fromScale(scale, scale).mapRect(b->bounds());
                EXPECT_LT(changedArea, 0.4 * whole.width() * whole.height());
            }
        }
}

TEST(TextLayerTest, MovesAndOrientationsKeepTheTextUpright) {
    auto layer = TextLayer::make(textFields("Turn"));
    // Locked only so that the check below can show that a moved copy does not take the lock along.
    layer->setLocked(true);
    // The move comes back as a new layer behind the base pointer; 20 + 5 and 20 - 3 give its
    // position, and the original stays at (20, 20), as the turns further down need.
    auto moved = std::static_pointer_cast<const TextLayer>(layer->offsetBy(5, -3));
    EXPECT_EQ(moved->fields().position, QPointF(25, 17));
    EXPECT_FALSE(moved->isLocked());

    const QSizeF canvas(400, 300);
    LayerPtr turned = layer;
    QSizeF size = canvas;
    for (int i = 0; i < 4; ++i) {
        // Each turn is given the canvas as it stands at that moment, 400 by 300 and then 300 by
        // 400, so the size has to be swapped after every step. With the first size throughout, the
        // text would not come back to where it started.
        turned = turned->oriented(1, false, size);
        size.transpose();
    }
    const auto back = std::static_pointer_cast<const TextLayer>(turned);
    // Four quarter turns make a full one. The position is recomputed at each, so rounding may add
    // up and a small tolerance is allowed.
    EXPECT_NEAR(back->fields().position.x(), 20, 1e-9);
    EXPECT_NEAR(back->fields().position.y(), 20, 1e-9);

    // One quarter turn: the box centre lands on the centre's image.
    auto once = std::static_pointer_cast<const TextLayer>(layer->oriented(1, false, canvas));
    // The centre is compared and not the corner: an upright text keeps the shape of its box while
    // the canvas turns under it, so its top-left corner does not go to the turned place of the old
    // one.
    const QPointF centre = QRectF(layer->fields().position, layer->textSize()).center();
    EXPECT_EQ(QRectF(once->fields().position, once->textSize()).center(), orientedPoint(centre, 1, false, canvas));
    auto flipped = std::static_pointer_cast<const TextLayer>(layer->oriented(0, true, canvas));
    // A flip mirrors the centre across the canvas width of 400 and so gives 400 - x.
    EXPECT_NEAR(QRectF(flipped->fields().position, flipped->textSize()).center().x(), 400 - centre.x(), 1e-9);
}

} // namespace
} // namespace vesk
