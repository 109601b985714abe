/*
 * Drives the feedback model through a real ticket client against a local HTTPS server whose
 * answers are scripted and held back. A test stores an answer, starts an operation, checks the
 * busy flags and messages while the request waits, then lets the answer through and checks the end
 * state. The requests the server received and the log lines written since the test began are
 * further evidence, chiefly that users' texts go out unchanged but stay out of the log. The
 * keyring test stands apart: it has no scripted answers and expects that no request is sent.
 */
#include "support/tickets/FeedbackVM.h"

#include "foundation/Defaults.h"
#include "platform/secret/KeychainBlobStorage.h"
#include "support/LogLines.h"
#include "support/MemoryBlobStorage.h"
#include "support/PrivateSessionBus.h"
#include "support/TestHttpsServer.h"
#include "support/TestSecretService.h"
#include "support/WaitUntil.h"
#include "support/tickets/TicketAPI.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <map>
#include <mutex>

using namespace vesk;
using namespace std::chrono_literals;
using vesk::test::loggedLines;
using vesk::test::TestHttpsServer;
using vesk::test::waitUntil;

namespace {

// Lower case matters here: the request keys below are built from it, and the comment test passes
// it in upper case to show that the path still comes out in this form.
const QString kA = "0f8fad5b-d9cb-469f-a165-70867728950e";
// The log checks search for the fragments 7f3e and 91ac, so a change to either text must be
// carried over to those searches.
const QString kSecretTitle = "Title-7f3e <b>private</b>";
const QString kSecretComment = "Comment-91ac from me";

// The title is spliced in without JSON escaping, so it must hold no quotes or backslashes.
std::string itemJson(const QString& uuid, const QString& title) {
    return R"({"uuid":")" + uuid.toStdString() + R"(","category":"bug","title":")" + title.toStdString()
           + R"(","status":"pending","atime":"a","mtime":"m"})";
}
// Each item gets a fresh uuid, and a comma goes before every item but the first. A count of 2
// gives two distinct tickets with the same title, 0 gives an empty results array.
std::string listJson(int count) {
    std::string items;
    for (int i = 0; i < count; ++i)
        items += (i ? "," : "") + itemJson(QUuid::createUuid().toString(QUuid::WithoutBraces), "T");
    return R"({"_res":"ok","results":[)" + items + "]}";
}
std::string detailJson(const QString& title) {
    return R"({"_res":"ok","ticket":{"uuid":")" + kA.toStdString() + R"(","category":"bug","title":")" + title.toStdString()
           + R"(","content":"C","status":"replied","atime":"a","mtime":"m","comments":[]}})";
}

// The ticket service as a script: one answer per "METHOD path", each held until the test
// lets it through, so the model can be watched between the steps of an operation.
class HeldService {
public:
    // The handler holds its own share of the state rather than a pointer to this object, because
    // the server outlives the service in the fixture and a handler may still be returning after
    // the destructor.
    explicit HeldService(TestHttpsServer& server) : m_state(std::make_shared<State>()) {
        server.answer([state = m_state](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(state->mutex);
            const std::string key = request.method + " " + request.path;
            // A pass may be granted before its request arrives, in which case the request goes
            // straight through. An unseen key starts at zero passes and therefore waits.
            state->cv.wait(lock, [&] { return state->stopping || state->passes[key] > 0; });
            if (state->stopping)
                return;
            --state->passes[key];
            // The answer is looked up when the request is let through, not when it arrives, so a
            // change made while it is held still counts. The references point into the map and are
            // used under the lock.
            const auto& [status, body] = state->answers[key];
            response.status = status;
            response.set_content(body, "application/json");
        });
    }
    // Wakes every handler still waiting, which then returns without a scripted answer. Without
    // this a request nobody released would keep its server thread blocked during teardown.
    ~HeldService() {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->cv.notify_all();
    }
    // The answer stays in place for later requests of the same key until it is replaced. Setting
    // it lets nothing through.
    void set(const std::string& key, int status, const std::string& body) {
        std::lock_guard lock(m_state->mutex);
        m_state->answers[key] = {status, body};
    }
    // Lets one request of `key` through.
    void release(const std::string& key) {
        std::lock_guard lock(m_state->mutex);
        ++m_state->passes[key];
        // Handlers for different keys wait on the same condition variable, so waking just one
        // could pick a handler whose key has no pass.
        m_state->cv.notify_all();
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool stopping = false;
        std::map<std::string, std::pair<int, std::string>> answers;
        std::map<std::string, int> passes;
    };
    std::shared_ptr<State> m_state;
};

