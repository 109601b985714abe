/*
 * Gives the feedback tests a scripted ticket service, builders for its JSON answers and a fixture
 * that wires the ticket client and the push service to it. Requests reach the HTTPS server, whose
 * handler counts them by key, parks them if the key is held and then answers from a table the test
 * fills. The handler runs on the server's threads and the test on its own, so one mutex guards the
 * shared state. Set an answer before the request that needs it, because an unset key gets a 404
 * with an empty object.
 */
#pragma once

#include "foundation/Defaults.h"
#include "support/LogLines.h"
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
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>
#include <httplib.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vesk::test {

// The ticket service as a script: an answer per "METHOD path" (the last one set), served at
// once unless the key is held; held requests wait in order of arrival until the test lets
// the next one through, with the answer set at that moment.
class TicketServiceScript {
public:
    explicit TicketServiceScript(TestHttpsServer& server) : m_state(std::make_shared<State>()) {
        // The handler holds its own share of the state, so the state outlives this object for as
        // long as the handler exists.
        server.answer([state = m_state](const httplib::Request& request, httplib::Response& response) {
            std::unique_lock lock(state->mutex);
            const std::string key = request.method + " " + request.path;
            ++state->arrived[key];
            if (state->held.count(key)) {
                // Held requests draw numbers from 0: the first passes when `released` reaches 1,
                // the second when it reaches 2. A release made before its request arrives is not
                // lost; that request then passes at once.
                const int number = state->taken[key]++;
                // Waiting gives up the mutex, so the test can still call `set()`, `release()` and
                // the counters while requests are parked.
                state->cv.wait(lock, [&] { return state->stopping || state->released[key] > number; });
                if (state->stopping)
                    return;
            }
            const auto it = state->answers.find(key);
            const auto [status, body] = it == state->answers.end() ? std::pair<int, std::string>{404, "{}"} : it->second;
            response.status = status;
            response.set_content(body, "application/json");
            // Counted under the same lock that chose the answer, so once a test sees the count
            // grow, a later `set()` cannot change that response.
            ++state->answered[key];
        });
    }
    // Wakes the parked handlers, which would otherwise wait for releases that no longer come. In
    // the fixture this runs before the server is destroyed, since members go in reverse order.
    ~TicketServiceScript() {
        std::lock_guard lock(m_state->mutex);
        m_state->stopping = true;
        m_state->cv.notify_all();
    }
    void set(const std::string& key, int status, const std::string& body) {
        std::lock_guard lock(m_state->mutex);
        m_state->answers[key] = {status, body};
    }
    // Nothing lifts a hold again, so from here on each request of `key` needs a `release()` of its
    // own.
    void hold(const std::string& key) {
        std::lock_guard lock(m_state->mutex);
        m_state->held[key] = true;
    }
    // Lets the oldest held request of `key` through.
    void release(const std::string& key) {
        std::lock_guard lock(m_state->mutex);
        ++m_state->released[key];
        m_state->cv.notify_all();
    }
    int arrived(const std::string& key) const { return count(m_state->arrived, key); }
    // Requests whose answer has been chosen (it may still be on its way).
    int answered(const std::string& key) const { return count(m_state->answered, key); }

private:
    // Callers pass only a reference, so the map is read under the lock taken here. A key never
    // seen counts as 0 and is not inserted.
    int count(const std::map<std::string, int>& counts, const std::string& key) const {
        std::lock_guard lock(m_state->mutex);
        const auto it = counts.find(key);
        return it == counts.end() ? 0 : it->second;
    }
    struct State {
        mutable std::mutex mutex;
        std::condition_variable cv;
        bool stopping = false;
        std::map<std::string, std::pair<int, std::string>> answers;
        std::map<std::string, bool> held;
        std::map<std::string, int> arrived, answered, taken, released;
    };
    std::shared_ptr<State> m_state;
};

// Tests often give just the uuid, as in `{{a}, {b}}`, and let the defaults fill the rest.
struct TicketRow {
    QString uuid;
    QString title = QStringLiteral("A ticket");
    QString status = QStringLiteral("pending");
    QString mtime = QStringLiteral("2024-03-07T18:22:05Z");
};

struct CommentRow {
    QString authorType;
    QString content;
    QString atime = QStringLiteral("2024-03-07T18:22:05Z");
};

