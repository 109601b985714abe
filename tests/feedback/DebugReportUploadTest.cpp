/*
 * Sends debug reports to a local HTTPS server and checks what goes over the wire, how answers
 * become a code or an error summary, and when the uploader refuses without any traffic. The
 * fixture ties uploader, settings and server together and supplies a clock that tests move by
 * hand. A success writes a cool-down moment into the settings, so a test that sends repeatedly has
 * to clear it or move the clock. The last test goes one layer down, to the HTTP function and its
 * HTTPS-only switch.
 */
#include "support/debuglog/DebugReportAPI.h"

#include "foundation/Defaults.h"
#include "foundation/HTTPBoundary.h"
#include "support/TestHttpsServer.h"
#include "support/WaitUntil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

using namespace vesk;
using vesk::test::TestHttpsServer;
using vesk::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// The order of the members matters: the uploader is built last, from the settings and the server,
// and is destroyed before them.
class DebugReportUploadTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Defaults defaults{dir.path() + "/defaults.json"};
    TestHttpsServer server;
    // The uploader reads this through a lambda that captures the fixture, so assigning to it moves
    // the uploader's clock at once.
    double now = 1'800'000'000.0;
    std::unique_ptr<DebugReportAPI> api = make(30s);

    // Every uploader made here shares the fixture's settings and clock, and thus the cool-down;
    // just the time limit differs.
    std::unique_ptr<DebugReportAPI> make(std::chrono::milliseconds timeout) {
        return std::make_unique<DebugReportAPI>(SupportEndpoint{server.baseUrl(), server.caFile(), timeout}, defaults,
                                                [this] { return now; });
    }

    // The outcome of one send, after waiting for it.
    Result<int> send(DebugReportAPI& uploader, const QString& logs = "[Capture] done\nsecond line") {
        // Empty until the callback has run, which tells "no answer yet" apart from an answer that
        // is an error.
        std::optional<Result<int>> outcome;
        uploader.send(logs, "0.1.0 (Build 1)", [&](Result<int> r) { outcome = std::move(r); });
        EXPECT_TRUE(waitUntil([&] { return outcome.has_value(); }));
        // If the wait ran out, the caller still gets a result: an error that no expected summary
        // in these tests matches.
        return outcome.value_or(fail(Error("test", -1)));
    }
    Result<int> send() { return send(*api); }
    // Asks whether the key exists at all, because a failed send must not write even a moment that
    // has passed.
    bool cooldownWritten() const { return defaults.object(DebugReportAPI::kCooldownKey).has_value(); }
};

