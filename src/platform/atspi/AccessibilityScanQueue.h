#pragma once

#include "platform/atspi/AccessibilityScrollLocator.h"
#include "platform/atspi/SnapAreaScanner.h"

#include <QDBusConnection>
#include <QObject>
#include <QPointer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace vesk::atspi {

// The one thread on which the accessibility searches run, one after another (the serial
// queue "vesk.ax-hover-scan"). A search may wait on an application that does not answer,
// so none runs on the GUI thread; each has a short per-call time-out and a deadline, and
// one that runs out gives nothing. Results come back on the GUI thread, to a context object
// that is still alive (nothing runs for one that is gone).
//
// Make and call it on the GUI thread.
class AccessibilityScanQueue final : public SnapAreaScanner {
public:
    static constexpr std::chrono::milliseconds kCallTimeout{200};
    static constexpr std::chrono::milliseconds kSnapAreaDeadline{400};
    static constexpr std::chrono::milliseconds kScrollTargetDeadline{2000};

    // The queue of the application, on the session bus.
    static AccessibilityScanQueue& shared();

    // `session`: where the accessibility bus is announced.
    explicit AccessibilityScanQueue(QDBusConnection session);
    ~AccessibilityScanQueue() override;
    AccessibilityScanQueue(const AccessibilityScanQueue&) = delete;
    AccessibilityScanQueue& operator=(const AccessibilityScanQueue&) = delete;

    // What the last search learnt of the accessibility permission: false once a search found
    // accessibility off, true once one found it on. Unknown counts as maybe, so that the
    // first search can find out; checkTrust() asks without searching.
    bool maybeTrusted() const override { return m_trust.load() != Trust::no; }
    void checkTrust();

    template <typename T>
    using Done = std::function<void(T)>;

    void locateSnapArea(std::int64_t pid, const QPointF& point, const AccessibleWindowHint& window, QObject* context,
                        Done<std::optional<AccessibilitySnapArea>> done) override;
    void locateScrollTarget(const QPointF& point, std::optional<std::int64_t> pid, const std::optional<QRectF>& within,
                            std::vector<AccessibleWindowHint> windows, QObject* context,
                            Done<std::optional<AccessibilityScrollTarget>> done);
    void isScrolledToEnd(const AccessibilityScrollTarget& target, QObject* context, Done<std::optional<bool>> done);
    // Gives the target's element the keyboard focus; the answer is not reported.
    void grabFocus(const AccessibilityScrollTarget& target);

    // Deadlines of the searches; tests shorten or lengthen them.
    void setDeadlines(std::chrono::milliseconds snapArea, std::chrono::milliseconds scrollTarget);

private:
    enum class Trust { unknown, no, yes };
    using Job = std::function<void(AccessibilityScrollLocator&, AtspiClient&)>;

    void post(Job job);
    void run(std::stop_token stop);
    // Runs `fn` on the GUI thread when `context` still exists then.
    void deliver(QPointer<QObject> context, std::function<void()> fn);
    void noteTrust(AtspiClient& client);

    QDBusConnection m_session;
    std::unique_ptr<QObject> m_receiver; // lives on the GUI thread
    std::atomic<Trust> m_trust{Trust::unknown};
    std::atomic<std::int64_t> m_snapDeadlineMs{kSnapAreaDeadline.count()};
    std::atomic<std::int64_t> m_scrollDeadlineMs{kScrollTargetDeadline.count()};
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    std::deque<Job> m_jobs;
    std::jthread m_thread;
};

} // namespace vesk::atspi
