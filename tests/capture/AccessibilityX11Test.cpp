// Snap areas and scroll targets from a real accessibility tree: a private session bus with the
// accessibility bus launcher, and a small Qt application as another process whose text edit,
// table and list sit at known places.
#include "OverlayX11Fixture.h"

#include "capture/ScreenCaptureSvc.h"
#include "platform/atspi/AccessibilityScanQueue.h"
#include "support/PrivateSessionBus.h"

#include <QDBusMessage>
#include <QDBusVariant>
#include <QElapsedTimer>
#include <QLineF>
#include <QFuture>
#include <QProcess>
#include <QProcessEnvironment>

#include <csignal>

namespace vesk::test {
namespace {

using namespace std::chrono_literals;

// The accessibility bus of a private session bus, switched on, and the probe application on it.
class AccessibleApp {
public:
    explicit AccessibleApp(const QPointF& clientAt) {
        if (!m_bus.isRunning()) {
            m_error = m_bus.startError();
            return;
        }
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_bus.address());
        // The launcher keeps "accessibility on" in GSettings; without a settings service on
        // the private bus it keeps it in memory.
        QProcessEnvironment launcherEnv = env;
        launcherEnv.insert(QStringLiteral("GSETTINGS_BACKEND"), QStringLiteral("memory"));
        m_launcher.setProcessEnvironment(launcherEnv);
        m_launcher.start(QStringLiteral("/usr/libexec/at-spi-bus-launcher"), {QStringLiteral("--launch-immediately")});
        m_session = m_bus.connect(QStringLiteral("atspi-test-session"));
        const bool announced = waitUntil([&] {
            QDBusMessage set = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Set"));
            set << QStringLiteral("org.a11y.Status") << QStringLiteral("IsEnabled") << QVariant::fromValue(QDBusVariant(true));
            return m_session.call(set, QDBus::Block, 500).type() == QDBusMessage::ReplyMessage;
        });
        if (!announced) {
            m_error = QStringLiteral("the accessibility bus launcher did not answer");
            return;
        }
        env.insert(QStringLiteral("QT_LINUX_ACCESSIBILITY_ALWAYS_ON"), QStringLiteral("1"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.remove(QStringLiteral("QT_SCREEN_SCALE_FACTORS"));
        m_app.setProcessEnvironment(env);
        const QPoint native = XTestInput::toNative(clientAt);
        m_app.start(QStringLiteral(VESK_ACCESSIBLE_TEST_APP),
                    {QStringLiteral("--at"), QStringLiteral("%1,%2").arg(native.x()).arg(native.y())});
        if (!waitUntil([&] { return m_app.canReadLine(); }) || m_app.readLine().trimmed() != "ready")
            m_error = QStringLiteral("the probe application did not start: ") + QString::fromUtf8(m_app.readAllStandardError());
    }

    ~AccessibleApp() {
        resume();
        for (QProcess* p : {&m_app, &m_launcher}) {
            p->terminate();
            if (!p->waitForFinished(3000))
                p->kill();
            p->waitForFinished(3000);
        }
    }

    QString error() const { return m_error; }
    QDBusConnection session() const { return m_session; }
    std::int64_t pid() const { return m_app.processId(); }
    void command(const QByteArray& line) {
        m_app.write(line + '\n');
        waitUntil([&] { return m_app.canReadLine(); });
        m_app.readLine();
    }
    void stop() { ::kill(pid_t(pid()), SIGSTOP); }
    void resume() {
        if (m_app.state() == QProcess::Running)
            ::kill(pid_t(pid()), SIGCONT);
    }

private:
    PrivateSessionBus m_bus;
    QDBusConnection m_session{QString()};
    QProcess m_launcher;
    QProcess m_app;
    QString m_error;
};

class AccessibilityX11 : public OverlayX11 {
protected:
    void SetUp() override {
        OverlayX11::SetUp();
        m_at = QPointF(leftScreen()->geometry().topLeft()) + QPointF(100, 100);
        m_app = std::make_unique<AccessibleApp>(m_at);
        ASSERT_TRUE(m_app->error().isEmpty()) << m_app->error().toStdString();
        m_queue = std::make_unique<atspi::AccessibilityScanQueue>(m_app->session());
        // A loaded test machine answers D-Bus calls slowly: the searches get room here, and
        // the test of the deadline puts the application's own back.
        m_queue->setDeadlines(5s, 5s);
        // The window as the X server lists it, once the window manager shows it.
        ASSERT_TRUE(waitUntil([&] {
            auto list = ScreenCaptureSvc::listShareableWindows();
            waitUntil([&] { return list.isFinished(); });
            for (const ShareableWindow& w : list.result())
                if (w.info.pid == m_app->pid()) {
                    m_window = w;
                    return true;
                }
            return false;
        }));
        // The application registers on the accessibility bus shortly after it shows.
        ASSERT_TRUE(waitUntil([&] { return snapArea(textEdit().center()).has_value(); }, 15s));
    }

