/*
 * Runs the global hotkeys against a fake desktop portal on a private session bus. setBindings only
 * starts the exchange: the states are pending until the portal has answered, and the tests poll
 * settled() before reading them. Activations count only from the portal itself and only for the
 * current session, which a new set of bindings replaces. The last test needs no bus and checks
 * just the trigger text.
 */
#include "foundation/GlobalHotkeyBindings.h"
#include "platform/portal/PortalGlobalHotkeys.h"

#include "support/FakePortal.h"
#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"

#include <QDBusMessage>
#include <QDBusObjectPath>

#include <gtest/gtest.h>

using namespace std::chrono_literals;
using vesk::GlobalHotkeys;
using vesk::test::waitUntil;

namespace {

const QString kArea = QStringLiteral("vesk://capture?mode=area");
const QString kFullscreen = QStringLiteral("vesk://capture?mode=fullscreen");

// Any state but pending counts as an answer, refusals included. An empty set is not settled, so a
// wait cannot pass before there are bindings to judge.
bool settled(const GlobalHotkeys& hotkeys) {
    for (const auto& [id, state] : hotkeys.states())
        if (state == GlobalHotkeys::State::pending)
            return false;
    return !hotkeys.states().empty();
}

} // namespace

TEST(PortalGlobalHotkeys, BindsThroughThePortalAndReportsActivations) {
    vesk::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    vesk::test::FakePortal portal(bus.address(), nullptr, /*withGlobalShortcuts=*/true);
    ASSERT_TRUE(portal.isRegistered());

    vesk::PortalGlobalHotkeys hotkeys(bus.connect(QStringLiteral("vesk-app")));
    QStringList activations;
    QObject::connect(&hotkeys, &GlobalHotkeys::activated, [&](const QString& id) { activations << id; });
    hotkeys.setBindings(vesk::GlobalHotkeyBindings::defaults());
    // The event loop has not run since the call, so the portal's answer cannot have been handled
    // yet.
    EXPECT_EQ(hotkeys.state(kArea), GlobalHotkeys::State::pending);
    ASSERT_TRUE(waitUntil([&] { return settled(hotkeys); }));
    EXPECT_EQ(hotkeys.state(kArea), GlobalHotkeys::State::bound);
    EXPECT_EQ(hotkeys.state(kFullscreen), GlobalHotkeys::State::bound);
    EXPECT_EQ(portal.lastShortcuts(), (QVariantMap{{kArea, QStringLiteral("CTRL+SHIFT+4")}, {kFullscreen, QStringLiteral("CTRL+SHIFT+3")}}));
    // Kept because lastSession() moves on with the next binding, and the checks below need the
    // replaced session.
    const QString session = portal.lastSession();

    // Only the portal's activations of our session count.
    QDBusConnection impostor = bus.connect(QStringLiteral("vesk-impostor"));
    QDBusMessage forged = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                     QStringLiteral("org.freedesktop.portal.GlobalShortcuts"), QStringLiteral("Activated"));
    // Path, interface, session and shortcut are all right; only the sender is wrong, so nothing
    // but a check of the sender can drop this signal.
    forged << QVariant::fromValue(QDBusObjectPath(session)) << kArea << qulonglong(0) << QVariantMap();
    ASSERT_TRUE(impostor.send(forged));
    // Here the sender is right and the session is not.
    ASSERT_TRUE(portal.activateShortcut(kArea, QStringLiteral("/org/freedesktop/portal/desktop/session/other/s")));
    // The genuine activation goes last and uses the other shortcut, so the list shows which of the
    // three signals got through.
    ASSERT_TRUE(portal.activateShortcut(kFullscreen));
    ASSERT_TRUE(waitUntil([&] { return !activations.isEmpty(); }));
    EXPECT_FALSE(waitUntil([&] { return activations.size() > 1; }, 200ms));
    EXPECT_EQ(activations, QStringList{kFullscreen});

    // A new set replaces the session; what the desktop leaves unbound is reported taken.
    portal.setUnboundShortcuts({kArea});
    hotkeys.setBindings(vesk::GlobalHotkeyBindings::defaults());
    // This relies on setBindings putting the states back to pending before it returns; with the
    // old ones still in place the wait would end at once.
    ASSERT_TRUE(waitUntil([&] { return settled(hotkeys); }));
    EXPECT_EQ(hotkeys.state(kArea), GlobalHotkeys::State::taken);
    EXPECT_EQ(hotkeys.state(kFullscreen), GlobalHotkeys::State::bound);
    EXPECT_TRUE(portal.closedSessions().contains(session));
    EXPECT_NE(portal.lastSession(), session);

    // The old session's activations no longer count.
    ASSERT_TRUE(portal.activateShortcut(kFullscreen, session));
    // The session is the current one, but the desktop left this shortcut unbound, so its
    // activation is dropped as well. The list still holds the one entry from before.
    ASSERT_TRUE(portal.activateShortcut(kArea));
    EXPECT_FALSE(waitUntil([&] { return activations.size() > 1; }, 200ms));
}

// Without the GlobalShortcuts interface the bindings must end as unavailable instead of staying
// pending, with a reason that points the user to the keyboard settings. The fake's call count of 0
// shows that no request was tried.
TEST(PortalGlobalHotkeys, APortalWithoutGlobalShortcutsMakesThemUnavailable) {
    vesk::test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    vesk::test::FakePortal portal(bus.address());
    ASSERT_TRUE(portal.isRegistered());

    vesk::PortalGlobalHotkeys hotkeys(bus.connect(QStringLiteral("vesk-app")));
    hotkeys.setBindings(vesk::GlobalHotkeyBindings::defaults());
    ASSERT_TRUE(waitUntil([&] { return settled(hotkeys); }));
    EXPECT_EQ(hotkeys.state(kArea), GlobalHotkeys::State::unavailable);
    EXPECT_EQ(hotkeys.state(kFullscreen), GlobalHotkeys::State::unavailable);
    EXPECT_TRUE(hotkeys.unavailableReason().contains(QStringLiteral("keyboard settings"))) << hotkeys.unavailableReason().toStdString();
    EXPECT_EQ(portal.callCount(), 0);
}

TEST(PortalGlobalHotkeys, TriggersUseTheShortcutsSpecificationNames) {
    struct Case {
        QKeyCombination keys;
        const char* trigger;
    };
    // Meta is written as LOGO, and the modifiers come in a fixed order since the flags themselves
    // have none: Meta and Alt with A give ALT+LOGO+a. The letter is lower case because Shift is
    // spelled out separately. A key without a trigger name gives an empty string.
    const Case cases[] = {
        {QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_3), "CTRL+SHIFT+3"},
        {QKeyCombination(Qt::MetaModifier | Qt::AltModifier, Qt::Key_A), "ALT+LOGO+a"},
        {QKeyCombination(Qt::NoModifier, Qt::Key_Print), "Print"},
        {QKeyCombination(Qt::ShiftModifier, Qt::Key_F12), "SHIFT+F12"},
        {QKeyCombination(Qt::ControlModifier, Qt::Key_Eacute), ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vesk::PortalGlobalHotkeys::triggerOf(c.keys), QString::fromLatin1(c.trigger));
}
