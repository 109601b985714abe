// Copy and paste with the real clipboard of the test's X display.
#include "KeyCanvas.h"

#include "editor/canvas/ResponderChain.h"
#include "editor/canvas/hosts/CopyConfirmationOverlay.h"
#include "export/pixels/ImageCopyPrefs.h"
#include "layers/PasteImageLayer.h"
#include "support/CountingBeeper.h"
#include "support/ManualClock.h"

#include <QBuffer>
#include <QClipboard>
#include <QFile>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

// The buffer writes straight into the byte array, so the array is complete once the image is
// saved.
QByteArray png(const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// An overlay passed to deleteLater stays a child of its host until its deferred delete is handled.
// Those events are sent first, so that only living overlays are counted.
int overlays(QWidget& host) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return int(host.findChildren<CopyConfirmationOverlay*>().size());
}

// The largest difference of a channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    // One common format, so that a different way of storing the pixels does not count as a
    // difference.
    const QImage x = a.convertToFormat(QImage::Format_ARGB32), y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    // The loops run over the first image only; callers have to make sure that both have the same
    // size.
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            // The maximum and not a sum: a pixel that is off by 1 in three channels counts as 1.
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                              std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

} // namespace

TEST(CanvasClipboard, CopyPutsTheOutputImageOnTheClipboardAndConfirmsEach) {
    // This setting is shared by the whole process, so it is put back to false at the end of the
    // test.
    ImageCopyPrefs::shared().setKeepPNG(true);
    QImage base = filledImage(200, 100, Qt::white);
    base.setPixelColor(10, 10, Qt::red);
    KeyCanvas c({box({40, 20, 60, 40}, Qt::blue)}, base);
    ManualClock clock;
    // Set before the first copy, so that the overlays' timers run on the manual clock.
    c.view().setTimerFactory(&clock);
    c.vm.setPendingOutputWidthText(QStringLiteral("100")); // typed, not yet confirmed
    ASSERT_TRUE(ResponderChain::perform(EditorCommand::copy, &c.view()));
    // Rendered after the copy, which has taken over the typed width by then. A width of 100 halves
    // the 200 x 100 base to 100 x 50.
    const auto expected = c.vm.renderOutputImage();
    ASSERT_TRUE(expected);
    EXPECT_EQ(expected->size(), QSize(100, 50));
    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_NE(data, nullptr);
    ASSERT_TRUE(data->hasFormat("image/png"));
    const QImage copied = QImage::fromData(data->data("image/png"), "PNG");
    ASSERT_EQ(copied.size(), expected->size());
    // A difference of 1 per channel is allowed for rounding between the two ways of getting the
    // image.
    EXPECT_LE(largestDifference(copied, *expected), 1);

    // A second copy 0.5 s later has an overlay of its own; each goes after its own 1.6 s.
    QWidget& host = c.window.area();
    EXPECT_EQ(overlays(host), 1);
    clock.advance(500ms);
    c.view().perform(EditorCommand::copy);
    EXPECT_EQ(overlays(host), 2);
    // Now at 1.6 s: the overlay from 0 s goes, the one from 0.5 s stays until 2.1 s, which the
    // last advance reaches.
    clock.advance(1100ms);
    GestureCanvas::deliver();
    EXPECT_EQ(overlays(host), 1);
    clock.advance(500ms);
    GestureCanvas::deliver();
    EXPECT_EQ(overlays(host), 0);
    ImageCopyPrefs::shared().setKeepPNG(false);
}

