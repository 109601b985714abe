// The pictures the export draws for timed annotations, checked on the returned bitmaps:
// which regions get one, fallbacks for unknown words, widths and heads, dash lengths
// along the line, highlight alphas, the hexagon's radius, the placeholder, and the
// direction of the y axis.

#include "video/model/VideoEditorVM.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace vesk {
namespace {

AnnotationRegion region(AnnotationKind kind, double width = 6) {
    AnnotationRegion r;
    r.kind = kind;
    r.colorRGBA = {1, 0, 0, 1}; // callout texts are white
    r.fontSize = width;
    return r;
}

std::optional<QImage> draw(const AnnotationRegion& r, const std::optional<QString>& folder = std::nullopt) {
    const AnnotationImages images = VideoEditorVM::renderAnnotationImages({r}, folder);
    const auto found = images.find(r.id);
    if (found == images.end())
        return std::nullopt;
    return found->second;
}

QImage drawn(const AnnotationRegion& r) {
    auto image = draw(r);
    EXPECT_TRUE(image);
    return image.value_or(QImage());
}

// Whether the pixel at `p`, given y-up as the drawings are laid out, is painted.
bool painted(const QImage& image, QPointF p) {
    const int x = static_cast<int>(std::floor(p.x()));
    const int y = image.height() - 1 - static_cast<int>(std::floor(p.y()));
    return image.rect().contains(x, y) && qAlpha(image.pixel(x, y)) > 128;
}

TEST(VideoAnnotationImagesTest, WhichRegionsGetAPicture) {
    AnnotationRegion empty = region(AnnotationKind::text);
    empty.text = QString();
    EXPECT_FALSE(draw(empty));
    EXPECT_FALSE(draw(region(AnnotationKind::spotlight)));
    AnnotationRegion text = region(AnnotationKind::text, 30);
    text.text = QStringLiteral("Hello");
    const QImage hello = drawn(text);
    EXPECT_GT(hello.width(), 40);
    EXPECT_GT(hello.height(), 30);
    struct Row {
        AnnotationKind kind;
        QSize size;
    };
    for (const Row& row : {Row{AnnotationKind::arrow, {360, 220}}, Row{AnnotationKind::line, {360, 180}},
                           Row{AnnotationKind::callout, {360, 220}}, Row{AnnotationKind::shape, {320, 220}},
                           Row{AnnotationKind::highlight, {320, 120}}, Row{AnnotationKind::image, {240, 160}}})
        EXPECT_EQ(drawn(region(row.kind)).size(), row.size) << kAnnotationKinds.toRaw(row.kind).toStdString();
}

TEST(VideoAnnotationImagesTest, UnknownWordsAndOutOfRangeSizesFallBack) {
    const auto with = [](AnnotationKind kind, double width, std::optional<QString> head, std::optional<QString> line,
                         std::optional<QString> text = std::nullopt) {
        AnnotationRegion r = region(kind, width);
        r.arrowHeadStyleRaw = std::move(head);
        r.lineStyleRaw = std::move(line);
        r.text = std::move(text);
        return drawn(r);
    };
    const QString end = QStringLiteral("end"), solid = QStringLiteral("solid"), odd = QStringLiteral("zigzag");
    EXPECT_EQ(with(AnnotationKind::arrow, 6, odd, solid), with(AnnotationKind::arrow, 6, end, solid));
    EXPECT_EQ(with(AnnotationKind::line, 6, {}, odd), with(AnnotationKind::line, 6, {}, solid));
    EXPECT_EQ(with(AnnotationKind::arrow, 1, end, solid), with(AnnotationKind::arrow, 2, end, solid));
    EXPECT_EQ(with(AnnotationKind::arrow, 1e9, end, solid), with(AnnotationKind::arrow, 80, end, solid));
    // A callout with an empty text shows "A", one without any the word "Text".
    const QImage a = with(AnnotationKind::callout, 40, {}, {}, QString());
    EXPECT_EQ(a, with(AnnotationKind::callout, 40, {}, {}, QStringLiteral("A")));
    EXPECT_EQ(with(AnnotationKind::callout, 40, {}, {}), with(AnnotationKind::callout, 40, {}, {}, QStringLiteral("Text")));
    EXPECT_NE(a, with(AnnotationKind::callout, 40, {}, {}));
}

// A project's colour list of three or five components draws in the kind's fallback: a line
// in the system yellow, a shape in cyan, an arrow in white.
TEST(VideoAnnotationImagesTest, UnreadableColoursOfAProjectDrawInTheFallbacks) {
    const auto drawnFrom = [](AnnotationKind kind, const char* colour) {
        nlohmann::json stored = region(kind, 12).toJson();
        stored["colorRGBA"] = nlohmann::json::parse(colour);
        const Result<AnnotationRegion> read = AnnotationRegion::fromJson(stored);
        EXPECT_TRUE(read) << colour;
        return drawn(read.value_or(AnnotationRegion()));
    };
    const auto colours = [](const QImage& image) {
        std::set<QRgb> opaque;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) == 255)
                    opaque.insert(image.pixel(x, y) | 0xff000000u);
        return opaque;
    };
    const struct {
        AnnotationKind kind;
        const char* colour;
        QRgb fallback;
    } rows[] = {{AnnotationKind::line, "[1, 0, 0]", 0xffffcc00u},
                {AnnotationKind::shape, "[1, 0, 0, 1, 1]", 0xff32ade6u},
                {AnnotationKind::arrow, "[]", 0xffffffffu}};
    for (const auto& row : rows) {
        const std::set<QRgb> shown = colours(drawnFrom(row.kind, row.colour));
        EXPECT_EQ(shown, std::set<QRgb>{row.fallback}) << row.colour;
    }
}

