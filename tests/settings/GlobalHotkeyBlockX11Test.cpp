// The General page's global hot key block on the X server with the real X11 backend: keys
// recorded through XTEST are grabbed and then work from anywhere, keys another X client
// holds are refused and the old ones keep working, and the command texts are copied for
// another client to read.
#include "SettingsWindowFixture.h"

#include "foundation/Defaults.h"
#include "foundation/GlobalHotkeyBindings.h"
#include "platform/portal/PortalGlobalHotkeys.h"
#include "platform/x11/X11GlobalHotkeys.h"
#include "settings/view/ShortcutField.h"
#include "support/FakePortal.h"
#include "support/PrivateSessionBus.h"
#include "support/ScreenGrab.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>

#include <X11/keysym.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <cstdlib>

namespace vesk {
namespace {

using namespace std::chrono_literals;

using test::waitUntil;

const QString kArea = QStringLiteral("vesk://capture?mode=area");
const QString kFullscreen = QStringLiteral("vesk://capture?mode=fullscreen");
const QString kWindow = QStringLiteral("vesk://capture?mode=window");
constexpr Qt::KeyboardModifiers kCtrlAlt = Qt::ControlModifier | Qt::AltModifier;

QWidget* commandRow(const QString& id) {
    QWidget* page = test::SettingsWindowFixture::root()->currentPage();
    return page ? page->findChild<QWidget*>(QStringLiteral("captureCommandRow.") + id) : nullptr;
}

template <typename T = QWidget>
T* inRow(const QString& id, const char* name) {
    QWidget* row = commandRow(id);
    return row ? row->findChild<T*>(QLatin1String(name)) : nullptr;
}

// Clicks the row's recorder and types `keysym` until it records something. A loaded
// display can lose a key typed the moment the field took the focus, and the rows may be
// built again after the last answer, taking the focus with the old recorder: each attempt
// finds the row's recorder afresh.
// The fixture's window helpers, for the free function below.
struct WindowHelpers : test::SettingsWindowFixture {
    using SettingsWindowFixture::centreOf;
    using SettingsWindowFixture::scrollIntoView;
};

bool recordInRow(test::XTestInput& input, const QString& id, std::uint32_t keysym, Qt::KeyboardModifiers modifiers) {
    for (int attempt = 0; attempt < 3; ++attempt) {
        QPointer<HotkeyRecorder> recorder = inRow<HotkeyRecorder>(id, "hotkeyRecorder");
        if (!recorder || !WindowHelpers::scrollIntoView(recorder))
            return false;
        input.click(WindowHelpers::centreOf(recorder));
        const auto focused = [&] {
            return recorder && (recorder->hasFocus() || (recorder->focusProxy() && recorder->focusProxy()->hasFocus()));
        };
        if (!waitUntil(focused, 15s))
            continue;
        int answers = 0;
        QObject context;
        QObject::connect(recorder, &HotkeyRecorder::recorded, &context, [&answers] { ++answers; });
        QObject::connect(recorder, &HotkeyRecorder::clearRequested, &context, [&answers] { ++answers; });
        input.key(keysym, modifiers);
        if (waitUntil([&] { return answers > 0; }, 15s))
            return true;
    }
    return false;
}

QString rowMessage(const QString& id) {
    auto* label = inRow<QLabel>(id, "hotkeyMessage");
    return label && label->isVisible() ? label->text() : QString();
}

QString storedHotkeys() {
    const Defaults again(Cfg::shared().defaults().filePath());
    return again.string(QLatin1String(GlobalHotkeyBindings::kKey)).value_or(QStringLiteral("none"));
}


// Another client of the X server, which may hold a key before we ask for it.
struct OtherClient {
    xcb_connection_t* conn = xcb_connect(nullptr, nullptr);
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(conn)).data->root;
    ~OtherClient() { xcb_disconnect(conn); }

