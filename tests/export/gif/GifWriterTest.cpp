/*
 * Writes GIFs from known palettes and indices and checks that decoding returns the same pixels,
 * that the loop extension holds the right repeat count and that rounded delays keep the total
 * time. The round trip goes in order: begin, one addFrame for each picture, finish, then closing
 * the file before it is read back by path.
 */
#include "GifFrames.h"

#include "export/gif/GifExporter.h"
#include "export/gif/GifWriter.h"

#include <QBuffer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

// Red equals the index, so all 256 entries differ and a wrong index shows up as a wrong colour.
GifWriter::Palette greyPalette() {
    GifWriter::Palette palette;
    for (int i = 0; i < 256; ++i)
        palette[i] = qRgb(i, 255 - i, (i * 7) & 0xff);
    return palette;
}

TEST(GifWriterTest, FramesDecodeBackExactlyWhateverTheirCodeWidths) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("frames.gif"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    const GifWriter::Palette palette = greyPalette();
    auto writer = GifWriter::begin(file, QSize(300, 200), palette, 0);
    ASSERT_TRUE(writer.has_value());

    // Noise fills the code table many times over (clear codes, every code width); a
    // long run of one index stretches single codes; the last frame changes a small
    // rectangle and leaves the rest transparent.
    std::vector<std::uint8_t> noise(300 * 200);
    QRandomGenerator random(11);
    // Draws from 0 to 254 only; 255 is the index that the last frame uses for transparent pixels.
    for (auto& index : noise)
        index = std::uint8_t(random.bounded(255));
    std::vector<std::uint8_t> run(300 * 200, 42);
    std::vector<std::uint8_t> patch(20 * 10, 255);
    for (int i = 0; i < 20 * 10; i += 3)
        patch[i] = 7;
    ASSERT_TRUE(writer->addFrame(QRect(0, 0, 300, 200), noise, std::nullopt, 7).has_value());
    ASSERT_TRUE(writer->addFrame(QRect(0, 0, 300, 200), run, std::nullopt, 6).has_value());
    ASSERT_TRUE(writer->addFrame(QRect(50, 60, 20, 10), patch, std::uint8_t(255), 7).has_value());
    ASSERT_TRUE(writer->finish().has_value());
    file.close();

    const test::DecodedGif gif = test::decodeGif(path);
    ASSERT_EQ(gif.frames.size(), 3u);
    EXPECT_EQ(gif.delaysMs, (std::vector<int>{70, 60, 70}));
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x) {
            ASSERT_EQ(gif.frames[0].pixel(x, y), palette[noise[y * 300 + x]]) << x << "," << y;
            ASSERT_EQ(gif.frames[1].pixel(x, y), palette[42]);
            // Pixel (53, 60) is number 3 in the patch and shows entry 7, while (51, 60) is number
            // 1, transparent, and keeps entry 42 from the frame before.
            const bool inPatch = QRect(50, 60, 20, 10).contains(x, y) && ((y - 60) * 20 + (x - 50)) % 3 == 0;
            ASSERT_EQ(gif.frames[2].pixel(x, y), inPatch ? palette[7] : palette[42]) << x << "," << y;
        }
}

TEST(GifWriterTest, LoopingOffWritesNoLoopExtension) {
    struct Case {
        std::int64_t loopCount;
        bool extension;
        QByteArray repeat; // the extension's repeat count, little-endian
    };
    for (const Case& c : {Case{0, true, QByteArray("\x00\x00", 2)}, Case{1, false, {}}, Case{3, true, QByteArray("\x02\x00", 2)}}) {
        QBuffer buffer;
        buffer.open(QIODevice::WriteOnly);
        auto writer = GifWriter::begin(buffer, QSize(2, 2), greyPalette(), c.loopCount);
        ASSERT_TRUE(writer.has_value());
        const QByteArray bytes = buffer.data();
        const qsizetype at = bytes.indexOf("NETSCAPE2.0");
        EXPECT_EQ(at >= 0, c.extension) << c.loopCount;
        if (at >= 0) {
            // The 11 characters are followed by a length byte and an identifier byte, so the count
            // starts at 13. It tells the repeats after the first play: 3 plays are stored as 2,
            // and 0 means forever.
            EXPECT_EQ(bytes.mid(at + 13, 2), c.repeat) << c.loopCount;
        }
    }
}

TEST(GifWriterTest, DelaysSpreadTheRoundingSoTheTotalStaysTrue) {
    // At 15 fps the frames end at 6.67, 13.33 and 20 hundredths, rounded to 7, 13 and 20, and the
    // gaps between those are 7, 6 and 7.
    EXPECT_EQ(GifExporter::frameDelay(0, 15), 7);
    EXPECT_EQ(GifExporter::frameDelay(1, 15), 6);
    EXPECT_EQ(GifExporter::frameDelay(2, 15), 7);
    EXPECT_EQ(GifExporter::frameDelay(0, 30), 3);
    EXPECT_EQ(GifExporter::frameDelay(1, 30), 4);
    EXPECT_EQ(GifExporter::frameDelay(5, 10), 10);
    for (std::int64_t fps : {5, 10, 15, 20, 25, 30}) {
        int total = 0;
        // Rounding each delay by itself would make 1000 frames at 15 fps last 70 s instead of
        // 66.67 s.
        for (std::int64_t i = 0; i < 1000; ++i)
            total += GifExporter::frameDelay(i, fps);
        EXPECT_NEAR(total / 100.0, 1000.0 / double(fps), 0.005) << fps;
    }
}

} // namespace
