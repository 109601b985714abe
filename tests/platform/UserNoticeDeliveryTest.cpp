#include "platform/dbus/UserNoticeDelivery.h"

#include "foundation/UserNotices.h"
#include "platform/dbus/DesktopNotifier.h"
#include "support/FakeNotificationServer.h"
#include "support/PrivateSessionBus.h"
#include "support/RecordedNotices.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// A notice raised before the application could show any (while the library loaded at
// start) still reaches the notification server once delivery begins, and so do later ones.
TEST(UserNoticeDelivery, NoticesReachTheNotificationServerAlsoThoseRaisedBefore) {
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    test::FakeNotificationServer server(bus.connect(QStringLiteral("vesk-notification-server")));
    ASSERT_TRUE(server.registered());

    { test::RecordedNotices leftByOthers; }
    UserNotices::shared().post({QStringLiteral("Early"), QStringLiteral("kept as /x/index.json.damaged-1")});
    DesktopNotifier notifier(bus.connect(QStringLiteral("vesk-app")));
    {
        UserNoticeDelivery delivery(notifier);
        UserNotices::shared().post({QStringLiteral("Later"), QStringLiteral("could not be saved")});
        ASSERT_TRUE(test::waitUntil([&] { return server.calls().size() == 2; }));
    }
    EXPECT_EQ(server.calls()[0].summary, QStringLiteral("Early"));
    EXPECT_EQ(server.calls()[0].body, QStringLiteral("kept as /x/index.json.damaged-1"));
    EXPECT_EQ(server.calls()[0].appName, QStringLiteral("Vesk"));
    EXPECT_EQ(server.calls()[1].summary, QStringLiteral("Later"));
}

} // namespace
} // namespace vesk
