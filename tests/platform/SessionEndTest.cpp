/*
 * Checks how the program learns that its session is ending: from process signals and from the
 * PrepareForShutdown broadcast on D-Bus. Each delivery test connects a recording lambda first,
 * triggers the events, waits until enough have arrived and then compares the whole record, so both
 * order and extras count.
 */
#include "platform/TerminationSignals.h"
#include "platform/dbus/LogindShutdownWatcher.h"

#include "support/PrivateSessionBus.h"
#include "support/TestLogind.h"
#include "support/WaitUntil.h"

#include <QDBusMessage>

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

using namespace std::chrono_literals;
using vesk::test::waitUntil;

TEST(TerminationSignals, EachSignalArrivesOnTheEventLoopWithItsName) {
    vesk::TerminationSignals termination;
    // Fatal if false: without a handler, the default action of the first raise would end the whole
    // test process.
    ASSERT_TRUE(termination.isActive());
    QStringList names;
    QObject::connect(&termination, &vesk::TerminationSignals::received, [&](int, const QString& name) { names << name; });

    for (int signal : {SIGTERM, SIGHUP, SIGINT})
        ASSERT_EQ(::raise(signal), 0);
    // Nothing is delivered inside the handler; the event loop brings them, in order.
    EXPECT_TRUE(names.isEmpty());
    EXPECT_TRUE(waitUntil([&] { return names.size() == 3; }));
    EXPECT_EQ(names, (QStringList{QStringLiteral("SIGTERM"), QStringLiteral("SIGHUP"), QStringLiteral("SIGINT")}));
}

TEST(LogindShutdownWatcher, ReportsPrepareForShutdownFromLogindOnly) {
    vesk::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    vesk::test::TestLogind logind(bus.address());
    ASSERT_TRUE(logind.isRegistered());

    // Subscribed before anything is sent, because D-Bus does not keep signals for late
    // subscribers.
    vesk::LogindShutdownWatcher watcher(bus.connect(QStringLiteral("vesk-watcher")));
    ASSERT_TRUE(watcher.isWatching());
    std::vector<bool> seen;
    QObject::connect(&watcher, &vesk::LogindShutdownWatcher::prepareForShutdown, [&](bool start) { seen.push_back(start); });

    // Another client of the bus sending the same signal is not logind.
    QDBusConnection impostor = bus.connect(QStringLiteral("vesk-impostor"));
    // Path, interface and member match the genuine signal, so only the sender tells them apart.
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/login1"),
                                                     QStringLiteral("org.freedesktop.login1.Manager"),
                                                     QStringLiteral("PrepareForShutdown"));
    forged << true;
    // True means queued, not delivered. If accepted, it would add a third entry to seen.
    ASSERT_TRUE(impostor.send(forged));

    ASSERT_TRUE(logind.sendPrepareForShutdown(true));
    ASSERT_TRUE(logind.sendPrepareForShutdown(false));
    EXPECT_TRUE(waitUntil([&] { return seen.size() >= 2; }));
    // Give a late forged signal the chance to show up.
    EXPECT_FALSE(waitUntil([&] { return seen.size() > 2; }, 200ms));
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST(LogindShutdownWatcher, WithoutABusItSaysItIsNotWatching) {
    vesk::LogindShutdownWatcher watcher(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                      QStringLiteral("vesk-no-bus")));
    EXPECT_FALSE(watcher.isWatching());
    // Qt keeps connections by name for the whole process, so the dead one would otherwise be
    // returned for this name again.
    QDBusConnection::disconnectFromBus(QStringLiteral("vesk-no-bus"));
}
