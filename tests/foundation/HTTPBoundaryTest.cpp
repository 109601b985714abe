/*
 * Drives HTTPBoundary::data, in its blocking and its asynchronous form, against a real HTTP server
 * on the loopback interface. Each test starts its own LoopbackServer, picks a route whose answer
 * is well-formed, oversized, stalled or slow, and checks the response or the domain and code of
 * the error. Server threads and the test thread share only atomic flags and a counter, which tell
 * the test when a transfer began, whether the client hung up and whether a redirect was followed.
 * Releasing those flags before stopping the server is what lets a test end while a route is still
 * sending.
 */
#include "foundation/HTTPBoundary.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <thread>

using namespace vesk;
using vesk::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// A loopback HTTP server with the misbehaving answers the boundary has to withstand.
class LoopbackServer {
public:
    // Routes are registered before the thread starts, so the server never runs with an incomplete
    // table. The constructor returns once the accept loop runs or its deadline has passed.
    LoopbackServer() {
        // /sized?n=K[&chunked=1]: K bytes, with a Content-Length or chunked without one.
        m_server.Get("/sized", [](const httplib::Request& req, httplib::Response& res) {
            const size_t n = std::stoul(req.get_param_value("n"));
            if (req.get_param_value("chunked") != "1") {
                res.set_content(std::string(n, 'x'), "application/octet-stream");
                return;
            }
            // The provider is called again with the offset reached so far. For n=1001 it sends ten
            // parts of 100 bytes, then one byte, and the next call finds nothing left and ends the
            // stream. For n=0 the first call already does so.
            res.set_chunked_content_provider("application/octet-stream", [n](size_t offset, httplib::DataSink& sink) {
                const size_t part = std::min<size_t>(100, n - offset);
                if (part == 0) {
                    sink.done();
                    return true;
                }
                return sink.write(std::string(part, 'x').data(), part);
            });
        });
        // Announces K bytes and then sends none until the test ends.
        m_server.Get("/stalled", [this](const httplib::Request& req, httplib::Response& res) {
            const size_t n = std::stoul(req.get_param_value("n"));
            // Returning without a write would only get the provider called again, so it holds the
            // worker thread here until the destructor sets m_released. False then gives up the
            // transfer.
            res.set_content_provider(n, "application/octet-stream", [this](size_t, size_t, httplib::DataSink&) {
                while (!m_released)
                    std::this_thread::sleep_for(10ms);
                return false;
            });
        });
        // Chunks of 1 KiB for as long as the client takes them.
        m_server.Get("/endless", [this](const httplib::Request&, httplib::Response& res) {
            res.set_chunked_content_provider("application/octet-stream", [this](size_t, httplib::DataSink& sink) {
                const std::string chunk(1024, 'x');
                // The flag is tested first, so a released server stops without another write. A
                // failed write, after the client has closed, ends the stream as well.
                return !m_released && sink.write(chunk.data(), chunk.size());
            });
        });
        // One byte every 200 ms; notes when the client has hung up.
        m_server.Get("/trickle", [this](const httplib::Request&, httplib::Response& res) {
            // The started flag is set before the first sleep, so a test can see that the request
            // arrived before a byte is sent. Abandoned is set only by a failed write; ending
            // through m_released leaves it false.
            res.set_chunked_content_provider("text/plain", [this](size_t, httplib::DataSink& sink) {
                m_trickleStarted = true;
                std::this_thread::sleep_for(200ms);
                if (m_released)
                    return false;
                if (!sink.write("x", 1)) {
                    m_trickleAbandoned = true;
                    return false;
                }
                return true;
            });
        });
        // The target is on this same server, so a client that followed the redirect would show up
        // in m_targetHits.
        m_server.Get("/redirect", [this](const httplib::Request&, httplib::Response& res) {
            res.status = 302;
            res.set_header("Location", url("/target").toStdString());
            res.set_content("moved", "text/plain");
        });
        m_server.Get("/target", [this](const httplib::Request&, httplib::Response& res) {
            ++m_targetHits;
            res.set_content("target", "text/plain");
        });
        m_server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
            res.status = 201;
            res.set_header("X-Echo-Header", req.get_header_value("X-Vesk-Test"));
            res.set_content(req.method + " " + req.body, "text/plain");
        });
        // A failed bind gives a port that is not positive, and the wait below is then skipped.
        m_port = m_server.bind_to_any_port("127.0.0.1");
        // The socket already listens after the bind, so clients may connect right away.
        m_thread = std::thread([this] { m_server.listen_after_bind(); });
        // stop() does nothing to a server whose accept loop has not begun, and the loop
        // would then wait for a client forever: a test that never calls the server could
        // end before the loop starts.
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        while (m_port > 0 && !m_server.is_running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(1ms);
    }

    ~LoopbackServer() {
        // The order matters: a provider still looping on m_released would keep its worker busy,
        // and the join would wait for it.
        m_released = true;
        m_server.stop();
        m_thread.join();
    }

    // The path is substituted last, so a percent sign in it is not taken for a placeholder.
    QString url(const QString& path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path); }
    int port() const { return m_port; }
    int targetHits() const { return m_targetHits; }
    bool trickleStarted() const { return m_trickleStarted; }
    bool trickleAbandoned() const { return m_trickleAbandoned; }

