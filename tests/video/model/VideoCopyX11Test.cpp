// The copy of an edited video as another application reads it: xclip asks the X
// clipboard for the file list while this process serves it.
#include "PatternMovie.h"
#include "support/video/VideoModelFixture.h"

#include "capture/ClipboardSvc.h"
#include "support/WaitUntil.h"

#include <QClipboard>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QProcess>
#include <QUrl>

using namespace vesk;
using namespace vesk::test;

namespace {

// The wait watches the process state instead of blocking on it, because this process owns the
// selection and has to answer xclip's request meanwhile. If xclip cannot start, the result is an
// empty string, which then fails the caller's comparison.
QString clipboardOfAnotherClient(const QString& type) {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o"),
                                          QStringLiteral("-t"), type});
    if (!xclip.waitForStarted())
        return {};
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return xclip.exitCode() == 0 ? QString::fromUtf8(xclip.readAllStandardOutput()) : QString();
}

} // namespace

class VideoCopyX11Test : public VideoModelTest {
protected:
    std::unique_ptr<VideoEditorVM> editor() {
        const QString movie = path(QStringLiteral("Meeting.mp4"));
        PatternMovieSettings clip;
        clip.seconds = 2;
        EXPECT_FALSE(writePatternMovie(movie, clip));
        // The real clipboard writer is plugged in here, so the copy lands where another X client
        // can read it. The trim of 1 to 2 leaves the first second of the two-second clip.
        auto model = makeModel(Setup().withSource(movie).withDuration(2).withClipboard(&ClipboardSvc::writeFile));
        model->addTrimRegion(1, 2);
        return model;
    }

    static ExportOutcome wait(QFuture<ExportOutcome> future) {
        EXPECT_TRUE(waitUntil([&] { return future.isFinished(); }, std::chrono::minutes(5)));
        // A timeout above does not end the test, and result() then blocks until the future has
        // finished.
        return future.result();
    }
};

TEST_F(VideoCopyX11Test, AnotherApplicationPastesTheEditedMovie) {
    auto model = editor();
    ASSERT_EQ(wait(model->copyEditedVideo()), ExportOutcome::success());
    const QString list = clipboardOfAnotherClient(QStringLiteral("text/uri-list")).trimmed();
    // A URI list separates its entries with CRLF; the first entry is the movie, turned back from a
    // file URL into a path.
    const QString file = QUrl(list.split(QStringLiteral("\r\n")).value(0)).toLocalFile();
    const QFileInfo info(file);
    EXPECT_EQ(info.fileName(), QStringLiteral("Meeting-edited.mp4"));
    EXPECT_EQ(info.dir().dirName().size(), 36) << file.toStdString(); // a UUID
    EXPECT_EQ(QFileInfo(info.dir().absolutePath()).dir().dirName(), QStringLiteral("VideoCopy"));
    EXPECT_TRUE(info.exists());
}

TEST_F(VideoCopyX11Test, ACancelledCopyLeavesTheClipboardAlone) {
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    auto model = editor();
    // The progress callback sets the flag and the second callback reports it, so the cancellation
    // arrives after the copy has begun to report progress.
    bool cancel = false;
    EXPECT_EQ(wait(model->copyEditedVideo([&](double) { cancel = true; }, [&] { return cancel; })),
              ExportOutcome::cancellation());
    EXPECT_EQ(clipboardOfAnotherClient(QStringLiteral("UTF8_STRING")), QStringLiteral("before"));
}