// Along the upRight arrow from (28, 34) to (332, 186), y-up.
TEST(VideoAnnotationImagesTest, HeadsAndDashesGrowWithTheWidth) {
    const QPointF start(28, 34), tip(332, 186);
    const QPointF along = (tip - start) / std::hypot(304.0, 152.0);
    const QPointF across(-along.y(), along.x());

    // Width 40: the head is 180 long, so 150 back from the tip it is 72 wide on each side.
    AnnotationRegion wide = region(AnnotationKind::arrow, 40);
    const QImage big = drawn(wide);
    EXPECT_TRUE(painted(big, tip - 150 * along + 60 * across));
    EXPECT_TRUE(painted(big, tip - 150 * along - 60 * across));
    EXPECT_FALSE(painted(big, tip - 150 * along + 90 * across));
    // Width 1 draws 2 wide with a head 22 long (19.8 along the line).
    const QImage thin = drawn(region(AnnotationKind::arrow, 1));
    EXPECT_TRUE(painted(thin, tip - 12 * along + 3 * across));
    EXPECT_FALSE(painted(thin, tip - 24 * along + 3 * across));
    EXPECT_FALSE(painted(thin, start + 100 * along + 2.5 * across));

    // Dashed at width 40: 40 on, 25 off, measured along the line from its start.
    wide.arrowHeadStyleRaw = QStringLiteral("none");
    wide.lineStyleRaw = QStringLiteral("dashed");
    const QImage dashed = drawn(wide);
    std::vector<int> runs;
    bool on = true;
    int length = 0;
    for (double s = 0.5; s < 200; s += 1) {
        if (painted(dashed, start + s * along) != on) {
            runs.push_back(length);
            on = !on;
            length = 0;
        }
        ++length;
    }
    ASSERT_GE(runs.size(), 4u);
    EXPECT_NEAR(runs[0], 40, 1);
    EXPECT_NEAR(runs[1], 25, 1);
    EXPECT_NEAR(runs[2], 40, 1);
    EXPECT_NEAR(runs[3], 25, 1);
}

TEST(VideoAnnotationImagesTest, AnUpRightArrowPointsToTheTopRight) {
    const QImage arrow = drawn(region(AnnotationKind::arrow, 6));
    // In the bitmap's own rows (top first) the head sits near the top-right corner.
    EXPECT_GT(qAlpha(arrow.pixel(322, 40)), 128);
    EXPECT_EQ(qAlpha(arrow.pixel(322, 180)), 0);
    EXPECT_EQ(qAlpha(arrow.pixel(40, 40)), 0);
}

TEST(VideoAnnotationImagesTest, HighlightAlphaIsKeptBetweenLimits) {
    for (const auto& [alpha, expected] : {std::pair{1.0, 0.74}, std::pair{0.05, 0.18}, std::pair{0.5, 0.5}}) {
        AnnotationRegion r = region(AnnotationKind::highlight);
        r.colorRGBA = {1, 0.5, 0, alpha};
        EXPECT_NEAR(qAlpha(drawn(r).pixel(160, 60)), expected * 255, 1) << alpha;
    }
}

TEST(VideoAnnotationImagesTest, AHexagonOfWidth36HasRadius56) {
    AnnotationRegion r = region(AnnotationKind::shape, 36);
    r.text = QStringLiteral("polygon");
    const QImage hexagon = drawn(r);
    const QPointF centre(160, 110);
    for (double degrees : {90.0, 210.0, 330.0}) {
        const QPointF unit(std::cos(degrees * M_PI / 180), std::sin(degrees * M_PI / 180));
        EXPECT_TRUE(painted(hexagon, centre + 56 * unit)) << degrees;
        EXPECT_FALSE(painted(hexagon, centre + 82 * unit)) << degrees;
    }
    EXPECT_FALSE(painted(hexagon, centre));
}

TEST(VideoAnnotationImagesTest, AnUnusableImageShowsTheCrossedPlaceholder) {
    QTemporaryDir dir;
    const QString assets = dir.filePath(QStringLiteral("assets"));
    ASSERT_TRUE(QDir().mkpath(assets));
    QImage picture(10, 10, QImage::Format_RGB32);
    picture.fill(Qt::blue);
    ASSERT_TRUE(picture.save(assets + QStringLiteral("/good.png")));
    ASSERT_TRUE(picture.save(dir.filePath(QStringLiteral("outside-good.png"))));
    AnnotationRegion r = region(AnnotationKind::image);
    for (const char* name : {"missing.png", "../outside-good.png", ""}) {
        r.imageFileName = QString::fromLatin1(name);
        const std::optional<QImage> placeholder = draw(r, assets);
        ASSERT_TRUE(placeholder) << name;
        ASSERT_EQ(placeholder->size(), QSize(240, 160)) << name;
        EXPECT_GT(qGray(placeholder->pixel(120, 80)), 170) << name; // the light cross
        EXPECT_LT(qGray(placeholder->pixel(5, 5)), 100) << name;     // on dark grey
        EXPECT_NEAR(qAlpha(placeholder->pixel(5, 5)), 0.85 * 255, 1) << name;
    }
    r.imageFileName = QStringLiteral("good.png");
    const std::optional<QImage> good = draw(r, assets);
    ASSERT_TRUE(good);
    EXPECT_EQ(good->size(), QSize(10, 10));
}

} // namespace
} // namespace vesk