    bool grab(xcb_keysym_t keysym, std::uint16_t modifiers) {
        xcb_key_symbols_t* symbols = xcb_key_symbols_alloc(conn);
        xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
        xcb_generic_error_t* error =
            xcb_request_check(conn, xcb_grab_key_checked(conn, 1, root, modifiers, codes[0], XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(codes);
        xcb_key_symbols_free(symbols);
        std::free(error);
        return error == nullptr;
    }
};

class GlobalHotkeyBlock : public test::SettingsWindowFixture {
protected:
    void SetUp() override {
        // The stored keys as a user's first start has them, unless a test stores others.
        Cfg::shared().defaults().remove(QLatin1String(GlobalHotkeyBindings::kKey));
        auto made = x11::X11GlobalHotkeys::create();
        ASSERT_TRUE(made.has_value());
        hotkeys = std::move(*made);
        QObject::connect(hotkeys.get(), &GlobalHotkeys::activated, [this](const QString& id) { activations << id; });
        SettingsWindowFixture::SetUp();
    }
    void TearDown() override {
        SettingsWindowFixture::TearDown();
        hotkeys.reset();
        Cfg::shared().defaults().remove(QLatin1String(GlobalHotkeyBindings::kKey));
    }
    SettingsServices services() override {
        SettingsServices s = SettingsWindowFixture::services();
        s.globalHotkeys = hotkeys.get();
        return s;
    }

    // Bound as the application binds them at launch (or `bound`), then the window on the
    // General page.
    bool showBlock(std::optional<std::vector<HotkeyBinding>> bound = std::nullopt) {
        hotkeys->setBindings(bound ? *bound : GlobalHotkeyBindings::load(Cfg::shared().defaults()));
        return showWindow(SettingsTab::settings) && commandRow(kArea);
    }

    void record(const QString& id, std::uint32_t keysym, Qt::KeyboardModifiers modifiers) {
        ASSERT_TRUE(recordInRow(input, id, keysym, modifiers)) << id.toStdString();
    }

    std::unique_ptr<x11::X11GlobalHotkeys> hotkeys;
    QStringList activations;
};

TEST_F(GlobalHotkeyBlock, ARecordedKeyIsGrabbedStoredAndWorks) {
    ASSERT_TRUE(showBlock());
    EXPECT_EQ(inRow<HotkeyRecorder>(kArea, "hotkeyRecorder")->keySequence(), QKeySequence(QStringLiteral("Ctrl+Shift+4")));
    EXPECT_EQ(inRow<QLabel>(kArea, "captureCommandLabel")->text(), QStringLiteral("Area / Window"));
    EXPECT_FALSE(root()->findChild<QLabel*>(QStringLiteral("globalHotkeyStatus"))->isVisible()) << "keys can be bound here";

    record(kArea, XK_k, kCtrlAlt);
    ASSERT_TRUE(waitUntil([] { return storedHotkeys().contains(QStringLiteral("\"Ctrl+Alt+K\"")); })) << storedHotkeys().toStdString();
    EXPECT_TRUE(storedHotkeys().contains(kArea)) << storedHotkeys().toStdString();
    EXPECT_EQ(inRow<HotkeyRecorder>(kArea, "hotkeyRecorder")->keySequence(), QKeySequence(QStringLiteral("Ctrl+Alt+K")));
    EXPECT_EQ(rowMessage(kArea), QString());

    // Pressed with the focus still in the recorder, it reaches the grab like anywhere else.
    input.key(XK_k, kCtrlAlt);
    ASSERT_TRUE(waitUntil([&] { return activations.contains(kArea); })) << activations.join(u' ').toStdString();

    // Backspace clears: stored unbound, the key let go.
    record(kArea, XK_BackSpace, {});
    ASSERT_TRUE(waitUntil([] { return !storedHotkeys().contains(QStringLiteral("Ctrl+Alt+K")); })) << storedHotkeys().toStdString();
    EXPECT_FALSE(storedHotkeys().contains(kArea)) << storedHotkeys().toStdString();
    EXPECT_TRUE(inRow<HotkeyRecorder>(kArea, "hotkeyRecorder")->keySequence().isEmpty());

    // With the window gone the keys go to no window: only the grabs see them.
    controller().window()->close();
    input.key(XK_k, kCtrlAlt);
    input.key(XK_4, Qt::ControlModifier | Qt::ShiftModifier);
    input.key(XK_3, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return activations.contains(kFullscreen); }));
    EXPECT_EQ(activations, (QStringList{kArea, kFullscreen}));
}

TEST_F(GlobalHotkeyBlock, KeysThatCannotBeHadAreRefusedAndTheOldOnesKeepWorking) {
    // Another program holds Ctrl+Alt+J with Num Lock on. A key it holds in every state never
    // reaches our window at all; this one does, and our grab of it is refused.
    OtherClient other;
    ASSERT_TRUE(other.grab(XK_j, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_2));
    // A key stored for the window capture that was not bound (one a user cannot press into
    // the recorder while it is grabbed): the block knows it as ours all the same.
    GlobalHotkeyBindings::store(Cfg::shared().defaults(), {{kArea, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_4)},
                                                           {kFullscreen, QKeyCombination(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_3)},
                                                           {kWindow, QKeyCombination(kCtrlAlt, Qt::Key_L)}});
    ASSERT_TRUE(showBlock(GlobalHotkeyBindings::defaults()));
    const QString before = storedHotkeys();

