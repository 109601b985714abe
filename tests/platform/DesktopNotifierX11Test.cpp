/*
 * Drives the notification client against a dunst server on a private session bus, then against a
 * bus with no server at all. Requests answer through callbacks and later events come as signals,
 * so the tests store both in locals and run waitUntil until they arrive. The id that notify
 * answers with ties the actions and closings to their notification.
 */
#include "platform/dbus/DesktopNotifier.h"

#include "support/PrivateSessionBus.h"
#include "support/TestDunst.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <optional>

using vesk::DesktopNotifier;
using vesk::test::waitUntil;

TEST(DesktopNotifier, ShowsNotificationsAndReportsTheirActionsAndClosing) {
    vesk::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    vesk::test::TestDunst dunst(bus);
    ASSERT_TRUE(dunst.isRunning()) << dunst.log().toStdString();

    DesktopNotifier notifier(bus.connect(QStringLiteral("vesk-app")));
    // The optional tells whether the callback has run, the Result inside it whether the call
    // succeeded. That is why two checks follow, in this order.
    std::optional<vesk::Result<QStringList>> capabilities;
    notifier.capabilities([&](vesk::Result<QStringList> answer) { capabilities = std::move(answer); });
    ASSERT_TRUE(waitUntil([&] { return capabilities.has_value(); }));
    ASSERT_TRUE(capabilities->has_value()) << capabilities->error().description.toStdString();
    EXPECT_TRUE((*capabilities)->contains(QStringLiteral("actions")));

    // Both signals are recorded before the first notification is sent, so no early event can be
    // missed.
    std::vector<std::pair<uint, QString>> actions;
    std::vector<std::pair<uint, DesktopNotifier::CloseReason>> closings;
    QObject::connect(&notifier, &DesktopNotifier::actionInvoked, [&](uint id, const QString& key) { actions.emplace_back(id, key); });
    QObject::connect(&notifier, &DesktopNotifier::notificationClosed,
                     [&](uint id, DesktopNotifier::CloseReason reason) { closings.emplace_back(id, reason); });

    std::optional<vesk::Result<uint>> shown;
    // In the notification protocol a timeout of 0 means no expiry, which keeps a timed closing out
    // of the reasons checked below.
    notifier.notify({.summary = QStringLiteral("Vesk test: capture saved"),
                     .body = QStringLiteral("Click to open it."),
                     .actions = {{QStringLiteral("default"), QStringLiteral("Open")}, {QStringLiteral("reveal"), QStringLiteral("Show")}},
                     .timeoutMs = 0},
                    [&](vesk::Result<uint> id) { shown = std::move(id); });
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
    ASSERT_TRUE(shown->has_value()) << shown->error().description.toStdString();
    // The first star opens the optional, the second the Result.
    const uint id = **shown;

    // The user clicks it (dunst invokes the default action), then dismisses it.
    ASSERT_TRUE(dunst.ctl({QStringLiteral("action"), QStringLiteral("0")}));
    ASSERT_TRUE(waitUntil([&] { return !actions.empty(); })) << dunst.log().toStdString();
    // Comparing the whole list also proves that the click was reported once and that "reveal" was
    // not reported with it.
    EXPECT_EQ(actions, (std::vector<std::pair<uint, QString>>{{id, QStringLiteral("default")}}));
    ASSERT_TRUE(dunst.ctl({QStringLiteral("close")}));
    ASSERT_TRUE(waitUntil([&] { return !closings.empty(); }));
    EXPECT_EQ(closings.front(), std::make_pair(id, DesktopNotifier::CloseReason::dismissed));

    // The server's own history shows that the summary text reached it, which the id alone does
    // not.
    const auto history = dunst.ctl({QStringLiteral("history")});
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->contains(QStringLiteral("Vesk test: capture saved"))) << history->toStdString();

    // Closed from here.
    shown.reset();
    notifier.notify({.summary = QStringLiteral("second"), .timeoutMs = 0}, [&](vesk::Result<uint> r) { shown = std::move(r); });
    // The reset above matters here: with the first id still in place this wait would pass at once
    // and the wrong notification would be closed.
    ASSERT_TRUE(waitUntil([&] { return shown && shown->has_value(); }));
    notifier.close(**shown);
    // The dismissal is already in the list, so the second entry belongs to this call.
    ASSERT_TRUE(waitUntil([&] { return closings.size() == 2; }));
    EXPECT_EQ(closings.back(), std::make_pair(**shown, DesktopNotifier::CloseReason::closedByCall));
}

// With no owner for the notification service, the bus itself replies with a ServiceUnknown error.
// That reply has to reach the callback as a failed Result, or a caller would wait for an id that
// never comes.
TEST(DesktopNotifier, WithoutAServerTheCallFails) {
    vesk::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    DesktopNotifier notifier(bus.connect(QStringLiteral("vesk-app")));
    std::optional<vesk::Result<uint>> shown;
    notifier.notify({.summary = QStringLiteral("nobody listens")}, [&](vesk::Result<uint> r) { shown = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
    ASSERT_FALSE(shown->has_value());
    EXPECT_TRUE(shown->error().description.contains(QStringLiteral("ServiceUnknown"))) << shown->error().description.toStdString();
}
