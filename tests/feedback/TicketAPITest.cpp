/*
 * Runs the ticket client against a local HTTPS test server and checks both what goes over the wire
 * and what comes back as a value or a failure. A test sets the server's answer, makes a call,
 * waits on its future and then compares the result, the recorded requests or both. The server, the
 * defaults file and the pointer to the client's storage are shared through the fixture, so an
 * answer has to be set before the call it is meant for. Rebuilding the client keeps the server and
 * defaults but gives it a new storage object.
 */
#include "support/tickets/TicketAPI.h"

#include "foundation/Defaults.h"
#include "foundation/HTTPBoundary.h"
#include "support/LogLines.h"
#include "support/MemoryBlobStorage.h"
#include "support/TestHttpsServer.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <httplib.h>

#include <nlohmann/json.hpp>

using namespace vesk;
using vesk::test::MemoryBlobStorage;
using vesk::test::TestHttpsServer;
using vesk::test::waitUntil;
using namespace std::chrono_literals;

namespace {

// Both are in lower-case form with hyphens, 36 characters long. Tests pass in upper-case copies
// and compare the outcome with these, so changing their case would empty those checks of meaning.
const char* const kTicketA = "0f8fad5b-d9cb-469f-a165-70867728950e";
const char* const kTicketB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// The atime argument is raw JSON, quotes included, so a caller can supply a value of the wrong
// type: item(kTicketA, "17") yields "atime":17, a number. The extra key has to be ignored by the
// decoder, as the successful list tests show.
std::string item(const char* uuid, const std::string& atime = "\"2026-01-02 10:00:00\"") {
    return std::string(R"({"uuid":")") + uuid + R"(","category":"bug","title":"T","status":"pending","atime":)" + atime
           + R"(,"mtime":"2026-01-02 11:00:00","extra":1})";
}

// The uuid is spliced in as given, with no change of case, so the answer can differ from the
// request in letter case or name another ticket.
std::string detail(const std::string& uuid) {
    return R"({"_res":"ok","ticket":{"uuid":")" + uuid
           + R"(","category":"bug","title":"T","content":"C","status":"replied","atime":"a","mtime":"m",)"
             R"("comments":[{"id":"1","author_type":"admin","author_id":"9","content":"Hi","atime":"a"}]}})";
}

// Blocks the calling thread without running its event loop. Anything posted to the GUI thread may
// therefore still be pending on return, which is why the offer test polls with waitUntil as well.
template <typename T>
TicketResult<T> await(QFuture<TicketResult<T>> future) {
    future.waitForFinished();
    return future.result();
}

// The failure of a request expected to fail.
template <typename T>
TicketFailure failureOf(QFuture<TicketResult<T>> future) {
    const auto result = await(std::move(future));
    if (result)
        ADD_FAILURE() << "the request succeeded";
    // ADD_FAILURE records the failure but does not leave the function, so a value is still needed
    // here. The placeholder lets the caller carry on, and error() is read only when there is no
    // result.
    return result ? TicketFailure{Error("test", -1, "succeeded")} : result.error();
}

class TicketAPITest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Defaults defaults{dir.path() + "/defaults.json"};
    TestHttpsServer server;
    // Not owned: it points at the blob handed to the identity store of the client built last. It
    // must be declared before api, whose initialiser calls make and sets it; declared later, its
    // own nullptr initialiser would wipe that value.
    MemoryBlobStorage* storage = nullptr;
    // Declared after everything it is built from, so it is also destroyed first, while the server,
    // the defaults and the directory still exist.
    std::unique_ptr<TicketAPI> api = make(server.baseUrl().toString());

    // Also redirects storage to the new client's blob, so settings such as refuse have to be
    // applied after the call. The long default time-out keeps it out of the way of tests that are
    // not about timing.
    std::unique_ptr<TicketAPI> make(const QString& base, std::chrono::milliseconds timeout = 30s) {
        auto blob = std::make_unique<MemoryBlobStorage>();
        // The raw pointer has to be taken before the move below, which leaves blob empty.
        storage = blob.get();
        return std::make_unique<TicketAPI>(TicketServiceConfig{base, server.caFile(), timeout},
                                           std::make_unique<TicketIdentityStore>(defaults, std::move(blob)));
    }
    // An identity that cannot be read becomes an empty string here, so a test relying on the value
    // should also check that it is not empty.
    QString deviceID() { return api->identity().deviceID().value_or(QString()); }
};

