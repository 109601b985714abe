/*
 * Tests MediaReader on movies whose pictures carry their own frame number, so that a decoded image
 * tells which frame it is. The suite writes the shared movies once, and single tests add a
 * damaged, a soundtrack-only and a BT.601 one. Each test opens a reader and asks for times, in
 * order, shuffled or jumping back, because a reader keeps its place between calls and must give
 * the same frame however it got there. The last test holds pictureAt against frameAt, converted by
 * convertBgraToYuv420Bt709.
 */
#include "MovieFixtures.h"
#include "PatternMovie.h"

#include "media/BgraToYuv420.h"
#include "media/MediaReader.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <random>

using namespace vesk;
using namespace vesk::media;

namespace {

class MediaReaderTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_dir = new QTemporaryDir;
        test::PatternMovieSettings clip;
        clip.seconds = 3.0;
        clip.keyFrameInterval = 10;
        // writePatternMovie returns an error if there is one, so an empty result is the success
        // here, the reverse of runFfmpeg.
        ASSERT_FALSE(test::writePatternMovie(path("pattern.mp4"), clip).has_value());
        // The settings are reused: vga.mp4 keeps the key frame interval of 10 and changes only its
        // length and size. It must exist before turned.mp4 is copied from it.
        clip.seconds = 0.5;
        clip.size = QSize(640, 480);
        ASSERT_FALSE(test::writePatternMovie(path("vga.mp4"), clip).has_value());
        ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-i"), path("vga.mp4"), QStringLiteral("-c"), QStringLiteral("copy"),
                                     QStringLiteral("-metadata:s:v:0"), QStringLiteral("rotate=90"), path("turned.mp4")}));
    }
    static void TearDownTestSuite() { delete s_dir; }
    static QString path(const QString& name) { return s_dir->filePath(name); }
    static QTemporaryDir* s_dir;
};
QTemporaryDir* MediaReaderTest::s_dir = nullptr;

TEST_F(MediaReaderTest, FramesComeUprightAndNoWiderThanAsked) {
    struct Case {
        const char* movie;
        int maxWidth;
        QSize expected;
    };
    // A maxWidth of 0 sets no limit, and 1080 doesn't enlarge a 640 wide movie. The limit counts
    // for the upright picture: 480x640 at 240 gives 240x320, whereas limiting the coded 640x480
    // before the turn would end at 180x240.
    for (const Case& c : {Case{"vga.mp4", 0, {640, 480}}, Case{"vga.mp4", 1080, {640, 480}}, Case{"vga.mp4", 160, {160, 120}},
                          Case{"turned.mp4", 0, {480, 640}}, Case{"turned.mp4", 240, {240, 320}}}) {
        MediaReader::Options options;
        options.maxWidth = c.maxWidth;
        auto reader = MediaReader::open(path(QString::fromLatin1(c.movie)), options);
        ASSERT_TRUE(reader.has_value()) << qPrintable(reader.error().description);
        // The size is promised on opening, before any frame is decoded, and the frame has to keep
        // to it.
        EXPECT_EQ((*reader)->frameSize(), c.expected) << c.movie << " at " << c.maxWidth;
        auto frame = (*reader)->frameAt(0.1);
        ASSERT_TRUE(frame.has_value()) << qPrintable(frame.error().description);
        EXPECT_EQ(frame->image.size(), c.expected) << c.movie << " at " << c.maxWidth;
    }
    // Turned the way ffmpeg turns it.
    auto reader = MediaReader::open(path("turned.mp4"));
    ASSERT_TRUE(reader.has_value());
    auto first = (*reader)->frameAt(0);
    ASSERT_TRUE(first.has_value());
    EXPECT_LT(test::meanAbsoluteDifference(first->image, test::ffmpegFirstFrame(path("turned.mp4"))), 2.0);
}

TEST_F(MediaReaderTest, SeekingAndDecodingForwardGiveTheSameFrames) {
    auto reader = MediaReader::open(path("pattern.mp4"));
    ASSERT_TRUE(reader.has_value());
    // 3 s at 30 fps are the frames 0 to 89.
    std::vector<int> order(90);
    std::iota(order.begin(), order.end(), 0);
    for (int index : order) {
        // Asks 4 ms into the frame, so that rounding of the time can't land on the one before.
        // Index 10 asks for 0.3373 s, inside 0.3333 to 0.3667.
        auto frame = (*reader)->frameAt(index / 30.0 + 0.004);
        ASSERT_TRUE(frame.has_value());
        ASSERT_EQ(test::patternFrameIndex(frame->image), index) << "in order";
    }
    // The same reader goes on, now jumping both ways. Frame 25, say, isn't a key frame with an
    // interval of 10 and has to be decoded from an earlier one. The fixed seed repeats the same
    // order on each run.
    std::shuffle(order.begin(), order.end(), std::mt19937(7));
    for (int index : order) {
        auto frame = (*reader)->frameAt(index / 30.0 + 0.004);
        ASSERT_TRUE(frame.has_value());
        ASSERT_EQ(test::patternFrameIndex(frame->image), index) << "shuffled";
    }
}

