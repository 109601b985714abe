/*
 * Checks timers on two clocks. The manual clock moves only when the test advances it, so deadlines
 * and firing times can be compared exactly; the shared system clock runs in real time, so its test
 * waits on a condition and checks only a lower bound. Callbacks record what fired, and both clocks
 * are tested for timers whose context object is destroyed before the deadline.
 */
#include "foundation/SteadyClock.h"
#include "support/ManualClock.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;
using vesk::test::ManualClock;

TEST(ManualClock, FiresDueTimersInDeadlineOrderAtTheirOwnTimes) {
    ManualClock clock;
    QObject context;
    const auto start = clock.now();
    std::vector<std::pair<int, std::chrono::nanoseconds>> fired;
    auto late = clock.createTimer(&context, [&] { fired.push_back({2, clock.now() - start}); });
    auto early = clock.createTimer(&context, [&] { fired.push_back({1, clock.now() - start}); });
    late->start(300ms);
    early->start(100ms);
    // A timer started by a callback fires within the same advance when it falls due in it.
    auto chained = clock.createTimer(&context, [&] { fired.push_back({3, clock.now() - start}); });
    auto starter = clock.createTimer(&context, [&] { chained->start(50ms); });
    // Starter fires at 200 ms and starts chained for 50 ms, so chained is due at 250 ms, inside
    // the 260 ms advance, while late at 300 ms is not.
    starter->start(200ms);

    clock.advance(260ms);
    ASSERT_EQ(fired.size(), 2u);
    EXPECT_EQ(fired[0], std::make_pair(1, std::chrono::nanoseconds(100ms)));
    EXPECT_EQ(fired[1], std::make_pair(3, std::chrono::nanoseconds(250ms)));
    EXPECT_EQ(clock.now() - start, 260ms);
    EXPECT_TRUE(late->isActive());
    clock.advance(1s);
    EXPECT_EQ(fired.back(), std::make_pair(2, std::chrono::nanoseconds(300ms)));
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST(ManualClock, RestartStopDestructionAndAGoneContextCancel) {
    ManualClock clock;
    int count = 0;
    auto context = std::make_unique<QObject>();
    auto restarted = clock.createTimer(context.get(), [&] { ++count; });
    restarted->start(100ms);
    clock.advance(90ms);
    restarted->start(100ms); // a debounce: the deadline moves
    // Now at 180 ms: past the first deadline of 100 ms but short of the moved one, 90 + 100 = 190
    // ms, which the next 10 ms reach.
    clock.advance(90ms);
    EXPECT_EQ(count, 0);
    clock.advance(10ms);
    EXPECT_EQ(count, 1);

    auto stopped = clock.createTimer(context.get(), [&] { ++count; });
    stopped->start(10ms);
    stopped->stop();
    auto destroyed = clock.createTimer(context.get(), [&] { ++count; });
    destroyed->start(10ms);
    destroyed.reset();
    clock.singleShot(10ms, context.get(), [&] { ++count; });
    auto orphan = clock.createTimer(context.get(), [&] { ++count; });
    orphan->start(10ms);
    context.reset(); // takes the single shot and the orphan's context with it
    clock.advance(1s);
    EXPECT_EQ(count, 1);
    EXPECT_FALSE(orphan->isActive());
}

TEST(SystemClock, SingleShotRunsOnceAndNotAfterItsContextIsGone) {
    auto& clock = vesk::SystemClock::shared();
    const auto before = clock.now();
    int fired = 0;
    QObject context;
    clock.singleShot(5ms, &context, [&] { ++fired; });
    auto doomed = std::make_unique<QObject>();
    int doomedFired = 0;
    clock.singleShot(5ms, doomed.get(), [&] { ++doomedFired; });
    // Gone before the event loop runs, so its callback has had no chance to fire.
    doomed.reset();
    ASSERT_TRUE(vesk::test::waitUntil([&] { return fired == 1; }));
    EXPECT_GE(clock.now() - before, 5ms);
    // Another turn of the loop, so that a repeated or orphaned shot would show in the counts.
    QCoreApplication::processEvents();
    EXPECT_EQ(fired, 1);
    EXPECT_EQ(doomedFired, 0);
    // A spent single shot must leave no child object behind in its context.
    EXPECT_EQ(context.children().size(), 0);
}
