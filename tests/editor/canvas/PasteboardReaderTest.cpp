// What a paste reads from clipboard data: the order of the sources, and every refusal
// before anything is decoded.
#include "EditorFixtures.h"

#include "editor/canvas/PasteboardReader.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <QtEndian>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

using namespace vesk;
using namespace vesk::test;

namespace {

QByteArray encoded(const QImage& image, const char* format) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray png(QColor color, int w = 8, int h = 6) { return encoded(filledImage(w, h, color), "PNG"); }

// A PNG whose header claims `w` x `h` (its data does not follow).
QByteArray claimingPng(quint32 w, quint32 h) {
    // A PNG starts with an 8-byte signature, then the first chunk's 4-byte length and 4-byte type.
    // The width therefore lies at byte 16 and the height at byte 20, both big-endian.
    QByteArray bytes = png(Qt::red);
    qToBigEndian(w, bytes.data() + 16);
    qToBigEndian(h, bytes.data() + 20);
    return bytes;
}

// A missing image gives 0, whose alpha is 0. It can never equal a qRgb() value, which is opaque,
// so the comparison fails instead of reading an empty optional.
QRgb colourOf(const std::optional<QImage>& image) { return image ? image->pixel(0, 0) : 0; }

} // namespace

TEST(PasteboardReader, OrderOfSourcesAndSkippedFiles) {
    QTemporaryDir dir;
    const QString red = dir.filePath("red.png"), text = dir.filePath("notes.txt"), big = dir.filePath("big.png");
    {
        // The inner scope closes the files, and so flushes them, before any case reads them.
        QFile f(red);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png(Qt::red));
        QFile t(text);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("not a picture");
        QFile b(big);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write(png(Qt::yellow));
        // The file still begins with a whole yellow PNG, so only its size, one byte over the
        // limit, is a reason to skip it. Were it read, the result would be yellow, a colour no
        // case expects.
        ASSERT_TRUE(b.resize(PasteboardReader::kMaxFileBytes + 1)); // sparse
    }
    const QString fifo = dir.filePath("fifo.png");
    // Opening a FIFO for reading blocks until a writer comes, and none does here. A reader that
    // simply opened it would hang the test.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString loop = dir.filePath("loop.png");
    // The link points to itself, so resolving it fails.
    ASSERT_EQ(::symlink(QFile::encodeName(loop).constData(), QFile::encodeName(loop).constData()), 0);

    struct Case {
        const char* name;
        QList<QUrl> urls;
        QByteArray copiedFiles;
        QString text;
        QByteArray pngData;
        // No value means that nothing may be read.
        std::optional<QRgb> expected;
    };
    const QUrl redUrl = QUrl::fromLocalFile(red);
    // The colour tells which source was used: red comes from the file, blue from the PNG data.
    // Where blue data stands beside a refused file, the case also shows that the reader goes on to
    // the next source. In the list with the FIFO, the good file comes last, so every entry before
    // it has to be passed over.
    const Case cases[] = {
        {"a file beats PNG data", {redUrl}, {}, {}, png(Qt::blue), qRgb(255, 0, 0)},
        {"a file over 256 MiB is skipped", {QUrl::fromLocalFile(big)}, {}, {}, png(Qt::blue), qRgb(0, 0, 255)},
        {"a first file that is no picture is skipped", {QUrl::fromLocalFile(text), redUrl}, {}, {}, {}, qRgb(255, 0, 0)},
        {"fifo, device, folder and link loop are skipped",
         {QUrl::fromLocalFile(fifo), QUrl::fromLocalFile("/dev/zero"), QUrl::fromLocalFile(dir.path()),
          QUrl::fromLocalFile(loop), QUrl::fromLocalFile(big), redUrl},
         {}, {}, {}, qRgb(255, 0, 0)},
        {"remote URLs are not read", {QUrl("https://example.org/a.png")}, {}, {}, png(Qt::blue), qRgb(0, 0, 255)},
        {"the file managers' copied files", {}, "copy\n" + redUrl.toEncoded() + "\n", {}, png(Qt::blue),
         qRgb(255, 0, 0)},
        {"an absolute path as text", {}, {}, red, {}, qRgb(255, 0, 0)},
        {"a relative path as text", {}, {}, "red.png", {}, std::nullopt},
        {"a path with a NUL character", {}, {}, red + QChar(0) + "x", {}, std::nullopt},
        {"a header claiming 100000 x 100000", {}, {}, {}, claimingPng(100000, 100000), std::nullopt},
        {"nothing at all", {}, {}, {}, {}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        QMimeData data;
        // Empty fields are not set at all, so that format is absent from the clipboard data
        // instead of present but empty.
        if (!k.urls.isEmpty())
            data.setUrls(k.urls);
        if (!k.copiedFiles.isEmpty())
            data.setData("x-special/gnome-copied-files", k.copiedFiles);
        if (!k.text.isEmpty())
            data.setText(k.text);
        if (!k.pngData.isEmpty())
            data.setData("image/png", k.pngData);
        const auto image = PasteboardReader::readImage(data);
        // Stops here on a mismatch, so the colour is compared only when an image was both expected
        // and read.
        ASSERT_EQ(image.has_value(), k.expected.has_value());
        if (k.expected) {
            EXPECT_EQ(colourOf(image), *k.expected);
        }
    }
}

