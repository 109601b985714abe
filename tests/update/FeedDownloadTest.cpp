/*
 * Tests the way from an update feed to a stored archive: parsing the enclosure, fetching the feed,
 * and downloading the file it points to. Parsing is checked on byte strings alone, while the rest
 * talks to a local HTTPS server whose answer each test sets before calling the installer. The
 * fixture gives each test its own server and an empty root folder, so files left behind can be
 * seen by listing that root. One test runs the download in a separate process, because its clock
 * must run faster than the server's.
 */
#include "update/installer/AppInstaller.h"

#include "foundation/HTTPBoundary.h"
#include "support/LogLines.h"
#include "support/TestHttpsServer.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <httplib.h>

#include <atomic>
#include <thread>

namespace vesk {
namespace {

using C = InstallError::Code;

// Puts the given markup inside a single item, so two enclosures passed here are siblings. The vesk
// prefix is declared on the root, as XML namespaces require before an attribute such as
// vesk:version may use it.
QByteArray feedWith(const QByteArray& items) {
    return "<?xml version=\"1.0\"?><rss version=\"2.0\" xmlns:vesk=\"https://vesk.app/ns\"><channel><item>" + items
        + "</item></channel></rss>";
}

// One feed and its outcome: an empty error means it parses and url is compared, otherwise url
// stays null and the code is.
struct FeedCase {
    const char* what;
    QByteArray feed;
    std::optional<C> error;
    const char* url; // the enclosure's URL when it passes
};

TEST(FeedEnclosure, TakesTheFirstEnclosureWithAnAllowedAddress) {
    // The entity bomb grows tenfold per level: a is 10 characters, b 100, c 1,000 and d 10,000.
    // Both entity feeds also carry a usable enclosure after the title, so a parser that merely
    // skipped the entity would return it and fail the case. Capitals in the scheme come back in
    // lower case because QUrl normalises it.
    const FeedCase cases[] = {
        {"the first of two wins",
         feedWith("<enclosure url=\"https://a.example/1.zip\"/><enclosure url=\"https://a.example/2.zip\"/>"), std::nullopt,
         "https://a.example/1.zip"},
        {"a first without url is skipped",
         feedWith("<enclosure length=\"5\"/><enclosure url=\"https://a.example/2.zip\"/>"), std::nullopt,
         "https://a.example/2.zip"},
        {"HTTPS in capitals", feedWith("<enclosure url=\"HTTPS://a.example/x.zip\"/>"), std::nullopt, "https://a.example/x.zip"},
        {"plain http", feedWith("<enclosure url=\"http://a.example/x.zip\"/>"), C::invalidURL, nullptr},
        {"a user part", feedWith("<enclosure url=\"https://me:pw@a.example/x.zip\"/>"), C::invalidURL, nullptr},
        {"no host", feedWith("<enclosure url=\"https:///x.zip\"/>"), C::invalidURL, nullptr},
        {"no enclosure", feedWith("<title>nothing</title>"), C::parseError, nullptr},
        {"not well-formed", "<rss><channel>", C::parseError, nullptr},
        {"an entity bomb",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">"
         "<!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\"><!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\">]>"
         "<rss><channel><item><title>&d;</title><enclosure url=\"https://a.example/x.zip\"/></item></channel></rss>",
         C::parseError, nullptr},
        {"an external entity",
         "<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"https://127.0.0.1:9/secret\">]>"
         "<rss><channel><item><title>&x;</title><enclosure url=\"https://a.example/x.zip\"/></item></channel></rss>",
         C::parseError, nullptr},
    };
    for (const FeedCase& c : cases) {
        SCOPED_TRACE(c.what);
        const InstallResult<FeedEnclosure> enclosure = AppInstaller::parseEnclosure(c.feed);
        if (c.error) {
            ASSERT_FALSE(enclosure);
            EXPECT_EQ(enclosure.error().code(), *c.error);
        } else {
            ASSERT_TRUE(enclosure);
            EXPECT_EQ(enclosure->url.toString(), QString::fromLatin1(c.url));
        }
    }
}

TEST(FeedEnclosure, ReadsTheArchivesAttributesByLocalName) {
    const auto enclosure = AppInstaller::parseEnclosure(feedWith(
        "<enclosure url=\"https://a.example/x.zip\" vesk:version=\"0.2.0\" vesk:build=\"7\" vesk:edSignature=\"c2ln\" "
        "length=\"1234\"/>"));
    ASSERT_TRUE(enclosure);
    // Version, build and signature stay text as written in the feed; the length, which has no
    // prefix, becomes a number.
    EXPECT_EQ(enclosure->version, "0.2.0");
    EXPECT_EQ(enclosure->build, "7");
    EXPECT_EQ(enclosure->edSignature, "c2ln");
    EXPECT_EQ(enclosure->length, 1234);
}

// Holds the server, the download root and the helpers the tests share. Options built here send
// downloads into that root, which is what makes rootEntries() a check for leftovers.
class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_root.isValid()); }

    DownloadOptions options() const {
        DownloadOptions o;
        o.root = m_root.path();
        o.caFile = server.caFile();
        return o;
    }
    QString url(const char* path) const { return server.baseUrl().toString() + QLatin1String(path); }
    // Hidden entries are listed too, so a partial file under a dot name would also count as left
    // behind.
    QStringList rootEntries() const {
        return QDir(m_root.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // `status` (with `location` when given) and a body sent in chunks of 64 KiB until the
    // client hangs up, or for at most kEndlessStop bytes, so that a client that reads it all
    // fails its test instead of hanging it.
    static constexpr size_t kEndlessStop = 256u << 20;
    void answerEndless(int status, const std::string& location) {
        // The handler runs after this function has returned, so it keeps its own copies of the
        // status and location.
        server.answer([this, status, location](const httplib::Request&, httplib::Response& res) {
            res.status = status;
            if (!location.empty())
                res.set_header("Location", location);
            res.set_chunked_content_provider("text/html", [this](size_t, httplib::DataSink& sink) {
                static const std::string chunk(64 * 1024, 'e');
                // At 64 KiB a chunk, the stop of 256 MiB comes after 4,096 chunks; done() then
                // ends the body in the regular way.
                if (m_endlessBytes >= kEndlessStop) {
                    sink.done();
                    return true;
                }
                m_endlessBytes += chunk.size();
                // A failed write, as when the client has hung up, returns false, and that ends the
                // provider.
                return sink.write(chunk.data(), chunk.size());
            });
        });
    }

    test::TestHttpsServer server;
    // Counted on the server's side while the test's thread resets and reads it, hence atomic.
    std::atomic<size_t> m_endlessBytes{0};

private:
    QTemporaryDir m_root;
};

TEST_F(DownloadTest, FetchesTheFeedUnderItsCap) {
    server.answer([](const httplib::Request&, httplib::Response& res) {
        res.set_content(feedWith("<enclosure url=\"https://a.example/x.zip\"/>").toStdString(), "application/rss+xml");
    });
    const auto enclosure = AppInstaller::fetchEnclosure(url("/feed.xml"), options());
    ASSERT_TRUE(enclosure);
    EXPECT_EQ(enclosure->url.toString(), "https://a.example/x.zip");

    // 2 MiB is over the cap for a feed. Unlike an archive over its limit, this is reported as
    // downloadFailed, not resourceLimit.
    server.answerOversized(2 << 20);
    const auto oversized = AppInstaller::fetchEnclosure(url("/feed.xml"), options());
    ASSERT_FALSE(oversized);
    EXPECT_EQ(oversized.error().code(), C::downloadFailed);

    // An external entity is refused, not fetched: the feed is the only request.
    const size_t before = server.requestCount();
    // The entity points back at this same server, so fetching it would show as a second request in
    // the count below.
    server.answer([&](const httplib::Request&, httplib::Response& res) {
        res.set_content("<?xml version=\"1.0\"?><!DOCTYPE rss [<!ENTITY x SYSTEM \"" + url("/secret").toStdString()
                            + "\">]><rss><channel><item><title>&x;</title></item></channel></rss>",
                        "application/rss+xml");
    });
    const auto external = AppInstaller::fetchEnclosure(url("/feed.xml"), options());
    ASSERT_FALSE(external);
    EXPECT_EQ(external.error().code(), C::parseError);
    EXPECT_EQ(server.requestCount(), before + 1);
}

TEST_F(DownloadTest, StoresTheArchiveInAFolderOfItsOwn) {
    const std::string body(100'000, 'z');
    server.answer([&](const httplib::Request& req, httplib::Response& res) {
        if (req.path == "/moved") {
            res.status = 302;
            res.set_header("Location", "/archive");
            return;
        }
        res.set_content(body, "application/zip");
    });
    std::vector<std::pair<qint64, qint64>> progress;
    DownloadOptions o = options();
    o.progress = [&](qint64 written, qint64 announced) { progress.emplace_back(written, announced); };
    // The limit equals the body's size, which shows that a download of exactly the limit is
    // accepted. The result is not const because the test gives up the archive further down.
    auto archive = AppInstaller::download(url("/moved"), 100'000, o);
    ASSERT_TRUE(archive);
    const QString folder = (*archive)->directory().path();
    EXPECT_EQ((*archive)->filePath(), folder + "/archive.zip");
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("ruvo-install."));
    QFile file((*archive)->filePath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll().toStdString(), body);
    ASSERT_FALSE(progress.empty());
    // The last report has to show the full size both as written and as announced; earlier reports
    // are left unchecked.
    EXPECT_EQ(progress.back(), std::make_pair(qint64(100'000), qint64(100'000)));
    EXPECT_EQ(rootEntries(), QStringList({QFileInfo(folder).fileName()}));
    // Whoever holds the archive owns its folder: letting go of the handle removes both from the
    // root.
    archive->reset();
    EXPECT_TRUE(rootEntries().isEmpty());
}

TEST_F(DownloadTest, RefusesBadAnswersAndLeavesNoFileBehind) {
    // The answer is wrapped in a function because the server holds one at a time; it is set when
    // the case's turn comes, not when the table is built.
    struct Case {
        const char* what;
        std::function<void()> serve;
        qint64 limit;
        C code;
        const char* detail;
    };
    // An announced 1001 is refused before anything is stored, hence written=0. Without an
    // announced length expected is -1, and the chunks of 600 pass the limit with the second one,
    // at 1,200. The body of a 404 is never written to the archive, so its message says written=0
    // although its bytes were counted.
    const Case cases[] = {
        {"a 404 with a body", [&] { server.answerJson(404, "{\"error\":\"missing\"}"); }, 1000, C::downloadFailed, nullptr},
        {"a redirect to http", [&] { server.answerRedirectToHttp(); }, 1000, C::downloadFailed, nullptr},
        {"one byte announced over the limit", [&] { server.answerOversized(1001); }, 1000, C::resourceLimit,
         "download exceeds 1000 bytes (written=0 expected=1001)"},
        {"no length announced, sending past the limit",
         [&] {
             server.answer([](const httplib::Request&, httplib::Response& res) {
                 res.set_chunked_content_provider("application/zip", [](size_t, httplib::DataSink& sink) {
                     return sink.write(std::string(600, 'c').data(), 600);
                 });
             });
         },
         1000, C::resourceLimit, nullptr},
        // Refused answers whose bodies would go on for gigabytes: their bytes count against
        // the limit too, so they end there instead of at a time-out minutes later.
        {"a 404 with a body without end", [&] { answerEndless(404, {}); }, 1000, C::resourceLimit,
         "download exceeds 1000 bytes (written=0 expected=-1)"},
        {"a refused redirect with a body without end", [&] { answerEndless(302, "http://127.0.0.1/archive"); }, 1000,
         C::resourceLimit, nullptr},
        {"more than ten redirects",
         [&] {
             // Each redirect adds one x to the path, so the length of the last requested path
             // tells how many were followed: /archive has 8 characters, and ten redirects make 18.
             server.answer([](const httplib::Request& req, httplib::Response& res) {
                 res.status = 302;
                 res.set_header("Location", req.path + "x");
             });
         },
         1000, C::downloadFailed, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.serve();
        // Back to 0 for each case, or the bytes of one endless answer would count towards the
        // next.
        m_endlessBytes = 0;
        const auto archive = AppInstaller::download(url("/archive"), c.limit, options());
        // Comes before the ASSERT so that a body read to its end is named as the cause. Cases with
        // a finite answer leave the counter at 0 and pass here.
        EXPECT_LT(m_endlessBytes, kEndlessStop) << "the whole body was read";
        ASSERT_FALSE(archive);
        EXPECT_EQ(archive.error().code(), c.code);
        if (c.detail) {
            EXPECT_EQ(archive.error().detail(), QString::fromLatin1(c.detail));
        }
        // Also covers the rows without a detail, where the byte counts depend on how the data
        // arrives and only the start of the text is fixed.
        if (c.code == C::resourceLimit) {
            EXPECT_TRUE(archive.error().detail().startsWith("download exceeds 1000 bytes (written="));
            EXPECT_EQ(test::loggedLines().last(), "[AppInstaller] Download resource limit exceeded");
        }
        EXPECT_TRUE(rootEntries().isEmpty()) << rootEntries().join(' ').toStdString();
    }
    // The eleventh redirect is never requested.
    EXPECT_LE(server.requests().back().path.size(), std::string("/archive").size() + 10);

    // A plain http address given directly is invalidURL, while a redirect to one, in the table
    // above, is downloadFailed.
    const auto http = AppInstaller::download(QStringLiteral("http://127.0.0.1/archive"), 1000, options());
    ASSERT_FALSE(http);
    EXPECT_EQ(http.error().code(), C::invalidURL);
}

// The download runs in a process whose clock goes twelve times as fast as the test's
// (libfaketime): an archive that arrives steadily for 28 s of the test's time takes it
// more than five and a half minutes, longer than the overall time-out downloads used to
// have. Every second still brings it far more than the stall rule asks for.
TEST_F(DownloadTest, ASteadyDownloadLongerThanFiveMinutesIsNotCutOff) {
    // 280 chunks at 100 ms take 28 s here and 28 x 12 = 336 s on the probe's clock, past the 300 s
    // checked below. They add up to 1,146,880 bytes, within the limit of 2,097,152 given to the
    // probe.
    constexpr size_t kChunk = 4096;
    constexpr size_t kChunks = 280; // one every 100 ms
    server.answer([&](const httplib::Request&, httplib::Response& res) {
        // The offset and length asked for are ignored: each call sleeps and then sends one chunk,
        // which is what keeps the pace steady.
        res.set_content_provider(kChunk * kChunks, "application/zip", [&](size_t, size_t, httplib::DataSink& sink) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const std::string chunk(kChunk, 'a');
            return sink.write(chunk.data(), chunk.size());
        });
    });
    QProcess probe;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Set for the probe alone; the server lives in the test's process and must keep the normal
    // clock, or both would speed up together.
    environment.insert("LD_PRELOAD", VESK_LIBFAKETIME);
    environment.insert("FAKETIME", "+0 x12");
    // The sanitizer's runtime is then no longer the first library of the process.
    environment.insert("ASAN_OPTIONS", environment.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
    probe.setProcessEnvironment(environment);
    probe.start(VESK_DOWNLOAD_PROBE, {url("/archive"), QString::number(1 << 21), server.caFile(), options().root});
    // This wait runs on the test's own clock, where the download takes about 28 s, so 180 s leaves
    // ample room for a slow machine.
    ASSERT_TRUE(probe.waitForFinished(180'000)) << "the download did not end";
    const QStringList answer = QString::fromUtf8(probe.readAllStandardOutput()).trimmed().split(' ');
    ASSERT_GE(answer.size(), 3) << probe.readAllStandardError().toStdString();
    // Without this check a preload that had no effect would let the test pass after an ordinary
    // download of 28 s.
    EXPECT_GT(answer.back().toDouble(), 300.0) << "the probe's clock did not run fast";
    // The seconds vary from run to run, so they are cut off and the rest must read ok 1146880.
    EXPECT_EQ(answer.mid(0, answer.size() - 1).join(' '), QStringLiteral("ok %1").arg(kChunk * kChunks));
}

TEST_F(DownloadTest, StopsWhenCancelledBeforeOrDuring) {
    server.answerTrickle();
    std::stop_source before;
    before.request_stop();
    DownloadOptions o = options();
    o.stop = before.get_token();
    // The count is taken before the call and compared after it: a token already stopped must keep
    // the download from sending any request.
    const size_t requests = server.requestCount();
    const auto early = AppInstaller::download(url("/archive"), 1000, o);
    ASSERT_FALSE(early);
    // An ASSERT, because the next line reads through the result. Cancellation is told from other
    // failures by this inner code.
    ASSERT_TRUE(early.error().platformError());
    EXPECT_EQ(early.error().platformError()->code, HTTPBoundary::kCancelled);
    EXPECT_EQ(server.requestCount(), requests);

    // A trickle: cancelled once the first byte has arrived.
    std::stop_source during;
    // A stop source cannot be taken back once stopped, so the second half needs one of its own.
    o.stop = during.get_token();
    o.progress = [&](qint64 written, qint64) {
        // Progress may be reported with 0 bytes written; waiting for more makes sure the stop
        // arrives while the body is under way.
        if (written > 0)
            during.request_stop();
    };
    const auto late = AppInstaller::download(url("/archive"), 1000, o);
    ASSERT_FALSE(late);
    ASSERT_TRUE(late.error().platformError());
    EXPECT_EQ(late.error().platformError()->code, HTTPBoundary::kCancelled);
    EXPECT_TRUE(rootEntries().isEmpty());
    server.release();
}

} // namespace
} // namespace vesk
