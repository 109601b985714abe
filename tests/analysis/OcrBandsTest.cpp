// Cutting an image into bands at blank gaps: never through a line, about equal ink each.
#include "analysis/OcrBands.h"

#include "OcrFixtures.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

QImage gray(const QImage& image) { return image.convertToFormat(QImage::Format_Grayscale8); }

TEST(OcrBands, CutsOnlyInGapsAndShareTheLines) {
    std::vector<test::PanelText> lines;
    // Baselines run from 30 to 338 in steps of 28, which leaves blank rows between the 16 px
    // lines. Twelve lines over four bands make the 3 per band expected below.
    for (int i = 0; i < 12; ++i)
        lines.push_back({QStringLiteral("Line number %1 of the panel").arg(i), QPoint(10, 30 + i * 28)});
    const test::DrawnPanel panel = test::drawPanel(QSize(360, 370), lines);
    const std::vector<OcrBand> bands = OcrBands::cut(gray(panel.image), 4);
    ASSERT_EQ(bands.size(), 4u);
    // `next` is the first row after the previous band. Each top must equal it and the last must
    // reach the image height, so the bands tile the image without gap or overlap.
    int next = 0;
    for (const OcrBand& band : bands) {
        EXPECT_EQ(band.top, next);
        next = band.top + band.height;
        // 16 px text: a line's ink is about 12 to 16 rows high.
        EXPECT_GE(band.medianLineHeight, 10);
        EXPECT_LE(band.medianLineHeight, 17);
        int inside = 0;
        for (const test::DrawnText& text : panel.texts) {
            // QRect::bottom() is the last row inside the box, hence `< next` for both edges. A
            // line straddling a cut has its top in this band and its bottom outside, so the two
            // flags differ.
            const bool starts = text.inkBox.top() >= band.top && text.inkBox.top() < next;
            const bool ends = text.inkBox.bottom() >= band.top && text.inkBox.bottom() < next;
            EXPECT_EQ(starts, ends) << "a line is cut at row " << next;
            inside += starts ? 1 : 0;
        }
        EXPECT_EQ(inside, 3);
    }
    EXPECT_EQ(next, panel.image.height());
}

TEST(OcrBands, ImagesWithoutWideGapsStayWhole) {
    struct Case {
        const char* name;
        QImage image;
        // -1 leaves the height unchecked.
        int medianLineHeight;
    };
    QImage white(200, 300, QImage::Format_Grayscale8);
    white.fill(255);
    // The copy shares pixels until fill() detaches it, so `white` stays white.
    QImage black = white;
    black.fill(0);
    // Lines 6 rows apart: gaps too narrow to cut.
    std::vector<test::PanelText> tight;
    for (int i = 0; i < 8; ++i)
        tight.push_back({QStringLiteral("tight %1").arg(i), QPoint(4, 16 + i * 19)});
    // 31 is odd, so the 64 pixels of a row all differ modulo 256. No row is blank, and the full
    // height counts as one line of 64.
    QImage noise(64, 64, QImage::Format_Grayscale8);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x)
            noise.scanLine(y)[x] = uchar((x * 31 + y * 17) % 256);
    const std::vector<Case> cases = {
        {"white", white, 0},
        {"black", black, 0},
        {"tight lines", gray(test::drawPanel(QSize(120, 170), tight).image), -1},
        {"noise", noise, 64},
    };
    for (const Case& c : cases) {
        const std::vector<OcrBand> bands = OcrBands::cut(c.image, 4);
        ASSERT_EQ(bands.size(), 1u) << c.name;
        EXPECT_EQ(bands[0].top, 0) << c.name;
        EXPECT_EQ(bands[0].height, c.image.height()) << c.name;
        if (c.medianLineHeight >= 0) {
            EXPECT_EQ(bands[0].medianLineHeight, c.medianLineHeight) << c.name;
        }
    }
    // A null image yields no band at all, not one of height 0.
    EXPECT_TRUE(OcrBands::cut(QImage(), 4).empty());
}

} // namespace
} // namespace vesk
