/*
 * Opens a screen cast against a fake portal and checks what comes back for good, refused,
 * malformed and absent answers. Each row of the table changes the fake before the cast is opened
 * and names the error expected, or none. The one test body then follows either the success path or
 * the error path, and for malformed answers also checks that the session is closed again.
 */
#include "platform/ScreenSource.h"
#include "platform/portal/PortalRequest.h"
#include "platform/portal/PortalScreenCast.h"

#include "support/FakePortal.h"
#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

using namespace std::chrono_literals;
using vesk::PortalScreenCast;
using vesk::Result;

namespace {

struct CastCase {
    const char* name;
    // Runs once the fake is registered and before the cast is opened, so the change applies to the
    // whole exchange.
    std::function<void(vesk::test::FakePortal&)> configure;
    // The error's domain and code; an empty domain: the session opens.
    const char* domain;
    int code;
};

// The rows keep three kinds of failure apart: a refusal by the user is kCancelled, an answer that
// cannot be used is kProtocol, and silence is a timeout in the domain of the portal request. A
// node id of 0 is refused like a missing stream.
const CastCase kCastCases[] = {
    {"opens a session on the stream's node", [](vesk::test::FakePortal&) {}, "", 0},
    {"the user declined", [](vesk::test::FakePortal& p) { p.setResponseCode(1); }, vesk::ScreenSourceError::kDomain,
     vesk::ScreenSourceError::kCancelled},
    {"no streams", [](vesk::test::FakePortal& p) { p.setCastNode(std::nullopt); }, vesk::ScreenSourceError::kDomain,
     vesk::ScreenSourceError::kProtocol},
    {"a node id of 0", [](vesk::test::FakePortal& p) { p.setCastNode(0); }, vesk::ScreenSourceError::kDomain,
     vesk::ScreenSourceError::kProtocol},
    {"a remote that is not a socket", [](vesk::test::FakePortal& p) { p.setCastRemoteIsSocket(false); },
     vesk::ScreenSourceError::kDomain, vesk::ScreenSourceError::kProtocol},
    {"a portal that never answers", [](vesk::test::FakePortal& p) { p.setTiming(vesk::test::FakePortal::Timing::never); },
     vesk::PortalRequest::kDomain, vesk::PortalRequest::kTimedOut},
};

class PortalScreenCastTest : public ::testing::TestWithParam<CastCase> {};

TEST_P(PortalScreenCastTest, ChecksEveryAnswer) {
    const CastCase& c = GetParam();
    vesk::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    vesk::test::FakePortal portal(bus.address(), nullptr, false, /*withScreenCast=*/true);
    ASSERT_TRUE(portal.isRegistered());
    c.configure(portal);

    QObject context;
    std::optional<Result<PortalScreenCast::Session>> answer;
    // The 500 ms limit is far below the 10 s wait that follows, so for the silent portal the error
    // has to come from open itself.
    PortalScreenCast::open(bus.connect(QStringLiteral("vesk-app")), &context,
                           [&](Result<PortalScreenCast::Session> r) { answer = std::move(r); }, 500ms);
    ASSERT_TRUE(vesk::test::waitUntil([&] { return answer.has_value(); }, 10s));

    if (*c.domain == 0) {
        ASSERT_TRUE(*answer) << answer->error().description.toStdString();
        EXPECT_EQ((*answer)->stream.nodeId, 42u);
        EXPECT_EQ((*answer)->stream.size, QSize(1920, 1080));
        // 0 is a valid descriptor, so only negative values fail. The descriptor belongs to the
        // receiver, which has to close it.
        EXPECT_GE((*answer)->pipeWireFd, 0);
        ::close((*answer)->pipeWireFd);
        // A monitor or a window, the pointer drawn into the pictures.
        EXPECT_EQ(portal.lastCastOptions().value(QStringLiteral("types")).toUInt(), 3u);
        // In the ScreenCast portal, source types are bits, 1 for monitors and 2 for windows, so
        // both make 3; cursor mode 2 embeds the pointer.
        EXPECT_EQ(portal.lastCastOptions().value(QStringLiteral("cursor_mode")).toUInt(), 2u);
        // A successful open leaves the session running, as closing it would end the stream just
        // handed over.
        EXPECT_TRUE(portal.closedSessions().isEmpty());
        return;
    }
    ASSERT_FALSE(*answer);
    EXPECT_EQ(answer->error().domain, QString::fromLatin1(c.domain)) << answer->error().description.toStdString();
    EXPECT_EQ(answer->error().code, c.code);
    // A session that was opened (the refusals here come after CreateSession) is closed again.
    if (c.code == vesk::ScreenSourceError::kProtocol) {
        // The close reaches the fake separately from the answer and may come after it, so it is
        // waited for.
        EXPECT_TRUE(vesk::test::waitUntil([&] { return portal.closedSessions().contains(portal.lastSession()); }, 5s));
    }
}

// Test names may hold only letters, digits and underscores, so every other character is replaced:
// "a node id of 0" becomes "a_node_id_of_0". Row names must still differ after that.
INSTANTIATE_TEST_SUITE_P(Answers, PortalScreenCastTest, ::testing::ValuesIn(kCastCases), [](const auto& info) {
    std::string name;
    for (const char* p = info.param.name; *p; ++p)
        name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
});

} // namespace