TEST(PasteboardReader, ImageTypesInTheirOrderAndBrokenOnesRefused) {
    QMimeData tiffAndJpeg;
    tiffAndJpeg.setData("image/tiff", encoded(filledImage(4, 4, Qt::green), "TIFF"));
    tiffAndJpeg.setData("image/jpeg", encoded(filledImage(4, 4, Qt::black), "JPEG"));
    // Both types hold a good picture, and green shows that TIFF is taken before JPEG. TIFF keeps
    // the colour exact, so no tolerance is needed.
    EXPECT_EQ(colourOf(PasteboardReader::readImage(tiffAndJpeg)), qRgb(0, 255, 0));

    QByteArray corrupt = encoded(filledImage(4, 4, Qt::green), "TIFF");
    corrupt.truncate(12);
    QMimeData broken;
    broken.setData("image/tiff", corrupt);
    broken.setData("image/png", QByteArray("\x89PNG\r\n\x1a\n", 8)); // a signature and nothing else
    EXPECT_FALSE(PasteboardReader::readImage(broken));
    // The broken TIFF and PNG entries stay in place, so a blue result shows that a failed type
    // does not end the search.
    broken.setData("image/bmp", encoded(filledImage(3, 3, Qt::blue), "BMP"));
    EXPECT_EQ(colourOf(PasteboardReader::readImage(broken)), qRgb(0, 0, 255));
}

TEST(PasteboardReader, EachTypeIsDecodedOnlyAsThatType) {
    // 92 bytes of GIF: one pixel on a 65535 x 2360 screen, which Qt's GIF decoder would
    // allocate and clear whole.
    const QByteArray hugeScreenGif = QByteArray::fromHex(
        "474946383761ffff3809800000000000ffffff2c000000000100010000023b44010000000000000000000000"
        "00000000000000000000000000000000000000000000000000000000000000000000000000000000000000000000003b");
    // Guards the hex text against a lost or added digit. At 4 bytes a pixel, a 65535 x 2360 screen
    // would take 618,650,400 bytes.
    ASSERT_EQ(hugeScreenGif.size(), 92);
    const QByteArray smallGif = encoded(filledImage(4, 4, Qt::red), "GIF");
    struct Case {
        const char* type;
        QByteArray bytes;
        bool read;
    };
    // Mismatched rows put one format's bytes under another type's name. The last row, JPEG under
    // its own name, shows that it is the mismatch that gets refused. The x-qt-image rows show that
    // PNG bytes are accepted under that type and BMP bytes are not.
    const Case cases[] = {
        {"image/tiff", hugeScreenGif, false},
        {"image/tiff", smallGif, false},
        {"image/tiff", png(Qt::red), false},
        {"image/png", encoded(filledImage(4, 4, Qt::red), "JPEG"), false},
        {"image/jpeg", png(Qt::red), false},
        {"image/bmp", encoded(filledImage(4, 4, Qt::red), "TIFF"), false},
        {"image/webp", smallGif, false},
        {"application/x-qt-image", png(Qt::red), true},
        {"application/x-qt-image", encoded(filledImage(4, 4, Qt::red), "BMP"), false},
        {"image/jpeg", encoded(filledImage(4, 4, Qt::red), "JPEG"), true},
    };
    for (const Case& c : cases) {
        // Types repeat in the table, so the first four bytes are added to tell the rows apart; a
        // PNG shows as 89504e47.
        SCOPED_TRACE(std::string(c.type) + " holding " + c.bytes.left(4).toHex().toStdString());
        QMimeData data;
        data.setData(c.type, c.bytes);
        EXPECT_EQ(PasteboardReader::readImage(data).has_value(), c.read);
    }
}

TEST(PasteboardReader, PicturesComeInTheDrawingFormatWithTheirOwnPixels) {
    // Every pixel differs, and the alpha runs from clear to opaque, so a conversion that
    // premultiplied twice, or not at all, or dropped the alpha would show.
    QImage translucent(64, 48, QImage::Format_ARGB32);
    // Red and green stay below 256, at most 63 * 4 = 252 and 47 * 5 = 235, and together identify
    // the pixel. Alpha runs through 0 to 255 once every four rows: pixel (0, 0) has 0 and pixel
    // (63, 3) has 63 + 192 = 255.
    for (int y = 0; y < translucent.height(); ++y)
        for (int x = 0; x < translucent.width(); ++x)
            translucent.setPixel(x, y, qRgba(x * 4, y * 5, (x * y) % 256, (x + y * 64) % 256));
    // The same picture without an alpha channel, to cover sources that have none.
    QImage opaque = translucent.convertToFormat(QImage::Format_RGB32);
    for (const QImage& source : {translucent, opaque}) {
        SCOPED_TRACE(source.hasAlphaChannel() ? "with alpha" : "opaque");
        QMimeData data;
        data.setData("image/png", encoded(source, "PNG"));
        const auto image = PasteboardReader::readImage(data);
        ASSERT_TRUE(image);
        EXPECT_EQ(image->format(), QImage::Format_ARGB32_Premultiplied);
        // Pixel (63, 0) has red 252 and alpha 63. Premultiplied once, red becomes 252 * 63 / 255,
        // about 62; a second time would make it 15, and none would leave 252.
        EXPECT_EQ(*image, source.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}
