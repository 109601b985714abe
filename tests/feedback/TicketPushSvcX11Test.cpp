#include "support/tickets/TicketPushSvc.h"

#include "TicketPushFixture.h"
#include "support/TestDunst.h"

#include <QFile>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;
using vesk::test::waitUntil;

namespace {

const std::string kA = "0f8fad5b-d9cb-469f-a165-70867728950e";
const std::string kB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

// Replies found by polling, shown by dunst as the user's desktop would, and clicked there.
class TicketPushDesktopTest : public vesk::test::TicketPushFixture {
protected:
    std::unique_ptr<vesk::test::TestDunst> dunst;

    void SetUp() override {
        ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
        // Markup rendered, as most desktops do; notifications stay until the test acts.
        const QString config = dir.filePath("dunstrc");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[global]\n    markup = full\n[urgency_low]\n    timeout = 0\n"
                   "[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n");
        file.close();
        dunst = std::make_unique<vesk::test::TestDunst>(bus, QStringList{"-conf", config});
        ASSERT_TRUE(dunst->isRunning()) << dunst->log().toStdString();
    }

    // Notifications on screen, as another process asks dunst.
    int displayed() {
        const auto count = dunst->ctl({"count", "displayed"});
        return count ? count->trimmed().toInt() : -1;
    }
    bool displayedBecomes(int n) {
        return waitUntil([&] { return displayed() == n; });
    }
    // The bodies of the notifications dunst has closed, newest first.
    QStringList historyBodies() {
        QStringList bodies;
        const auto history = dunst->ctl({"history"});
        if (!history)
            return bodies;
        for (const QJsonValue& group : QJsonDocument::fromJson(history->toUtf8()).object().value("data").toArray())
            for (const QJsonValue& entry : group.toArray())
                bodies << entry.toObject().value("body").toObject().value("data").toString();
        return bodies;
    }
    void startPolling(TicketPushSvc& service) {
        service.setFeedbackTabOpener(&opener);
        service.registerForTicket(QString::fromStdString(kA));
        ASSERT_TRUE(pollingArmed());
        ASSERT_TRUE(pollAfter(67s));
    }
};

TEST_F(TicketPushDesktopTest, AReplyIsNotifiedOnceAcrossRestarts) {
    answerList({{kA, "pending", "2026-01-02 11:00:00"}, {kB, "replied", "2026-01-01 09:00:00"}});
    auto service = makeService();
    startPolling(*service);
    EXPECT_EQ(displayed(), 0) << "tickets seen for the first time are only marked";

    // Support answers A; its title is the user's text, tags and all.
    const std::string title = "<b>Crash</b> <img src=\"file:///etc/passwd\"> " + std::string(100'000, 'x');
    answerList({{kA, "replied", "2026-01-03 08:00:00", title}, {kB, "replied", "2026-01-01 09:00:00"}});
    ASSERT_TRUE(pollAfter(11min + 1s));
    ASSERT_TRUE(displayedBecomes(1)) << dunst->log().toStdString();
    ASSERT_TRUE(dunst->ctl({"close-all"}));
    ASSERT_TRUE(displayedBecomes(0));
    const QStringList bodies = historyBodies();
    ASSERT_EQ(bodies.size(), 1);
    EXPECT_TRUE(bodies[0].startsWith("&lt;b&gt;Crash&lt;/b&gt; &lt;img src=&quot;file:///etc/passwd&quot;&gt; xxx"))
        << bodies[0].toStdString();
    EXPECT_FALSE(bodies[0].contains('<'));
    EXPECT_LT(bodies[0].size(), 200);

    // The same state again, in this run and after a restart: nothing new.
    ASSERT_TRUE(pollAfter(11min + 1s));
    service.reset();
    service = makeService();
    service->setFeedbackTabOpener(&opener);
    ASSERT_TRUE(pollingArmed()) << "the marks start polling at launch";
    ASSERT_TRUE(pollAfter(67s));
    QCoreApplication::processEvents();
    EXPECT_EQ(displayed(), 0);
    EXPECT_EQ(historyBodies().size(), 1);

    // A time that goes back is a change as well.
    answerList({{kA, "replied", "2026-01-02 11:00:00", "Second answer"}, {kB, "replied", "2026-01-01 09:00:00"}});
    ASSERT_TRUE(pollAfter(11min + 1s));
    ASSERT_TRUE(displayedBecomes(1));
}

TEST_F(TicketPushDesktopTest, AClickOpensTheTicketOnTheFeedbackTab) {
    answerList({{kA, "pending", "m1"}});
    auto service = makeService();
    startPolling(*service);
    std::vector<std::optional<TicketOpenRequest>> published;
    QObject::connect(service.get(), &TicketPushSvc::openRequestChanged, [&] { published.push_back(service->openRequest()); });

    // The service lists the ticket in upper case; the request carries it normalised.
    const std::string upper = QString::fromStdString(kA).toUpper().toStdString();
    std::vector<TicketOpenRequest> clicks;
    for (const char* mtime : {"m2", "m3"}) {
        answerList({{upper, "replied", mtime, "Crash on save"}});
        ASSERT_TRUE(pollAfter(11min + 1s));
        ASSERT_TRUE(displayedBecomes(1)) << dunst->log().toStdString();
        // The user clicks it.
        ASSERT_TRUE(dunst->ctl({"action", "0"}));
        ASSERT_TRUE(waitUntil([&] { return opener.shown == int(clicks.size()) + 1; })) << dunst->log().toStdString();
        ASSERT_TRUE(service->openRequest());
        EXPECT_EQ(service->openRequest()->uuid, QString::fromStdString(kA));
        clicks.push_back(*service->openRequest());
        ASSERT_TRUE(dunst->ctl({"close-all"}));
        ASSERT_TRUE(displayedBecomes(0));
    }
    ASSERT_EQ(clicks.size(), 2u);
    EXPECT_NE(clicks[0].id, clicks[1].id);
    EXPECT_EQ(opener.shown, 2);

    // The panel deals with the first click after the second: the second stays.
    service->clearOpenRequest(clicks[0].id);
    EXPECT_EQ(service->openRequest(), clicks[1]);
    service->clearOpenRequest(clicks[1].id);
    EXPECT_EQ(service->openRequest(), std::nullopt);
    EXPECT_EQ(published.size(), 3u);
}

} // namespace
