/*
 * Checks the box that contentBounds draws around a picture's content and the cut that trimming
 * publishes. A table of small pictures pins down single rules: the near-white limit, clear pixels,
 * byte order and the answer when there is no content. Random pictures are then compared with a
 * slow second implementation that reads the same rule off the bytes. The last test goes through
 * EditorVM, whose cut arrives as an argument of the shared NotificationHub's signal while the
 * model stays as it was.
 */
#include "EditorFixtures.h"

#include "editor/ContentBounds.h"
#include "editor/EditorNotifications.h"
#include "foundation/NotificationHub.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;

namespace {

// The picture comes from a function, so each one is built when its row is checked; name is printed
// if the box differs.
struct BoundsCase {
    const char* name;
    std::function<QImage()> image;
    QRect bounds;
};

QImage whiteWith(std::initializer_list<std::pair<QPoint, QColor>> pixels, QSize size = {100, 100},
                 QImage::Format format = QImage::Format_ARGB32_Premultiplied) {
    // Pixels are set before the conversion, so the bytes under test are those of the target
    // format. White at alpha 249 turned into ARGB32 keeps colour bytes of 255, and only its alpha
    // falls below 250.
    QImage image = filledImage(size.width(), size.height());
    for (const auto& [at, color] : pixels)
        image.setPixelColor(at, color);
    return image.convertToFormat(format);
}

} // namespace

TEST(ContentBounds, FindTheBoxOfEveryPixelThatIsNeitherNearWhiteNorClear) {
    const BoundsCase cases[] = {
        BoundsCase{"OneBlackPixel", [] { return whiteWith({{{10, 20}, Qt::black}}); }, QRect(10, 20, 1, 1)},
        BoundsCase{"AllWhite", [] { return whiteWith({}); }, QRect(0, 0, 100, 100)},
        BoundsCase{"AllClear", [] { return filledImage(100, 100, Qt::transparent); }, QRect(0, 0, 100, 100)},
        // A clear pixel is background whatever colour bytes it holds.
        BoundsCase{"ClearButColoured",
                   [] {
                       // ARGB32 is not premultiplied, so 12, 34, 56 stays in memory beside an
                       // alpha of 0. Premultiplying would have turned the colour into zeros.
                       QImage image(100, 100, QImage::Format_ARGB32);
                       image.fill(qRgba(12, 34, 56, 0));
                       return image;
                   },
                   QRect(0, 0, 100, 100)},
        BoundsCase{"All250", [] { return filledImage(100, 100, QColor(250, 250, 250)); }, QRect(0, 0, 100, 100)},
        BoundsCase{"One249", [] { return whiteWith({{{99, 0}, QColor(255, 249, 255)}}); }, QRect(99, 0, 1, 1)},
        // Premultiplied half-transparent white has colour bytes of 128: content.
        BoundsCase{"HalfClearWhite", [] { return whiteWith({{{3, 4}, QColor(255, 255, 255, 128)}}); },
                   QRect(3, 4, 1, 1)},
        BoundsCase{"AlphaJustBelow", [] { return whiteWith({{{5, 5}, QColor(255, 255, 255, 249)}}, {100, 100},
                                                           QImage::Format_ARGB32); },
                   QRect(5, 5, 1, 1)},
        // Spread pixels: the left and right edges come from rows other than top and bottom.
        BoundsCase{"Spread",
                   [] {
                       // A different pixel sets each side: red the top (7), blue the left (3),
                       // green the right (97), black the bottom (88). The width is 97 - 3 + 1 = 95
                       // and the height 88 - 7 + 1 = 82.
                       return whiteWith({{{40, 7}, Qt::red}, {{3, 30}, Qt::blue}, {{97, 50}, Qt::green},
                                         {{41, 88}, Qt::black}});
                   },
                   QRect(3, 7, 95, 82)},
        BoundsCase{"RowOfContent", [] { return whiteWith({{{0, 60}, Qt::black}, {{99, 60}, Qt::black}}); },
                   QRect(0, 60, 100, 1)},
        BoundsCase{"ThreeBytesAPixel",
                   [] {
                       return whiteWith({{{13, 2}, Qt::black}, {{70, 90}, Qt::black}}, {100, 100},
                                        QImage::Format_RGB888);
                   },
                   QRect(13, 2, 58, 89)},
        // Alpha is the last byte in memory here: a clear pixel with colour is background,
        // black (first byte 0) is content.
        BoundsCase{"RgbaByteOrder",
                   [] {
                       QImage image(10, 12, QImage::Format_RGBA8888);
                       image.fill(Qt::white);
                       // Four bytes past the start of row 1 is pixel (1, 1). Were it taken for
                       // content, the box would begin there and not at (8, 9).
                       uchar* clear = image.scanLine(1) + 4;
                       clear[0] = 12, clear[1] = 34, clear[2] = 56, clear[3] = 0;
                       image.setPixelColor(8, 9, Qt::black);
                       return image;
                   },
                   QRect(8, 9, 1, 1)},
        BoundsCase{"Paletted",
                   [] {
                       // An Indexed8 byte is a place in the colour table, so the byte itself says
                       // nothing about how white the pixel is.
                       return whiteWith({{{2, 3}, Qt::black}}, {16, 16}, QImage::Format_Indexed8);
                   },
                   QRect(2, 3, 1, 1)},
        BoundsCase{"Empty", [] { return QImage(); }, QRect(0, 0, 0, 0)},
    };
    for (const BoundsCase& c : cases)
        EXPECT_EQ(contentBounds(c.image()), c.bounds) << c.name;
}