// These keys must match what the handler builds from a request: the method, one space and the
// path. A mismatch shows up as a request that is never answered.
const std::string kList = "GET /tickets";
const std::string kCreate = "POST /ticket";
const std::string kDetail = "GET /ticket/" + kA.toStdString();
const std::string kComment = "POST /ticket/" + kA.toStdString() + "/comment";

// The member order carries the teardown: the model goes first, then the held requests are let go,
// then the client and at last the server.
class FeedbackVMTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    Defaults defaults{dir.path() + "/defaults.json"};
    TestHttpsServer server;
    TicketAPI api{TicketServiceConfig{server.baseUrl().toString(), server.caFile()},
                  std::make_unique<TicketIdentityStore>(defaults, std::make_unique<vesk::test::MemoryBlobStorage>())};
    HeldService service{server};
    FeedbackVM vm{api};
    // Log lines from before this point, such as those of earlier tests, are skipped by
    // newLogLines.
    qsizetype logStart = loggedLines().size();

    QStringList newLogLines() { return loggedLines().mid(logStart); }
    // Compares the total since the server started, and a request counts while it is still held.
    // The match is exact, so one request too many fails the wait as well.
    bool arrived(size_t count) {
        return waitUntil([&] { return server.requestCount() == count; });
    }
    static bool finished(QFuture<void>& future) {
        return waitUntil([&] { return future.isFinished(); });
    }
};

// Filing is two requests, the creation and then a list reload, and one future spans both. Holding
// each answer in turn exposes the state between them.
TEST_F(FeedbackVMTest, FilingStaysBusyUntilTheListIsReloaded) {
    vm.setCategory("feature");
    vm.setTitle(kSecretTitle);
    vm.setContent("  Steps\n");
    // A message set beforehand shows which step clears it: it survives the start of filing and
    // goes when the reload begins.
    vm.setErrorMsg(QString("standing"));
    service.set(kCreate, 201, R"({"_res":"ok","message":"created","uuid":")" + kA.toStdString() + "\"}");
    service.set(kList, 200, "{\"_res\":\"ok\",\"results\":[" + itemJson(kA, kSecretTitle) + "]}");

    QFuture<void> filing = vm.submitTicket();
    EXPECT_TRUE(vm.isSubmitting());
    EXPECT_EQ(vm.errorMsg(), QString("standing")) << "filing leaves a standing message";
    ASSERT_TRUE(arrived(1));
    // The search text holds a backslash and an n, the JSON escape for the line break, so both the
    // leading blanks and the trailing break are checked.
    EXPECT_NE(server.requests()[0].body.find("\"content\":\"  Steps\\n\""), std::string::npos) << "sent as written";

    service.release(kCreate);
    ASSERT_TRUE(waitUntil([&] { return vm.showSuccess(); }));
    // Filed: the form is new and the list reloads, while the form stays busy.
    EXPECT_EQ(vm.category(), "bug");
    EXPECT_EQ(vm.title(), "");
    EXPECT_EQ(vm.content(), "");
    EXPECT_TRUE(vm.isSubmitting());
    EXPECT_TRUE(vm.isLoading());
    EXPECT_EQ(vm.errorMsg(), std::nullopt) << "the reload clears it";
    ASSERT_TRUE(arrived(2));
    // The list answer is still held here, so a future that had finished would mean filing did not
    // wait for the reload.
    EXPECT_FALSE(filing.isFinished());

    service.release(kList);
    ASSERT_TRUE(finished(filing));
    EXPECT_FALSE(vm.isSubmitting());
    EXPECT_FALSE(vm.isLoading());
    ASSERT_EQ(vm.tickets().size(), 1u);
    EXPECT_EQ(vm.tickets()[0].uuid, kA);

    const QStringList lines = newLogLines();
    for (const char* line : {"[Feedback] Creating ticket [content redacted]", "[Feedback] Loading ticket list",
                             "[Feedback] Loaded 1 tickets"})
        EXPECT_TRUE(lines.contains(line)) << line << "\n" << lines.join('\n').toStdString();
    // The ticket's uuid may appear in the log, its title may not.
    EXPECT_TRUE(lines.contains("[Feedback] Ticket created: " + kA)) << lines.join('\n').toStdString();
    EXPECT_FALSE(lines.join('\n').contains("Title-7f3e")) << lines.join('\n').toStdString();
}