TEST_F(TicketAPITest, GetRequestsNameProductAndDeviceInHeaders) {
    server.answerJson(200, std::string(R"({"_res":"ok","results":[)") + item(kTicketA) + "," + item(kTicketB) + "]}");
    const auto list = await(api->listTickets());
    ASSERT_TRUE(list.has_value()) << ticketFailureSummary(list.error()).toStdString();
    ASSERT_EQ(list->results.size(), 2u);
    // The second entry is checked to show that the order of the answer is kept.
    EXPECT_EQ(list->results[1].uuid, kTicketB);
    EXPECT_EQ(list->results[0].mtime, "2026-01-02 11:00:00");

    // An upper-case uuid is asked for in lower case, and a detail whose uuid differs only in
    // letter case is the same ticket.
    server.answerJson(200, detail(QString(kTicketA).toUpper().toStdString()));
    const auto opened = await(api->ticketDetail(QString(kTicketA).toUpper()));
    ASSERT_TRUE(opened.has_value()) << ticketFailureSummary(opened.error()).toStdString();
    ASSERT_EQ(opened->ticket.comments.size(), 1u);
    EXPECT_EQ(opened->ticket.comments[0].authorType, "admin");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/tickets");
    EXPECT_EQ(requests[1].path, std::string("/ticket/") + kTicketA);
    for (const auto& r : requests) {
        EXPECT_EQ(r.method, "GET");
        EXPECT_EQ(r.header("Accept"), "application/json");
        EXPECT_EQ(r.header("X-Halvo-App"), "Vesk");
        EXPECT_EQ(r.header("X-Halvo-Device-ID"), deviceID().toStdString());
        // A GET has no body, so no content type is expected; an absent header reads as an empty
        // string.
        EXPECT_EQ(r.header("Content-Type"), "");
    }
    // Without this length check, an unreadable identity and a missing header would both be empty
    // and would pass the comparison in the loop.
    EXPECT_EQ(deviceID().size(), 36);
    EXPECT_EQ(deviceID(), deviceID().toUpper());
}

// For POST requests the identity moves from the headers into the JSON body, so the loop also
// checks that both headers are absent.
TEST_F(TicketAPITest, PostRequestsCarryProductAndDeviceInCompactBodies) {
    server.answerJson(201, std::string(R"({"_res":"ok","message":"created","uuid":")") + kTicketB + "\"}");
    const auto created = await(api->createTicket("bug", "Crash \"on\" save", "Line 1\nLine 2 \u00e9"));
    ASSERT_TRUE(created.has_value()) << ticketFailureSummary(created.error()).toStdString();
    EXPECT_EQ(created->uuid, kTicketB);

    // A _res other than "ok" is still a success when the status is 200 and the body decodes; the
    // value is handed on unchanged.
    server.answerJson(200, R"({"_res":"whatever","message":"added"})");
    const auto commented = await(api->addComment(QString(kTicketB).toUpper(), "Thanks"));
    ASSERT_TRUE(commented.has_value()) << ticketFailureSummary(commented.error()).toStdString();
    EXPECT_EQ(commented->res, "whatever");

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/ticket");
    EXPECT_EQ(requests[1].path, std::string("/ticket/") + kTicketB + "/comment");
    const std::string device = deviceID().toStdString();
    // Only the create body names the app; a comment carries just the device and its content.
    const std::vector<nlohmann::json> expected = {
        {{"app", "Vesk"}, {"device_id", device}, {"category", "bug"}, {"title", "Crash \"on\" save"},
         {"content", "Line 1\nLine 2 \u00e9"}},
        {{"device_id", device}, {"content", "Thanks"}}};
    for (size_t i = 0; i < requests.size(); ++i) {
        const auto& r = requests[i];
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.header("Content-Type"), "application/json");
        EXPECT_EQ(r.header("Accept"), "application/json");
        EXPECT_EQ(r.header("X-Halvo-App"), "");
        EXPECT_EQ(r.header("X-Halvo-Device-ID"), "");
        EXPECT_EQ(nlohmann::json::parse(r.body), expected[i]);
        // dump() writes no white space, sorts the keys and leaves the é as UTF-8, so the bytes
        // sent must do the same. The parsed comparison before it separates a wrong value from a
        // mere difference in formatting.
        EXPECT_EQ(r.body, expected[i].dump()) << "a compact body";
    }
}