TEST_F(MediaReaderTest, DamagedPicturesFailAtTheirTimesOnly) {
    test::PatternMovieSettings clip;
    clip.seconds = 1.0;
    clip.fps = 10;
    // Every picture is a key frame and decodes by itself. With longer intervals, damage to packet
    // 3 would also spoil the pictures that are predicted from it.
    clip.keyFrameInterval = 1;
    ASSERT_FALSE(test::writePatternMovie(path("damaged.mp4"), clip).has_value());
    ASSERT_TRUE(test::damageVideoPackets(path("damaged.mp4"), {3, 4, 5}));

    auto reader = MediaReader::open(path("damaged.mp4"));
    ASSERT_TRUE(reader.has_value());
    // Forward, then once more after seeking back.
    for (int pass = 0; pass < 2; ++pass) {
        for (int index = 0; index < 10; ++index) {
            auto frame = (*reader)->frameAt(index / 10.0 + 0.01);
            // Times and packets count alike from 0: at 10 fps packet 3 is the picture shown from
            // 0.3 s, asked for at 0.31.
            if (index >= 3 && index <= 5) {
                EXPECT_FALSE(frame.has_value()) << index;
                continue;
            }
            ASSERT_TRUE(frame.has_value()) << index << ": " << qPrintable(frame.error().description);
            EXPECT_EQ(test::patternFrameIndex(frame->image), index);
        }
    }
}

TEST_F(MediaReaderTest, AMovieWithoutPicturesIsRefused) {
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=d=0.3"),
                                 QStringLiteral("-c:a"), QStringLiteral("aac"), path("sound.mp4")}));
    auto reader = MediaReader::open(path("sound.mp4"));
    ASSERT_FALSE(reader.has_value());
    // The message names the step that failed and the bare file name, without its directory.
    EXPECT_TRUE(reader.error().description.startsWith(QStringLiteral("finding a video stream in 'sound.mp4'")))
        << qPrintable(reader.error().description);
}

// The encoder's form of a frame: the decoder's own picture when the movie holds it so (as
// recorded), else the frame as frameAt converts it, in 4:2:0; either way the same colours.
TEST_F(MediaReaderTest, PicturesAreTheFramesInTheEncodersForm) {
    const QString bt601 = path("bt601.mp4");
    ASSERT_TRUE(test::runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                                 QStringLiteral("testsrc2=s=320x240:r=10:d=1"), QStringLiteral("-pix_fmt"), QStringLiteral("yuv420p"),
                                 QStringLiteral("-colorspace"), QStringLiteral("smpte170m"), QStringLiteral("-c:v"),
                                 QStringLiteral("libx264"), bt601}));
    struct Case {
        QString movie;
        bool decodersOwn;
    };
    // The turned movie has to be rotated and the BT.601 one brought to the BT.709 matrix, so
    // neither can pass on the decoder's picture as it is.
    for (const Case& c : {Case{path("pattern.mp4"), true}, Case{path("turned.mp4"), false}, Case{bt601, false}}) {
        SCOPED_TRACE(c.movie.toStdString());
        // Converted as the export converts: chroma repeated, not filtered.
        MediaReader::Options fast;
        fast.fastConversion = true;
        // Two readers, so that neither call moves the position the other decodes from.
        auto pictures = MediaReader::open(c.movie, fast);
        auto frames = MediaReader::open(c.movie, fast);
        ASSERT_TRUE(pictures && frames);
        // Goes forward and then back. 0.35 still lies within the 0.5 s of turned.mp4, the shortest
        // of the three.
        for (double t : {0.0, 0.35, 0.1}) {
            auto picture = (*pictures)->pictureAt(t);
            auto frame = (*frames)->frameAt(t);
            ASSERT_TRUE(picture && frame);
            EXPECT_EQ(picture->time, frame->time);
            // Has to stop the test on a mismatch, since the loops below index the picture's planes
            // by the frame's size.
            ASSERT_EQ(picture->picture.size(), frame->image.size());
            // A picture that belongs to the decoder offers no writable plane, which tells the two
            // forms apart.
            EXPECT_EQ(picture->picture.writablePlane(0) == nullptr, c.decodersOwn);
            const QImage& image = frame->image;
            const int w = image.width(), h = image.height();
            std::vector<std::uint8_t> y(std::size_t(w) * h), u(std::size_t(w / 2) * (h / 2)), v(u.size());
            convertBgraToYuv420Bt709(image.constBits(), int(image.bytesPerLine()), w, h, y.data(), w, u.data(), w / 2, v.data(), w / 2);
            const std::vector<std::uint8_t>* planes[3] = {&y, &u, &v};
            for (int plane = 0; plane < 3; ++plane) {
                // Plane 0 is luma at full size, the other two are chroma at half size both ways.
                // The picture's rows may be padded and are stepped by its stride, while the planes
                // converted above are packed, with pw samples to a row.
                const int pw = plane ? w / 2 : w, ph = plane ? h / 2 : h;
                double sum = 0;
                for (int row = 0; row < ph; ++row)
                    for (int x = 0; x < pw; ++x)
                        sum += std::abs(int(picture->picture.plane(plane)[row * picture->picture.stride(plane) + x]) -
                                        int((*planes[plane])[std::size_t(row) * pw + x]));
                // The decoder's own picture skips a round trip through BGRA: rounding, and
                // clipping where a colour lies outside what BGRA holds. The wrong matrix
                // would be several steps off.
                EXPECT_LT(sum / (double(pw) * ph), 2.0) << "plane " << plane << " at " << t;
            }
        }
    }
}

} // namespace
