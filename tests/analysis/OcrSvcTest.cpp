// Recognition through the real engine and the English model, on panels drawn in DejaVu
// faces: the text line for line, the boxes over the drawn ink, reading order, images
// without text, bad images and broken models.
#include "analysis/OcrSvc.h"

#include "OcrFixtures.h"
#include "foundation/InputLimits.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/mman.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;

const QString kFailurePrefix = QStringLiteral("[OCR] VNImageRequestHandler failed: ");

OcrResult recognize(const QImage& image) {
    QFuture<OcrResult> future = OcrSvc::shared()._recognize(image);
    EXPECT_TRUE(test::waitUntil([&] { return future.isFinished(); }, 120s));
    const OcrResult result = future.result();
    // The lines of the text are the blocks, in the same order.
    QStringList texts;
    for (const OcrTextBlock& block : result.blocks)
        texts << block.text;
    EXPECT_EQ(result.text, texts.join('\n'));
    return result;
}

int failureLines() {
    // The line is written from the GUI thread after the result; let it through first.
    QCoreApplication::processEvents();
    return int(test::loggedLines().filter(kFailurePrefix).size());
}

// The block's box in the image's pixels, top-left origin.
QRectF pixelBox(const OcrTextBlock& block, QSize size) {
    const QRectF& b = block.normalizedBoundingBox;
    return QRectF(b.x() * size.width(), (1 - b.y() - b.height()) * size.height(), b.width() * size.width(),
                  b.height() * size.height());
}

test::DrawnPanel dialog(double scale) {
    return test::drawPanel(QSize(520, 200),
                           {{"Save changes to the document?", {20, 36}},
                            {"Your changes will be lost if you close the window.", {20, 76}},
                            {"Do not ask me again", {44, 150}}},
                           "DejaVu Sans", 16, scale);
}

test::DrawnPanel codeListing(double scale) {
    return test::drawPanel(QSize(520, 170),
                           {{"for (int i = 0; i < count; ++i) {", {16, 30}},
                            {"total += values[i];", {48, 64}},
                            {"if (total > limit)", {48, 98}},
                            {"return total;", {16, 132}}},
                           "DejaVu Sans Mono", 16, scale);
}

void expectLinesOver(const OcrResult& result, const test::DrawnPanel& panel, double scale) {
    QStringList expected;
    for (const test::DrawnText& text : panel.texts)
        expected << text.text;
    EXPECT_EQ(result.text.toStdString(), expected.join('\n').toStdString());
    ASSERT_EQ(result.blocks.size(), panel.texts.size());
    for (std::size_t i = 0; i < panel.texts.size(); ++i) {
        const QRectF found = pixelBox(result.blocks[i], panel.image.size());
        const QRect drawn = panel.texts[i].inkBox;
        const double slack = 3 * scale;
        EXPECT_NEAR(found.left(), drawn.left(), slack) << panel.texts[i].text.toStdString();
        EXPECT_NEAR(found.top(), drawn.top(), slack) << panel.texts[i].text.toStdString();
        EXPECT_NEAR(found.right(), drawn.right() + 1, slack) << panel.texts[i].text.toStdString();
        EXPECT_NEAR(found.bottom(), drawn.bottom() + 1, slack) << panel.texts[i].text.toStdString();
    }
}

TEST(OcrSvc, PanelsGiveTheirTextLineForLineWithBoxesOverTheInk) {
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        const test::DrawnPanel d = dialog(scale);
        expectLinesOver(recognize(d.image), d, scale);
        const test::DrawnPanel code = codeListing(scale);
        expectLinesOver(recognize(code.image), code, scale);
    }
    EXPECT_EQ(failureLines(), 0);
}

TEST(OcrSvc, TwoColumnsComeOutRowByRow) {
    // The engine reads a column block by block; reading order puts the right column's
    // line between the left column's two.
    const test::DrawnPanel panel = test::drawPanel(
        QSize(600, 220), {{"Left column first", {20, 40}}, {"Right column middle", {360, 110}}, {"Left column last", {20, 180}}});
    EXPECT_EQ(recognize(panel.image).text, QStringLiteral("Left column first\nRight column middle\nLeft column last"));
}

TEST(OcrSvc, ColumnsOfTextComeOutColumnByColumn) {
    // A page of two columns whose lines stand side by side: each column is read whole,
    // not a line of each in turn.
    const QStringList left{"The committee met on Tuesday to review", "the budget for the coming year and agreed",
                           "to postpone the purchase of new printers", "until the next quarter had been closed."};
    const QStringList right{"Members asked for a summary of travel", "costs and a list of the contracts that",
                            "will be renewed before the end of June,", "together with the offers received so far."};
    std::vector<test::PanelText> texts;
    for (int i = 0; i < left.size(); ++i) {
        texts.push_back({left[i], {20, 40 + 30 * i}});
        texts.push_back({right[i], {460, 40 + 30 * i}});
    }
    const test::DrawnPanel panel = test::drawPanel(QSize(880, 160), texts, "DejaVu Sans", 15);
    EXPECT_EQ(recognize(panel.image).text.toStdString(), (left + right).join('\n').toStdString());
}

