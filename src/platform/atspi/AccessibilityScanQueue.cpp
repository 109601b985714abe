/*
 * Runs accessibility jobs one at a time on a worker thread, so a slow application cannot block the
 * caller. The public calls wrap their arguments in a job and post it; run() takes jobs in order
 * and hands each the one client and locator it owns. Answers go back through deliver(), which
 * queues them to an object on the GUI thread. The mutex guards only the job list, while the trust
 * state and the deadlines are atomics that both threads use.
 */
#include "platform/atspi/AccessibilityScanQueue.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <pthread.h>

namespace vesk::atspi {

// The first call decides on which thread the receiver object lives, and so where results arrive;
// it has to come from the GUI thread.
AccessibilityScanQueue& AccessibilityScanQueue::shared() {
    // Kept to the end of the process: tearing down a D-Bus connection and a thread after
    // the application object is gone would only risk a crash on the way out.
    static auto* queue = new AccessibilityScanQueue(QDBusConnection::sessionBus());
    return *queue;
}

// The thread is started in the body, when every other member is ready, because run() uses the
// mutex, the list and the session at once.
AccessibilityScanQueue::AccessibilityScanQueue(QDBusConnection session)
    : m_session(std::move(session)), m_receiver(std::make_unique<QObject>()) {
    m_thread = std::jthread([this](std::stop_token stop) { run(stop); });
}

// A job that is already running is finished first; jobs still waiting are dropped and their `done`
// is not called. The join must come before the members go, as jobs hold `this`.
AccessibilityScanQueue::~AccessibilityScanQueue() {
    m_thread.request_stop();
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

// Jobs read these values when they start, so a change also reaches searches that are already
// queued.
void AccessibilityScanQueue::setDeadlines(std::chrono::milliseconds snapArea, std::chrono::milliseconds scrollTarget) {
    m_snapDeadlineMs = snapArea.count();
    m_scrollDeadlineMs = scrollTarget.count();
}

void AccessibilityScanQueue::post(Job job) {
    {
        std::lock_guard lock(m_mutex);
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
}

void AccessibilityScanQueue::run(std::stop_token stop) {
    // Linux allows 15 characters for a thread name and refuses longer ones; this one has 13.
    pthread_setname_np(pthread_self(), "vesk.ax-hover");
    // The client lives and dies on this thread: it is used nowhere else.
    AtspiClient client(m_session, kCallTimeout);
    // One locator serves all jobs, which lets the window it remembers from one search be used by
    // the next.
    AccessibilityScrollLocator locator(client);
    while (!stop.stop_requested()) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, stop, [&] { return !m_jobs.empty(); });
            if (stop.stop_requested())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs without the lock, so post() does not wait for a search to end.
        job(locator, client);
    }
}

void AccessibilityScanQueue::deliver(QPointer<QObject> context, std::function<void()> fn) {
    // The receiver outlives every job (the destructor joins the thread first); the context
    // is checked on the GUI thread, where it can only be destroyed.
    QMetaObject::invokeMethod(
        m_receiver.get(),
        [context, fn = std::move(fn)] {
            if (context)
                fn();
        },
        Qt::QueuedConnection);
}

// When the client has no answer, the earlier one stays.
void AccessibilityScanQueue::noteTrust(AtspiClient& client) {
    if (std::optional<bool> trusted = client.lastTrust())
        m_trust = *trusted ? Trust::yes : Trust::no;
}

// Nothing is delivered; the outcome shows in maybeTrusted() once the job has run.
void AccessibilityScanQueue::checkTrust() {
    post([this](AccessibilityScrollLocator&, AtspiClient& client) {
        client.setDeadline(Deadline(kCallTimeout * 2));
        client.isTrusted();
        noteTrust(client);
    });
}

void AccessibilityScanQueue::locateSnapArea(std::int64_t pid, const QPointF& point, const AccessibleWindowHint& window,
                                            QObject* context, Done<std::optional<AccessibilitySnapArea>> done) {
    // The context is held as a QPointer, which turns null when the object is destroyed while the
    // job waits or runs. The point, the hint and the callback are copied, since the caller's
    // references may be gone by then.
    post([this, pid, point, window, context = QPointer<QObject>(context), done = std::move(done)](
             AccessibilityScrollLocator& locator, AtspiClient& client) {
        auto area = locator.locateSnapArea(pid, point, window, Deadline(std::chrono::milliseconds(m_snapDeadlineMs.load())));
        noteTrust(client);
        deliver(context, [done, area] { done(area); });
    });
}

void AccessibilityScanQueue::locateScrollTarget(const QPointF& point, std::optional<std::int64_t> pid,
                                                const std::optional<QRectF>& within,
                                                std::vector<AccessibleWindowHint> windows, QObject* context,
                                                Done<std::optional<AccessibilityScrollTarget>> done) {
    post([this, point, pid, within, windows = std::move(windows), context = QPointer<QObject>(context),
          done = std::move(done)](AccessibilityScrollLocator& locator, AtspiClient& client) {
        auto target = locator.locateScrollTarget(point, pid, within, windows,
                                                 Deadline(std::chrono::milliseconds(m_scrollDeadlineMs.load())));
        noteTrust(client);
        deliver(context, [done, target] { done(target); });
    });
}

void AccessibilityScanQueue::isScrolledToEnd(const AccessibilityScrollTarget& target, QObject* context,
                                             Done<std::optional<bool>> done) {
    post([this, target, context = QPointer<QObject>(context), done = std::move(done)](AccessibilityScrollLocator& locator,
                                                                                      AtspiClient&) {
        // Allows for three reads of the scroll bar, its value, minimum and maximum, at 200 ms
        // each.
        auto atEnd = locator.isScrolledToEnd(target, Deadline(kCallTimeout * 3));
        deliver(context, [done, atEnd] { done(atEnd); });
    });
}

void AccessibilityScanQueue::grabFocus(const AccessibilityScrollTarget& target) {
    post([target](AccessibilityScrollLocator&, AtspiClient& client) {
        client.setDeadline(Deadline(kCallTimeout * 2));
        client.grabFocus(target.element);
    });
}

} // namespace vesk::atspi