TEST_F(FeedbackVMTest, AFailureKeepsWhatWasShownAndSaysWhatFailed) {
    // What each operation had before it failed, filled by one successful round.
    service.set(kList, 200, listJson(2));
    service.set(kDetail, 200, detailJson("Earlier"));
    // Both passes are granted ahead of the requests, so the two loads can run side by side without
    // a step in between.
    service.release(kList);
    service.release(kDetail);
    QFuture<void> list = vm.loadTickets();
    QFuture<void> detail = vm.loadDetail(kA);
    ASSERT_TRUE(finished(list) && finished(detail));
    ASSERT_EQ(vm.tickets().size(), 2u);
    ASSERT_TRUE(vm.ticketDetail());

    // One row per operation. clearsMessage tells whether starting it removes a standing message:
    // the two loads do, filing and commenting leave it until they fail. logPrefix ends at the
    // stage, so the rest of the line is not pinned down.
    const struct {
        const char* name;
        std::string key;
        std::function<QFuture<void>()> run;
        std::function<bool()> busy;
        bool clearsMessage;
        QString message;
        QString logPrefix;
    } cases[] = {
        {"list", kList, [&] { return vm.loadTickets(); }, [&] { return vm.isLoading(); }, true,
         "Loading failed, please try again", "[Feedback] Failed to load tickets: stage="},
        {"filing", kCreate, [&] { return vm.submitTicket(); }, [&] { return vm.isSubmitting(); }, false,
         "Submission failed, please try again", "[Feedback] Submission failed: stage="},
        {"detail", kDetail, [&] { return vm.loadDetail(kA); }, [&] { return vm.isLoadingDetail(); }, true,
         "Failed to load details", "[Feedback] Failed to load ticket details: stage="},
        {"comment", kComment, [&] { return vm.addComment(kA); }, [&] { return vm.isAddingComment(); }, false,
         "Failed to add comment", "[Feedback] Failed to add comment: stage="},
    };
    for (const auto& c : cases) {
        // The form is filled anew for each row, and the standing message has to be, since the row
        // before left its own failure text there.
        vm.setCategory("question");
        vm.setTitle("Kept title");
        vm.setContent("Kept content");
        vm.setNewComment(" Kept reply");
        vm.setErrorMsg(QString("standing"));
        service.set(c.key, 500, R"({"_res":"err","code":"E_SECRET_CODE"})");
        // Requests add up over the whole test. The successful round made 2, so the first row waits
        // for a total of 3.
        const size_t before = server.requestCount();
        QFuture<void> running = c.run();
        EXPECT_TRUE(c.busy()) << c.name;
        EXPECT_EQ(vm.errorMsg(), c.clearsMessage ? std::nullopt : std::optional<QString>("standing")) << c.name;
        ASSERT_TRUE(arrived(before + 1)) << c.name;
        service.release(c.key);
        ASSERT_TRUE(finished(running)) << c.name;
        EXPECT_FALSE(c.busy()) << c.name;
        EXPECT_EQ(vm.errorMsg(), c.message) << c.name;
        // The tickets and the detail still come from the successful round, whichever operation
        // failed.
        EXPECT_EQ(vm.tickets().size(), 2u) << c.name;
        EXPECT_EQ(vm.ticketDetail()->title, "Earlier") << c.name;
        EXPECT_EQ(vm.category(), "question") << c.name;
        EXPECT_EQ(vm.title(), "Kept title") << c.name;
        EXPECT_EQ(vm.content(), "Kept content") << c.name;
        EXPECT_EQ(vm.newComment(), " Kept reply") << c.name;
        EXPECT_FALSE(vm.showSuccess()) << c.name;
        const QStringList lines = newLogLines();
        // The lines cover the whole test, earlier rows included. The prefixes differ, so a match
        // can only come from this row's operation.
        EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const QString& l) { return l.startsWith(c.logPrefix); }))
            << c.name << "\n" << lines.join('\n').toStdString();
        EXPECT_FALSE(lines.join('\n').contains("E_SECRET_CODE")) << "the service's texts stay out of the log";
    }
}

