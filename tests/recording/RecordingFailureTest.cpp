#include "RecordingTestSupport.h"

#include "recording/ScreenRecordingSvc.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <unistd.h>

using namespace vesk;
using namespace std::chrono;

namespace {

const QRect kWindow(100, 100, 480, 240);

// The child of these tests.
struct RecordingChild : test::RecordingChild {
    explicit RecordingChild(const QStringList& arguments, bool asNobody = false)
        : test::RecordingChild(QStringLiteral(VESK_RECORDING_CHILD), arguments, asNobody) {}
};

QString area() { return QStringLiteral("%1,%2,%3,%4").arg(kWindow.x()).arg(kWindow.y()).arg(kWindow.width()).arg(kWindow.height()); }

TEST(RecordingFailureTest, AFullDiskEndsTheRecordingAndKeepsItsFileForRecovery) {
    QTemporaryDir folder;
    test::CounterClient client({kWindow, 60, 0, QStringLiteral("none")});
    ASSERT_TRUE(client.isReady());
    // The disk fills 40 kB after the first two seconds.
    RecordingChild child({QStringLiteral("efbig"), folder.path(), area(), QStringLiteral("40000")});
    const QString limited = child.line();
    ASSERT_TRUE(limited.startsWith(QStringLiteral("limit "))) << limited.toStdString();
    const qint64 kLimit = limited.section(u' ', 1).toLongLong();
    // The writer fails at the limit; the check each second asks for the stop.
    EXPECT_EQ(child.line(seconds(60)), QStringLiteral("stop-requested vesk.recording.writerFailure"));
    const QString result = child.line();
    ASSERT_TRUE(result.startsWith(QStringLiteral("result main=none recovery="))) << result.toStdString();
    const QString kept = result.section(QStringLiteral("recovery="), 1);
    EXPECT_TRUE(QFileInfo(kept).size() > 0);
    EXPECT_LE(QFileInfo(kept).size(), kLimit);
    // What was written before the limit plays.
    EXPECT_GE(test::readFrames(kept).size(), 10u) << QFileInfo(kept).size() << " bytes kept";
}

TEST(RecordingFailureTest, AnUnwritableSaveFolderLeavesNoFile) {
    QTemporaryDir root;
    const QString locked = root.filePath(QStringLiteral("locked"));
    ASSERT_TRUE(QDir().mkpath(locked));
    QFile::setPermissions(root.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther);
    RecordingChild child({QStringLiteral("start"), locked, area()}, true);
    const QString line = child.line();
    // The library's own error for the file it could not create.
    EXPECT_TRUE(line.startsWith(QStringLiteral("failed vesk.file code=513 "))) << line.toStdString();
    EXPECT_TRUE(test::filesIn(locked).isEmpty());
}

TEST(RecordingFailureTest, AKilledRecordingPlaysUpToItsLastFragment) {
    QTemporaryDir folder;
    test::CounterClient client({kWindow, 60, 0, QStringLiteral("none")});
    ASSERT_TRUE(client.isReady());
    RecordingChild child({QStringLiteral("kill"), folder.path(), area()});
    const QString line = child.line();
    ASSERT_TRUE(line.startsWith(QStringLiteral("recording "))) << line.toStdString();
    ::kill(pid_t(child.process.processId()), SIGKILL);
    child.process.waitForFinished(5000);
    const std::vector<media::VideoFrame> frames = test::readFrames(line.mid(10));
    // Fragments close at least twice a second, however many frames a loaded machine
    // managed to grab in them.
    ASSERT_GE(frames.size(), 10u);
    EXPECT_GE(frames.back().time, 2.5);
    EXPECT_EQ(frames.front().image.size(), kWindow.size());
}

} // namespace
