#include "platform/instance/HandOver.h"
#include "platform/instance/HandOverServer.h"
#include "platform/instance/ProcessExitWait.h"
#include "platform/instance/RuntimeFolder.h"
#include "platform/instance/SingleInstance.h"

#include "ProbeProcess.h"
#include "support/LogLines.h"
#include "support/ManualClock.h"
#include "support/TestEnvironment.h"
#include "support/Unprivileged.h"
#include "support/WaitUntil.h"

#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <QTemporaryDir>
#include <QtEndian>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>
#include <sys/stat.h>
#include <unistd.h>

using namespace std::chrono_literals;
using vesk::test::ProbeProcess;
using vesk::test::waitUntil;

namespace {

QString urlOfBytes(int bytes) {
    QString url = QStringLiteral("vesk://capture?mode=area&pad=");
    return url + QString(bytes - url.size(), QLatin1Char('a'));
}

QString socketPath() { return vesk::RuntimeFolder::defaultPath() + QStringLiteral("/instance.sock"); }

} // namespace

TEST(SingleInstance, LaterStartsHandTheirCommandToTheRunningInstanceAndEnd) {
    ProbeProcess first({});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("primary"))) << first.lines().join(u'\n').toStdString();

    struct Case {
        QStringList arguments;
        int exitCode;
        QString lineOfTheInstance;
    };
    const QString longest = urlOfBytes(8192);
    const Case cases[] = {
        {{QStringLiteral("vesk://capture?mode=fullscreen")}, 0, QStringLiteral("url vesk://capture?mode=fullscreen")},
        {{}, 0, QStringLiteral("reopen")},
        {{longest}, 0, QStringLiteral("url ") + longest},
        // Too long: refused unread, and the instance hears of it so it can log the rejection.
        {{urlOfBytes(8193)}, 3, QStringLiteral("oversized 8193")},
        // Counted in bytes of UTF-8, not in characters.
        {{urlOfBytes(8191) + QStringLiteral("é")}, 3, QStringLiteral("oversized 8193")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lineOfTheInstance.left(60).toStdString());
        const qsizetype before = first.lines().size();
        ProbeProcess second(c.arguments);
        EXPECT_EQ(second.waitForExit(), c.exitCode);
        EXPECT_TRUE(waitUntil([&] { return first.lines().size() > before; }));
        EXPECT_EQ(first.lines().value(before), c.lineOfTheInstance);
    }
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

TEST(SingleInstance, AStartAfterTheInstanceWasKilledTakesTheStaleSocketOver) {
    {
        ProbeProcess killed({});
        ASSERT_TRUE(killed.waitForLine(QStringLiteral("primary")));
        ::kill(static_cast<pid_t>(killed.process().processId()), SIGKILL);
        killed.waitForExit();
    }
    ASSERT_TRUE(QFile::exists(socketPath())) << "the killed instance leaves its socket behind";

    ProbeProcess next({});
    ASSERT_TRUE(next.waitForLine(QStringLiteral("primary"))) << next.lines().join(u'\n').toStdString();
    ProbeProcess later({QStringLiteral("vesk://capture?mode=window")});
    EXPECT_EQ(later.waitForExit(), 0);
    EXPECT_TRUE(next.waitForLine(QStringLiteral("url vesk://capture?mode=window")));
}

TEST(SingleInstance, AStartNamingTheQuittingInstanceWaitsForItAndThenBecomesTheInstance) {
    ProbeProcess quitting({});
    ASSERT_TRUE(quitting.waitForLine(QStringLiteral("primary")));
    const auto pid = static_cast<pid_t>(quitting.process().processId());

    ProbeProcess reopened({QStringLiteral("--wait-pid"), QString::number(pid), QStringLiteral("vesk://capture?mode=area")});
    ASSERT_TRUE(reopened.waitForLine(QStringLiteral("waiting")));
    // While the old instance lives, the new start neither hands over nor claims.
    EXPECT_FALSE(waitUntil([&] { return quitting.lines().size() > 1 || reopened.lines().size() > 1; }, 300ms));

    ::kill(pid, SIGTERM);
    EXPECT_TRUE(reopened.waitForLine(QStringLiteral("primary")));
    EXPECT_EQ(quitting.lines(), QStringList{QStringLiteral("primary")});
}

TEST(SingleInstance, ProcessExitWaitIsBoundedAndSeesEndedProcesses) {
    QProcess sleeper;
    sleeper.start(QStringLiteral("sleep"), {QStringLiteral("30")});
    ASSERT_TRUE(sleeper.waitForStarted());
    const auto pid = static_cast<pid_t>(sleeper.processId());
    EXPECT_FALSE(vesk::waitForProcessExit(pid, 50ms));
    sleeper.kill();
    EXPECT_TRUE(vesk::waitForProcessExit(pid, 10s)) << "a dead child not yet reaped counts as ended";
    sleeper.waitForFinished();
    EXPECT_TRUE(vesk::waitForProcessExit(pid, 10s)) << "a reaped pid counts as ended";
}

