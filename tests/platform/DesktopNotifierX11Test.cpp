#include "platform/dbus/DesktopNotifier.h"

#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"

#include <QDBusConnectionInterface>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <optional>

using vesk::DesktopNotifier;
using vesk::test::waitUntil;

namespace {

// dunst, a real notification server, on the test's own bus and X display.
class Dunst {
public:
    explicit Dunst(vesk::test::PrivateSessionBus& bus) : m_bus(bus) {
        m_environment = QProcessEnvironment::systemEnvironment();
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus.address());
        m_process.setProcessEnvironment(m_environment);
        m_process.start(QStringLiteral("dunst"), {});
        QDBusConnection probe = bus.connect(QStringLiteral("vesk-dunst-probe"));
        m_running = waitUntil([&] { return probe.interface()->isServiceRegistered(QString::fromLatin1(DesktopNotifier::kService)); });
    }
    ~Dunst() {
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }
    bool isRunning() const { return m_running; }
    QString log() { return QString::fromUtf8(m_process.readAllStandardError()); }

    // `dunstctl <arguments>`; its standard output, none when it failed.
    std::optional<QString> ctl(const QStringList& arguments) {
        QProcess ctl;
        ctl.setProcessEnvironment(m_environment);
        ctl.start(QStringLiteral("dunstctl"), arguments);
        if (!waitUntil([&] { return ctl.state() == QProcess::NotRunning; }) || ctl.exitCode() != 0)
            return std::nullopt;
        return QString::fromUtf8(ctl.readAllStandardOutput());
    }

private:
    vesk::test::PrivateSessionBus& m_bus;
    QProcessEnvironment m_environment;
    QProcess m_process;
    bool m_running = false;
};

} // namespace

TEST(DesktopNotifier, ShowsNotificationsAndReportsTheirActionsAndClosing) {
    vesk::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    Dunst dunst(bus);
    ASSERT_TRUE(dunst.isRunning()) << dunst.log().toStdString();

    DesktopNotifier notifier(bus.connect(QStringLiteral("vesk-app")));
    std::optional<vesk::Result<QStringList>> capabilities;
    notifier.capabilities([&](vesk::Result<QStringList> answer) { capabilities = std::move(answer); });
    ASSERT_TRUE(waitUntil([&] { return capabilities.has_value(); }));
    ASSERT_TRUE(capabilities->has_value()) << capabilities->error().description.toStdString();
    EXPECT_TRUE((*capabilities)->contains(QStringLiteral("actions")));

    std::vector<std::pair<uint, QString>> actions;
    std::vector<std::pair<uint, DesktopNotifier::CloseReason>> closings;
    QObject::connect(&notifier, &DesktopNotifier::actionInvoked, [&](uint id, const QString& key) { actions.emplace_back(id, key); });
    QObject::connect(&notifier, &DesktopNotifier::notificationClosed,
                     [&](uint id, DesktopNotifier::CloseReason reason) { closings.emplace_back(id, reason); });

    std::optional<vesk::Result<uint>> shown;
    notifier.notify({.summary = QStringLiteral("Vesk test: capture saved"),
                     .body = QStringLiteral("Click to open it."),
                     .actions = {{QStringLiteral("default"), QStringLiteral("Open")}, {QStringLiteral("reveal"), QStringLiteral("Show")}},
                     .timeoutMs = 0},
                    [&](vesk::Result<uint> id) { shown = std::move(id); });
    ASSERT_TRUE(waitUntil([&] { return shown.has_value(); }));
    ASSERT_TRUE(shown->has_value()) << shown->error().description.toStdString();
    const uint id = **shown;

    // The user clicks it (dunst invokes the default action), then dismisses it.
    ASSERT_TRUE(dunst.ctl({QStringLiteral("action"), QStringLiteral("0")}));
    ASSERT_TRUE(waitUntil([&] { return !actions.empty(); })) << dunst.log().toStdString();
    EXPECT_EQ(actions, (std::vector<std::pair<uint, QString>>{{id, QStringLiteral("default")}}));
    ASSERT_TRUE(dunst.ctl({QStringLiteral("close")}));
    ASSERT_TRUE(waitUntil([&] { return !closings.empty(); }));
    EXPECT_EQ(closings.front(), std::make_pair(id, DesktopNotifier::CloseReason::dismissed));

    const auto history = dunst.ctl({QStringLiteral("history")});
    ASSERT_TRUE(history);
    EXPECT_TRUE(history->contains(QStringLiteral("Vesk test: capture saved"))) << history->toStdString();

    // Closed from here.
    shown.reset();
    notifier.notify({.summary = QStringLiteral("second"), .timeoutMs = 0}, [&](vesk::Result<uint> r) { shown = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return shown && shown->has_value(); }));
    notifier.close(**shown);
    ASSERT_TRUE(waitUntil([&] { return closings.size() == 2; }));
    EXPECT_EQ(closings.back(), std::make_pair(**shown, DesktopNotifier::CloseReason::closedByCall));
}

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