TEST_F(TicketAPITest, FailuresKeepTheirMeaningDescriptionAndSummary) {
    enum class Op { list, detail };
    struct Case {
        const char* name;
        std::function<void(TestHttpsServer&)> answer;
        Op op;
        QString description; // empty: not compared (a transport text of the library)
        QString summary;     // compared as a prefix
    };
    // Captures by value, because the returned function is stored in the table and runs long after
    // the arguments are gone.
    const auto json = [](int status, std::string body) {
        return [status, body](TestHttpsServer& s) { s.answerJson(status, body); };
    };
    const std::string longCode(10'000, 'x');
    // A cut description is 201 characters long: the first 200 of the code and one ellipsis
    // character.
    const QString cutCode = QString(200, 'x') + QChar(0x2026);
    // A well-formed err envelope decides the description even under status 200, which then counts
    // as a failure: 404 with no_such_ticket reads "no_such_ticket". A body that is no such
    // envelope, like the one whose reportable is a string, falls back to "Request failed" and the
    // status. The redirect is reported as its own 302 instead of being followed.
    const std::vector<Case> cases = {
        {"5 MiB announced", [](TestHttpsServer& s) { s.answerOversized(5 << 20); }, Op::list, {},
         "stage=transport code=response_too_large"},
        {"5 MiB chunked",
         [](TestHttpsServer& s) {
             s.answer([](const httplib::Request&, httplib::Response& res) {
                 // A chunked answer announces no length, so the client can find it too large only
                 // while reading.
                 res.set_chunked_content_provider("application/json", [sent = size_t(0)](size_t, httplib::DataSink& sink) mutable {
                     if (sent >= size_t(5 << 20)) {
                         sink.done();
                         return true;
                     }
                     const std::string chunk(64 * 1024, ' ');
                     // Each chunk is 65,536 bytes, so 80 of them reach 5,242,880 and the next call
                     // ends the answer. If the client hangs up earlier, the false returned by
                     // write stops the provider.
                     sent += chunk.size();
                     return sink.write(chunk.data(), chunk.size());
                 });
             });
         },
         Op::list, {}, "stage=transport code=response_too_large"},
        {"redirect to http", [](TestHttpsServer& s) { s.answerRedirectToHttp(); }, Op::list, "Request failed (302)",
         "stage=provider http_status=302"},
        {"500 not JSON", json(500, "<html>oops</html>"), Op::list, "Request failed (500)",
         "stage=provider http_status=500"},
        {"200 with an err envelope", json(200, R"({"_res":"err","code":"rate_limited","reportable":true})"), Op::list,
         "rate_limited", "stage=provider http_status=200"},
        {"404 with an err envelope", json(404, R"({"_res":"err","code":"no_such_ticket"})"), Op::list,
         "no_such_ticket", "stage=provider http_status=404"},
        {"reportable a string is no envelope", json(500, R"({"_res":"err","code":"x","reportable":"yes"})"), Op::list,
         "Request failed (500)", "stage=provider http_status=500"},
        {"results a number", json(200, R"({"_res":"ok","results":3})"), Op::list,
         "Decoding failed: The data couldn't be read because it isn't in the correct format.",
         "stage=decode code=type_mismatch field=results"},
        {"atime a number in the third ticket",
         json(200, std::string(R"({"_res":"ok","results":[)") + item(kTicketA) + "," + item(kTicketB) + ","
                       + item(kTicketA, "17") + "]}"),
         Op::list, "Decoding failed: The data couldn't be read because it isn't in the correct format.",
         "stage=decode code=type_mismatch field=atime"},
        {"detail of another ticket", json(200, detail(kTicketB)), Op::detail, "Request failed (403)",
         "stage=provider http_status=403"},
        {"10,000-character service code", json(400, R"({"_res":"err","code":")" + longCode + "\"}"), Op::list, cutCode,
         "stage=provider http_status=400"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.answer(server);
        // The detail call asks for kTicketA while its row answers with kTicketB. That mismatch has
        // to surface as a 403 although the server sent 200.
        const auto failure = c.op == Op::list ? failureOf(api->listTickets())
                                              : failureOf(api->ticketDetail(kTicketA));
        EXPECT_TRUE(ticketFailureSummary(failure).startsWith(c.summary)) << ticketFailureSummary(failure).toStdString();
        if (!c.description.isEmpty()) {
            EXPECT_EQ(ticketFailureDescription(failure), c.description);
        }
    }
    // The service text stays whole in the error; only its description is cut.
    server.answerJson(400, R"({"_res":"err","code":")" + longCode + "\"}");
    const auto failure = failureOf(api->listTickets());
    EXPECT_EQ(std::get<TicketAPIError>(failure), TicketAPIError::requestFailed(400, QString::fromStdString(longCode)));
}