TEST_F(FeedbackVMTest, ACommentIsSentAsTypedAndClearedBeforeTheTicketReloads) {
    // Only blanks: nothing at all.
    vm.setNewComment(" \n\t ");
    QFuture<void> nothing = vm.addComment(kA);
    // Checked without waiting: a blank comment gives a future that is finished on return.
    EXPECT_TRUE(nothing.isFinished());
    EXPECT_FALSE(vm.isAddingComment());
    EXPECT_TRUE(newLogLines().isEmpty());
    EXPECT_EQ(server.requestCount(), 0u);

    vm.setNewComment(" " + kSecretComment);
    service.set(kComment, 200, R"({"_res":"ok","message":"Comment-91ac stored"})");
    service.set(kDetail, 500, R"({"_res":"err","code":"gone"})");
    // The upper-case id must reach the service in lower case, or the pass for kComment would not
    // fit the request and the reload below would never arrive.
    QFuture<void> sending = vm.addComment(kA.toUpper());
    EXPECT_TRUE(vm.isAddingComment());
    ASSERT_TRUE(arrived(1));
    EXPECT_NE(server.requests()[0].body.find("\"content\":\" Comment-91ac from me\""), std::string::npos)
        << server.requests()[0].body;
    service.release(kComment);
    // The second request is the reload, still held, so the checks that follow see the moment after
    // the comment was saved and before the ticket is back.
    ASSERT_TRUE(arrived(2));
    EXPECT_EQ(vm.newComment(), "") << "emptied before the reload";
    EXPECT_TRUE(vm.isAddingComment());
    EXPECT_TRUE(vm.isLoadingDetail());
    // The reload fails; the comment itself was saved.
    service.release(kDetail);
    ASSERT_TRUE(finished(sending));
    EXPECT_FALSE(vm.isAddingComment());
    // The message names the failed reload, not the comment, which did get through.
    EXPECT_EQ(vm.errorMsg(), QString("Failed to load details"));

    // A reload that works names the ticket's title only as redacted.
    service.set(kDetail, 200, detailJson(kSecretTitle));
    // The earlier pass was used up by the failed reload, so this load needs one of its own.
    service.release(kDetail);
    QFuture<void> opening = vm.loadDetail(kA);
    ASSERT_TRUE(finished(opening));
    EXPECT_EQ(vm.ticketDetail()->title, kSecretTitle);
    const QString log = newLogLines().join('\n');
    for (const char* line : {"[Feedback] Adding a ticket comment:", "[Feedback] Comment added [content redacted]",
                             "[Feedback] Loading ticket details:", "[Feedback] Ticket details loaded [content redacted]"})
        EXPECT_TRUE(log.contains(line)) << line << "\n" << log.toStdString();
    // The fragment 91ac is in both the typed comment and the service's reply message, so this
    // covers a leak from either side.
    EXPECT_FALSE(log.contains("91ac") || log.contains("7f3e")) << log.toStdString();
}

