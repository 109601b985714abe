// The chapter bar as the painter draws it into an image: band heights and fills per style,
// separators at chapter starts, the current chapter marked, the meter's cells.
#include "export/video/ChapterBarPainter.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

namespace vesk {
namespace {

const QUuid kFirst = QUuid::createUuid();
const QUuid kSecond = QUuid::createUuid();
const QUuid kThird = QUuid::createUuid();

// Three chapters of 20 s over a 60 s movie, all red so that fills compare channel by
// channel; a green accent; the playhead half way.
ChapterBarInput threeChapters(VideoChapterDisplayStyle style, std::optional<QUuid> current = kSecond) {
    ChapterBarInput input;
    input.style = style;
    input.duration = 60;
    input.progress = 0.5;
    input.accent = QColor(0, 255, 0);
    input.currentId = current;
    const QColor red(255, 0, 0);
    input.chapters = {{kFirst, 0, 20, QStringLiteral("One"), red},
                      {kSecond, 20, 40, QStringLiteral("Two"), red},
                      {kThird, 40, 60, QStringLiteral("Three"), red}};
    return input;
}

QImage render(const ChapterBarInput& input, QSize size = {640, 360}) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    ChapterBarPainter::paint(painter, QRectF(QPointF(0, 0), size), input);
    return image;
}

bool untouched(const QImage& image) {
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(image.pixel(x, y)) != 0)
                return false;
    return true;
}

int brightness(QRgb p) { return qRed(p) + qGreen(p) + qBlue(p); }

TEST(ChapterBarPainter, FillsABandOfTheStylesHeightAlongTheBottomEdge) {
    const struct {
        VideoChapterDisplayStyle style;
        int height;
        int clearAbove; // the meter's title row reaches above its band
    } cases[] = {{VideoChapterDisplayStyle::titles, 42, 44},  {VideoChapterDisplayStyle::compact, 28, 30},
                 {VideoChapterDisplayStyle::markers, 26, 28}, {VideoChapterDisplayStyle::underline, 36, 38},
                 {VideoChapterDisplayStyle::pill, 38, 40},    {VideoChapterDisplayStyle::meter, 34, 40}};
    for (const auto& c : cases) {
        SCOPED_TRACE(VideoChapterDisplayStyles::toRaw(c.style).toStdString());
        EXPECT_DOUBLE_EQ(ChapterBarPainter::barHeight(c.style, 360), c.height);
        const QImage image = render(threeChapters(c.style));
        for (int x : {1, 320, 638}) {
            EXPECT_GT(qAlpha(image.pixel(x, 359)), 60) << x;
            EXPECT_GT(qAlpha(image.pixel(x, 360 - c.height)), 60) << x;
            EXPECT_EQ(qAlpha(image.pixel(x, 360 - c.clearAbove)), 0) << x;
        }
        EXPECT_EQ(qAlpha(image.pixel(320, 100)), 0);
    }
    // Never taller than the picture it lies on.
    EXPECT_DOUBLE_EQ(ChapterBarPainter::barHeight(VideoChapterDisplayStyle::pill, 30), 30);
    EXPECT_DOUBLE_EQ(ChapterBarPainter::barHeight(VideoChapterDisplayStyle::titles, 0), 1);
}

TEST(ChapterBarPainter, MarksTheChapterStartsAndTheCurrentChapterInEveryStyle) {
    for (VideoChapterDisplayStyle style : VideoChapterDisplayStyles::allCases()) {
        SCOPED_TRACE(VideoChapterDisplayStyles::toRaw(style).toStdString());
        const QImage marked = render(threeChapters(style));
        const QImage plain = render(threeChapters(style, std::nullopt));
        const int top = 360 - static_cast<int>(ChapterBarPainter::barHeight(style, 360));
        // A white separator line at 20 s (x 213.3) and 40 s (x 426.7), brighter than the
        // band a few pixels beside it on some row.
        for (int x : {213, 426}) {
            bool found = false;
            for (int y = top; y < 360 && !found; ++y)
                found = brightness(plain.pixel(x, y)) > brightness(plain.pixel(x + 9, y)) + 15;
            EXPECT_TRUE(found) << x;
        }
        // The current chapter is filled more strongly; the others are as without one.
        bool redder = false;
        for (int y = top; y < 360 && !redder; ++y)
            redder = qRed(marked.pixel(250, y)) > qRed(plain.pixel(250, y)) + 8;
        EXPECT_TRUE(redder);
        for (int y = top; y < 360; ++y)
            ASSERT_EQ(marked.pixel(20, y), plain.pixel(20, y)) << y;
    }
}

// Runs of cell pixels along the meter row, and how many of them carry the accent.
struct MeterRow {
    int cells = 0;
    int played = 0;
};

MeterRow readMeter(const QImage& image, int y) {
    // Between the cells and below them lies only the band with the playback overlay; a
    // cell is darker (unplayed) or greener (played) than the band below it.
    MeterRow row;
    bool inCell = false;
    bool green = false;
    const int width = image.width();
    for (int x = 0; x < width; ++x) {
        const QRgb p = image.pixel(x, y);
        const QRgb gapLeft = image.pixel(x, y + 7); // the band below the row, same overlay
        const bool cell =
            std::abs(brightness(p) - brightness(gapLeft)) + std::abs(qAlpha(p) - qAlpha(gapLeft)) > 12;
        if (cell && !inCell) {
            ++row.cells;
            green = false;
        }
        if (cell && qGreen(p) > qGreen(gapLeft) + 60)
            green = true;
        if (!cell && inCell && green)
            ++row.played;
        inCell = cell;
    }
    if (inCell && green)
        ++row.played;
    return row;
}

