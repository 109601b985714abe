/*
 * Runs PortalRequest and PortalColorSampler against a FakePortal on a private session bus, so no
 * desktop portal is needed. PortalTest starts the bus, connects a client and then brings up the
 * fake. A test first tells the fake how and when to answer, then starts a call; run() and
 * pickColor() turn the callback into a return value by waiting for it. Afterwards the test checks
 * both the result and what the fake recorded, such as options, request paths and closed requests.
 */
#include "platform/portal/PortalColorSampler.h"
#include "platform/portal/PortalRequest.h"

#include "support/FakePortal.h"
#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"

#include <QPointer>

#include <gtest/gtest.h>

#include <limits>
#include <tuple>

using namespace vesk;
using namespace std::chrono_literals;
using vesk::test::FakePortal;
using vesk::test::waitUntil;

namespace {

class PortalTest : public ::testing::Test {
protected:
    // The order matters: client and fake both need a running bus to connect to. A fatal failure
    // here makes GoogleTest skip the test body, so tests can rely on all three being up.
    void SetUp() override {
        ASSERT_TRUE(m_bus.isRunning()) << m_bus.startError().toStdString();
        m_client = m_bus.connect(QStringLiteral("portal-client"));
        ASSERT_TRUE(m_client.isConnected());
        m_portal = std::make_unique<FakePortal>(m_bus.address());
        ASSERT_TRUE(m_portal->isRegistered());
    }

    // Sets no handle_token; the one the fake later finds in its options was added by
    // PortalRequest.
    PortalCall screenshotCall(std::chrono::milliseconds timeout = 10s) const {
        PortalCall call;
        call.interface = QStringLiteral("org.freedesktop.portal.Screenshot");
        call.method = QStringLiteral("Screenshot");
        call.arguments = {QString()};
        call.options = {{QStringLiteral("interactive"), false}};
        call.timeout = timeout;
        return call;
    }

    // Starts the call and waits for its one completion.
    Result<PortalResponse> run(const PortalCall& call) {
        std::optional<Result<PortalResponse>> result;
        int calls = 0;
        PortalRequest::start(m_client, call, &m_context, [&](Result<PortalResponse> r) {
            ++calls;
            result = std::move(r);
        });
        // EXPECT and not ASSERT, because a function that returns a value cannot use the fatal
        // form. If nothing arrived, the last line supplies an error with the domain "test".
        EXPECT_TRUE(waitUntil([&] { return result.has_value(); }));
        QCoreApplication::processEvents(); // a second completion would show up here
        EXPECT_EQ(calls, 1);
        return result.value_or(fail(Error(QStringLiteral("test"), 0, QStringLiteral("no completion"))));
    }

    std::optional<SRGBColor> pickColor() {
        PortalColorSampler sampler(m_client);
        // The outer optional says whether the callback ran, the inner one whether it brought a
        // colour. Flattened on return, a missing callback looks like a cancel, but the EXPECT
        // above has already failed the test.
        std::optional<std::optional<SRGBColor>> picked;
        sampler.pick([&](std::optional<SRGBColor> color) { picked = color; });
        EXPECT_TRUE(waitUntil([&] { return picked.has_value(); }));
        return picked.value_or(std::nullopt);
    }

    // Members are destroyed in reverse order, so the bus, declared first, goes last, after the
    // fake and the client that use it.
    vesk::test::PrivateSessionBus m_bus;
    QDBusConnection m_client{QString()};
    std::unique_ptr<FakePortal> m_portal;
    QObject m_context;
};

struct TimingCase {
    const char* name;
    FakePortal::Timing timing;
};

// Uses WithParamInterface because TestWithParam would bring in a second ::testing::Test base next
// to the one from PortalTest.
class PortalTiming : public PortalTest, public ::testing::WithParamInterface<TimingCase> {};

} // namespace

TEST(PortalRequestPath, FollowsThePortalsNamingRule) {
    // The unique name loses its leading colon and its dots become underscores, so ":1.42" turns
    // into "1_42"; the token is the last element.
    EXPECT_EQ(PortalRequest::requestPath(QStringLiteral(":1.42"), QStringLiteral("vesk_ab12")),
              QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/vesk_ab12"));
}

TEST_P(PortalTiming, DeliversTheAnswerWhateverTheOrderAndPath) {
    // The three timings cover an answer after the method's reply, one before it, and one on a path
    // the portal chose itself. A request that listened only once the reply was in would miss the
    // second.
    m_portal->setTiming(GetParam().timing);
    m_portal->setScreenshotUri(QStringLiteral("file:///tmp/shot.png"));
    const auto result = run(screenshotCall());
    ASSERT_TRUE(result) << result.error().description.toStdString();
    EXPECT_EQ(result->code, PortalResponse::kSuccess);
    EXPECT_EQ(result->results.value(QStringLiteral("uri")).toString(), QStringLiteral("file:///tmp/shot.png"));
    EXPECT_EQ(m_portal->lastMethod(), QStringLiteral("Screenshot"));
    EXPECT_EQ(m_portal->lastOptions().value(QStringLiteral("interactive")), QVariant(false));
    const QString token = m_portal->lastOptions().value(QStringLiteral("handle_token")).toString();
    EXPECT_TRUE(token.startsWith(QStringLiteral("vesk_")));
}

// The lambda names each test after its case; GoogleTest accepts only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P(Cases, PortalTiming,
                         ::testing::Values(TimingCase{"ResponseAfterReply", FakePortal::Timing::afterReply},
                                           TimingCase{"ResponseBeforeReply", FakePortal::Timing::beforeReply},
                                           TimingCase{"PortalChoosesItsOwnHandle", FakePortal::Timing::otherHandle}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PortalTest, EachRequestUsesAFreshToken) {
    ASSERT_TRUE(run(screenshotCall()));
    // Copied now, because the second request overwrites the fake's last path.
    const QString first = m_portal->lastRequestPath();
    ASSERT_TRUE(run(screenshotCall()));
    EXPECT_NE(m_portal->lastRequestPath(), first);
    EXPECT_TRUE(first.startsWith(PortalRequest::requestPath(m_client.baseService(), QString())));
}

TEST_F(PortalTest, UnansweredRequestTimesOutAndIsClosed) {
    // With no answer coming, only the timeout can complete the call.
    m_portal->setTiming(FakePortal::Timing::never);
    const auto result = run(screenshotCall(300ms));
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().domain, PortalRequest::kDomain);
    EXPECT_EQ(result.error().code, PortalRequest::kTimedOut);
    // The close reaches the fake over the bus, possibly after the completion, hence the wait.
    // Comparing the whole list also shows that exactly one request was closed.
    EXPECT_TRUE(waitUntil([&] { return m_portal->closedRequests() == QStringList{m_portal->lastRequestPath()}; }));
}

