#include "platform/instance/HandOver.h"
#include "platform/instance/HandOverServer.h"
#include "platform/instance/InstanceLock.h"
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

#include <algorithm>
#include <csignal>
#include <memory>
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

pid_t pidOf(ProbeProcess& probe) { return static_cast<pid_t>(probe.process().processId()); }

// The runtime folder of the probes, made as `mode` (another user's too, under root) for one
// test and private again after it.
class RuntimeFolderAs {
public:
    explicit RuntimeFolderAs(mode_t mode) {
        QDir().mkpath(m_path);
        ::chmod(QFile::encodeName(m_path).constData(), mode);
        if (::geteuid() == 0)
            m_chowned = ::chown(QFile::encodeName(m_path).constData(), 65534, 65534) == 0;
    }
    ~RuntimeFolderAs() {
        if (m_chowned)
            (void)!::chown(QFile::encodeName(m_path).constData(), 0, 0);
        ::chmod(QFile::encodeName(m_path).constData(), 0700);
    }

private:
    QString m_path = vesk::RuntimeFolder::defaultPath();
    bool m_chowned = false;
};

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
        vesk::SingleInstance instance(folder, root + QStringLiteral("/lock"), clock);
        const auto claim = instance.claim(std::nullopt);
        EXPECT_EQ(claim.role, vesk::SingleInstance::Role::standalone);
        EXPECT_TRUE(claim.message.contains(c.reason)) << claim.message.toStdString();
        EXPECT_EQ(vesk::test::loggedLines().filter(QStringLiteral("[SingleInstance] ")).filter(c.reason).size(), 1);
        EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/instance.sock")));
    }

    // A missing folder is made private.
    vesk::test::ManualClock clock;
    vesk::SingleInstance fresh(root + QStringLiteral("/fresh"), root + QStringLiteral("/lock"), clock);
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
    // This process is the instance: the probes below are later starts.
    auto lock = vesk::InstanceLock::open(vesk::InstanceLock::defaultFolder());
    ASSERT_TRUE(lock && lock->tryAcquire());
    vesk::test::ManualClock clock;
    vesk::HandOverServer server(clock);
    ASSERT_TRUE(server.listen(socketPath()));
    QStringList urls;
    int reopens = 0;
    std::vector<qint64> oversized;
    QObject::connect(&server, &vesk::HandOverServer::urlReceived, [&](const QString& url, std::chrono::nanoseconds) { urls << url; });
    QObject::connect(&server, &vesk::HandOverServer::reopenRequested, [&] { ++reopens; });
    QObject::connect(&server, &vesk::HandOverServer::oversizedUrlRefused, [&](qint64 bytes) { oversized.push_back(bytes); });

    const QByteArray message = vesk::HandOver::encode(QStringLiteral("vesk://capture?mode=area"), {});
    QByteArray hugeAnnounced = vesk::HandOver::encode(QString(), {});
    qToBigEndian<quint32>(0xffffffffu, hugeAnnounced.data() + 5);
    struct Case {
        const char* name;
        QByteArray sent;
        bool droppedAtOnce;
    };
    const Case cases[] = {
        {"silent", {}, false},
        {"half a header", message.left(5), false},
        {"header and part of the URL", message.left(vesk::HandOver::kHeaderBytes + 3), false},
        // Read whole and acknowledged, but never confirmed: a start that gave up.
        {"unconfirmed", message, false},
        {"not our magic", QByteArray("HTTP/1.1 GET /\r\n"), true},
        {"the magic of an older Vesk", QByteArray("VSK1") + message.mid(4), true},
        {"reopen with a body", QByteArray(vesk::HandOver::encode(std::nullopt, {})).replace(8, 1, "\x05") + "abcde", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QLocalSocket bad;
        bad.connectToServer(socketPath());
        ASSERT_TRUE(bad.waitForConnected(2000));
        bad.write(c.sent);
        bad.flush();
        ASSERT_TRUE(waitUntil([&] {
            return server.pendingClients() == 1 || bad.bytesAvailable() > 0 || bad.state() == QLocalSocket::UnconnectedState;
        }));

        // Another start is served while the bad client is still connected.
        ProbeProcess other({QStringLiteral("vesk://capture?mode=fullscreen")});
        EXPECT_EQ(other.waitForExit(), 0);
        EXPECT_TRUE(waitUntil([&] { return !urls.isEmpty(); }));
        // Only the other start's command ran, never the bad client's.
        EXPECT_EQ(urls, QStringList{QStringLiteral("vesk://capture?mode=fullscreen")});
        urls.clear();

        if (!c.droppedAtOnce) {
            EXPECT_EQ(bad.state(), QLocalSocket::ConnectedState);
            clock.advance(vesk::HandOver::kTimeout);
        }
        EXPECT_TRUE(waitUntil([&] { return bad.state() == QLocalSocket::UnconnectedState; }));
        if (c.sent != message) {
            EXPECT_EQ(bad.bytesAvailable(), 0) << "a dropped client gets no acknowledgement";
        }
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

// The instance held up for seconds, stopped by a signal or busy on its main thread: every
// later start meanwhile waits for it, none becomes a second instance, and each command
// runs once the instance is back, its start having ended with success.
TEST(SingleInstance, LaterStartsWaitForABusyInstanceAndNeverBecomeOneThemselves) {
    for (const bool stopped : {true, false}) {
        SCOPED_TRACE(stopped ? "stopped" : "busy main thread");
        ProbeProcess first({});
        ASSERT_TRUE(first.waitForLine(QStringLiteral("primary")));
        if (stopped) {
            ::kill(pidOf(first), SIGSTOP);
        } else {
            first.process().write("busy 8000\n");
            ASSERT_TRUE(first.waitForLine(QStringLiteral("busy")));
        }
        std::vector<std::unique_ptr<ProbeProcess>> later;
        QStringList urls;
        for (int i = 0; i < 6; ++i) {
            urls << QStringLiteral("vesk://capture?mode=area&n=%1").arg(i);
            later.push_back(std::make_unique<ProbeProcess>(QStringList{urls.back()}));
            waitUntil([] { return false; }, 300ms); // links clicked 0.3 s apart

        }
        // Well past the time a start used to wait for an answer.
        EXPECT_FALSE(waitUntil([&] { return std::any_of(later.begin(), later.end(), [](auto& p) {
                                     return p->process().state() == QProcess::NotRunning;
                                 }); },
                               3s))
            << "a later start ended while the instance was held up";
        if (stopped)
            ::kill(pidOf(first), SIGCONT);
        for (auto& start : later) {
            EXPECT_EQ(start->waitForExit(), 0) << start->process().readAllStandardError().toStdString();
            EXPECT_TRUE(start->lines().isEmpty()) << start->lines().join(u'\n').toStdString();
        }
        for (const QString& url : urls)
            EXPECT_TRUE(first.waitForLine(QStringLiteral("url ") + url)) << url.toStdString();
    }
}

// A start gives up on an instance that stays held up past its wait, says so and how long
// it waited, and the command it left queued never runs; later ones do.
TEST(SingleInstance, AStartThatGivesUpSaysSoAndItsCommandNeverRuns) {
    ProbeProcess first({});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("primary")));
    ::kill(pidOf(first), SIGSTOP);
    ProbeProcess impatient({QStringLiteral("--busy-wait"), QStringLiteral("1500"), QStringLiteral("vesk://capture?mode=window")});
    EXPECT_EQ(impatient.waitForExit(), 4);
    const QString said = QString::fromUtf8(impatient.process().readAllStandardError());
    EXPECT_TRUE(said.contains(QStringLiteral("(process %1) was busy and did not take the command within 1.5 s; the command "
                                             "was not run")
                                  .arg(pidOf(first))))
        << said.toStdString();
    ::kill(pidOf(first), SIGCONT);

    ProbeProcess next({QStringLiteral("vesk://capture?mode=fullscreen")});
    EXPECT_EQ(next.waitForExit(), 0);
    EXPECT_TRUE(first.waitForLine(QStringLiteral("url vesk://capture?mode=fullscreen")));
    EXPECT_FALSE(first.hasLine(QStringLiteral("url vesk://capture?mode=window"))) << first.lines().join(u'\n').toStdString();
}