TEST(ChapterBarPainter, MeterRowsHaveCellsByWidthFilledUpToTheProgress) {
    EXPECT_EQ(ChapterBarPainter::meterCells(200).count, 12);
    EXPECT_DOUBLE_EQ(ChapterBarPainter::meterCells(200).width, 13);
    EXPECT_EQ(ChapterBarPainter::meterCells(1000).count, 28);
    EXPECT_EQ(ChapterBarPainter::meterCells(20).count, 8);

    const struct {
        int width;
        int cells;
        int played;
    } cases[] = {{200, 12, 6}, {1000, 28, 14}};
    for (const auto& c : cases) {
        ChapterBarInput input = threeChapters(VideoChapterDisplayStyle::meter);
        // One chapter without a title keeps the label area empty; the row is what counts.
        input.chapters = {{kFirst, 0, 60, QString(), QColor(255, 0, 0)}};
        const QImage image = render(input, QSize(c.width, 360));
        // Band 34 high: the row lies 6 above the bottom edge and is 10.2 high.
        const MeterRow row = readMeter(image, 360 - 6 - 5);
        EXPECT_EQ(row.cells, c.cells) << c.width;
        EXPECT_EQ(row.played, c.played) << c.width;
    }
}

TEST(ChapterBarPainter, PaintsNothingWithoutChaptersOrRoomAndOnlyTheBandWithoutDuration) {
    EXPECT_TRUE(untouched(render(threeChapters(VideoChapterDisplayStyle::titles), QSize(640, 40))));
    EXPECT_TRUE(untouched(render(threeChapters(VideoChapterDisplayStyle::titles), QSize(40, 360))));
    ChapterBarInput none = threeChapters(VideoChapterDisplayStyle::titles);
    none.chapters.clear();
    EXPECT_TRUE(untouched(render(none)));

    // A movie too short for chapters: the band and the playback overlay, no segments.
    ChapterBarInput brief = threeChapters(VideoChapterDisplayStyle::titles);
    brief.duration = 0.05;
    const QImage image = render(brief);
    EXPECT_GT(qAlpha(image.pixel(600, 355)), 60);
    EXPECT_LT(qRed(image.pixel(600, 355)), 5);
    brief.options.drawBandWithoutDuration = false;
    EXPECT_TRUE(untouched(render(brief)));
}

TEST(ChapterBarPainter, AtTheEndDrawsNoRemainderAndThePlayheadAtTheLastPoints) {
    ChapterBarInput input = threeChapters(VideoChapterDisplayStyle::compact);
    input.progress = 1;
    input.chapters = {{kFirst, 0, 60, QString(), QColor(0, 0, 0, 0)}};
    const QImage image = render(input);
    // The white playhead covers the last two columns; the played accent lies before them.
    EXPECT_GT(brightness(image.pixel(639, 350)), 600);
    EXPECT_GT(brightness(image.pixel(638, 350)), 600);
    EXPECT_GT(qGreen(image.pixel(600, 350)), qRed(image.pixel(600, 350)) + 40);
}

// A damaged project's chapters: ten thousand of them, chapters ending before they start,
// lying before or after the movie or past any length, with times that are not numbers.
// Every style draws them without crashing, inside the picture, in the band's rows.
TEST(ChapterBarPainter, DamagedChapterListsDrawInsideThePicture) {
    const QRectF picture(40, 30, 560, 300);
    const double nan = std::nan("");
    std::vector<ChapterBarChapter> many;
    for (int i = 0; i < 10'000; ++i)
        many.push_back({QUuid::createUuid(), 60.0 * i / 10'000, 60.0 * (i + 1) / 10'000,
                        QStringLiteral("Chapter %1").arg(i + 1), QColor(255, 0, 0)});
    const std::vector<ChapterBarChapter> odd = {
        {kFirst, 50, 10, QStringLiteral("Backwards"), QColor(255, 0, 0)},
        {kSecond, -20, -5, QStringLiteral("Before"), QColor(0, 0, 255)},
        {kThird, 70, 90, QStringLiteral("After"), QColor(0, 0, 255)},
        {QUuid::createUuid(), 30, 1e300, QString(1000, QLatin1Char('W')), QColor(255, 0, 255)},
        {QUuid::createUuid(), nan, nan, QStringLiteral("Nowhere"), QColor(0, 255, 255)},
        {QUuid::createUuid(), 5, 5, QStringLiteral("Empty"), QColor(255, 255, 0)}};
    for (const auto& [name, list, current] :
         {std::tuple{"ten thousand", many, many[5'000].id}, std::tuple{"out of order", odd, kFirst}}) {
        for (VideoChapterDisplayStyle style : VideoChapterDisplayStyles::allCases()) {
            SCOPED_TRACE(std::string(name) + " in " + VideoChapterDisplayStyles::toRaw(style).toStdString());
            ChapterBarInput input = threeChapters(style, current);
            input.chapters = list;
            QImage image(640, 360, QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            {
                QPainter painter(&image);
                ChapterBarPainter::paint(painter, picture, input);
            }
            // Titles reach up to a band's height above the band, antialiased ends a pixel
            // or two sideways.
            const QRectF band = ChapterBarPainter::bandRect(style, picture);
            const QRect allowed = QRectF(band.left() - 2, band.top() - band.height(), band.width() + 4, 2 * band.height())
                                      .toAlignedRect();
            int outside = 0;
            for (int y = 0; y < image.height(); ++y)
                for (int x = 0; x < image.width(); ++x)
                    if (!allowed.contains(x, y) && qAlpha(image.pixel(x, y)) != 0)
                        ++outside;
            EXPECT_EQ(outside, 0);
            EXPECT_GT(qAlpha(image.pixel(320, static_cast<int>(band.bottom()) - 2)), 60);
        }
    }
}

} // namespace
} // namespace vesk
