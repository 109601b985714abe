/*
 * Runs the update module over the real engine, from reading the feed to switching the `current`
 * link, and checks the reported status together with what is on disk. Fetching and installing
 * finish some time after the call, so the tests wait for a status before they assert, while check
 * time-outs pass when the manual clock is advanced. Tests of refused updates also look for changed
 * or leftover files. Further down, notifications are handed straight to the module, and the last
 * test uses the user driver alone, without server or install.
 */
#include "UpdateFixture.h"

#include "foundation/Localization.h"
#include "foundation/SystemLog.h"
#include "support/WaitUntil.h"
#include "update/installer/AppInstaller.h"

#include <QCoreApplication>
#include <QDirIterator>

#include <unistd.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::TestProgram;
using test::ZipEntry;
using S = Tolvar::Status;

// A file that cannot be opened looks like an empty one, so a caller can poll for a file that does
// not exist yet.
QByteArray fileBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class UpdateModuleTest : public test::UpdateFixture {
protected:
    // Compares the kind alone; version or text has to be asserted separately. The result is false
    // when the wait gives up.
    bool reaches(Tolvar& t, S::Kind kind) {
        return test::waitUntil([&] { return t.status().kind() == kind; });
    }
    // Lists the top level of the update cache, hidden entries included. A folder that does not
    // exist gives an empty list. XDG_CACHE_HOME has to be set for the path to be meaningful.
    QStringList cacheEntries() const {
        QStringList out;
        QDirIterator it(qEnvironmentVariable("XDG_CACHE_HOME") + "/vesk/updates",
                        QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        while (it.hasNext())
            out << it.next();
        return out;
    }
};

TEST_F(UpdateModuleTest, FindsDownloadsInstallsAndRelaunchesTheSignedNewerVersion) {
    serve(signedArchive(program));
    Tolvar& t = makeModule();
    t.check(true);
    ASSERT_TRUE(reaches(t, S::Kind::updateAvailable)) << t.status().logName();
    EXPECT_EQ(t.status(), S::updateAvailable("0.2.0"));
    EXPECT_EQ(t.availableBuildNumber(), QString("2"));

    // Drops the statuses of the check, so the progress values below belong to this download.
    statuses.clear();
    t.downloadAndInstall();
    ASSERT_TRUE(reaches(t, S::Kind::readyToInstall)) << t.status().text().toStdString();
    std::vector<double> progress;
    for (const S& s : statuses)
        if (s.kind() == S::Kind::downloading)
            progress.push_back(s.progress());
    // The number of steps depends on how the data arrives, so the test asks for a start at 0, an
    // end at 1 and no step backwards.
    ASSERT_GE(progress.size(), 2u);
    EXPECT_EQ(progress.front(), 0.0);
    EXPECT_TRUE(std::is_sorted(progress.begin(), progress.end()));
    EXPECT_DOUBLE_EQ(progress.back(), 1.0);
    // Installed beside the running version, which is still what the launcher leads to.
    EXPECT_EQ(currentTarget(), root + "/versions/" + kOldName);

    // The link is switched before this call returns, so it can be read without waiting. The old
    // version's folder stays beside the new one.
    t.installAndRelaunch();
    EXPECT_EQ(currentTarget(), root + "/versions/vesk-0.2.0+2");
    EXPECT_EQ(terminated, 1);
    EXPECT_EQ(versionFolders(), QStringList({"vesk-0.1.0+1", "vesk-0.2.0+2"}));
    EXPECT_FALSE(rootEntries().join(' ').contains("current.new"));
    // The new program is a separate process and writes its line in its own time.
    ASSERT_TRUE(test::waitUntil([&] { return !fileBytes(probeOut).isEmpty(); }));
    // The version comes from the script in the new folder, the rest from its arguments. With
    // process id 4711 the line is "0.2.0 --relaunch-after 4711".
    EXPECT_EQ(fileBytes(probeOut), "0.2.0 --relaunch-after " + QByteArray::number(::getpid()) + "\n");
    EXPECT_TRUE(cacheEntries().isEmpty()) << cacheEntries().join(' ').toStdString();
}

TEST_F(UpdateModuleTest, AnUpdateThatCannotBeTrustedEndsInAnErrorAndChangesNothing) {
    // `make` runs inside the loop and works on copies, so no case alters the fixture's `program`
    // for the next.
    struct Case {
        const char* what;
        std::function<Served()> make;
        S::Kind result;
    };
    // The first case flips one bit after signing; the size stays the same, so the announced length
    // still fits and the signature does not. The older program is signed correctly, but holds
    // 0.0.9 while the feed promises 0.2.0. The last two cases are no errors: a feed that is not
    // newer than the running 0.1.0 means up to date.
    const Case cases[] = {
        {"tampered archive", [&] { Served s = signedArchive(program); s.archive[s.archive.size() / 2] ^= 1; return s; },
         S::Kind::error},
        {"signed by another key",
         [&] { Served s = signedArchive(program); s.signature = test::TestSigningKey::generate().sign(s.archive); return s; },
         S::Kind::error},
        {"an older program inside a newer feed item",
         [&] { TestProgram p = program; p.version = "0.0.9"; return signedArchive(p); }, S::Kind::error},
        {"a zip bomb",
         [&] {
             TestProgram p = program;
             // These are 16,777,216 zero bytes in a correctly signed archive, so the refusal
             // cannot come from the signature.
             p.files.push_back({"share/zeros", QByteArray(16 * 1024 * 1024, '\0')});
             return signedArchive(p);
         },
         S::Kind::error},
        {"feed answers 500", [&] { Served s = signedArchive(program); s.feedStatus = 500; return s; }, S::Kind::error},
        {"feed is not XML", [&] { Served s = signedArchive(program); s.feedBody = "{\"not\": \"xml\"}"; return s; },
         S::Kind::error},
        {"feed announces the running version",
         [&] { Served s = signedArchive(program); s.feedVersion = "0.1.0"; return s; }, S::Kind::upToDate},
        {"feed announces an older version",
         [&] { Served s = signedArchive(program); s.feedVersion = "0.0.1"; return s; }, S::Kind::upToDate},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        serve(c.make());
        Tolvar& t = makeModule();
        // No check came before, so this one call has to read the feed and then carry on to the
        // download by itself.
        t.downloadAndInstall();
        // The status can change before the engine has finished, so the wait also covers the end of
        // the session. Otherwise the folder checks below could run too early.
        ASSERT_TRUE(test::waitUntil([&] { return t.status().kind() == c.result && !t.engine().sessionInProgress(); }))
            << t.status().logName();
        if (c.result == S::Kind::error) {
            EXPECT_FALSE(t.status().text().isEmpty());
        }
        EXPECT_EQ(currentTarget(), root + "/versions/" + kOldName);
        EXPECT_EQ(versionFolders(), QStringList({kOldName}));
        // An exact list, so a temporary entry left in the root would fail the test as well.
        EXPECT_EQ(rootEntries(), QStringList({"current", "versions"}));
        EXPECT_TRUE(cacheEntries().isEmpty()) << cacheEntries().join(' ').toStdString();
        EXPECT_EQ(terminated, 0);
        // Ends this module before the next round replaces the server's answers.
        module.reset();
    }
}

// The installer reads the archive's version by the same rule as the check, so a version
// it could not read must never be fetched: the feed's item is refused on its own.
TEST_F(UpdateModuleTest, AMalformedFeedVersionIsRefusedBeforeAnythingIsDownloaded) {
    // Blanks, a sign, a suffix and empty parts are things a lenient number parser may let through.
    // So is U+0660, a decimal digit outside ASCII.
    for (const char* version : {" 0.2.0", "0.2.0 ", "+0.2.0", "0.2.0-beta", "0..2", "0.2.", "\u0660.2.0", ""}) {
        SCOPED_TRACE(version);
        Served served = signedArchive(program);
        served.feedVersion = QString::fromUtf8(version);
        serve(served);
        // Requests of earlier rounds stay in the server's list. One more than before, and that one
        // for the feed, shows that the archive was not fetched.
        const size_t before = server.requestCount();
        Tolvar& t = makeModule();
        t.downloadAndInstall();
        ASSERT_TRUE(test::waitUntil([&] { return t.status().kind() == S::Kind::error && !t.engine().sessionInProgress(); }))
            << t.status().logName();
        EXPECT_EQ(t.status().text(), localized("The update feed announces a version that cannot be read."));
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), before + 1);
        EXPECT_EQ(requests.back().path, "/feed");
        EXPECT_TRUE(cacheEntries().isEmpty());
        module.reset();
    }
}