    void TearDown() override {
        m_queue.reset();
        m_app.reset();
        OverlayX11::TearDown();
    }

    // The probe's widgets in global logical coordinates (its window is not scaled).
    QRectF textEdit() const { return QRectF(m_at + QPointF(20, 20), QSizeF(400, 300)); }
    QRectF table() const { return QRectF(m_at + QPointF(440, 20), QSizeF(400, 300)); }
    atspi::AccessibleWindowHint hint() const {
        return {m_app->pid(), m_window.info.title, m_window.frame, m_window.clientFrame};
    }

    template <typename T, typename Start>
    std::optional<T> await(Start start) {
        std::optional<std::optional<T>> got;
        start([&](std::optional<T> value) { got = std::move(value); });
        waitUntil([&] { return got.has_value(); }, 10s);
        return got ? *got : std::nullopt;
    }
    std::optional<atspi::AccessibilitySnapArea> snapArea(const QPointF& at) {
        return await<atspi::AccessibilitySnapArea>([&](auto done) { m_queue->locateSnapArea(m_app->pid(), at, hint(), &m_context, done); });
    }

    // Waits until the overlay has seen the pointer at `at` (global) and the scan that move
    // asked for, if any, has come back.
    static void reachedWithItsScan(const RegionSelectionView& view, const QPointF& at) {
        const QPointF inView = at - QPointF(leftScreen()->geometry().topLeft());
        waitUntil([&] {
            const std::optional<QPointF> seen = view.model().currentMousePos();
            return seen && QLineF(*seen, inView).length() < 1.5 && !view.model().accessibilityScanInFlight();
        }, 5s);
    }