private:
    httplib::Server m_server;
    std::thread m_thread;
    int m_port = 0;
    // Handlers write the next three from server threads while the test thread polls them; this one
    // goes the other way, from the destructor to the handlers.
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_trickleStarted{false};
    std::atomic<bool> m_trickleAbandoned{false};
    std::atomic<int> m_targetHits{0};
};

HTTPRequest get(const QString& url) {
    HTTPRequest r;
    r.url = QUrl(url);
    r.totalTimeout = 20s; // a safety net only: no case here should come near it
    return r;
}

// The domain is compared along with the code, because curl's own codes are reported under another
// domain and the numbers alone could be confused.
bool isTooLarge(const Result<HTTPResponse>& r) {
    return !r && r.error().domain == HTTPBoundary::kDomain && r.error().code == HTTPBoundary::kResponseTooLarge;
}

bool isCancelled(const Result<HTTPResponse>& r) {
    return !r && r.error().domain == HTTPBoundary::kDomain && r.error().code == HTTPBoundary::kCancelled;
}

// A loopback port that was bound a moment ago and is closed now: connections are refused.
int freshlyClosedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // Zero-initialised, so the port is 0 and the kernel picks a free one at the bind; getsockname
    // then reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
    ::close(fd);
    return ntohs(address.sin_port);
}

// For an accepted case the cap is also the expected body size, so its path must ask for exactly
// cap bytes.
struct BodyCase {
    const char* name;
    const char* path;
    qint64 cap;
    bool accepted;
};

class HTTPBoundaryBodies : public ::testing::TestWithParam<BodyCase> {};

} // namespace

// Each limit is tried with a Content-Length and chunked, since an announced size can be refused
// from the head while a chunked one has to be counted as it arrives.
TEST_P(HTTPBoundaryBodies, AcceptsBodiesUpToTheCapAndNoByteMore) {
    LoopbackServer server;
    const BodyCase& c = GetParam();
    const auto result = HTTPBoundary::data(get(server.url(QString::fromLatin1(c.path))), c.cap);
    if (c.accepted) {
        ASSERT_TRUE(result) << result.error().description.toStdString();
        EXPECT_EQ(result->statusCode, 200);
        EXPECT_EQ(result->body.size(), c.cap);
    } else {
        EXPECT_TRUE(isTooLarge(result));
    }
}

