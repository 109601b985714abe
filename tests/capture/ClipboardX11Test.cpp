// The clipboard as other applications read it: xclip, another process, asks for targets and
// data while our event loop serves them.
#include "capture/ClipboardSvc.h"
#include "capture/CopyWatermark.h"
#include "export/pixels/ImageCopyPrefs.h"
#include "foundation/Defaults.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"
#include "support/WaitUntil.h"

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

// Runs xclip on the clipboard selection while this process keeps answering it.
QByteArray xclipOut(const QStringList& arguments) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), QStringList{QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")} + arguments);
    if (!xclip.waitForStarted())
        return {};
    // QProcess::waitForFinished() would block without running the event loop, so the selection
    // request xclip sends to this process would go unanswered and both sides would wait on each
    // other.
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    // A failed run gives empty bytes, which callers can't tell from empty data. An unavailable
    // type therefore shows up as a failed comparison or an image that won't load.
    return xclip.exitCode() == 0 ? xclip.readAllStandardOutput() : QByteArray();
}

// TARGETS is the X11 selection target that lists the formats on offer. xclip prints one per line,
// and their order is kept because a test below compares positions.
QStringList targets() {
    return QString::fromUtf8(xclipOut({QStringLiteral("-t"), QStringLiteral("TARGETS")})).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QByteArray read(const char* type) { return xclipOut({QStringLiteral("-t"), QString::fromLatin1(type)}); }

// Left half transparent, right half opaque red.
QImage halfTransparent() {
    QImage image(64, 48, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    // The temporary painter ends with this statement, so nothing is still painting on the image
    // when it is returned.
    QPainter(&image).fillRect(32, 0, 32, 48, QColor(220, 30, 30));
    return image;
}

// A watermark that is easy to find: a solid blue 8 x 8 square in the bottom right corner. On the
// 64 x 48 test image it covers x 56 to 63 and y 40 to 47.
struct MarkingWatermark final : CopyWatermark {
    double pause = 0;
    double pauseRemainingSeconds() override { return pause; }
    QImage apply(const QImage& image) override {
        // Painting goes to a copy, so the image passed in keeps its pixels.
        QImage out = image.convertToFormat(QImage::Format_ARGB32);
        QPainter(&out).fillRect(out.width() - 8, out.height() - 8, 8, 8, QColor(0, 0, 255));
        return out;
    }
};

class ClipboardX11 : public ::testing::Test {
protected:
    // Preferences of the test's own: a copy setting one test stores must not reach the next.
    void SetUp() override {
        ASSERT_TRUE(m_folder.isValid());
        m_defaults = std::make_unique<Defaults>(m_folder.filePath(QStringLiteral("clipboard-defaults.json")));
        m_prefs = std::make_unique<ImageCopyPrefs>(*m_defaults);
        ClipboardSvc::setCopyPrefs(m_prefs.get());
    }
    void TearDown() override {
        // The service was given a bare pointer to m_prefs, so it has to let go before the
        // fixture's members are destroyed. Both hooks are cleared here so that neither carries
        // over into the next test.
        ClipboardSvc::setCopyPrefs(nullptr);
        ClipboardSvc::setCopyWatermark(nullptr);
    }

    // Another application owns the clipboard with `text` (xclip in the foreground, ended
    // with the test).
    void ownedElsewhere(const QByteArray& text) {
        // With -quiet xclip stays in the foreground, so m_owner is the very process that holds the
        // selection, and destroying the QProcess ends it.
        m_owner.start(QStringLiteral("xclip"), {QStringLiteral("-quiet"), QStringLiteral("-selection"), QStringLiteral("clipboard"),
                                                QStringLiteral("-i")});
        ASSERT_TRUE(m_owner.waitForStarted());
        m_owner.write(text);
        // xclip reads its input to the end before it offers anything; without the end of file it
        // would never take the selection.
        m_owner.closeWriteChannel();
        // A started process does not own the clipboard yet. Reading the text back shows that
        // ownership has really moved before the test goes on.
        ASSERT_TRUE(waitUntil([&] { return read("UTF8_STRING") == text; }));
    }

    // The order of these members matters: they are destroyed from the bottom up, so the
    // preferences go before the Defaults they refer to, and the folder holding the settings file
    // goes last.
    QTemporaryDir m_folder{sandboxRoot() + QStringLiteral("/clipboard-XXXXXX")};
    std::unique_ptr<Defaults> m_defaults;
    std::unique_ptr<ImageCopyPrefs> m_prefs;
    QProcess m_owner;
};

TEST_F(ClipboardX11, ImageCopiesAsJpegOnWhiteWithTheSamePixelsAsPngOnRequest) {
    // Counting the lines first lets mid(before) pick out just what this copy logged.
    const int before = loggedLines().size();
    ASSERT_TRUE(ClipboardSvc::writeImage(halfTransparent(), QStringLiteral("canvas")));

    const QStringList offered = targets();
    ASSERT_TRUE(offered.contains(QStringLiteral("image/jpeg")) && offered.contains(QStringLiteral("image/png")))
        << offered.join(QLatin1Char(' ')).toStdString();
    // A reader that takes the first type it knows should end up with the JPEG, so the order counts
    // as well as the presence.
    EXPECT_LT(offered.indexOf(QStringLiteral("image/jpeg")), offered.indexOf(QStringLiteral("image/png")));

    const QByteArray jpegBytes = read("image/jpeg");
    const QImage jpeg = QImage::fromData(jpegBytes, "JPEG");
    ASSERT_EQ(jpeg.size(), QSize(64, 48));
    // Both samples lie 24 pixels from the colour edge at x = 32, out of reach of the blur JPEG
    // leaves along an edge. The tolerances below allow for its lossy colours.
    const QColor white = jpeg.pixelColor(8, 24), red = jpeg.pixelColor(56, 24);
    EXPECT_GE(std::min({white.red(), white.green(), white.blue()}), 250) << "transparent pixels read white";
    EXPECT_NEAR(red.red(), 220, 12);
    EXPECT_NEAR(red.green(), 30, 12);

    const QImage png = QImage::fromData(read("image/png"), "PNG").convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(png.size(), QSize(64, 48));
    // PNG is lossless, so these colours must match exactly where the JPEG ones were given some
    // room.
    EXPECT_EQ(png.pixel(8, 24), qRgb(255, 255, 255));
    EXPECT_EQ(png.pixel(56, 24), qRgb(220, 30, 30));
    EXPECT_FALSE(png.hasAlphaChannel());

    const QStringList lines = loggedLines().mid(before);
    // The logged size has to equal the number of bytes xclip received, which ties the log line to
    // the data actually served.
    EXPECT_TRUE(lines.contains(QStringLiteral("[Clipboard] Image written (canvas) flavour=JPEG bytes=%1").arg(jpegBytes.size())))
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(ClipboardX11, KeepPngCopiesPngWithItsTransparency) {
    m_prefs->setKeepPNG(true);
    ASSERT_TRUE(ClipboardSvc::writeImage(halfTransparent(), QStringLiteral("[Cmd+C] current image")));
    const QStringList offered = targets();
    EXPECT_TRUE(offered.contains(QStringLiteral("image/png")));
    // JPEG has no alpha channel, so offering it here could hand a reader a copy without the
    // transparency.
    EXPECT_FALSE(offered.contains(QStringLiteral("image/jpeg")));
    const QImage png = QImage::fromData(read("image/png"), "PNG").convertToFormat(QImage::Format_ARGB32);
    // Only alpha is compared, because the colour stored in a fully transparent pixel means
    // nothing.
    EXPECT_EQ(qAlpha(png.pixel(8, 24)), 0);
    EXPECT_EQ(png.pixel(56, 24), qRgba(220, 30, 30, 255));
}

TEST_F(ClipboardX11, WatermarkIsDrawnUnlessPaused) {
    m_prefs->setKeepPNG(true);
    MarkingWatermark watermark;
    ClipboardSvc::setCopyWatermark(&watermark);
    for (double pause : {0.0, 120.0}) {
        SCOPED_TRACE(pause);
        watermark.pause = pause;
        ASSERT_TRUE(ClipboardSvc::writeImage(halfTransparent(), QStringLiteral("capture")));
        const QImage png = QImage::fromData(read("image/png"), "PNG").convertToFormat(QImage::Format_ARGB32);
        // (60, 44) lies inside the blue mark; without the mark it keeps the red of the right half.
        // Comparing two booleans covers both runs: blue at pause 0, not blue at 120.
        EXPECT_EQ(png.pixel(60, 44) == qRgba(0, 0, 255, 255), pause == 0);
    }
}

// A copy prepared ahead hands bands of its encoding to the global pool and waits for them:
// copies prepared at once must all be made on a machine whose pool has two threads.
TEST_F(ClipboardX11, CopiesPreparedAtOnceAreMadeWithTwoThreads) {
    QThreadPool& global = *QThreadPool::globalInstance();
    // The global pool belongs to the whole process, so its size is remembered here and put back
    // before the test ends.
    const int threads = global.maxThreadCount();
    global.setMaxThreadCount(2);
    QImage screen(3840, 2160, QImage::Format_RGB32);
    screen.fill(QColor(40, 120, 200));
    QPainter(&screen).fillRect(100, 100, 1200, 800, QColor(230, 200, 40));
    std::vector<std::shared_ptr<const PreparedImageCopy>> copies;
    // Four copies for two threads: if copies held both pool threads while waiting for bands queued
    // in that same pool, no thread would be left to encode them and the test would hang.
    for (int i = 0; i < 4; ++i)
        copies.push_back(ClipboardSvc::prepareImage([screen] { return std::optional<QImage>(screen); }));
    for (const auto& copy : copies)
        EXPECT_EQ(ClipboardSvc::writePrepared(*copy, QStringLiteral("test")), std::optional<bool>(true));
    global.setMaxThreadCount(threads);
    EXPECT_FALSE(read("image/jpeg").isEmpty());
}

TEST_F(ClipboardX11, FailedCopiesLeaveTheClipboardAsItWas) {
    // Another process must own the clipboard for this to prove anything: a failed copy that still
    // claimed or cleared the selection would make "kept" unreadable below.
    ownedElsewhere("kept");
    const int before = loggedLines().size();
    EXPECT_FALSE(ClipboardSvc::writeImage(QImage(), QStringLiteral("capture"))) << "an image without pixels";
    EXPECT_FALSE(ClipboardSvc::writeFile(sandboxRoot() + QStringLiteral("/gone.mp4"), QStringLiteral("edited video")));
    EXPECT_EQ(read("UTF8_STRING"), QByteArray("kept"));

    const QStringList lines = loggedLines().mid(before);
    // The first three lines come from the image without pixels, which fails as JPEG, then as PNG,
    // then as a whole; the last comes from the missing file. Prefixes are enough, and the order is
    // not checked.
    for (const QString& expected : {QStringLiteral("[Clipboard] JPEG encoding failed; falling back to PNG: "),
                                    QStringLiteral("[Clipboard] PNG encoding failed"), QStringLiteral("[Clipboard] Image encoding failed (capture)"),
                                    QStringLiteral("[Clipboard] File missing; cannot copy: ") + sandboxRoot() + QStringLiteral("/gone.mp4")})
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(expected); }))
            << expected.toStdString();
}

TEST_F(ClipboardX11, FileCopyOffersUrlFileManagerCopyAndPath) {
    // The space is deliberate: the URL forms must carry it as %20, while the plain text keeps it
    // as it is.
    const QString path = sandboxRoot() + QStringLiteral("/movie one.mp4");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not really a movie");
    // Closing flushes the text, so the file is complete on disk before it is copied.
    file.close();

    const int before = loggedLines().size();
    ASSERT_TRUE(ClipboardSvc::writeFile(path, QStringLiteral("edited video")));
    const QByteArray url = QUrl::fromLocalFile(path).toEncoded();
    EXPECT_EQ(read("text/uri-list").trimmed(), url);
    // The first line of this format names the operation, copy rather than cut, and the URL follows
    // without a line break at the end.
    EXPECT_EQ(read("x-special/gnome-copied-files"), QByteArray("copy\n") + url);
    EXPECT_EQ(read("UTF8_STRING"), path.toUtf8());
    EXPECT_TRUE(loggedLines().mid(before).contains(QStringLiteral("[Clipboard] File written to the clipboard (edited video): movie one.mp4, string=true")));
}

} // namespace
} // namespace vesk::test
