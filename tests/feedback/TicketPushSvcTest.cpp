/*
 * Covers the service that polls the ticket list and raises a desktop notification when a reply
 * appears. Two tests call its static helpers directly, for the payload of a click and for the text
 * shown; the others run the whole service on a manual clock against a test HTTPS server. A poll is
 * armed only when there is a notification server, a settings window and either a registered ticket
 * or stored marks. The tests set the server's answer before moving the clock, because the poll
 * that the move sets off fetches that answer.
 */
#include "support/tickets/TicketPushSvc.h"

#include "TicketPushFixture.h"
#include "support/FakeNotificationServer.h"
#include "support/LogLines.h"

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;
using vesk::test::loggedLines;
using vesk::test::waitUntil;

namespace {

// Both ids are in normalised form, lower case with hyphens, so they compare directly with what the
// service returns. Tests change them to upper case to show that normalising takes place.
const std::string kA = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
// Logged once for each failed poll, so the tests count this line to tell failures from successes.
const QString kCouldNotCheck = "[TicketPush] Could not check for replies; saved feedback is unaffected";

// Action, app and uuid must each be present, be text and match; an unrelated key such as "aps" is
// ignored. A one-element QStringList converts to a QString in Qt, so "app not text" would open a
// ticket if the value were converted instead of checked for its type.
TEST(TicketPushPayload, OnlyReplyNotificationsOfVeskOpenATicket) {
    const QString upper = QString::fromStdString(kA).toUpper();
    const struct {
        const char* name;
        QVariantMap payload;
        bool opens;
    } cases[] = {
        {"reply", {{"action", "ticket_replied"}, {"app", "Vesk"}, {"ticket_uuid", upper}, {"aps", "ignored"}}, true},
        {"another app", {{"action", "ticket_replied"}, {"app", "Other"}, {"ticket_uuid", upper}}, false},
        {"another action", {{"action", "ticket_closed"}, {"app", "Vesk"}, {"ticket_uuid", upper}}, false},
        {"no uuid", {{"action", "ticket_replied"}, {"app", "Vesk"}}, false},
        {"braced uuid", {{"action", "ticket_replied"}, {"app", "Vesk"}, {"ticket_uuid", "{" + upper + "}"}}, false},
        {"uuid not text", {{"action", "ticket_replied"}, {"app", "Vesk"}, {"ticket_uuid", QVariant::fromValue(QUuid(upper))}}, false},
        {"app not text", {{"action", "ticket_replied"}, {"app", QStringList{"Vesk"}}, {"ticket_uuid", upper}}, false},
    };
    for (const auto& c : cases) {
        const auto request = TicketPushSvc::handleNotificationPayload(c.payload);
        EXPECT_EQ(request.has_value(), c.opens) << c.name;
        if (request) {
            EXPECT_EQ(request->uuid, QString::fromStdString(kA)) << "normalised";
        }
    }
    const QVariantMap reply = cases[0].payload;
    const auto first = TicketPushSvc::handleNotificationPayload(reply);
    const auto second = TicketPushSvc::handleNotificationPayload(reply);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->id, second->id) << "every click is a request of its own";

    // The panel opens the request only when its own list holds the ticket.
    std::vector<TicketItem> list(3);
    // A row that does not normalise must be passed over without ending the search, and the match
    // is made on normalised ids: the request holds lower case, the third row upper case. Once that
    // row is removed, nothing matches.
    list[0].uuid = "not a uuid";
    list[1].uuid = QString::fromStdString(kB);
    list[2].uuid = upper;
    EXPECT_EQ(TicketPushSvc::listedTicketUUID(*first, list), QString::fromStdString(kA));
    list.pop_back();
    EXPECT_EQ(TicketPushSvc::listedTicketUUID(*first, list), std::nullopt);
}