TEST_F(TicketAPITest, ATricklingAnswerEndsAtTheClientsTimeOut) {
    // The client is rebuilt with a short limit; with the default one this test would take 30
    // seconds.
    api = make(server.baseUrl().toString(), 1s);
    server.answerTrickle();
    const auto failure = failureOf(api->listTickets());
    // Comes before the first ASSERT, which could return early and leave the answer unreleased.
    server.release();
    const auto* error = std::get_if<Error>(&failure);
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->domain, HTTPBoundary::kCurlDomain);
    // The code is taken from the error itself, so the test fixes the shape of the summary but not
    // the library's number.
    EXPECT_EQ(ticketFailureSummary(failure), QString("stage=network domain=vesk.curl code=%1").arg(error->code));
}

TEST_F(TicketAPITest, UuidsNotInCanonicalFormSendNothing) {
    // This answer would make a detail request for kTicketA succeed, so a malformed uuid that was
    // tidied up and sent would show as a success.
    server.answerJson(200, detail(kTicketA));
    const QString a = kTicketA;
    // Braces, a space on either side, missing hyphens and an empty string are all refused. Upper
    // case is not in this list because it is accepted and lowered.
    for (const QString& uuid : {"{" + a + "}", " " + a, a + " ", QString(a).remove('-'), QString()}) {
        SCOPED_TRACE(uuid.toStdString());
        EXPECT_EQ(failureOf(api->ticketDetail(uuid)), TicketFailure{TicketAPIError::invalidURL()});
        EXPECT_EQ(failureOf(api->addComment(uuid, "x")), TicketFailure{TicketAPIError::invalidURL()});
    }
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(TicketAPIError::invalidURL().errorDescription(), "Invalid URL");
}

TEST_F(TicketAPITest, AListWithoutResultsLogsItsDecodeSummary) {
    // An absent results gives missing_field, unlike a results of the wrong type, which gives
    // type_mismatch. It is not read as an empty list.
    server.answerJson(200, R"({"_res":"ok"})");
    const auto failure = failureOf(api->listTickets());
    EXPECT_EQ(ticketFailureSummary(failure), "stage=decode code=missing_field field=results");
    // Polled, so that the test does not depend on the line being logged before the future
    // finishes.
    EXPECT_TRUE(waitUntil([] {
        return test::loggedLines().contains("[Ticket] Invalid response format: stage=decode code=missing_field field=results");
    }));
}

