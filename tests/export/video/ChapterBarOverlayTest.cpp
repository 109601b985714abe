// The chapter bar burned into exported frames: its size and placement, when there is
// none, which chapter is current near an end, titles cut with "..." inside their segment,
// and the accent's own alpha ignored.
#include "export/video/ChapterBarOverlay.h"
#include "export/video/ChapterBarPainter.h"

#include <QFontMetricsF>
#include <QTextBoundaryFinder>

#include <gtest/gtest.h>

#include <array>

namespace vesk {
namespace {

const std::array<double, 4> kGreen{0, 1, 0, 1};

VideoChapterExportSegment chapter(double start, double end, QString title = QStringLiteral("Intro"),
                                  CodableColor color = {1, 0, 0, 1}) {
    return {QUuid::createUuid(), start, end, std::move(title), color};
}

TEST(ChapterBarOverlayTest, BarHeightsFollowTheStyleAndNeverExceedThePicture) {
    struct Row {
        VideoChapterDisplayStyle style;
        double height;
        double bar;
    };
    for (const Row& row : {Row{VideoChapterDisplayStyle::titles, 1080, 58}, Row{VideoChapterDisplayStyle::titles, 600, 50.4},
                           Row{VideoChapterDisplayStyle::titles, 0, 1}, Row{VideoChapterDisplayStyle::pill, 45, 38}, Row{VideoChapterDisplayStyle::pill, 30, 30},
                           Row{VideoChapterDisplayStyle::meter, 1080, 46}, Row{VideoChapterDisplayStyle::compact, 100, 28}})
        EXPECT_NEAR(chapterBarHeight(row.style, row.height), row.bar, 1e-9) << row.height;
}

TEST(ChapterBarOverlayTest, TheImageSpansThePictureAndSitsOnItsBottomEdge) {
    const std::vector<VideoChapterExportSegment> chapters{chapter(0, 10)};
    auto full = renderOverlayImage(chapters, VideoChapterDisplayStyle::titles, kGreen, 5, 10, QRectF(0, 0, 1920, 1080));
    ASSERT_TRUE(full);
    EXPECT_EQ(full->image.size(), QSize(1920, 58));
    EXPECT_EQ(full->topLeft, QPoint(0, 1080 - 58));
    // A picture padded inside a canvas: the bar follows the picture, 51 rows for 50.4.
    auto padded = renderOverlayImage(chapters, VideoChapterDisplayStyle::titles, kGreen, 5, 10, QRectF(40, 40, 1280, 600));
    ASSERT_TRUE(padded);
    EXPECT_EQ(padded->image.size(), QSize(1280, 51));
    EXPECT_EQ(padded->topLeft, QPoint(40, 640 - 51));
}

TEST(ChapterBarOverlayTest, NothingIsDrawnWithoutChaptersForTinyMoviesOrPictures) {
    const std::vector<VideoChapterExportSegment> one{chapter(0, 10)};
    const auto style = VideoChapterDisplayStyle::titles;
    EXPECT_FALSE(renderOverlayImage({}, style, kGreen, 1, 10, QRectF(0, 0, 640, 360)));
    EXPECT_FALSE(renderOverlayImage(one, style, kGreen, 0, 0.05, QRectF(0, 0, 640, 360)));
    EXPECT_FALSE(renderOverlayImage(one, style, kGreen, 1, 10, QRectF(0, 0, 40, 360)));
    EXPECT_FALSE(renderOverlayImage(one, style, kGreen, 1, 10, QRectF(0, 0, 640, 40)));
    EXPECT_TRUE(renderOverlayImage(one, style, kGreen, 0, 0.06, QRectF(0, 0, 41, 41)));
}

// The last chapter ends at 10 s of a 20 s movie: just after its end it is still current
// (drawn brighter than the others), later it is one like the rest.
TEST(ChapterBarOverlayTest, AChapterStaysCurrentForAMomentAfterItsEnd) {
    const std::vector<VideoChapterExportSegment> chapters{chapter(0, 5, {}), chapter(5, 10, {})};
    const auto redAt = [&](double t, int x) {
        auto bar = renderOverlayImage(chapters, VideoChapterDisplayStyle::titles, kGreen, t, 20, QRectF(0, 0, 1000, 500));
        return qRed(bar->image.pixel(x, 5));
    };
    // Both sample points lie in the played part for either time.
    EXPECT_GT(redAt(10.03, 400), redAt(10.03, 100) + 5);
    EXPECT_EQ(redAt(10.06, 400), redAt(10.06, 100));
}

TEST(ChapterBarOverlayTest, TheAccentsOwnAlphaDoesNotChangeTheFills) {
    const std::vector<VideoChapterExportSegment> chapters{chapter(0, 6), chapter(6, 10)};
    for (auto style : {VideoChapterDisplayStyle::titles, VideoChapterDisplayStyle::underline, VideoChapterDisplayStyle::meter}) {
        const std::array<double, 4> opaque{0.5, 0.8, 1, 1}, half{0.5, 0.8, 1, 0.5};
        auto a = renderOverlayImage(chapters, style, opaque, 4, 10, QRectF(0, 0, 800, 450));
        auto b = renderOverlayImage(chapters, style, half, 4, 10, QRectF(0, 0, 800, 450));
        ASSERT_TRUE(a && b);
        EXPECT_EQ(a->image, b->image) << VideoChapterDisplayStyles::toRaw(style).toStdString();
    }
}

// The columns where the white title shows (a bright green channel: the chapter is red,
// the played fill green only at 0.34).
std::pair<int, int> titleColumns(const QImage& bar, int from, int to) {
    int first = -1, last = -1;
    for (int x = from; x < to; ++x)
        for (int y = 0; y < bar.height(); ++y)
            if (qGreen(bar.pixel(x, y)) > 200) {
                if (first < 0)
                    first = x;
                last = x;
            }
    return {first, last};
}

TEST(ChapterBarOverlayTest, LongTitlesAreCutInsideTheirSegmentAndShortOnesCentred) {
    const QString endless = QString(QStringLiteral("Chapter ")).repeated(1250); // 10,000 characters
    const std::vector<VideoChapterExportSegment> chapters{chapter(0, 5, endless), chapter(5, 10, {}),
                                                          chapter(10, 20, QStringLiteral("Hi"))};
    auto bar = renderOverlayImage(chapters, VideoChapterDisplayStyle::titles, kGreen, 0, 20, QRectF(0, 0, 1600, 900));
    ASSERT_TRUE(bar);
    const auto [longFirst, longLast] = titleColumns(bar->image, 0, 800);
    EXPECT_GE(longFirst, 0);
    EXPECT_LT(longLast, 400 - 8); // inside the first segment and its inset
    EXPECT_EQ(titleColumns(bar->image, 400, 800).first, -1) << "the cut title spilled into its neighbour";
    const auto [shortFirst, shortLast] = titleColumns(bar->image, 800, 1600);
    ASSERT_GE(shortFirst, 0);
    EXPECT_NEAR((shortFirst + shortLast) / 2.0, 1200, 3);
}

TEST(ChapterBarOverlayTest, TruncationEndsInThreeFullStopsOnWholeCharacters) {
    QFont font;
    font.setFamilies({QString::fromLatin1(ChapterBarPainter::kTitleFamily)});
    font.setPixelSize(20);
    const QFontMetricsF metrics(font);
    // Hebrew with points: a cut must never leave a mark without its letter.
    const QString pointed = QString::fromUtf8("שָׁלוֹם עֲלֵיכֶם ").repeated(40);
    for (const QString& title : {QString(QStringLiteral("A fairly long chapter title")).repeated(20), pointed}) {
        const std::optional<QString> cut = ChapterBarPainter::truncatedTitle(title, font, 150);
        ASSERT_TRUE(cut);
        EXPECT_TRUE(cut->endsWith(QStringLiteral("...")));
        EXPECT_LE(metrics.horizontalAdvance(*cut), 150);
        const QString kept = cut->chopped(3);
        QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, title);
        finder.setPosition(kept.size());
        EXPECT_TRUE(finder.isAtBoundary());
    }
    EXPECT_EQ(ChapterBarPainter::truncatedTitle(QStringLiteral("Hi"), font, 150), QStringLiteral("Hi"));
    EXPECT_FALSE(ChapterBarPainter::truncatedTitle(QStringLiteral("Hello"), font, 3));
}

} // namespace
} // namespace vesk