// The rule read straight off the bytes, column scans and all, without any shortcut.
QRect referenceBounds(const QImage& image) {
    const int w = image.width(), h = image.height(), bytes = image.depth() / 8;
    auto content = [&](int x, int y) {
        // Going through constScanLine for each row steps over the padding: an RGB888 row of 5
        // pixels uses 15 bytes but takes up 16.
        const uchar* p = image.constScanLine(y) + x * bytes;
        // The size is tested first because a three-byte pixel has no p[3]: that would be the next
        // pixel's first byte.
        if (bytes == 4 && p[3] == 0) // alpha is the last byte of both 32-bit formats here
            return false;
        bool near = true;
        for (int k = 0; k < bytes; ++k)
            near = near && p[k] >= 250;
        return !near;
    };
    int top = -1, bottom = -1, left = -1, right = -1;
    for (int y = 0; y < h && top < 0; ++y)
        for (int x = 0; x < w && top < 0; ++x)
            if (content(x, y))
                top = y;
    // Past this point row top holds content, so the three scans below are bound to find an edge
    // and none of them stays at -1.
    if (top < 0)
        return QRect(0, 0, w, h);
    for (int y = h - 1; y >= top && bottom < 0; --y)
        for (int x = 0; x < w && bottom < 0; ++x)
            if (content(x, y))
                bottom = y;
    for (int x = 0; x < w && left < 0; ++x)
        for (int y = top; y <= bottom && left < 0; ++y)
            if (content(x, y))
                left = x;
    for (int x = w - 1; x >= left && right < 0; --x)
        for (int y = top; y <= bottom && right < 0; ++y)
            if (content(x, y))
                right = x;
    return QRect(left, top, right - left + 1, bottom - top + 1);
}

TEST(ContentBounds, AgreeWithThePlainRuleOnRandomImages) {
    QRandomGenerator random(42);
    const QImage::Format formats[] = {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGBA8888,
                                      QImage::Format_RGB888};
    for (int round = 0; round < 300; ++round) {
        const QImage::Format format = formats[round % 3];
        QImage image(1 + random.bounded(40), 1 + random.bounded(30), format);
        const int bytes = image.depth() / 8;
        // Near-white pixels (bytes 250 to 255), a few with one byte at 249, dark or 0,
        // and a few clear ones with any colour.
        for (int y = 0; y < image.height(); ++y) {
            uchar* row = image.scanLine(y);
            for (int x = 0; x < image.width(); ++x) {
                uchar* p = row + x * bytes;
                for (int k = 0; k < bytes; ++k)
                    p[k] = uchar(250 + random.bounded(6));
                // Out of 1000, 0 to 5 changes one byte and 6 to 11 clears a four-byte pixel. The
                // changed byte may be alpha, where 0 makes the pixel background and 249 makes it
                // content. A 40 by 30 picture gets about 7 changed pixels, a small one often none,
                // which covers the whole-picture answer.
                const int dice = random.bounded(1000);
                if (dice < 6)
                    p[random.bounded(bytes)] = dice < 2 ? 249 : dice < 4 ? 0 : uchar(random.bounded(250));
                else if (dice < 12 && bytes == 4)
                    p[0] = uchar(random.bounded(256)), p[3] = 0;
            }
        }
        ASSERT_EQ(contentBounds(image), referenceBounds(image)) << round;
    }
}

TEST(TrimBorders, PostsTheCompositeCutToItsContent) {
    QImage image = filledImage(60, 40);
    QPainter(&image).fillRect(10, 5, 20, 10, Qt::black);
    EditorVM vm(image);
    std::vector<QImage> posted;
    QObject::connect(&NotificationHub::shared(), &NotificationHub::notified,
                     [&](const QString& name, const QVariant& object) {
                         if (name == QLatin1String("veskTrimCompleted"))
                             posted.push_back(object.value<QImage>());
                     });
    // The count is checked without running an event loop, so the notification has to be delivered
    // before trimBorders returns.
    ASSERT_TRUE(vm.trimBorders());
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].size(), QSize(20, 10));
    EXPECT_EQ(pixel(posted[0], 0, 0), QColor(Qt::black));
    EXPECT_EQ(pixel(posted[0], 19, 9), QColor(Qt::black));
    // The cut shares the composite's pixels; writing to it must not reach the model.
    posted[0].setPixelColor(0, 0, Qt::green);
    EXPECT_EQ(pixel(*vm.renderComposite(), 10, 5), QColor(Qt::black));
    EXPECT_EQ(pixel(posted[0], 0, 0), QColor(Qt::green));
    // Trimming only publishes a picture: it records no undo step and leaves the canvas at its full
    // size.
    EXPECT_TRUE(vm.undoStack().empty());
    EXPECT_EQ(vm.canvasRect(), QRectF(0, 0, 60, 40));

    // Content to every edge: nothing to trim, nothing posted.
    EditorVM full(filledImage(30, 30, Qt::darkGray));
    // Both pictures have the whole image as their content box, one because every pixel is content
    // and the other because none is.
    EXPECT_FALSE(full.trimBorders());
    EditorVM blank(filledImage(30, 30));
    EXPECT_FALSE(blank.trimBorders());
    EXPECT_EQ(posted.size(), 1u);
}