TEST(CanvasClipboard, PasteReadsTheClipboardInOrderAndBeepsWhenNothingIsUsable) {
    QTemporaryDir dir;
    const QString redFile = dir.filePath("red.png"), notes = dir.filePath("notes.txt");
    {
        // Both files are closed and flushed at the end of this block, before a paste reads them.
        QFile f(redFile);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(png(filledImage(30, 20, Qt::red)));
        QFile t(notes);
        ASSERT_TRUE(t.open(QIODevice::WriteOnly));
        t.write("hello");
    }
    struct Case {
        const char* name;
        QList<QUrl> urls;
        QString text;
        QByteArray pngData;
        std::optional<QColor> pasted;
    };
    // The colour tells which source was used: red for the file, blue for the PNG data. A row
    // without a colour expects no layer and one beep.
    const Case cases[] = {
        {"a file beats PNG data", {QUrl::fromLocalFile(redFile)}, {}, png(filledImage(30, 20, Qt::blue)), QColor(Qt::red)},
        {"a first URL that is no picture", {QUrl::fromLocalFile(notes), QUrl::fromLocalFile(redFile)}, {}, {},
         QColor(Qt::red)},
        {"PNG data alone", {}, {}, png(filledImage(30, 20, Qt::blue)), QColor(Qt::blue)},
        {"a relative path", {}, QStringLiteral("red.png"), {}, std::nullopt},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScopedAppBeeper beeper;
        // Made anew for each row, like the beeper, so that layers, undo steps and beeps count from
        // zero.
        KeyCanvas c;
        c.vm.setCurrentTool(ToolKind::pen);
        // The clipboard takes ownership of the data, so it is allocated here and not deleted.
        auto* data = new QMimeData;
        // Parts that are empty in the table are left out, so the clipboard does not offer that
        // format at all.
        if (!k.urls.isEmpty())
            data->setUrls(k.urls);
        if (!k.text.isEmpty())
            data->setText(k.text);
        if (!k.pngData.isEmpty())
            data->setData("image/png", k.pngData);
        QApplication::clipboard()->setMimeData(data);
        c.view().perform(EditorCommand::paste);
        if (!k.pasted) {
            EXPECT_TRUE(c.vm.layers().empty());
            EXPECT_EQ(beeper.count(), 1);
            continue;
        }
        EXPECT_EQ(beeper.count(), 0);
        ASSERT_EQ(c.vm.layers().size(), 1u);
        const auto layer = std::dynamic_pointer_cast<const PasteImageLayer>(c.vm.layers()[0]);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->fields().image.pixelColor(5, 5).rgb(), k.pasted->rgb());
        EXPECT_EQ(c.vm.selectedLayer(), layer);
        // The pasted picture is selected, but the pen set above stays the tool.
        EXPECT_EQ(c.vm.currentTool(), ToolKind::pen);
        EXPECT_EQ(c.undoSteps(), 1u);
    }
}

TEST(CanvasClipboard, PastedPicturesFitEightyPercentOfTheViewCentred) {
    // A base of 752 x 564 makes a document (the view) of 800 x 600.
    KeyCanvas c({}, filledImage(752, 564, Qt::white));
    ASSERT_EQ(c.view().documentSize(), QSizeF(800, 600));
    c.view().insertPastedImage(filledImage(4000, 3000, Qt::green));
    // at() throws if a picture was not added, so a missing layer ends the test instead of reading
    // past the list.
    auto rectOf = [&](std::size_t i) {
        return std::static_pointer_cast<const PasteImageLayer>(c.vm.layers().at(i))->fields().rect;
    };
    // 80 percent of 800 x 600 is 640 x 480, and the 4000 x 3000 picture is scaled by 0.16 to fit.
    // Centred, its corner is at (80, 60) in the document; subtracting the draw origin gives image
    // coordinates.
    EXPECT_EQ(rectOf(0), QRectF(QPointF(80, 60) - c.view().drawOrigin(), QSizeF(640, 480)));
    c.view().insertPastedImage(filledImage(100, 50, Qt::green));
    // Already small enough, so it keeps its size; pictures are only made smaller to fit.
    EXPECT_EQ(rectOf(1).size(), QSizeF(100, 50));
    EXPECT_EQ(rectOf(1).center() + c.view().drawOrigin(), QPointF(400, 300));
    // An empty picture adds nothing (and a paste of it would not beep).
    c.view().insertPastedImage(QImage());
    EXPECT_EQ(c.vm.layers().size(), 2u);
}
