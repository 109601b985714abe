// The recorder over the desktop portal's screen cast when the portal says no: the user
// declined, or the answer holds no stream. The start fails with the portal's reason and
// the movie it had reserved is gone again. The portal is a stand-in on a private bus.
#include "RecordingTestSupport.h"

#include "platform/portal/ScreenCastFrameSource.h"

#include "support/FakePortal.h"
#include "support/PrivateSessionBus.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace vesk;
using namespace std::chrono_literals;

namespace {

// The one display of a Wayland session, as its screen source reports it.
class OneMonitor final : public ScreenSource {
public:
    QString backendName() const override { return QStringLiteral("portal"); }
    Result<std::vector<DisplayInfo>> displays() override {
        DisplayInfo d;
        d.id = 7;
        d.name = QStringLiteral("HEADLESS-1");
        d.geometry = QRect(0, 0, 1920, 1080);
        d.primary = true;
        return std::vector<DisplayInfo>{d};
    }
    Result<std::vector<WindowInfo>> windows() override { return std::vector<WindowInfo>{}; }
    Result<QImage> grab(const QRect&, const std::set<std::uint32_t>&) override {
        return fail(ScreenSourceError::unsupported(QStringLiteral("no pictures here")));
    }
};

TEST(ScreenCastRefusal, ARefusedCastFailsTheStartAndLeavesNoFile) {
    struct Case {
        const char* name;
        std::function<void(test::FakePortal&)> configure;
        int code;
    };
    const Case cases[] = {
        {"the user declined", [](test::FakePortal& p) { p.setResponseCode(1); }, ScreenSourceError::kCancelled},
        {"no streams", [](test::FakePortal& p) { p.setCastNode(std::nullopt); }, ScreenSourceError::kProtocol},
    };
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakePortal portal(bus.address(), nullptr, false, /*withScreenCast=*/true);
        ASSERT_TRUE(portal.isRegistered());
        c.configure(portal);
        QTemporaryDir folder;
        test::RecordingLibrary library(folder.path());
        ScreenRecordingSvc::Environment env;
        env.makeRecordingURL = library.environment().makeRecordingURL;
        env.screens = std::make_shared<OneMonitor>();
        const QDBusConnection connection = bus.connect(QStringLiteral("vesk-recorder"));
        // The session environment's Wayland source, on the private bus.
        env.makeFrameSource = [connection](std::uint32_t, const QRect&) -> Result<std::unique_ptr<FrameSource>> {
            auto source = ScreenCastFrameSource::open(connection, QCoreApplication::instance(), QRect(), QSize(1920, 1080), 30, 2s);
            if (!source)
                return fail(source.error());
            return std::unique_ptr<FrameSource>(std::move(*source));
        };
        env.clock = &SystemClock::shared();
        env.timers = &SystemClock::shared();
        ScreenRecordingSvc recorder(std::move(env));
        RecordingOptions options;
        options.systemAudioEnabled = false;
        recorder.setOptions(options);

        const auto started = test::await(recorder.start(7), 30s);
        ASSERT_TRUE(started.has_value());
        ASSERT_FALSE(*started);
        EXPECT_EQ(started->error().domain, QString::fromLatin1(ScreenSourceError::kDomain)) << started->error().description.toStdString();
        EXPECT_EQ(started->error().code, c.code);
        EXPECT_EQ(recorder.state(), RecordingState::idle);
        EXPECT_TRUE(test::filesIn(folder.path()).isEmpty()) << test::filesIn(folder.path()).join(u' ').toStdString();
    }
}

} // namespace