TEST(OcrSvc, WindowsOnADesktopAreReadWhateverTheirTheme) {
    // A capture of the whole screen: a light window and a dark one on a dark desktop, their
    // text at 13 px. The desktop's dark does not make the light window's text read as
    // light on dark, and the windows' edges do not make one line of their lines.
    QImage screen(1920, 1080, QImage::Format_RGB32);
    screen.fill(QColor(28, 30, 38));
    QPainter painter(&screen);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(13);
    painter.setFont(font);
    const QStringList light{"Shipping address and billing details", "Send the invoice to the finance team",
                            "Orders placed after noon ship tomorrow"};
    const QStringList dark{"Build finished with two warnings", "Deploying the release to staging now"};
    painter.fillRect(QRect(300, 400, 520, 150), QColor(246, 246, 246));
    painter.setPen(QColor(24, 24, 24));
    for (int i = 0; i < light.size(); ++i)
        painter.drawText(320, 440 + 34 * i, light[i]);
    painter.fillRect(QRect(1100, 300, 480, 120), QColor(45, 45, 50));
    painter.setPen(QColor(220, 220, 220));
    for (int i = 0; i < dark.size(); ++i)
        painter.drawText(1120, 340 + 34 * i, dark[i]);
    painter.end();
    EXPECT_EQ(recognize(screen).text.toStdString(), (dark + light).join('\n').toStdString());
}

TEST(OcrSvc, ImagesWithoutTextGiveTheEmptyResult) {
    QImage white(400, 300, QImage::Format_RGB32);
    white.fill(Qt::white);
    QImage black(400, 300, QImage::Format_RGB32);
    black.fill(Qt::black);
    QImage transparent(300, 200, QImage::Format_ARGB32_Premultiplied);
    transparent.fill(Qt::transparent);
    QImage one(1, 1, QImage::Format_RGB32);
    one.fill(Qt::black);
    for (const QImage& image : {white, black, transparent, one, QImage()})
        EXPECT_TRUE(recognize(image).isEmpty()) << image.width() << "x" << image.height();
    EXPECT_EQ(failureLines(), 0);
}

TEST(OcrSvc, ImagesBeyondThePixelBudgetAreRefused) {
    // 12000 x 12000 is over the budget of 134,217,728 pixels. The pixels are mapped but never
    // touched, so the test costs no memory; no engine ever reads them.
    const int side = 12000;
    ASSERT_FALSE(checkedPixelSize(side, side));
    const std::size_t bytes = std::size_t(side) * side;
    void* pixels = mmap(nullptr, bytes, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    ASSERT_NE(pixels, MAP_FAILED);
    {
        const QImage huge(static_cast<const uchar*>(pixels), side, side, side, QImage::Format_Grayscale8);
        const int before = failureLines();
        EXPECT_TRUE(recognize(huge).isEmpty());
        EXPECT_EQ(failureLines(), before + 1);
    }
    munmap(pixels, bytes);
}

TEST(OcrSvc, ATallScrollCaptureIsRecognisedInBands) {
    test::DrawnPanel panel = test::drawPanel(QSize(320, 65000), {{"Top of the page", {10, 40}},
                                                                 {"Halfway down", {10, 32500}},
                                                                 {"The very end", {10, 64960}}});
    const OcrResult result = recognize(panel.image);
    EXPECT_EQ(result.text.toStdString(), "Top of the page\nHalfway down\nThe very end");
}

class ScopedTessdata {
public:
    explicit ScopedTessdata(const QString& path) : m_old(qgetenv("TESSDATA_PREFIX")) {
        qputenv("TESSDATA_PREFIX", QFile::encodeName(path));
    }
    ~ScopedTessdata() {
        if (m_old.isEmpty())
            qunsetenv("TESSDATA_PREFIX");
        else
            qputenv("TESSDATA_PREFIX", m_old);
    }

private:
    QByteArray m_old;
};

TEST(OcrSvc, MissingOrBrokenModelsGiveTheEmptyResultAndOneErrorLine) {
    const test::DrawnPanel panel = dialog(1);
    QTemporaryDir empty;
    QTemporaryDir truncated;
    QFile model(QDir(TesseractEngine::dataPath()).filePath("eng.traineddata"));
    ASSERT_TRUE(model.open(QIODevice::ReadOnly));
    QFile cut(QDir(truncated.path()).filePath("eng.traineddata"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(model.read(model.size() * 9 / 10));
    cut.close();
    for (const QString& path : {empty.path(), truncated.path()}) {
        SCOPED_TRACE(path.toStdString());
        ScopedTessdata data(path);
        const int before = failureLines();
        EXPECT_TRUE(recognize(panel.image).isEmpty());
        EXPECT_EQ(failureLines(), before + 1);
        EXPECT_EQ(test::loggedLines().filter(kFailurePrefix).last(), kFailurePrefix + "vesk.ocr code=1");
    }
    // Back on the installed model, recognition works again.
    EXPECT_FALSE(recognize(panel.image).isEmpty());
}

TEST(OcrSvc, RecognitionsAtOnceGiveWhatEachGivesAlone) {
    std::vector<QImage> images;
    std::vector<OcrResult> alone;
    for (int i = 0; i < 8; ++i) {
        images.push_back(test::drawPanel(QSize(360, 120), {{QStringLiteral("Panel number %1").arg(i), {12, 40}},
                                                         {QStringLiteral("Second line of %1").arg(i), {12, 90}}})
                             .image);
        alone.push_back(recognize(images.back()));
        EXPECT_EQ(alone.back().blocks.size(), 2u);
    }
    std::vector<QFuture<OcrResult>> futures;
    for (const QImage& image : images)
        futures.push_back(OcrSvc::shared()._recognize(image));
    for (std::size_t i = 0; i < futures.size(); ++i) {
        ASSERT_TRUE(test::waitUntil([&] { return futures[i].isFinished(); }, 120s));
        EXPECT_EQ(futures[i].result(), alone[i]) << i;
    }
}

} // namespace
} // namespace vesk