TEST_F(UpdateModuleTest, ADamagedInstallIsRefusedBeforeAnythingChanges) {
    const struct {
        const char* what;
        std::function<void()> damage;
    } cases[] = {
        {"current is a folder",
         [&] {
             // Removes the link itself and not the folder it leads to, then puts a real folder in
             // its place.
             QFile::remove(root + "/current");
             QDir().mkpath(root + "/current");
         }},
        {"current leads outside versions",
         [&] {
             QFile::remove(root + "/current");
             QFile::link(m_base.path(), root + "/current");
         }},
        {"versions is a link to someone else's folder",
         [&] {
             QDir(root + "/versions").removeRecursively();
             // The outside folder holds a subfolder of the expected name, so `current` still
             // resolves. The link standing where `versions` should be is the sole sign of damage.
             QDir().mkpath(m_base.filePath("elsewhere/" + QString(kOldName)));
             QFile::link(m_base.filePath("elsewhere"), root + "/versions");
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The damage of the previous round is still there. The tree has to go before SetUp()
        // rebuilds it in the same temporary folder, as the `current` link cannot be created over
        // an existing entry.
        QDir(root).removeRecursively();
        SetUp();
        c.damage();
        // Taken after the damage, because a refusal must leave even a damaged install as it found
        // it.
        const QStringList before = rootEntries();
        const QString target = currentTarget();
        serve(signedArchive(program));
        Tolvar& t = makeModule();
        t.downloadAndInstall();
        ASSERT_TRUE(test::waitUntil([&] { return t.status().kind() == S::Kind::error; }));
        EXPECT_EQ(t.status().text(), localized("The per-user install is damaged"));
        EXPECT_EQ(rootEntries(), before);
        EXPECT_EQ(currentTarget(), target);
        module.reset();
    }
}

TEST_F(UpdateModuleTest, ANewProgramThatDoesNotStartSwitchesBack) {
    serve(signedArchive(program));
    Tolvar::Config c = config();
    // Reports a failed start without running anything, so the module has to undo a switch it has
    // already made.
    c.engine.startDetached = [](const QString&, const QStringList&) { return false; };
    // Built directly, since makeModule() would use the unchanged config. `statuses` is therefore
    // not filled here.
    module = std::make_unique<Tolvar>(c);
    Tolvar& t = *module;
    t.downloadAndInstall();
    ASSERT_TRUE(reaches(t, S::Kind::readyToInstall));
    t.installAndRelaunch();
    ASSERT_TRUE(reaches(t, S::Kind::error));
    EXPECT_EQ(currentTarget(), root + "/versions/" + kOldName);
    // The running program must not be asked to end when its successor did not start.
    EXPECT_EQ(terminated, 0);
}

TEST_F(UpdateModuleTest, TheTimeOutEndsACheckWithoutAnswerAndALateAnswerStillCounts) {
    // The held answer announces 0.1.0, the running version, so once released it leads to upToDate.
    server.answerHeld("<?xml version=\"1.0\"?><rss><channel><item><enclosure url=\"https://127.0.0.1/x.zip\" "
                      "version=\"0.1.0\"/></item></channel></rss>");
    Tolvar& t = makeModule();
    t.check(false);
    EXPECT_EQ(t.status(), S::checking());
    // The request has reached the server, so the session is open when the next checks are tried.
    ASSERT_TRUE(test::waitUntil([&] { return server.requestCount() == 1; }));
    // A second check while the first runs is refused and leaves the status and timer alone.
    t.check(true);
    t.checkInBackground();
    EXPECT_TRUE(logged("Tolvar: [Tolvar] check skipped: session already in progress"));
    EXPECT_TRUE(logged("Tolvar: [Tolvar] checkInBackground skipped: session already in progress"));
    EXPECT_TRUE(logged("Tolvar: [Tolvar] check(userInitiated: 0)"));
    // 29 seconds leave the check open, and one more reaches the limit of 30.
    clock.advance(29s);
    EXPECT_EQ(t.status(), S::checking());
    clock.advance(1s);
    EXPECT_EQ(t.status(), S::error(localized(Tolvar::kTimeoutText)));
    EXPECT_TRUE(logged("Tolvar: [Tolvar] Update check timed out (30s)"));
    // The answer arrives after the time-out was reported and replaces that error with its own
    // result.
    server.release();
    ASSERT_TRUE(reaches(t, S::Kind::upToDate));
    // A time-out after a result changes nothing.
    clock.advance(60s);
    EXPECT_EQ(t.status(), S::upToDate());
}

TEST_F(UpdateModuleTest, EngineNotificationsMapOntoTheStatus) {
    Tolvar& t = makeModule();
    struct Case {
        const char* what;
        std::function<void()> before;
        std::function<void()> event;
        S expected;
    };
    TolvarUserDriver& d = t.userDriver();
    // Both errors carry code 1001 and differ in their domain. In the engine's own domain the code
    // means there is no update; elsewhere it is an ordinary error.
    const Error noUpdate(UpdateEngine::kErrorDomain, 1001, "none");
    const Error other("elsewhere", 1001, "other domain");
    // The end of a cycle may change the status when the module is idle: to an error if there was
    // one, otherwise it stays idle. A waiting update, a download, a ready update or an earlier
    // error is kept, even if the cycle itself ended with an error.
    const Case cases[] = {
        {"abort 1001 of the engine's domain", [] {}, [&] { t.didAbortWithError(noUpdate); }, S::upToDate()},
        {"abort 1001 of another domain", [] {}, [&] { t.didAbortWithError(other); }, S::error("other domain")},
        {"cycle with error while idle", [&] { t.remindLater(); }, [&] { t.didFinishUpdateCycle(other); },
         S::error("other domain")},
        {"cycle without error while idle", [&] { t.remindLater(); }, [&] { t.didFinishUpdateCycle(std::nullopt); },
         S::idle()},
        {"cycle while an update waits", [&] { d.onUpdateFound("0.3", std::nullopt); },
         [&] { t.didFinishUpdateCycle(other); }, S::updateAvailable("0.3")},
        {"cycle while downloading", [&] { d.onDownloadProgress(0.5); }, [&] { t.didFinishUpdateCycle(std::nullopt); },
         S::downloading(0.5)},
        {"cycle while ready", [&] { d.onReadyToInstall(); }, [&] { t.didFinishUpdateCycle(other); },
         S::readyToInstall()},
        {"cycle after an error", [&] { d.onErr(Error("x", 1, "broken")); },
         [&] { t.didFinishUpdateCycle(std::nullopt); }, S::error("broken")},
        {"found by the engine", [] {}, [&] { t.didFindValidUpdate({"0.4", "44"}); }, S::updateAvailable("0.4")},
    };
    // The cases share one module and run in order, so each starts from the status the previous one
    // left. That is why the idle cases call remindLater() first.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        c.event();
        // Delivers status changes that are still queued before the comparison.
        QCoreApplication::processEvents();
        EXPECT_EQ(t.status(), c.expected) << t.status().logName() << " " << t.status().text().toStdString();
    }
    // Without a build number the module reports none, and the log prints n/a in its place.
    d.onUpdateFound("0.5", std::nullopt);
    EXPECT_EQ(t.availableBuildNumber(), std::nullopt);
    EXPECT_TRUE(logged("Tolvar: [Tolvar] onUpdateFound: 0.5 (build n/a)"));
}

TEST_F(UpdateModuleTest, TheFeedAddressCarriesTheTimeOfEachRequest) {
    Tolvar& t = makeModule();
    const QString base = server.baseUrl().toString() + "/feed";
    // The time is written as two-digit year, month and day, a dot, then hour and minute: 4 March
    // 2026, 05:06 gives 260304.0506. Sixty seconds later the address ends in 0507.
    EXPECT_EQ(t.feedURL(), base + "?t=260304.0506");
    now = now.addSecs(60);
    EXPECT_EQ(t.feedURL(), base + "?t=260304.0507");

    Tolvar::Config without = config();
    without.feedURL.reset();
    Tolvar none(without);
    EXPECT_EQ(none.feedURL(), std::nullopt);
    // With no address to ask, the check still ends in a status the user can read.
    none.check(true);
    ASSERT_TRUE(test::waitUntil([&] { return none.status().kind() == S::Kind::error; }));
    EXPECT_EQ(none.status().text(), localized("This build has no update feed."));
}

TEST(TolvarUserDriver, KeepsRepliesAndComputesProgress) {
    TolvarUserDriver d;
    std::vector<double> progress;
    int found = 0;
    d.onDownloadProgress = [&](double f) { progress.push_back(f); };
    d.onUpdateFound = [&](const QString&, const std::optional<QString>&) { ++found; };
    std::vector<UpdateChoice> answers;
    auto reply = [&](UpdateChoice c) { answers.push_back(c); };

    // Both start as true, so the driver's refusal shows as a change.
    bool automatic = true, profile = true;
    d.showUpdatePermissionRequest([&](bool a, bool p) { automatic = a, profile = p; });
    EXPECT_FALSE(automatic);
    EXPECT_FALSE(profile);

    // Progress needs an announced length; a new download starts again at 0.
    d.showDownloadInitiated();
    d.showDownloadDidReceiveData(100);
    d.showDownloadDidReceiveExpectedContentLength(4'194'304);
    d.showDownloadInitiated();
    d.showDownloadDidReceiveData(1'048'576);
    EXPECT_EQ(progress, (std::vector<double>{0, 0, 0.25}));

    // The flag serves for one update: the first find is answered with install at once and not
    // reported, and the flag is cleared. The second find is reported and its reply is kept.
    d.autoStartDownload = true;
    d.showUpdateFound({"0.2", "2"}, reply);
    EXPECT_EQ(answers, std::vector<UpdateChoice>{UpdateChoice::install});
    EXPECT_FALSE(d.autoStartDownload);
    EXPECT_EQ(found, 0);
    d.showUpdateFound({"0.2", "2"}, reply);
    EXPECT_EQ(found, 1);
    EXPECT_TRUE(d.hasDownloadReply());

    // Two replies are now held, one for the download and one for the installation. Dismissing
    // drops both, so the confirmations answer nobody and the single answer is the one from the
    // automatic start.
    d.showReadyToInstallAndRelaunch(reply);
    d.dismissUpdateInstallation();
    d.confirmDownload();
    d.confirmInstall();
    EXPECT_EQ(answers.size(), 1u) << "dismissed replies are never answered";
}

} // namespace
} // namespace vesk
