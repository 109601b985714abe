#pragma once

#include "foundation/Defaults.h"
#include "support/ManualClock.h"
#include "support/MemoryBlobStorage.h"
#include "support/PrivateSessionBus.h"
#include "support/RecordingFeedbackTabOpener.h"
#include "support/TestHttpsServer.h"
#include "support/WaitUntil.h"
#include "support/tickets/TicketAPI.h"
#include "support/tickets/TicketPushSvc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace vesk::test {

// The reply watcher against the test's HTTPS service, on the test's own bus and clock, with
// defaults in a folder of its own and a settings window that only counts.
class TicketPushFixture : public ::testing::Test {
protected:
    struct Ticket {
        std::string uuid, status, mtime, title = "A title";
    };

    PrivateSessionBus bus;
    TestHttpsServer server;
    QTemporaryDir dir;
    Defaults defaults{dir.path() + "/defaults.json"};
    ManualClock clock;
    std::unique_ptr<TicketAPI> api =
        std::make_unique<TicketAPI>(TicketServiceConfig{server.baseUrl().toString(), server.caFile(), std::chrono::seconds(3)},
                                    std::make_unique<TicketIdentityStore>(defaults, std::make_unique<MemoryBlobStorage>()));
    RecordingFeedbackTabOpener opener;
    int connections = 0;

    ~TicketPushFixture() override { api->setTicketOffered({}); }

    // A new service (as after a restart), with the ticket client's offers going to it.
    std::unique_ptr<TicketPushSvc> makeService() {
        auto service = std::make_unique<TicketPushSvc>(
            TicketPushSvc::Dependencies{*api, defaults, clock, bus.connect(QStringLiteral("vesk-app-%1").arg(++connections))});
        api->setTicketOffered([service = QPointer<TicketPushSvc>(service.get())](const QString& uuid) {
            if (service)
                service->registerForTicket(uuid);
        });
        return service;
    }

    static std::string listJson(const std::vector<Ticket>& tickets) {
        QJsonArray results;
        for (const Ticket& t : tickets)
            results.append(QJsonObject{{"uuid", QString::fromStdString(t.uuid)},
                                       {"category", "bug"},
                                       {"title", QString::fromStdString(t.title)},
                                       {"status", QString::fromStdString(t.status)},
                                       {"atime", "2026-01-02 10:00:00 +0000"},
                                       {"mtime", QString::fromStdString(t.mtime)}});
        return QJsonDocument(QJsonObject{{"_res", "ok"}, {"results", results}}).toJson(QJsonDocument::Compact).toStdString();
    }
    void answerList(const std::vector<Ticket>& tickets) { server.answerJson(200, listJson(tickets)); }

    // The poll cycle runs: its next wait is armed.
    bool pollingArmed() {
        return waitUntil([&] { return clock.activeTimers() == 1; });
    }
    // Moves the clock by `by`, which must reach the next poll, and waits until that poll has
    // ended (the wait after it is armed).
    bool pollAfter(std::chrono::nanoseconds by) {
        const size_t before = server.requestCount();
        clock.advance(by);
        return waitUntil([&] { return server.requestCount() == before + 1 && clock.activeTimers() == 1; });
    }
    // The stored reply marks: [uuid, mtime, status] each.
    QJsonArray marks() const {
        return QJsonDocument::fromJson(defaults.string(TicketPushSvc::kMarksKey).value_or(QString()).toUtf8()).array();
    }
};

} // namespace vesk::test
