/*
 * Provides what the update tests share: a temporary install tree whose `current` link leads to a
 * version folder, a signing key, an HTTPS server for feed and archive, and a clock moved by hand.
 * A test turns a TestProgram into a Served with signedArchive(), hands it to serve() and calls
 * makeModule(), which wires server, key and folder into a Tolvar. Log records and status changes
 * are collected on the side for later assertions. SetUp() has to run before config(), because
 * `root` and `defaults` are unset until then.
 */
#pragma once

#include "foundation/Defaults.h"
#include "foundation/Version.h"
#include "support/ManualClock.h"
#include "support/TestHttpsServer.h"
#include "support/TestUpdateArchive.h"
#include "update/engine/UserInstall.h"
#include "update/tolvar/Tolvar.h"
#include "update/tolvar/TolvarLog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <httplib.h>

#include <memory>
#include <mutex>
#include <vector>

namespace vesk::test {

// A per-user install at 0.1.0 in a temporary folder, a feed server and the module over
// the real engine. The programs of the install are a probe script that appends its
// version and arguments to "probe.txt" beside the install.
class UpdateFixture : public ::testing::Test {
protected:
    static constexpr const char* kOldName = "vesk-0.1.0+1";

    // The shell expands `$*` to the arguments, so probe("0.2.0", f) started with `--x 1` appends
    // "0.2.0 --x 1" to f. The path stands in single quotes and must not contain one itself.
    static QByteArray probe(const char* version, const QString& out) {
        return QByteArray("#!/bin/sh\necho \"") + version + " $*\" >> '" + QFile::encodeName(out) + "'\n";
    }

    void SetUp() override {
        ASSERT_TRUE(m_base.isValid());
        root = m_base.filePath("app");
        probeOut = m_base.filePath("probe.txt");
        const QString old = root + "/versions/" + kOldName;
        ASSERT_TRUE(QDir().mkpath(old + "/bin"));
        ASSERT_TRUE(TestUpdateArchive::write(old + "/bin/vesk", probe("0.1.0", probeOut)));
        QFile::setPermissions(old + "/bin/vesk", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // The link text is relative to root. currentTarget() still yields an absolute path, since
        // QFile::symLinkTarget() resolves it.
        ASSERT_TRUE(QFile::link(QStringLiteral("versions/") + kOldName, root + "/current"));
        defaults = std::make_unique<Defaults>(m_base.filePath("defaults.json"));
        // The writer captures `this`, so TearDown() must take it out again. Category and text are
        // joined, and logged() therefore needs the category in front, as in "Tolvar: [Tolvar]
        // ...".
        tolvar::setRecordWriter([this](int, const QByteArray& record, const char* category) {
            std::lock_guard lock(m_recordsLock);
            m_records.push_back(QByteArray(category) + ": " + record);
        });
        program.name = "vesk-0.2.0+2";
        program.id = applicationIdentifier();
        program.files = {{"bin/vesk", probe("0.2.0", probeOut)}};
    }

    // The module goes first, while the writer, clock and defaults it works with still exist.
    void TearDown() override {
        module.reset();
        tolvar::setRecordWriter(nullptr);
    }

    // The archive of `p`, signed (or not) and served with its feed item.
    struct Served {
        QByteArray archive;
        QByteArray signature;
        // Written into the feed item as it stands, independently of the version inside the
        // archive, so a test can make the two disagree.
        QString feedVersion = "0.2.0";
        QString feedBuild = "2";
        int feedStatus = 200;
        QByteArray feedBody; // replaces the feed when set
    };
    // The signature covers the bytes as they are now; a later change to `archive` leaves it stale.
    Served signedArchive(const TestProgram& p) {
        Served s;
        s.archive = TestUpdateArchive::zip(p.entries());
        s.signature = key.sign(s.archive);
        return s;
    }
    void serve(const Served& s) {
        const std::string base = server.baseUrl().toString().toStdString();
        // Captured by value, because the handler answers requests after the caller's Served may be
        // gone.
        server.answer([s, base](const httplib::Request& request, httplib::Response& response) {
            if (request.path == "/feed") {
                if (s.feedStatus != 200) {
                    response.status = s.feedStatus;
                    return;
                }
                const QByteArray feed = !s.feedBody.isEmpty() ? s.feedBody
                    : "<?xml version=\"1.0\"?><rss version=\"2.0\"><channel><item><enclosure url=\"" + QByteArray::fromStdString(base)
                        + "/vesk.zip\" version=\"" + s.feedVersion.toUtf8() + "\" build=\"" + s.feedBuild.toUtf8()
                        + "\" edSignature=\"" + s.signature + "\" length=\"" + QByteArray::number(s.archive.size())
                        + "\"/></item></channel></rss>";
                response.set_content(feed.toStdString(), "application/rss+xml");
            } else if (request.path == "/vesk.zip") {
                response.set_content(s.archive.toStdString(), "application/zip");
            } else {
                response.status = 404;
            }
        });
    }

    Tolvar::Config config() {
        Tolvar::Config c;
        c.engine.installRoot = root;
        c.engine.publicKey = key.publicKeyBase64();
        c.engine.caFile = server.caFile();
        c.engine.runningVersion = "0.1.0";
        c.engine.runningBuild = "1";
        c.engine.defaults = defaults.get();
        c.engine.terminate = [this] { ++terminated; };
        c.feedURL = server.baseUrl().toString() + "/feed";
        c.timers = &clock;
        // Reads the member at call time, so a test can move `now` after the module is built.
        c.now = [this] { return now; };
        return c;
    }
    // Replaces an earlier module but keeps `statuses`, which goes on growing until a test clears
    // it.
    Tolvar& makeModule() {
        module = std::make_unique<Tolvar>(config());
        QObject::connect(module.get(), &Tolvar::statusChanged, [this](const Tolvar::Status& s) { statuses.push_back(s); });
        return *module;
    }

    QString currentTarget() const { return QFile::symLinkTarget(root + "/current"); }
    QStringList versionFolders() const {
        return QDir(root + "/versions").entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }
    QStringList rootEntries() const {
        return QDir(root).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }
    // Returns a copy made under the lock, so a caller can walk it while new records arrive.
    std::vector<QByteArray> records() {
        std::lock_guard lock(m_recordsLock);
        return m_records;
    }
    bool logged(const QByteArray& record) {
        for (const QByteArray& r : records())
            if (r == record)
                return true;
        return false;
    }

    QTemporaryDir m_base;
    QString root;
    QString probeOut;
    TestSigningKey key = TestSigningKey::generate();
    TestProgram program;
    TestHttpsServer server;
    ManualClock clock;
    QDateTime now = QDateTime(QDate(2026, 3, 4), QTime(5, 6));
    std::unique_ptr<Defaults> defaults;
    std::unique_ptr<Tolvar> module;
    std::vector<Tolvar::Status> statuses;
    int terminated = 0;

private:
    std::mutex m_recordsLock;
    std::vector<QByteArray> m_records;
};

} // namespace vesk::test