inline std::string listJson(const std::vector<TicketRow>& tickets) {
    QJsonArray results;
    for (const TicketRow& t : tickets)
        results.append(QJsonObject{{"uuid", t.uuid}, {"category", "bug"}, {"title", t.title}, {"status", t.status},
                                   {"atime", "2024-03-07T18:00:00Z"}, {"mtime", t.mtime}});
    return QJsonDocument(QJsonObject{{"_res", "ok"}, {"results", results}}).toJson(QJsonDocument::Compact).toStdString();
}

// A `res` other than ok makes a refusal that still travels with status 200. Comment ids are
// strings counted from "1" in the order given.
inline std::string detailJson(const QString& uuid, const QString& title, const QString& content, const std::vector<CommentRow>& comments,
                              const QString& res = QStringLiteral("ok"), const QString& status = QStringLiteral("replied"),
                              const QString& category = QStringLiteral("bug")) {
    QJsonArray list;
    int id = 0;
    for (const CommentRow& c : comments)
        list.append(QJsonObject{{"id", QString::number(++id)}, {"author_type", c.authorType}, {"author_id", "x"}, {"content", c.content},
                                {"atime", c.atime}});
    const QJsonObject ticket{{"uuid", uuid},       {"category", category}, {"title", title},
                             {"content", content}, {"status", status},     {"atime", "2024-03-07T18:00:00Z"},
                             {"mtime", "2024-03-07T18:22:05Z"}, {"comments", list}};
    return QJsonDocument(QJsonObject{{"_res", res}, {"ticket", ticket}}).toJson(QJsonDocument::Compact).toStdString();
}

// Keys are compared as exact text with what the handler builds, so a uuid in another case would be
// a different key.
inline const std::string kListKey = "GET /tickets";
inline const std::string kCreateKey = "POST /ticket";
inline std::string detailKey(const QString& uuid) { return "GET /ticket/" + uuid.toStdString(); }
inline std::string commentKey(const QString& uuid) { return "POST /ticket/" + uuid.toStdString() + "/comment"; }
inline QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

// The feedback panel's neighbours, real: the ticket client against the test's HTTPS service,
// the push service on a bus of its own (no notification server), time on a manual clock.
class FeedbackPanelFixture : public ::testing::Test {
protected:
    // Declaration order is construction order: the server must exist before the script installs
    // its handler and before `api` reads its address, and `push` needs the bus, `defaults`,
    // `clock` and `api`.
    PrivateSessionBus bus;
    TestHttpsServer server;
    TicketServiceScript service{server};
    QTemporaryDir dir;
    Defaults defaults{dir.path() + "/defaults.json"};
    ManualClock clock;
    TicketAPI api{TicketServiceConfig{server.baseUrl().toString(), server.caFile(), std::chrono::seconds(20)},
                  std::make_unique<TicketIdentityStore>(defaults, std::make_unique<MemoryBlobStorage>())};
    TicketPushSvc push{TicketPushSvc::Dependencies{api, defaults, clock, bus.connect(QStringLiteral("vesk-panel"))}};
    RecordingFeedbackTabOpener opener;
    // Log lines of earlier tests in the same process, and those written while the members above
    // were built, are left out.
    qsizetype logStart = loggedLines().size();

    FeedbackPanelFixture() { push.setFeedbackTabOpener(&opener); }
    // `opener` is declared after `push` and so destroyed before it; clearing the pointer keeps
    // `push` from holding a dead object.
    ~FeedbackPanelFixture() override { push.setFeedbackTabOpener(nullptr); }

    QStringList newLogLines() { return loggedLines().mid(logStart); }
    // A click on the reply notification of `uuid`.
    TicketOpenRequest notify(const QString& uuid) {
        // A fresh id each time makes two clicks on one ticket two distinct requests. The request
        // is returned so that a test can compare it with `push.openRequest()`.
        const TicketOpenRequest request{QUuid::createUuid(), uuid.toLower()};
        push.openTicket(request);
        return request;
    }
    // `count` is the total since the test began, and has to be met exactly; an overshoot does not
    // satisfy it.
    bool arrived(const std::string& key, int count) {
        return waitUntil([&] { return service.arrived(key) == count; });
    }
};

} // namespace vesk::test