TEST_F(TicketAPITest, NoServiceAddressOrNoIdentitySendsNothing) {
    // The build without a ticket service.
    api = make(QString());
    EXPECT_FALSE(api->isAvailable());
    EXPECT_EQ(failureOf(api->listTickets()), TicketFailure{TicketAPIError::invalidURL()});
    EXPECT_EQ(failureOf(api->createTicket("bug", "t", "c")), TicketFailure{TicketAPIError::invalidURL()});

    api = make(server.baseUrl().toString());
    EXPECT_TRUE(api->isAvailable());
    // Set on the client built just above, since make has pointed storage at its blob. The address
    // is valid here, so the failure can come only from the identity.
    storage->refuse = StorageError::status(StorageError::kInteractionNotAllowed);
    const auto failure = failureOf(api->listTickets());
    EXPECT_EQ(failure, TicketFailure{StorageError::status(StorageError::kInteractionNotAllowed)});
    EXPECT_EQ(ticketFailureSummary(failure), "stage=identity os_status=-25308");
    EXPECT_EQ(failureOf(api->createTicket("bug", "t", "c")), failure);
    EXPECT_EQ(failureOf(api->addComment(kTicketA, "c")), failure);
    // The server outlives both clients, so this count covers the calls of each.
    EXPECT_EQ(server.requestCount(), 0u);

    // A base address ending in a slash keeps it: paths are appended as text.
    storage->refuse.reset();
    api = make(server.baseUrl().toString() + "/");
    server.answerJson(200, R"({"_res":"ok","results":[]})");
    ASSERT_TRUE(await(api->listTickets()).has_value());
    // The slash that ends the base and the one that starts "/tickets" both remain.
    EXPECT_EQ(server.requests().back().path, "//tickets");
}

TEST_F(TicketAPITest, SuccessesOfferTheirTicketOnTheGuiThread) {
    QStringList offered;
    api->setTicketOffered([&](const QString& uuid) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        offered << uuid;
    });
    // Empty means the continuation has not run yet; a failed list would set it to 0, so the two
    // cases stay apart.
    std::optional<size_t> resumedWith;
    QObject context;
    // kTicketB is put first because a list offers only its first entry: two results, one offer.
    server.answerJson(200, std::string(R"({"_res":"ok","results":[)") + item(kTicketB) + "," + item(kTicketA) + "]}");
    // The context object lives on the GUI thread, so the continuation is delivered through that
    // thread's event loop and runs only while waitUntil lets it.
    api->listTickets().then(&context, [&](const TicketResult<TicketListResponse>& r) {
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        resumedWith = r ? r->results.size() : 0;
    });
    ASSERT_TRUE(waitUntil([&] { return resumedWith.has_value() && offered.size() == 1; }));
    EXPECT_EQ(*resumedWith, 2u);

    server.answerJson(200, R"({"_res":"ok","results":[]})");
    ASSERT_TRUE(await(api->listTickets()).has_value());
    server.answerJson(200, std::string(R"({"_res":"ok","message":"m","uuid":")") + kTicketA + "\"}");
    ASSERT_TRUE(await(api->createTicket("bug", "t", "c")).has_value());
    server.answerJson(200, R"({"_res":"ok","message":"m"})");
    ASSERT_TRUE(await(api->addComment(QString(kTicketB).toUpper(), "c")).has_value());
    server.answerJson(500, R"({"_res":"err","code":"down"})");
    ASSERT_FALSE(await(api->addComment(kTicketA, "c")).has_value());
    ASSERT_TRUE(waitUntil([&] { return offered.size() >= 3; }));
    // Gives an unwanted fourth offer that is already queued the chance to arrive before the list
    // is compared.
    QCoreApplication::processEvents();
    // The offers are B from the list, A from the creation and B, in lower case, from the comment.
    // The empty list and the failed comment add nothing.
    EXPECT_EQ(offered, QStringList({kTicketB, kTicketA, kTicketB}));
}

} // namespace