// The last argument names the cases. GoogleTest requires these names to be unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, HTTPBoundaryBodies,
    ::testing::Values(BodyCase{"AnnouncedExactlyCap", "/sized?n=1000", 1000, true},
                      BodyCase{"AnnouncedOneOverCap", "/sized?n=1001", 1000, false},
                      BodyCase{"StreamedExactlyCap", "/sized?n=1000&chunked=1", 1000, true},
                      BodyCase{"StreamedOneOverCap", "/sized?n=1001&chunked=1", 1000, false},
                      BodyCase{"EndlessStream", "/endless", 1000, false},
                      BodyCase{"CapZeroEmptyAnnounced", "/sized?n=0", 0, true},
                      BodyCase{"CapZeroEmptyStreamed", "/sized?n=0&chunked=1", 0, true},
                      BodyCase{"CapZeroOneByteAnnounced", "/sized?n=1", 0, false},
                      BodyCase{"CapZeroOneByteStreamed", "/sized?n=1&chunked=1", 0, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HTTPBoundary, AnnouncedLengthOverCapFailsWithoutWaitingForTheBody) {
    // The server announces 1001 bytes and never sends one: only a refusal taken from the
    // head alone can end this request with "too large" rather than a time-out.
    LoopbackServer server;
    HTTPRequest request = get(server.url("/stalled?n=1001"));
    // Kept below the 20 s total, so a missed refusal ends here with a curl time-out, which
    // isTooLarge rejects.
    request.lowSpeedTime = 10s; // only reached if the head alone did not end the request
    EXPECT_TRUE(isTooLarge(HTTPBoundary::data(request, 1000)));
}

TEST(HTTPBoundary, RedirectIsReturnedAndNeverFollowed) {
    LoopbackServer server;
    const auto result = HTTPBoundary::data(get(server.url("/redirect")), 1024);
    ASSERT_TRUE(result) << result.error().description.toStdString();
    EXPECT_EQ(result->statusCode, 302);
    EXPECT_EQ(result->body, "moved");
    // The route sends "Location" and the lookup uses lower case, so this also checks that header
    // names match in any case.
    EXPECT_EQ(result->header("location"), server.url("/target").toUtf8());
    EXPECT_EQ(server.targetHits(), 0);
}

TEST(HTTPBoundary, SendsMethodHeadersAndBodyAndReturnsResponseHeaders) {
    LoopbackServer server;
    HTTPRequest request = get(server.url("/echo"));
    request.method = "POST";
    request.headers = {{"Content-Type", "application/json"}, {"X-Vesk-Test", "42"}};
    request.body = R"({"a":1})";
    const auto result = HTTPBoundary::data(request, 1024);
    ASSERT_TRUE(result) << result.error().description.toStdString();
    EXPECT_EQ(result->statusCode, 201);
    // The echo route answers with the method, a space and the body it received, so one comparison
    // covers both.
    EXPECT_EQ(result->body, R"(POST {"a":1})");
    EXPECT_EQ(result->header("X-ECHO-HEADER"), QByteArray("42"));
}

TEST(HTTPBoundary, TransferFailuresCarryTheCurlCode) {
    LoopbackServer server;
    struct Case {
        QString url;
        int curlCode;
    };
    // Taken while the server holds its own port, so the two cannot be the same.
    const int closedPort = freshlyClosedPort();
    // The ftp case points at a port that does accept connections, so code 1 must come from the
    // scheme and not from a failed connect.
    const Case cases[] = {
        {QStringLiteral("file:///etc/hostname"), 1 /* CURLE_UNSUPPORTED_PROTOCOL */},
        {QStringLiteral("ftp://127.0.0.1:%1/").arg(server.port()), 1},
        {QStringLiteral("http://127.0.0.1:%1/").arg(closedPort), 7 /* CURLE_COULDNT_CONNECT */},
    };
    for (const Case& c : cases) {
        const auto result = HTTPBoundary::data(get(c.url), 1024);
        ASSERT_FALSE(result) << c.url.toStdString();
        EXPECT_EQ(result.error().domain, HTTPBoundary::kCurlDomain) << c.url.toStdString();
        EXPECT_EQ(result.error().code, c.curlCode) << c.url.toStdString();
        EXPECT_FALSE(result.error().description.isEmpty());
    }
}

TEST(HTTPBoundary, TricklingServerRunsIntoTheLowSpeedTimeOut) {
    LoopbackServer server;
    HTTPRequest request = get(server.url("/trickle"));
    // One byte every 200 ms stays far under 100 bytes a second, so the transfer should end after
    // about a second, well before the 20 s total.
    request.lowSpeedLimit = 100; // the server manages 5 bytes a second
    request.lowSpeedTime = 1s;
    const auto result = HTTPBoundary::data(request, 1 << 20);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, HTTPBoundary::kCurlDomain);
    EXPECT_EQ(result.error().code, 28 /* CURLE_OPERATION_TIMEDOUT */);
}