TEST(SingleInstance, UnsafeRuntimeFoldersAreNeverUsed) {
    const QString root = vesk::test::sandboxRoot();
    QDir().mkpath(root + QStringLiteral("/open"));
    ::chmod(QFile::encodeName(root + QStringLiteral("/open")).constData(), 0755);
    QDir().mkpath(root + QStringLiteral("/target"));
    ::chmod(QFile::encodeName(root + QStringLiteral("/target")).constData(), 0700);
    QFile::link(root + QStringLiteral("/target"), root + QStringLiteral("/link"));
    QFile file(root + QStringLiteral("/file"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();

    struct Case {
        const char* name;
        QString reason;
    };
    const Case cases[] = {
        {"open", QStringLiteral("mode is 0755")},
        {"link", QStringLiteral("symbolic link")},
        {"file", QStringLiteral("not a folder")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString folder = root + QLatin1Char('/') + QLatin1String(c.name);
        vesk::test::ManualClock clock;
        vesk::SingleInstance instance(folder, clock);
        const auto claim = instance.claim(std::nullopt);
        EXPECT_EQ(claim.role, vesk::SingleInstance::Role::standalone);
        EXPECT_TRUE(claim.message.contains(c.reason)) << claim.message.toStdString();
        EXPECT_EQ(vesk::test::loggedLines().filter(QStringLiteral("[SingleInstance] ")).filter(c.reason).size(), 1);
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/instance.sock")));
    }

    // A missing folder is made private.
    vesk::test::ManualClock clock;
    vesk::SingleInstance fresh(root + QStringLiteral("/fresh"), clock);
    EXPECT_EQ(fresh.claim(std::nullopt).role, vesk::SingleInstance::Role::primary);
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(root + QStringLiteral("/fresh")).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u);
}

TEST(SingleInstance, AFolderOfAnotherUserIsNeverUsed) {
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to make a folder that belongs to another user";
    // A folder of root's, examined by a process of another user ("nobody").
    QTemporaryDir parent(QStringLiteral("/tmp/vesk-owner-XXXXXX"));
    ASSERT_TRUE(parent.isValid());
    ::chmod(QFile::encodeName(parent.path()).constData(), 0755);
    const QString folder = parent.path() + QStringLiteral("/vesk");
    ASSERT_TRUE(vesk::RuntimeFolder::prepare(folder)); // ours while we are root
    EXPECT_TRUE(vesk::test::runWithoutRootPrivileges([&] {
        const auto result = vesk::RuntimeFolder::prepare(folder);
        return !result && result.error().description.contains(QStringLiteral("belongs to user 0"));
    }));
}

// Clients that connect and then misbehave must never hold the instance up: it goes on
// serving other starts and drops them at the time-out (or at once, when what they send is
// not ours).
TEST(SingleInstance, MisbehavingClientsAreDroppedWithoutBlockingTheInstance) {
    ASSERT_TRUE(vesk::RuntimeFolder::prepare(vesk::RuntimeFolder::defaultPath()));
    vesk::test::ManualClock clock;
    vesk::HandOverServer server(clock);
    ASSERT_TRUE(server.listen(socketPath()));
    QStringList urls;
    int reopens = 0;
    std::vector<qint64> oversized;
    QObject::connect(&server, &vesk::HandOverServer::urlReceived, [&](const QString& url) { urls << url; });
    QObject::connect(&server, &vesk::HandOverServer::reopenRequested, [&] { ++reopens; });
    QObject::connect(&server, &vesk::HandOverServer::oversizedUrlRefused, [&](qint64 bytes) { oversized.push_back(bytes); });

    const QByteArray message = vesk::HandOver::encode(QStringLiteral("vesk://capture?mode=area"));
    QByteArray hugeAnnounced = vesk::HandOver::encode(QString());
    qToBigEndian<quint32>(0xffffffffu, hugeAnnounced.data() + 5);
    struct Case {
        const char* name;
        QByteArray sent;
        bool droppedAtOnce;
    };
    const Case cases[] = {
        {"silent", {}, false},
        {"half a header", message.left(5), false},
        {"header and part of the URL", message.left(12), false},
        {"not our magic", QByteArray("HTTP/1.1 GET /\r\n"), true},
        {"reopen with a body", QByteArray(vesk::HandOver::encode(std::nullopt)).replace(8, 1, "\x05") + "abcde", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket bad;
        bad.connectToServer(socketPath());
        ASSERT_TRUE(bad.waitForConnected(2000));
        bad.write(c.sent);
        bad.flush();
        ASSERT_TRUE(waitUntil([&] { return server.pendingClients() == 1 || bad.state() == QLocalSocket::UnconnectedState; }));

        // Another start is served while the bad client is still connected.
        ProbeProcess other({QStringLiteral("vesk://capture?mode=fullscreen")});
        EXPECT_EQ(other.waitForExit(), 0);
        EXPECT_TRUE(waitUntil([&] { return !urls.isEmpty(); }));
        urls.clear();

        if (!c.droppedAtOnce) {
            EXPECT_EQ(bad.state(), QLocalSocket::ConnectedState);
            clock.advance(vesk::HandOver::kTimeout);
        }
        EXPECT_TRUE(waitUntil([&] { return bad.state() == QLocalSocket::UnconnectedState; }));
        EXPECT_EQ(bad.bytesAvailable(), 0) << "a dropped client gets no acknowledgement";
        EXPECT_EQ(server.pendingClients(), 0);
        EXPECT_TRUE(urls.isEmpty());
        EXPECT_EQ(reopens, 0);
    }

    // A huge announced length is refused at once, unread.
    QLocalSocket greedy;
    greedy.connectToServer(socketPath());
    ASSERT_TRUE(greedy.waitForConnected(2000));
    greedy.write(QByteArray(hugeAnnounced).replace(4, 1, "\x01"));
    EXPECT_TRUE(waitUntil([&] { return !oversized.empty(); }));
    EXPECT_EQ(oversized, std::vector<qint64>{0xffffffffLL});
}
