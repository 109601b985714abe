// Copy of the current media as another application reads it: xclip asks the X clipboard
// for the picture while this process serves it.
#include "MainWindowFixture.h"

#include "capture/ClipboardSvc.h"
#include "editor/EditorVM.h"
#include "layers/RectLayer.h"
#include "foundation/NotificationHub.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QProcess>
#include <QRandomGenerator>

namespace vesk {
namespace {

using test::waitUntil;

// The clipboard's picture as a second X client reads it.
QImage clipboardImageOfAnotherClient() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"), QStringLiteral("-t"),
                 QStringLiteral("image/png")});
    if (!xclip.waitForStarted())
        return {};
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return xclip.exitCode() == 0 ? QImage::fromData(xclip.readAllStandardOutput(), "png") : QImage();
}

class MainWindowCopy : public test::MainWindowFixture {
public:
    void SetUp() override {
        MainWindowFixture::SetUp();
        QObject::connect(&NotificationHub::shared(), &NotificationHub::notified, &m_context,
                         [this](const QString& name) { m_notified << name; });
    }
    QObject m_context;
    QStringList m_notified;
};

TEST_F(MainWindowCopy, OpenImageReachesAnotherApplication) {
    start({imageEntryFor(1, "a.png")});
    edit();
    ASSERT_TRUE(vm->copyCurrentMedia());
    const QImage pasted = clipboardImageOfAnotherClient();
    ASSERT_EQ(pasted.size(), QSize(40, 30));
    // The box the edit drew is in the copy.
    EXPECT_EQ(QColor(pasted.pixel(3, 3)), QColor(0, 0, 255));
    EXPECT_TRUE(m_notified.contains(QStringLiteral("vesk.didCopyImage")));
    const QStringList lines = test::loggedLines();
    EXPECT_TRUE(lines.contains(QStringLiteral("[Cmd+C] copyCurrentMedia entry=") + test::testId(1) +
                               QStringLiteral(" file=a.png mode=image video=false")));
    EXPECT_TRUE(lines.contains(QStringLiteral("[Cmd+C] Image written to the clipboard size=40x30")));
}

TEST_F(MainWindowCopy, TypedOutputSizeIsCommittedFirst) {
    start({imageEntryFor(1, "a.png")});
    image()->setPendingOutputWidthText(QStringLiteral("80"));
    ASSERT_TRUE(vm->copyCurrentMedia());
    EXPECT_EQ(clipboardImageOfAnotherClient().size(), QSize(80, 60));
    EXPECT_EQ(image()->pendingOutputWidthText(), std::nullopt);
}

TEST_F(MainWindowCopy, NothingToCopyAnswersFalse) {
    const struct {
        const char* name;
        std::function<void(MainWindowCopy&)> show;
        const char* line;
    } rows[] = {
        {"nothing on screen", [](MainWindowCopy&) {}, "[Cmd+C] No image media available to copy entry=nil file=nil"},
        // A movie from outside is no recording until it has loaded: it is tried as a picture.
        {"an outside movie loading", [](MainWindowCopy& t) {
             t.writeMovie(t.m_root.path() + QStringLiteral("/outside.mp4"));
             t.vm->openExternalVideo(t.m_root.path() + QStringLiteral("/outside.mp4"));
         },
         "[Cmd+C] No image media available to copy entry=nil file=outside.mp4"},
    };
    start();
    for (const auto& row : rows) {
        row.show(*this);
        m_notified.clear();
        EXPECT_FALSE(vm->copyCurrentMedia()) << row.name;
        EXPECT_TRUE(test::loggedLines().contains(QString::fromLatin1(row.line))) << row.name;
        EXPECT_FALSE(m_notified.contains(QStringLiteral("vesk.didCopyImage"))) << row.name;
        EXPECT_FALSE(vm->copyFailureReported()) << row.name;
    }
    EXPECT_EQ(beeper.count, 0) << "the callers beep";
}

// Copy writes a PNG made ready while the user paused: whatever edits come before, during
// or after its making, the picture another application reads is the document as it is at
// the Copy, over a generated run of edits, pauses and copies.
TEST_F(MainWindowCopy, CopyAfterAnyEditsAndPausesIsTheDocumentAsItIsNow) {
    start({imageEntryFor(1, "a.png")});
    QRandomGenerator random(97);
    const auto boxOf = [&] {
        RectLayer::Fields f;
        f.rect = QRectF(random.bounded(36), random.bounded(26), 2 + random.bounded(8), 2 + random.bounded(8));
        f.color = CodableColor::fromQColor(QColor::fromHsv(random.bounded(360), 255, 255));
        f.strokeWidth = 0;
        f.fillColor = f.color;
        return RectLayer::make(f);
    };
    int copies = 0;
    for (int step = 0; step < 60; ++step) {
        EditorVM& editor = *image();
        switch (random.bounded(7)) {
        case 0:
        case 1:
            editor.addLayer(boxOf());
            break;
        case 2:
            if (!editor.layers().empty())
                editor.replaceLayer(editor.layers().back(), editor.layers().back()->offsetBy(random.bounded(5) - 2, 1));
            break;
        case 3:
            editor.undo();
            break;
        case 4:
            editor.redo();
            break;
        case 5:
            editor.setCanvasRect(QRectF(random.bounded(4), random.bounded(4), 30 + random.bounded(10), 20 + random.bounded(10)));
            break;
        case 6: {
            const double scale = 0.5 + random.bounded(4) * 0.5;
            editor.setOutputScale(scale, scale);
            break;
        }
        }
        // A pause long enough for the copy to be made ready, a shorter one, or none.
        const int pause = random.bounded(3);
        if (pause == 0)
            clock.advance(MainWindowVM::kCopyPreparationDelay);
        else if (pause == 1)
            clock.advance(MainWindowVM::kCopyPreparationDelay / 2);
        if (random.bounded(3) != 0)
            continue;
        SCOPED_TRACE(testing::Message() << "step " << step << " pause " << pause);
        ASSERT_TRUE(vm->copyCurrentMedia());
        ++copies;
        const QImage pasted = clipboardImageOfAnotherClient();
        // What a Copy made afresh from the document as it is now puts there.
        const std::optional<QImage> now = image()->renderOutputImage();
        ASSERT_TRUE(now);
        ASSERT_TRUE(ClipboardSvc::writeImage(*now, QStringLiteral("test")));
        const QImage expected = clipboardImageOfAnotherClient();
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(pasted.convertToFormat(QImage::Format_ARGB32), expected.convertToFormat(QImage::Format_ARGB32));
    }
    EXPECT_GT(copies, 10);
}

} // namespace
} // namespace vesk
