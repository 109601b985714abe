#include "foundation/SteadyClock.h"

#include <QPointer>
#include <QTimer>

#include <time.h>

namespace vesk {

double SteadyClock::nowSeconds() const {
    return std::chrono::duration<double>(now()).count();
}

void TimerFactory::singleShot(std::chrono::nanoseconds delay, QObject* context, std::function<void()> fn) {
    // A holder object parented to the context owns the timer: it goes with the context,
    // which cancels the timer, or right after the timer has fired.
    auto* holder = new QObject(context);
    auto slot = std::make_shared<std::unique_ptr<Timer>>();
    *slot = createTimer(holder, [holder, fn = std::move(fn)] {
        fn();
        holder->deleteLater();
    });
    QObject::connect(holder, &QObject::destroyed, [slot] { slot->reset(); });
    (*slot)->start(delay);
}

namespace {

class QtTimer final : public Timer {
public:
    QtTimer(QObject* context, std::function<void()> onTimeout) : m_timer(new QTimer(context)) {
        m_timer->setSingleShot(true);
        m_timer->setTimerType(Qt::PreciseTimer);
        QObject::connect(m_timer, &QTimer::timeout, context ? context : m_timer.data(), std::move(onTimeout));
    }
    ~QtTimer() override { delete m_timer.data(); }

    void start(std::chrono::nanoseconds delay) override {
        if (m_timer)
            m_timer->start(std::chrono::ceil<std::chrono::milliseconds>(delay));
    }
    void stop() override {
        if (m_timer)
            m_timer->stop();
    }
    bool isActive() const override { return m_timer && m_timer->isActive(); }

private:
    // Parented to the context, so it may already be gone with it.
    QPointer<QTimer> m_timer;
};

} // namespace

SystemClock& SystemClock::shared() {
    static SystemClock clock;
    return clock;
}

std::chrono::nanoseconds SystemClock::now() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::chrono::seconds(ts.tv_sec) + std::chrono::nanoseconds(ts.tv_nsec);
}

std::unique_ptr<Timer> SystemClock::createTimer(QObject* context, std::function<void()> onTimeout) {
    return std::make_unique<QtTimer>(context, std::move(onTimeout));
}

} // namespace vesk