// The instance dies while a later start waits for it: the start becomes the instance.
TEST(SingleInstance, AStartWaitingForAnInstanceThatDiesTakesOver) {
    ProbeProcess first({});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("primary")));
    ::kill(pidOf(first), SIGSTOP);
    ProbeProcess waiting({QStringLiteral("vesk://capture?mode=area")});
    EXPECT_FALSE(waitUntil([&] { return !waiting.lines().isEmpty() || waiting.process().state() == QProcess::NotRunning; },
                           2500ms));
    ::kill(pidOf(first), SIGKILL);
    EXPECT_TRUE(waiting.waitForLine(QStringLiteral("primary"))) << waiting.process().readAllStandardError().toStdString();
    ProbeProcess later({QStringLiteral("vesk://capture?mode=window")});
    EXPECT_EQ(later.waitForExit(), 0);
    EXPECT_TRUE(waiting.waitForLine(QStringLiteral("url vesk://capture?mode=window")));
}

// A runtime folder that another user made, open to all: the socket is refused, yet the
// first start stays the only instance; a later one ends and says why links cannot reach it.
TEST(SingleInstance, WithARuntimeFolderThatCannotBeTrustedLaterStartsEndAndSayWhy) {
    QFile::remove(socketPath()); // left by an instance an earlier test killed
    const RuntimeFolderAs shared(0777);
    ProbeProcess first({});
    ASSERT_TRUE(first.waitForLine(QStringLiteral("standalone The runtime folder %1 is not used: ")
                                      .arg(vesk::RuntimeFolder::defaultPath())
                                  + (::geteuid() == 0 ? QStringLiteral("it belongs to user 65534.")
                                                      : QStringLiteral("its mode is 0777, not 0700."))))
        << first.lines().join(u'\n').toStdString();
    for (const QStringList& arguments : {QStringList{QStringLiteral("vesk://capture?mode=area")}, QStringList{}}) {
        ProbeProcess second(arguments);
        EXPECT_EQ(second.waitForExit(), 3);
        const QString said = QString::fromUtf8(second.process().readAllStandardError());
        EXPECT_TRUE(said.startsWith(QStringLiteral("Vesk is already running (process %1), but links and later starts cannot "
                                                   "reach it: The runtime folder")
                                        .arg(pidOf(first))))
            << said.toStdString();
        EXPECT_TRUE(second.lines().isEmpty()) << second.lines().join(u'\n').toStdString();
    }
    EXPECT_FALSE(QFile::exists(socketPath()));
    EXPECT_EQ(first.process().state(), QProcess::Running);
}

// One holder at a time, even against another open of the file in the same process; the
// holder's process id is there to be named.
TEST(SingleInstance, TheInstanceLockHasOneHolder) {
    const QString folder = vesk::test::sandboxRoot() + QStringLiteral("/locks");
    auto mine = vesk::InstanceLock::open(folder);
    ASSERT_TRUE(mine);
    ASSERT_TRUE(mine->tryAcquire());
    auto other = vesk::InstanceLock::open(folder);
    ASSERT_TRUE(other);
    EXPECT_FALSE(other->tryAcquire());
    EXPECT_EQ(other->holder(), ::getpid());
    *mine = std::move(*other);
    auto again = vesk::InstanceLock::open(folder);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->tryAcquire()) << "closing the holder's file let the lock go";
    struct stat info {};
    ASSERT_EQ(::lstat(QFile::encodeName(folder).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0700u) << "a folder the lock makes is private";
}