    // Another of our commands holds it: the conflict alert names that command.
    record(kFullscreen, XK_l, kCtrlAlt);
    QMessageBox* alert = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("shortcutConflictAlert") && top->isVisible())
                alert = qobject_cast<QMessageBox*>(top);
        return alert && QApplication::activeWindow() == alert;
    }));
    EXPECT_EQ(alert->text(), QStringLiteral("Shortcut conflict"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Key \"Ctrl+Alt+L\" is already used by Capture Window."));
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([] { return !QApplication::activeModalWidget(); }));
    EXPECT_EQ(storedHotkeys(), before);

    // Held by another program: said in red in the row, nothing stored, the old key works.
    record(kFullscreen, XK_j, kCtrlAlt);
    ASSERT_TRUE(waitUntil([] { return rowMessage(kFullscreen).endsWith(QStringLiteral(" is already used by another application.")); }))
        << rowMessage(kFullscreen).toStdString();
    EXPECT_TRUE(rowMessage(kFullscreen).startsWith(QStringLiteral("Ctrl+Alt+J")));
    if (const QString keep = qEnvironmentVariable("VESK_KEEP_GRABS"); !keep.isEmpty())
        test::ScreenGrab().grabWidget(*controller().window()).save(keep + QStringLiteral("/hotkey-taken.png"));
    EXPECT_EQ(inRow<HotkeyRecorder>(kFullscreen, "hotkeyRecorder")->keySequence(), QKeySequence(QStringLiteral("Ctrl+Shift+3")));
    EXPECT_EQ(storedHotkeys(), before);
    input.key(XK_3, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(waitUntil([&] { return activations.contains(kFullscreen); }));

    // No modifier: refused before any grab.
    record(kFullscreen, XK_k, {});
    ASSERT_TRUE(waitUntil([] { return rowMessage(kFullscreen) == QStringLiteral("Use Ctrl, Alt or Super with the key."); }));
    EXPECT_EQ(storedHotkeys(), before);

    EXPECT_EQ(activations, QStringList{kFullscreen});
}

