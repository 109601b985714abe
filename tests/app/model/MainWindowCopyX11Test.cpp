// Copy of the current media as another application reads it: xclip asks the X clipboard
// for the picture while this process serves it.
#include "MainWindowFixture.h"

#include "editor/EditorVM.h"
#include "foundation/NotificationHub.h"
#include "support/LogLines.h"
#include "support/WaitUntil.h"

#include <QProcess>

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

} // namespace
} // namespace vesk