TEST_F(PortalTest, CancelClosesThePortalRequestAndReportsCancelled) {
    m_portal->setTiming(FakePortal::Timing::never);
    std::optional<Result<PortalResponse>> result;
    // A QPointer, because the request deletes itself when finished; it turns null then, which the
    // last check relies on.
    QPointer<PortalRequest> request = PortalRequest::start(m_client, screenshotCall(), &m_context, [&](Result<PortalResponse> r) { result = std::move(r); });
    // Waits until the fake has seen the call, so that cancel() hits a request in flight.
    ASSERT_TRUE(waitUntil([&] { return m_portal->callCount() == 1; }));
    request->cancel();
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    // Cancelling is not an error: the result holds a response, with the code kCancelled.
    ASSERT_TRUE(*result);
    EXPECT_EQ((*result)->code, PortalResponse::kCancelled);
    EXPECT_TRUE(waitUntil([&] { return m_portal->closedRequests() == QStringList{m_portal->lastRequestPath()}; }));
    EXPECT_TRUE(waitUntil([&] { return request.isNull(); })); // it cleans up after itself
}

TEST_F(PortalTest, DestroyingTheContextEndsTheRequestSilently) {
    m_portal->setTiming(FakePortal::Timing::never);
    bool called = false;
    // A context of its own rather than m_context, since this one has to die in the middle of the
    // test.
    auto context = std::make_unique<QObject>();
    PortalRequest::start(m_client, screenshotCall(), context.get(), [&](Result<PortalResponse>) { called = true; });
    ASSERT_TRUE(waitUntil([&] { return m_portal->callCount() == 1; }));
    context.reset();
    // Waiting for the close also gives a wrongly sent completion time to show up before the check
    // below.
    EXPECT_TRUE(waitUntil([&] { return m_portal->closedRequests().size() == 1; }));
    EXPECT_FALSE(called);
}

TEST_F(PortalTest, MissingPortalIsACallFailure) {
    // Takes the service off the bus while the client stays connected, so the call itself fails.
    m_portal.reset();
    const auto result = run(screenshotCall());
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error().code, PortalRequest::kCallFailed);
    EXPECT_TRUE(result.error().description.contains(QStringLiteral("ServiceUnknown"))) << result.error().description.toStdString();
}

TEST_F(PortalTest, ColorSamplerReturnsThePickedColorWithFullAlpha) {
    m_portal->setPickedColor(0.25, 0.5, 0.75);
    // The fake is given three components, so the alpha of 1.0 comes from the sampler. The values
    // are exact in binary, which allows comparing with ==.
    EXPECT_EQ(pickColor(), (SRGBColor{0.25, 0.5, 0.75, 1.0}));
    EXPECT_EQ(m_portal->lastMethod(), QStringLiteral("PickColor"));
}

TEST_F(PortalTest, ColorSamplerTreatsEveryOtherAnswerAsCancelled) {
    for (uint code : {PortalResponse::kCancelled, PortalResponse::kOther}) {
        m_portal->setResponseCode(code);
        EXPECT_EQ(pickColor(), std::nullopt) << "response code " << code;
    }
    m_portal.reset(); // no portal at all
    EXPECT_EQ(pickColor(), std::nullopt);
}

// A colour the model could not store (NaN or infinite components would make every later
// save of the document fail) is no colour at all.
TEST_F(PortalTest, ColorSamplerRefusesComponentsThatAreNotFinite) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Each channel is the bad one once, so a check that skipped a channel would fail here.
    for (const auto& [r, g, b] : {std::tuple{nan, 0.5, 0.5}, std::tuple{0.5, inf, 0.5}, std::tuple{0.5, 0.5, -inf}}) {
        m_portal->setPickedColor(r, g, b);
        EXPECT_EQ(pickColor(), std::nullopt) << r << " " << g << " " << b;
    }
}