TEST(HTTPBoundary, StopTokenCancelsARunningTransfer) {
    LoopbackServer server;
    HTTPRequest request = get(server.url("/trickle"));
    // Keeps the slow rate from ending the transfer as a time-out before the stop arrives.
    request.lowSpeedLimit = 0;
    std::stop_source stop;
    // The blocking call occupies the test thread, so the stop has to come from another. At 300 ms
    // the first byte, due at 200 ms, is normally out. The thread is declared after the stop source
    // and so is joined before the source it refers to goes away.
    std::jthread canceller([&stop] {
        std::this_thread::sleep_for(300ms);
        stop.request_stop();
    });
    EXPECT_TRUE(isCancelled(HTTPBoundary::data(request, 1 << 20, stop.get_token())));
}

TEST(HTTPBoundary, AsynchronousResultArrivesOnTheContextThread) {
    LoopbackServer server;
    QObject context;
    // Needs no lock as long as the callback runs on the context's thread, which is also the thread
    // that polls it.
    std::optional<Result<HTTPResponse>> delivered;
    QThread* deliveredOn = nullptr;
    HTTPBoundary::data(get(server.url("/sized?n=5")), 5, &context, [&](Result<HTTPResponse> r) {
        delivered = std::move(r);
        deliveredOn = QThread::currentThread();
    });
    ASSERT_TRUE(waitUntil([&] { return delivered.has_value(); }));
    ASSERT_TRUE(*delivered);
    EXPECT_EQ((*delivered)->body, "xxxxx");
    EXPECT_EQ(deliveredOn, context.thread());

    // Stopping through the returned source delivers the cancellation.
    HTTPRequest slow = get(server.url("/trickle"));
    slow.lowSpeedLimit = 0;
    // Cleared so that the second wait cannot be satisfied by the first result.
    delivered.reset();
    std::stop_source stop = HTTPBoundary::data(slow, 1 << 20, &context, [&](Result<HTTPResponse> r) { delivered = std::move(r); });
    // The stop may come before the transfer has even begun; the callback must still receive a
    // cancellation.
    stop.request_stop();
    ASSERT_TRUE(waitUntil([&] { return delivered.has_value(); }));
    EXPECT_TRUE(isCancelled(*delivered));
}

TEST(HTTPBoundary, DestroyingTheContextCancelsAndDropsTheResult) {
    LoopbackServer server;
    HTTPRequest request = get(server.url("/trickle"));
    request.lowSpeedLimit = 0;
    bool called = false;
    auto context = std::make_unique<QObject>();
    HTTPBoundary::data(request, 1 << 20, context.get(), [&](Result<HTTPResponse>) { called = true; });
    // Without this wait the context could go before the request reaches the server, and the
    // trickle route would then have no hang-up to notice.
    ASSERT_TRUE(waitUntil([&] { return server.trickleStarted(); }));
    context.reset();
    // The client hangs up, which the server notices at its next write.
    EXPECT_TRUE(waitUntil([&] { return server.trickleAbandoned(); }));
    // Gives a result that was already queued its chance to run, so that the check below would
    // catch it.
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}