    QPointF m_at;
    std::unique_ptr<AccessibleApp> m_app;
    std::unique_ptr<atspi::AccessibilityScanQueue> m_queue;
    ShareableWindow m_window;
    QObject m_context;
};

TEST_F(AccessibilityX11, HoveringTheTextEditSnapsToIt) {
    const auto area = snapArea(textEdit().center());
    ASSERT_TRUE(area);
    // Qt shows the text through a viewport inside the edit: the visible text area, without
    // the scroll bar, as the rules prefer the innermost area.
    EXPECT_TRUE(textEdit().contains(area->frame)) << "within the text edit";
    EXPECT_GT(area->frame.width() * area->frame.height(), 0.9 * 400 * 300);
    const auto onTable = snapArea(table().center());
    ASSERT_TRUE(onTable);
    EXPECT_EQ(onTable->frame, table());
    EXPECT_EQ(onTable->role, QStringLiteral("AXTable"));

    // Through the overlay: hovering gives the accessibility area once its scan is back.
    m_selection->setSnapAreaScanner(m_queue.get());
    m_input.moveTo(textEdit().center());
    presentScreenshot();
    RegionSelectionView* view = viewOn(leftScreen());
    ASSERT_TRUE(waitUntil([&] { return view->model().cachedAccessibilityArea().has_value(); }));
    m_input.moveTo(textEdit().center() + QPointF(1, 1));
    const QRectF expected = area->frame.translated(-QPointF(leftScreen()->geometry().topLeft()));
    ASSERT_TRUE(waitUntil([&] { return view->model().hoveredRegion() && view->model().hoveredRegion()->rect == expected; }));
    EXPECT_TRUE(view->model().hoveredRegion()->title.startsWith(QStringLiteral("Content Area: ")));

    // The table is a scrollable area: it offers the one-click scroll button.
    // The area found for the pointer's cell takes effect at the next move within it.
    const QRectF tableInView = table().translated(-QPointF(leftScreen()->geometry().topLeft()));
    int moves = 0;
    ASSERT_TRUE(waitUntil([&] {
        const QPointF to = table().center() + QPointF(++moves % 2, 0);
        m_input.moveTo(to);
        reachedWithItsScan(*view, to);
        return view->model().hoveredRegion() && view->model().hoveredRegion()->rect == tableInView;
    }));
    EXPECT_TRUE(view->model().hoveredRegion()->isScrollable);
    EXPECT_TRUE(view->model().scrollShortcutButtonRect());
    m_input.click(table().center());
    ASSERT_TRUE(waitCompleted());
    EXPECT_EQ(m_result, Result::region(displayIdOf(leftScreen()), table()));
}

TEST_F(AccessibilityX11, TheTextEditScrollsToItsEnd) {
    const std::vector<atspi::AccessibleWindowHint> windows{hint()};
    const QRectF within = textEdit().adjusted(-12, -12, 12, 12);
    const auto target = await<atspi::AccessibilityScrollTarget>([&](auto done) {
        m_queue->locateScrollTarget(textEdit().center(), std::nullopt, within, windows, &m_context, done);
    });
    ASSERT_TRUE(target);
    EXPECT_EQ(target->frame, textEdit());
    EXPECT_EQ(target->pid, m_app->pid());
    ASSERT_TRUE(target->verticalScrollBar) << "the text edit's vertical bar";
    const auto atEnd = [&] {
        return await<bool>([&](auto done) { m_queue->isScrolledToEnd(*target, &m_context, done); });
    };
    EXPECT_EQ(atEnd(), false);
    m_app->command("end");
    ASSERT_TRUE(waitUntil([&] { return atEnd() == true; }));
}

TEST_F(AccessibilityX11, AStoppedApplicationGivesNothingWhileTheOverlayKeepsAnswering) {
    m_selection->setSnapAreaScanner(m_queue.get());
    m_input.moveTo(table().center());
    presentScreenshot();
    RegionSelectionView* view = viewOn(leftScreen());
    ASSERT_TRUE(view);
    // The running application answers (every new cell asks again until it has).
    int step = 0;
    ASSERT_TRUE(waitUntil([&] {
        if (!view->model().accessibilityScanInFlight() && !view->model().cachedAccessibilityArea()) {
            const QPointF to = table().center() + QPointF(8 * (++step % 10), 0);
            m_input.moveTo(to);
            reachedWithItsScan(*view, to);
        }
        return view->model().cachedAccessibilityArea().has_value();
    }));
    m_queue->setDeadlines(atspi::AccessibilityScanQueue::kSnapAreaDeadline, atspi::AccessibilityScanQueue::kScrollTargetDeadline);

    m_app->stop();
    const int asked = view->model().accessibilityScansAsked();
    m_input.moveTo(textEdit().center());
    ASSERT_TRUE(waitUntil([&] { return view->model().accessibilityScansAsked() > asked; }));
    QElapsedTimer clock;
    clock.start();
    // The pointer keeps moving, and the overlay follows it, while the scan waits on the
    // stopped application.
    int followedDuringTheScan = 0;
    for (int i = 1; i <= 5 && view->model().accessibilityScanInFlight(); ++i) {
        const QPointF at = textEdit().center() + QPointF(i * 3, 0);
        m_input.moveTo(at);
        ASSERT_TRUE(waitUntil([&] { return view->model().currentMousePos() == at - QPointF(leftScreen()->geometry().topLeft()); }));
        followedDuringTheScan += view->model().accessibilityScanInFlight();
    }
    EXPECT_GT(followedDuringTheScan, 0);
    ASSERT_TRUE(waitUntil([&] { return !view->model().accessibilityScanInFlight(); }, 3s));
    EXPECT_LT(clock.elapsed(), 1500) << "the scan gives up at its deadline";
    EXPECT_FALSE(view->model().cachedAccessibilityArea()) << "a search that ran out finds nothing";
}

} // namespace
} // namespace vesk::test