// Pins the boundary between the error stages. A body that isn't JSON or lacks _res fails at
// decode, while a readable answer with another _res or an unusable code is a rejection by the
// provider. The 404 row carries an otherwise valid body, which shows that the status is judged
// first.
TEST_F(DebugReportUploadTest, JudgesTheServicesAnswers) {
    struct Case {
        const char* name;
        std::function<void(TestHttpsServer&)> answer;
        // The code on success, else the error summary.
        std::variant<int, QString> expected;
    };
    const auto json = [](int status, std::string body) {
        // Captures the status and body by value, since the table calls these functions long after
        // json() has returned.
        return [status, body](TestHttpsServer& s) { s.answerJson(status, body); };
    };
    const std::vector<Case> cases = {
        {"lowest code", json(200, R"({"_res":"ok","code":100000})"), 100000},
        {"highest code", json(200, R"({"_res":"ok","code":999999})"), 999999},
        {"code too small", json(200, R"({"_res":"ok","code":99999})"), "stage=provider code=response_rejected"},
        {"code too large", json(200, R"({"_res":"ok","code":1000000})"), "stage=provider code=response_rejected"},
        {"no code", json(200, R"({"_res":"ok"})"), "stage=provider code=response_rejected"},
        {"code as a string", json(200, R"({"_res":"ok","code":"123456"})"), "stage=provider code=response_rejected"},
        {"other _res", json(200, R"({"_res":"fail","code":123456})"), "stage=provider code=response_rejected"},
        {"no _res", json(200, R"({"code":123456})"), "stage=decode code=invalid_response"},
        {"not JSON", json(200, "<html>"), "stage=decode code=invalid_response"},
        {"404", json(404, R"({"_res":"ok","code":123456})"), "stage=provider http_status=404"},
        {"16,385-byte body", [](TestHttpsServer& s) { s.answerOversized(16'385); }, "stage=transport code=response_too_large"},
        {"redirect to http", [](TestHttpsServer& s) { s.answerRedirectToHttp(); }, "stage=provider http_status=302"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The clock stands still in this loop, so the cool-down of an earlier success would make
        // the next send fail before it reached the server.
        defaults.remove(DebugReportAPI::kCooldownKey);
        c.answer(server);
        const auto result = send();
        if (const int* code = std::get_if<int>(&c.expected)) {
            ASSERT_TRUE(result.has_value()) << DebugReportAPI::errorSummary(result.error()).toStdString();
            EXPECT_EQ(*result, *code);
            // The settings hold the moment at which sending is allowed again, not the moment of
            // the send.
            EXPECT_DOUBLE_EQ(defaults.doubleValue(DebugReportAPI::kCooldownKey), now + 60);
        } else {
            ASSERT_FALSE(result.has_value());
            EXPECT_EQ(DebugReportAPI::errorSummary(result.error()), std::get<QString>(c.expected));
            // A failure leaves no cool-down behind, so the user can try again at once.
            EXPECT_FALSE(cooldownWritten());
        }
        EXPECT_FALSE(api->isUploading());
    }
    // Only one request went out for each case: no redirect was followed.
    EXPECT_EQ(server.requestCount(), cases.size());
}

TEST_F(DebugReportUploadTest, SendsCompactJsonWithTheHeadersOverTls) {
    // The identifier goes in as plain text: send() itself redacts, and callers need not prepare
    // the logs first.
    ASSERT_TRUE(send(*api, "a \"quoted\" line\n123e4567-e89b-12d3-a456-426614174000").has_value());
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    const auto& r = requests[0];
    EXPECT_EQ(r.method, "POST");
    EXPECT_EQ(r.path, "/debug");
    EXPECT_EQ(r.header("Content-Type"), "application/json");
    EXPECT_EQ(r.header("Accept"), "application/json");
    const std::string expected = R"json({"app":"vesk","platform":"linux","app_version":"0.1.0 (Build 1)",)json"
                                 R"json("halvo_id":"","nickname":"","logs":"a \"quoted\" line\n<identifier redacted>"})json";
    EXPECT_EQ(r.body, expected);
    const auto body = nlohmann::ordered_json::parse(r.body);
    // The uploader's empty fields are sent as keys too, so the count includes halvo_id and
    // nickname.
    EXPECT_EQ(body.size(), 6u);
}

// All three refusals give the same summary, so the request count at the end is what shows that
// nothing left the machine.
TEST_F(DebugReportUploadTest, RefusesBeforeAnyTraffic) {
    struct Case {
        const char* name;
        QUrl base;
        QString logs;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"only blanks", server.baseUrl(), "  \n\t\n\n", "stage=request code=malformed"},
        {"no endpoint", QUrl(), "line", "stage=request code=malformed"},
        {"plain http endpoint", QUrl("http://127.0.0.1:1"), "line", "stage=request code=malformed"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DebugReportAPI uploader(SupportEndpoint{c.base, server.caFile()}, defaults, [this] { return now; });
        // Availability depends on the endpoint alone: the row with blank logs has an available
        // uploader and is still refused.
        EXPECT_EQ(uploader.isAvailable(), c.base == server.baseUrl());
        const auto result = send(uploader, c.logs);
        ASSERT_FALSE(result.has_value());
        EXPECT_EQ(DebugReportAPI::errorSummary(result.error()), c.expected);
    }
    EXPECT_EQ(server.requestCount(), 0u);
}

TEST_F(DebugReportUploadTest, TrustsOnlyTheGivenAuthorities) {
    // The system's store does not know the test CA: the TLS check must fail.
    DebugReportAPI uploader(SupportEndpoint{server.baseUrl(), QString(), 10s}, defaults, [this] { return now; });
    const auto result = send(uploader);
    ASSERT_FALSE(result.has_value());
    // Just the domain is fixed; the code is left open because it is curl's own number for the
    // failed check.
    EXPECT_TRUE(DebugReportAPI::errorSummary(result.error()).startsWith("stage=network domain=vesk.curl code="));
    EXPECT_FALSE(cooldownWritten());
}

TEST_F(DebugReportUploadTest, ATricklingAnswerTimesOut) {
    server.answerTrickle();
    // One second in place of the fixture's 30 keeps the test short.
    auto uploader = make(1s);
    const auto result = send(*uploader);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(DebugReportAPI::errorSummary(result.error()),
              QStringLiteral("stage=network domain=vesk.curl code=%1").arg(28 /* CURLE_OPERATION_TIMEDOUT */));
    EXPECT_FALSE(cooldownWritten());
}

// Runs in three phases that build on each other: a second send during a held upload, the countdown
// after its success, and a stored moment too far ahead.
TEST_F(DebugReportUploadTest, OneUploadAtATimeThenACooldown) {
    server.answerHeld(R"({"_res":"ok","code":424242})");
    std::optional<Result<int>> first;
    // Calls the uploader directly, because the fixture's send() waits for the outcome and the
    // server holds the answer until release().
    api->send("first", "v", [&](Result<int> r) { first = std::move(r); });
    // Once the server has counted the request, the upload is surely under way, so the busy check
    // below doesn't depend on timing.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount() == 1; }));
    EXPECT_TRUE(api->isUploading());

    // Busy wins over the cool-down it would meet otherwise.
    defaults.set(DebugReportAPI::kCooldownKey, now + 30);
    EXPECT_EQ(DebugReportAPI::errorSummary(send().error()), "stage=request code=busy");
    defaults.remove(DebugReportAPI::kCooldownKey);

    server.release();
    ASSERT_TRUE(waitUntil([&] { return first.has_value(); }));
    EXPECT_EQ(first->value_or(0), 424242);

    // 60 seconds of cool-down, counted in whole seconds rounded up.
    const std::vector<std::pair<double, int>> countdown = {{0, 60}, {0.5, 60}, {1, 59}, {59, 1}, {59.9, 1}, {60, 0}, {61, 0}};
    // The clock has not moved since the upload finished, so this is the moment from which the
    // cool-down counts.
    const double success = now;
    for (const auto& [elapsed, remaining] : countdown) {
        now = success + elapsed;
        EXPECT_EQ(api->cooldownRemaining(), remaining) << elapsed;
    }
    now = success + 10;
    EXPECT_EQ(DebugReportAPI::errorSummary(send().error()), "stage=request code=cooldown");
    // A moment far ahead (a clock set back) never blocks for more than a minute.
    defaults.set(DebugReportAPI::kCooldownKey, now + 86'400);
    EXPECT_EQ(api->cooldownRemaining(), 60);
    // Still the first upload: neither the busy nor the cool-down refusal reached the server.
    EXPECT_EQ(server.requestCount(), 1u);
}

} // namespace

namespace {

TEST(HttpsOnlyRequest, RefusesPlainHttpBeforeConnecting) {
    TestHttpsServer server;
    HTTPRequest request;
    // Uses the port of the running server, so a listener is there and the failure can't come from
    // a refused connection.
    request.url = QUrl(QStringLiteral("http://127.0.0.1:%1/debug").arg(server.baseUrl().port()));
    request.httpsOnly = true;
    request.totalTimeout = 10s;
    const auto result = HTTPBoundary::data(request, 1024);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().domain, HTTPBoundary::kCurlDomain);
    // This code means that the scheme itself was turned down, before any TLS or connection error
    // could arise.
    EXPECT_EQ(result.error().code, 1 /* CURLE_UNSUPPORTED_PROTOCOL */);
    EXPECT_EQ(server.requestCount(), 0u);

    // The same server over HTTPS with its CA: reached.
    request.url = server.baseUrl();
    request.url.setPath(QStringLiteral("/debug"));
    // Needed for the TLS check to pass, as the test CA is unknown to the system's store.
    request.caFile = server.caFile();
    // The same request object still has httpsOnly set, so this shows that the switch lets HTTPS
    // through. The count of one below also proves that the server does count requests, which gives
    // the earlier zero its meaning.
    const auto reached = HTTPBoundary::data(request, 1024);
    ASSERT_TRUE(reached.has_value()) << reached.error().description.toStdString();
    EXPECT_EQ(reached->statusCode, 200);
    EXPECT_EQ(server.requestCount(), 1u);
}

} // namespace