TEST_F(GlobalHotkeyBlock, ACommandIsCopiedAndItsBadgeFadesASecondAfterTheLatestClick) {
    ASSERT_TRUE(showBlock());
    auto* text = inRow<QLabel>(kFullscreen, "captureCommandText");
    auto* badge = inRow<QLabel>(kFullscreen, "copiedBadge");
    ASSERT_TRUE(text && badge);
    auto* fade = qobject_cast<QGraphicsOpacityEffect*>(badge->graphicsEffect());
    ASSERT_NE(fade, nullptr);
    EXPECT_EQ(fade->opacity(), 0.0);
    ASSERT_TRUE(scrollIntoView(text));

    input.click(centreOf(text));
    ASSERT_TRUE(waitUntil([&] { return fade->opacity() == 1.0; }));
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    ASSERT_TRUE(xclip.waitForStarted());
    ASSERT_TRUE(waitUntil([&] { return xclip.state() == QProcess::NotRunning; }));
    EXPECT_EQ(xclip.readAllStandardOutput(), QByteArray(R"(xdg-open "vesk://capture?mode=fullscreen")"));

    // A second click half a second later: the first click's second passes and the badge stays.
    clock.advance(500ms);
    QGuiApplication::clipboard()->clear();
    // A little to the side: the same spot this soon would be a double click, which selects.
    input.click(centreOf(text) + QPointF(30, 0));
    ASSERT_TRUE(waitUntil([] { return !QGuiApplication::clipboard()->text().isEmpty(); }));
    clock.advance(600ms);
    EXPECT_FALSE(waitUntil([&] { return fade->opacity() < 1.0; }, 300ms));
    clock.advance(400ms);
    EXPECT_TRUE(waitUntil([&] { return fade->opacity() == 0.0; }));
}


// On a desktop that hands out global keys through the portal, the answer comes later.
class PortalHotkeyBlock : public test::SettingsWindowFixture {
protected:
    void SetUp() override {
        Cfg::shared().defaults().remove(QLatin1String(GlobalHotkeyBindings::kKey));
        ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
        portal = std::make_unique<test::FakePortal>(bus.address(), nullptr, /*withGlobalShortcuts=*/true);
        ASSERT_TRUE(portal->isRegistered());
        hotkeys = std::make_unique<PortalGlobalHotkeys>(bus.connect(QStringLiteral("vesk-settings")));
        SettingsWindowFixture::SetUp();
    }
    void TearDown() override {
        SettingsWindowFixture::TearDown();
        hotkeys.reset();
        portal.reset();
        Cfg::shared().defaults().remove(QLatin1String(GlobalHotkeyBindings::kKey));
    }
    SettingsServices services() override {
        SettingsServices s = SettingsWindowFixture::services();
        s.globalHotkeys = hotkeys.get();
        return s;
    }
    void record(const QString& id, std::uint32_t keysym, Qt::KeyboardModifiers modifiers) {
        ASSERT_TRUE(recordInRow(input, id, keysym, modifiers)) << id.toStdString();
    }

    test::PrivateSessionBus bus;
    std::unique_ptr<test::FakePortal> portal;
    std::unique_ptr<PortalGlobalHotkeys> hotkeys;
};

TEST_F(PortalHotkeyBlock, KeysWaitForTheDesktopAndAreStoredOnlyOnceItBindsThem) {
    hotkeys->setBindings(GlobalHotkeyBindings::defaults());
    ASSERT_TRUE(waitUntil([&] { return hotkeys->state(kArea) == GlobalHotkeys::State::bound; }));
    ASSERT_TRUE(showWindow(SettingsTab::settings));

    // One that answers: bound, then stored.
    record(kArea, XK_m, kCtrlAlt);
    ASSERT_TRUE(waitUntil([] { return storedHotkeys().contains(QStringLiteral(R"("vesk://capture?mode=area":"Ctrl+Alt+M")")); }))
        << storedHotkeys().toStdString();
    EXPECT_EQ(rowMessage(kArea), QString());
    EXPECT_EQ(portal->lastShortcuts().value(kArea).toString(), QStringLiteral("CTRL+ALT+m"));

    // Refused by the desktop: said in red, nothing stored, the previous set asked for again.
    portal->setUnboundShortcuts({kArea});
    record(kArea, XK_n, kCtrlAlt);
    ASSERT_TRUE(waitUntil([] { return rowMessage(kArea) == QStringLiteral("Ctrl+Alt+N is already used by another application."); }))
        << rowMessage(kArea).toStdString();
    EXPECT_TRUE(storedHotkeys().contains(QStringLiteral("Ctrl+Alt+M"))) << storedHotkeys().toStdString();
    EXPECT_TRUE(waitUntil([&] { return portal->lastShortcuts().value(kArea).toString() == QStringLiteral("CTRL+ALT+m"); }));

    // A desktop that stops answering: the row keeps waiting, nothing new is stored. Last, as
    // the backend gives up on such a desktop after a while.
    portal->setUnboundShortcuts({});
    portal->setTiming(test::FakePortal::Timing::never);
    record(kArea, XK_k, kCtrlAlt);
    ASSERT_TRUE(waitUntil([] { return rowMessage(kArea) == QStringLiteral("Waiting for the desktop..."); }));
    EXPECT_FALSE(waitUntil([] { return rowMessage(kArea) != QStringLiteral("Waiting for the desktop..."); }, 300ms));
    EXPECT_TRUE(storedHotkeys().contains(QStringLiteral("Ctrl+Alt+M"))) << storedHotkeys().toStdString();
}

} // namespace
} // namespace vesk