TEST_F(FeedbackVMTest, AnEmptyListIsNoFailure) {
    service.set(kList, 200, R"({"_res":"ok","results":[]})");
    service.release(kList);
    QFuture<void> loading = vm.loadTickets();
    ASSERT_TRUE(finished(loading));
    EXPECT_TRUE(vm.tickets().empty());
    EXPECT_EQ(vm.errorMsg(), std::nullopt);
    // The log line shows that the answer was read, which an empty list alone would not prove.
    EXPECT_TRUE(newLogLines().contains("[Feedback] Loaded 0 tickets"));
}

// The device identity's keyring refusals reach the user as what to do about them. GLib
// keeps one session-bus connection per process: one bus for the whole suite.
TEST(FeedbackVMKeyring, NoKeyringAndALockedOneSayWhatToDo) {
    vesk::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    const QByteArray savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Set before the first API is made, so that the keyring lookups go to the private bus and not
    // to the desktop's own.
    qputenv("DBUS_SESSION_BUS_ADDRESS", bus.address().toUtf8());
    // Only constructed here and started in the second block, so the first block runs on a bus
    // without a Secret Service.
    vesk::test::TestSecretService keyring(bus.address());
    QTemporaryDir dir;
    Defaults defaults(dir.path() + "/defaults.json");
    TestHttpsServer server;
    // Each block gets a client and identity store of its own, so nothing held in those objects
    // from the first refusal reaches the second.
    const auto makeAPI = [&] {
        return std::make_unique<TicketAPI>(TicketServiceConfig{server.baseUrl().toString(), server.caFile()},
                                           std::make_unique<TicketIdentityStore>(
                                               defaults, std::make_unique<KeychainBlobStorage>(applicationIdentifier())));
    };

    {
        auto api = makeAPI();
        FeedbackVM vm(*api);
        QFuture<void> loading = vm.loadTickets();
        ASSERT_TRUE(waitUntil([&] { return loading.isFinished(); }));
        EXPECT_EQ(vm.errorMsg(), QString("Feedback needs your desktop's keyring (Secret Service) to keep this computer's "
                                         "identity, and none is running."));
    }
    {
        ASSERT_TRUE(keyring.start()) << keyring.error().toStdString();
        // The service is now running but its default collection is locked, which has to give a
        // different message from having no service.
        ASSERT_TRUE(keyring.lock(keyring.defaultCollection()));
        auto api = makeAPI();
        FeedbackVM vm(*api);
        vm.setTitle("t");
        vm.setContent("c");
        QFuture<void> filing = vm.submitTicket();
        ASSERT_TRUE(waitUntil([&] { return filing.isFinished(); }));
        EXPECT_EQ(vm.errorMsg(), QString("Your keyring is locked. Unlock it and try again."));
        EXPECT_EQ(vm.title(), "t");
        keyring.stop();
    }
    // Both operations stop at the identity, before any request goes out.
    EXPECT_EQ(server.requestCount(), 0u);
    qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
}

TEST_F(FeedbackVMTest, AnAnswerForAModelThatHasGoneChangesNothing) {
    // A conversation closed while its reply is on its way.
    auto gone = std::make_unique<FeedbackVM>(api);
    gone->setNewComment("Reply");
    service.set(kComment, 200, R"({"_res":"ok","message":"saved"})");
    QFuture<void> future = gone->addComment(kA);
    ASSERT_TRUE(arrived(1));
    // The model is destroyed while the comment's answer is held, so the answer arrives with nobody
    // to receive it.
    gone.reset();
    service.release(kComment);
    EXPECT_TRUE(finished(future));
    // Counted after the future has finished. A successful comment normally brings a second
    // request, the reload, so a total of 1 shows that the chain ended with the model.
    EXPECT_EQ(server.requestCount(), 1u) << "no reload for a model that is gone";
}

} // namespace
