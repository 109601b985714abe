// The timeline editor's arithmetic without a display: the viewport, the ruler's labels and
// ticks, the span labels, the drag steps of region and chapter spans, the waveform column
// and the rename dialog's character limit.
#include "video/view/timeline/RowKind.h"
#include "video/view/timeline/TimelineMath.h"
#include "video/view/timeline/TimelinePainting.h"
#include "video/view/timeline/VideoChapterRenameSheet.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

#include <functional>

#include <limits>

namespace vesk {
namespace {

constexpr double kNotANumber = std::numeric_limits<double>::quiet_NaN();

TEST(TimelineViewport, MapsZoomAndScrollWithThePadInTheFraction) {
    const TimelineViewport unzoomed{1000, 1, 0};
    EXPECT_DOUBLE_EQ(unzoomed.trackWidth(), 940);
    EXPECT_DOUBLE_EQ(unzoomed.contentWidth(), 1020);
    // At zoom 1 the content still scrolls by the pad.
    EXPECT_DOUBLE_EQ(unzoomed.maxScroll(), 80);
    EXPECT_DOUBLE_EQ(unzoomed.clampedScroll(500), 80);
    EXPECT_DOUBLE_EQ(unzoomed.clampedScroll(-5), 0);
    EXPECT_DOUBLE_EQ(unzoomed.clampedScroll(kNotANumber), 0);

    const TimelineViewport zoomed = zoomedViewport(unzoomed, 2, 470);
    EXPECT_DOUBLE_EQ(zoomed.zoom, 2);
    EXPECT_NEAR(zoomed.scroll, 1960.0 * 470 / 1020 - 470, 1e-9); // ≈ 433.14
    EXPECT_DOUBLE_EQ(zoomedViewport(unzoomed, 100, 0).zoom, 24);
    EXPECT_DOUBLE_EQ(zoomedViewport(zoomed, 0.2, 0).zoom, 1);
    // Back at zoom 1 the anchored fraction lies past the short scroll range: clamped.
    EXPECT_DOUBLE_EQ(zoomedViewport(zoomed, 1, 0).scroll, 80);
    // A view narrower than the gutter still has a track of 1.
    EXPECT_DOUBLE_EQ((TimelineViewport{30, 1, 0}.trackWidth()), 1);
}

TEST(RulerTimeText, FormatsTenthsMinutesAndDamagedTimes) {
    const struct {
        double seconds;
        bool tenths;
        const char* text;
    } cases[] = {
        {65.5, true, "1:05.5"},   {0.5, true, "0:00.5"},  {59.9999999, false, "1:00"}, {125, false, "2:05"},
        {3600, false, "60:00"},   {-4, false, "0:00"},    {kNotANumber, false, "0:00"},       {kNotANumber, true, "0:00"},
        // Limited below 2^53 before the conversion: no overflow on a damaged duration.
        {1e20, false, "150119987579016:31"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rulerTimeText(c.seconds, c.tenths), QString::fromLatin1(c.text)) << c.seconds;
}

TEST(RulerTickStep, TakesTheFirstStepAboveTheRoughOne) {
    EXPECT_DOUBLE_EQ(rulerTickStep(10, 1020), 0.5);  // 20 ticks: 0.5 s
    EXPECT_DOUBLE_EQ(rulerTickStep(600, 520), 60);   // 10 ticks: 60 s
    EXPECT_DOUBLE_EQ(rulerTickStep(36000, 520), 600); // beyond the table
    EXPECT_DOUBLE_EQ(rulerTickStep(10, 40), 5);      // fewer than two ticks count as two
}

TEST(SpanLabels, SpeedsInShortestExactFormAndAnnotationsByKind) {
    const struct {
        double speed;
        const char* text;
    } speeds[] = {{2, "2.0x"},     {1.25, "1.25x"}, {0.5, "0.5x"}, {0, "0.0x"}, {1e9, "1000000000.0x"},
                  {1.0000000000000002, "1.0000000000000002x"}};
    for (const auto& c : speeds)
        EXPECT_EQ(speedSpanLabel(c.speed), QString::fromLatin1(c.text)) << c.speed;

    AnnotationRegion a;
    a.kind = AnnotationKind::text;
    a.text = QString();
    EXPECT_EQ(annotationSpanLabel(a), QStringLiteral("Aa"));
    a.text = QStringLiteral("Hello");
    EXPECT_EQ(annotationSpanLabel(a), QStringLiteral("Hello"));
    a.kind = AnnotationKind::callout;
    a.text.reset();
    EXPECT_EQ(annotationSpanLabel(a), QStringLiteral("A"));
    a.kind = AnnotationKind::arrow;
    EXPECT_EQ(annotationSpanLabel(a), QString(QChar(0x2197)));
}

TEST(SpanDrag, MovesAndResizesOnTheGridWithinTheMovie) {
    const struct {
        SpanDragMode mode;
        SpanRange initial;
        double delta;
        bool snap;
        SpanRange expected;
    } cases[] = {
        // A move lands its start on the grid and keeps the length at mouse down.
        {SpanDragMode::move, {2.1, 3.2}, 0.6, true, {2.75, 3.85}},
        {SpanDragMode::move, {2, 3}, -5, true, {0, 1}},  // pinned at 0
        {SpanDragMode::move, {2, 3}, 20, true, {9, 10}}, // pinned at the end
        {SpanDragMode::move, {0, 12}, 1, true, {0, 10}}, // longer than the movie
        {SpanDragMode::move, {2, 3}, 0.33, false, {2.33, 3.33}},
        // An edge stops 0.1 s short of the other edge and inside the movie.
        {SpanDragMode::resizeLeft, {2, 3}, 5, true, {2.9, 3}},
        {SpanDragMode::resizeLeft, {2, 3}, -5, true, {0, 3}},
        {SpanDragMode::resizeRight, {2, 3}, -5, true, {2, 2.1}},
        {SpanDragMode::resizeRight, {2, 3}, 50, true, {2, 10}},
        {SpanDragMode::resizeRight, {2, 3}, 0.37, true, {2, 3.25}},
        {SpanDragMode::resizeRight, {2, 3}, 0.37, false, {2, 3.37}},
    };
    for (const auto& c : cases) {
        const SpanRange r = dragSpanStep(c.mode, c.initial, c.delta, 10, c.snap);
        EXPECT_NEAR(r.start, c.expected.start, 1e-12) << static_cast<int>(c.mode) << " " << c.delta;
        EXPECT_NEAR(r.end, c.expected.end, 1e-12) << static_cast<int>(c.mode) << " " << c.delta;
    }
    EXPECT_DOUBLE_EQ(snapToDragGrid(0.125), 0.25); // halves away from zero
    EXPECT_DOUBLE_EQ(snapToDragGrid(-0.125), -0.25);
}

std::vector<ChapterSegment> chapters(std::initializer_list<std::pair<double, double>> ranges) {
    std::vector<ChapterSegment> list;
    for (const auto& [s, e] : ranges) {
        ChapterSegment c;
        c.startSec = s;
        c.endSec = e;
        list.push_back(c);
    }
    return list;
}

TEST(ChapterEdgeDrag, BoundsComeFromTheNeighbourInStartOrder) {
    // Listed out of order: the rules see start order.
    const std::vector<ChapterSegment> list = chapters({{4, 10}, {0, 4}});
    const QUuid first = list[1].id, second = list[0].id;
    EXPECT_FALSE(chapterNeighborBounds(list, first, HandleSide::left));
    EXPECT_FALSE(chapterNeighborBounds(list, second, HandleSide::right));
    EXPECT_FALSE(chapterNeighborBounds(list, QUuid::createUuid(), HandleSide::right));
    const auto right = chapterNeighborBounds(list, first, HandleSide::right);
    ASSERT_TRUE(right);
    EXPECT_EQ(right->neighborId, second);
    EXPECT_DOUBLE_EQ(right->lower, 0.1);
    EXPECT_DOUBLE_EQ(right->upper, 9.9);
    const auto left = chapterNeighborBounds(list, second, HandleSide::left);
    ASSERT_TRUE(left);
    EXPECT_EQ(left->neighborId, first);
    EXPECT_DOUBLE_EQ(left->lower, 0.1);
    EXPECT_DOUBLE_EQ(left->upper, 9.9);
    // Neighbours that together span less than 0.2 s cannot move their boundary.
    const std::vector<ChapterSegment> tight = chapters({{0, 0.08}, {0.08, 0.15}});
    EXPECT_FALSE(chapterNeighborBounds(tight, tight[0].id, HandleSide::right));
    EXPECT_FALSE(chapterNeighborBounds(chapters({{0, 10}}), list[0].id, HandleSide::left));

    EXPECT_DOUBLE_EQ(chapterEdgeStep(4, 0.4, *right, true), 4.5);
    EXPECT_DOUBLE_EQ(chapterEdgeStep(4, 0.4, *right, false), 4.4);
    EXPECT_DOUBLE_EQ(chapterEdgeStep(4, 20, *right, true), 9.9);
    EXPECT_DOUBLE_EQ(chapterEdgeStep(4, -20, *right, true), 0.1);

    const std::vector<ChapterSegment> tied = sortChaptersInStartOrder(chapters({{2, 5}, {2, 3}, {0, 2}}));
    EXPECT_DOUBLE_EQ(tied[0].endSec, 2);
    EXPECT_DOUBLE_EQ(tied[1].endSec, 3);
    EXPECT_DOUBLE_EQ(tied[2].endSec, 5);
}

TEST(ChapterSpanTitle, NumbersByStyleAndWidth) {
    const QString t = QStringLiteral("Intro");
    const struct {
        VideoChapterDisplayStyle style;
        double width;
        bool numbered;
    } cases[] = {
        {VideoChapterDisplayStyle::compact, 44, false},   {VideoChapterDisplayStyle::compact, 45, true},
        {VideoChapterDisplayStyle::markers, 109, true},   {VideoChapterDisplayStyle::markers, 110, false},
        {VideoChapterDisplayStyle::meter, 117, true},     {VideoChapterDisplayStyle::meter, 118, false},
        {VideoChapterDisplayStyle::titles, 300, false},   {VideoChapterDisplayStyle::underline, 300, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(chapterSpanTitle(c.style, c.width, 3, t), c.numbered ? QStringLiteral("#3 Intro") : t)
            << VideoChapterDisplayStyles::toRaw(c.style).toStdString() << " " << c.width;
}

TEST(WaveformColumn, TakesTheLoudestBucketUnderTheColumn) {
    media::AudioWaveform w;
    w.duration = 10;
    w.samplesPerSecond = 10;
    w.levels.assign(100, 0.1f);
    w.levels[50] = 0.9f; // 5.0 s
    // A 1000-wide strip over 10 s: the column at x 498 covers 4.98 ... 5.01 s.
    EXPECT_FLOAT_EQ(waveformColumnLevel(w, 10, 498, 1000), 0.9f);
    EXPECT_FLOAT_EQ(waveformColumnLevel(w, 10, 300, 1000), 0.1f);
    // A waveform shorter than the movie shows its last levels for the rest.
    w.duration = 4;
    w.levels.assign(40, 0.2f);
    w.levels.back() = 0.7f;
    EXPECT_FLOAT_EQ(waveformColumnLevel(w, 10, 900, 1000), 0.7f);
    w.samplesPerSecond = 0;
    EXPECT_EQ(waveformColumnLevel(w, 10, 900, 1000), 0);
    w.samplesPerSecond = 10;
    w.levels.clear();
    EXPECT_EQ(waveformColumnLevel(w, 10, 900, 1000), 0);
}

TEST(RowKinds, RawValuesTitlesAndTheSharedAudioTrack) {
    for (RowKind kind : RowKinds::allCases())
        EXPECT_EQ(RowKinds::fromRaw(RowKinds::toRaw(kind)), kind);
    EXPECT_FALSE(RowKinds::fromRaw(u"Chapters"));
    EXPECT_EQ(RowKinds::title(RowKind::mic, true, false), QStringLiteral("Audio"));
    EXPECT_EQ(RowKinds::title(RowKind::mic, true, true), QStringLiteral("Mic"));
    EXPECT_EQ(RowKinds::title(RowKind::systemAudio, true, false), QStringLiteral("Sys"));
}

// Titles are cut from kept widths where the outcome is plain (the whole text, or nothing
// where not even the ellipsis fits): at every width, and on either side of each threshold,
// the pixels must be those of cutting with Qt and drawing.
TEST(TimelineTitles, AreCutAsQtCutsThemAtEveryWidth) {
    const QString texts[] = {QStringLiteral("Chapter 12"), QStringLiteral("A"), QStringLiteral("ii"),
                             QStringLiteral("#3 Intro"), QString(300, QLatin1Char('W'))};
    const QFont fonts[] = {TimelinePainting::systemFont(9, QFont::DemiBold), TimelinePainting::systemFont(10, QFont::Medium)};
    const auto drawn = [](const std::function<void(QPainter&)>& draw) {
        QImage image(160, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        draw(painter);
        return image;
    };
    for (const QFont& font : fonts) {
        const QFontMetricsF metrics(font);
        for (const QString& text : texts) {
            std::vector<double> widths;
            for (double w = 0.25; w < 150; w += 0.37)
                widths.push_back(w);
            for (const double edge : {metrics.horizontalAdvance(QChar(0x2026)), metrics.horizontalAdvance(text)})
                for (const double d : {-1.0 / 64, -1.0 / 128, 0.0, 1.0 / 128, 1.0 / 64})
                    widths.push_back(edge + d);
            for (const double w : widths) {
                const QRectF rect(3, 2, w, 16);
                const QImage kept = drawn([&](QPainter& p) {
                    TimelinePainting::drawTitle(p, rect, text, font, Qt::white, Qt::AlignLeft);
                });
                const QImage qt = drawn([&](QPainter& p) {
                    const QString cut = metrics.elidedText(TimelinePainting::visiblePrefix(text, metrics, w),
                                                           Qt::ElideRight, w);
                    p.setFont(font);
                    p.setPen(Qt::white);
                    p.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, cut);
                });
                ASSERT_EQ(kept, qt) << text.left(12).toStdString() << " at " << w;
            }
        }
    }
}

TEST(RenameSheetLimit, CountsUserPerceivedCharacters) {
    const QString family = QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467"); // one character
    const QString accent = QStringLiteral("e\u0301");                                    // one character
    QString text;
    for (int i = 0; i < 79; ++i)
        text += QLatin1Char('a');
    EXPECT_EQ(VideoChapterRenameSheet::firstCharacters(text + family + accent, 80), text + family);
    EXPECT_EQ(VideoChapterRenameSheet::firstCharacters(text + accent, 80), text + accent);
    EXPECT_EQ(VideoChapterRenameSheet::firstCharacters(QString(), 80), QString());
}

} // namespace
} // namespace vesk