// The body holds at most 120 UTF-16 units, the ellipsis included, so 200 letters become 119 and
// the ellipsis. Escaping comes after the cut: in the long row the raw tags and spaces take 43
// units, which leaves room for 76 letters, while the escaped result is longer than 120.
TEST(TicketPushPayload, TheNotificationShowsTheTitleAsOneShortPlainLine) {
    const QString hostile = "<b>bold</b> <img src=\"file:///etc/passwd\"> " + QString(100'000, 'x');
    // The emoji takes units 119 and 120, so a plain cut after 119 would keep half of the pair. The
    // whole character is dropped instead, which leaves 118 letters and the ellipsis.
    const QString emoji = QString(118, 'e') + QString::fromUtf8("\xF0\x9F\x98\x80") + "tail"; // U+1F600 across the cut
    const struct {
        const char* name;
        QString title;
        bool markup;
        QString body;
    } cases[] = {
        {"plain", "Crash on save", false, "Crash on save"},
        {"lines joined", "Crash\non  save\t", true, "Crash on save"},
        {"tags kept as text without markup", "<b>x</b>", false, "<b>x</b>"},
        {"tags escaped with markup", "<b>x</b> & y", true, "&lt;b&gt;x&lt;/b&gt; &amp; y"},
        {"cut", QString(200, 'a'), false, QString(119, 'a') + QChar(0x2026)},
        {"pair not split", emoji, false, QString(118, 'e') + QChar(0x2026)},
        {"long and hostile", hostile, true,
         QString("&lt;b&gt;bold&lt;/b&gt; &lt;img src=&quot;file:///etc/passwd&quot;&gt; ") + QString(76, 'x') + QChar(0x2026)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TicketPushSvc::notificationBody(c.title, c.markup), c.body) << c.name;
}

class TicketPushSvcTest : public vesk::test::TicketPushFixture {};

TEST_F(TicketPushSvcTest, WithoutANotificationServerRepliesAreNotLookedFor) {
    answerList({{kA, "pending", "m1"}});
    auto service = makeService();
    service->setFeedbackTabOpener(&opener);
    service->registerForTicket(QString::fromStdString(kA));
    const QString line = "[TicketPush] No notification server; feedback submission remains available";
    // The service learns only after registerForTicket that no server is there. Waiting for the
    // line makes sure that the calls below come after that answer.
    ASSERT_TRUE(waitUntil([&] { return loggedLines().contains(line); }));
    // A later ticket and the panel's own preparation change nothing.
    service->registerForTicket(QString::fromStdString(kB));
    service->prepare();
    // Three hours is beyond the longest wait, 120 minutes plus 10 %, so an armed poll would have
    // fired.
    clock.advance(3h);
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.activeTimers(), 0u);
    EXPECT_EQ(server.requestCount(), 0u);
    EXPECT_EQ(loggedLines().count(line), 1);
}

TEST_F(TicketPushSvcTest, RepliesAreLookedForOnlyOnceASettingsWindowCanShowThem) {
    vesk::test::FakeNotificationServer notifications(bus.connect("notifications"));
    // With the server known to be there, the missing window is the only thing that holds polling
    // back.
    ASSERT_TRUE(notifications.registered());
    answerList({{kA, "pending", "m1"}});
    auto service = makeService();
    service->registerForTicket("not-a-uuid");
    EXPECT_EQ(service->lastTicketUUID(), std::nullopt);
    service->registerForTicket(QString::fromStdString(kA).toUpper());
    EXPECT_EQ(service->lastTicketUUID(), QString::fromStdString(kA));
    // The same id without hyphens. It is refused, not repaired, and the ticket registered before
    // it stays.
    service->registerForTicket("0f8fad5bd9cb469fa16570867728950e");
    EXPECT_EQ(service->lastTicketUUID(), QString::fromStdString(kA)) << "a uuid that does not normalise changes nothing";
    clock.advance(3h);
    QCoreApplication::processEvents();
    EXPECT_EQ(clock.activeTimers(), 0u);
    EXPECT_EQ(server.requestCount(), 0u);

    // Without a window, a click has nothing to show.
    service->openTicket({QUuid::createUuid(), QString::fromStdString(kA)});
    EXPECT_EQ(service->openRequest(), std::nullopt);
    EXPECT_TRUE(loggedLines().contains("[TicketPush] No settings window to open; saved feedback is unaffected"));

    // The window arrives: the first poll comes a minute (give or take 10 %) later.
    service->setFeedbackTabOpener(&opener);
    ASSERT_TRUE(pollingArmed());
    // A tenth less than a minute is 54 s, so at 53 s the poll must still be waiting. The 14 s that
    // follow reach 67 s, just past the upper end of 66 s.
    clock.advance(53s);
    EXPECT_EQ(clock.activeTimers(), 1u);
    ASSERT_TRUE(pollAfter(14s));
    // It goes again: no more polls.
    service->setFeedbackTabOpener(nullptr);
    clock.advance(3h);
    EXPECT_EQ(server.requestCount(), 1u);
}

// The wait is 10 minutes doubled for each failure in a row and capped at 120: 20, 40, 80, then 120
// instead of 160. One success brings it back to 10, and the next failure starts again at 20.
TEST_F(TicketPushSvcTest, FailedPollsBackOffToTwoHoursAndASuccessResets) {
    vesk::test::FakeNotificationServer notifications(bus.connect("notifications"));
    ASSERT_TRUE(notifications.registered());
    server.answerJson(500, R"({"_res":"err","code":"busy"})");
    auto service = makeService();
    service->setFeedbackTabOpener(&opener);
    service->registerForTicket(QString::fromStdString(kA));
    ASSERT_TRUE(pollingArmed());
    ASSERT_TRUE(pollAfter(67s));

    // After each failure the wait before the next poll, in minutes; after the success 10.
    const struct {
        int minutes;
        // Says how the poll at the end of this wait is answered, so it decides the minutes in the
        // next row and not in its own.
        bool succeeds;
    } waits[] = {{20, false}, {40, false}, {80, false}, {120, false}, {120, true}, {10, false}, {20, false}};
    // Starts at 1 because the poll above has already failed.
    int failures = 1;
    for (const auto& w : waits) {
        if (w.succeeds)
            answerList({{kA, "pending", "m1"}});
        else
            server.answerJson(500, R"({"_res":"err","code":"busy"})");
        const auto wait = std::chrono::minutes(w.minutes);
        // Not before 90 % of the wait, and by 110 %.
        clock.advance(wait * 9 / 10 - 1s);
        // For 20 minutes the clock now stands at 17:59, one second short of the earliest time. A
        // poll that had fired would have no next wait armed yet, and the count would be 0. The
        // next step leads to 22:01, one second past the latest time.
        EXPECT_EQ(clock.activeTimers(), 1u) << w.minutes;
        ASSERT_TRUE(pollAfter(wait * 2 / 10 + 2s)) << w.minutes;
        failures += w.succeeds ? 0 : 1;
        EXPECT_EQ(loggedLines().count(kCouldNotCheck), failures) << w.minutes;
    }
}

// Each bad answer must count as a failed poll, raise no notification and leave the marks as they
// were. Had one of them changed the mark of the first ticket, the real reply at the end would no
// longer look new.
TEST_F(TicketPushSvcTest, HostileAnswersAreFailuresThatLeaveTheMarks) {
    vesk::test::FakeNotificationServer notifications(bus.connect("notifications"));
    ASSERT_TRUE(notifications.registered());
    answerList({{kA, "pending", "m1"}, {kB, "pending", "m1"}});
    auto service = makeService();
    service->setFeedbackTabOpener(&opener);
    service->registerForTicket(QString::fromStdString(kA));
    ASSERT_TRUE(pollingArmed());
    ASSERT_TRUE(pollAfter(67s));
    // The first poll only marks the two tickets. This copy is what the marks are compared with
    // after each bad answer.
    const QJsonArray marked = marks();
    ASSERT_EQ(marked.size(), 2);

    // A genuine reply, which the first case sends cut in half, so that accepting part of a list
    // would show up as a changed mark or a notification.
    const std::string replied = listJson({{kA, "replied", "m2", "Fixed"}});
    const struct {
        const char* name;
        std::function<void()> answer;
    } cases[] = {
        {"not JSON", [&] { server.answerJson(200, replied.substr(0, replied.size() / 2)); }},
        {"wrong shape", [&] { server.answerJson(200, R"({"_res":"ok","results":{"uuid":1}})"); }},
        {"over 4 MiB", [&] { server.answerOversized(TicketAPI::kMaxAnswerBytes + 1); }},
        {"redirect", [&] { server.answerRedirectToHttp(); }},
        {"time-out", [&] { server.answerTrickle(); }},
    };
    // The poll before the loop succeeded, so the first wait is 10 minutes. It then doubles as the
    // service's own back-off does, giving 20, 40, 80 and 120, and stays at 120 for the good answer
    // after the loop.
    auto wait = std::chrono::minutes(10);
    int failures = 0;
    for (const auto& c : cases) {
        c.answer();
        ASSERT_TRUE(pollAfter(wait * 11 / 10 + 1s)) << c.name;
        EXPECT_EQ(loggedLines().count(kCouldNotCheck), ++failures) << c.name;
        EXPECT_EQ(marks(), marked) << c.name;
        wait = std::min(wait * 2, std::chrono::minutes(120));
    }
    EXPECT_TRUE(notifications.calls().empty());

    // The marks were kept: the reply the hostile answers hid is still news.
    answerList({{kA, "replied", "m2", "Fixed"}, {kB, "pending", "m1"}});
    ASSERT_TRUE(pollAfter(wait * 11 / 10 + 1s));
    // The poll can end before the notification has crossed the bus, so the call is waited for.
    ASSERT_TRUE(waitUntil([&] { return notifications.calls().size() == 1; }));
    EXPECT_EQ(notifications.calls()[0].summary, "Reply to your feedback");
    EXPECT_EQ(notifications.calls()[0].body, "Fixed");
    EXPECT_EQ(notifications.calls()[0].icon, "vesk");
}

TEST_F(TicketPushSvcTest, MarksKeepTheLatest200TicketsAndStartPollingAtTheNextLaunch) {
    vesk::test::FakeNotificationServer notifications(bus.connect("notifications"));
    ASSERT_TRUE(notifications.registered());
    std::vector<Ticket> many;
    // An entry with an unusable id comes first to show that it is skipped and takes none of the
    // 200 places.
    many.push_back({"not-a-uuid", "replied", "m1"});
    for (int i = 0; i < 10'000; ++i)
        many.push_back({QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper().toStdString(), "pending", "m1"});
    many.push_back(many[1]); // listed twice
    answerList(many);
    {
        // The service ends with this block, so the one made later has only the stored marks to
        // start from.
        auto service = makeService();
        service->setFeedbackTabOpener(&opener);
        service->registerForTicket(QString::fromStdString(many[1].uuid));
        ASSERT_TRUE(pollingArmed());
        ASSERT_TRUE(pollAfter(67s));
    }
    const QJsonArray marked = marks();
    ASSERT_EQ(marked.size(), 200);
    EXPECT_EQ(marked[0].toArray(), (QJsonArray{QString::fromStdString(many[1].uuid).toLower(), "m1", "pending"}));
    // Index 0 is the unusable entry, so the 200 marks stand for entries 1 to 200, and the last of
    // them is entry 200.
    EXPECT_EQ(marked[199].toArray()[0], QString::fromStdString(many[200].uuid).toLower());

    // The next launch polls without being offered a ticket; a marked ticket's reply is
    // news, one beyond the cap only gets marked.
    many[1].status = many[300].status = "replied";
    // Entry 1 is marked and entry 300 is not, so the same change is news for the first and a first
    // sighting for the second. The repeat of entry 1 at the end of the list still says pending and
    // must not cause a second notification.
    many[1].mtime = many[300].mtime = "m2";
    answerList(many);
    auto service = makeService();
    service->setFeedbackTabOpener(&opener);
    ASSERT_TRUE(pollingArmed());
    ASSERT_TRUE(pollAfter(67s));
    ASSERT_TRUE(waitUntil([&] { return notifications.calls().size() == 1; }));
    // Lets a second notification that is already on its way arrive before the count is taken as
    // final.
    QCoreApplication::processEvents();
    EXPECT_EQ(notifications.calls().size(), 1u);
    EXPECT_EQ(marks().size(), 200);
}

} // namespace
