// The recording panel's controller on a real X display under a window manager: where it
// places the panel, the window manager's view of it (above others, on every desktop,
// focused), Esc with XTEST in every state and in front of a popup or an alert, the
// application's other windows hidden and brought back, the alert of a refused device, and
// the consent alert of a recording link.
#include "recording/controls/LinkConsentAlert.h"
#include "recording/controls/PanelPlacement.h"
#include "recording/controls/RecordingPanel.h"
#include "recording/controls/RecordingPanelWindow.h"

#include "capture/OverlayStacking.h"
#include "foundation/AppLogger.h"
#include "platform/ScreenSource.h"

#include "support/LogLines.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XcbTestClient.h"
#include "support/recording/ScriptedRecordingFeed.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTemporaryDir>
#include <QTimer>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/xcb.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;
using K = RecordingPanelAction::Kind;

namespace {

// The widget must already have its native window, so call this only for a top-level window that
// has been shown; windowHandle() is null before that.
xcb_window_t idOf(const QWidget& w) { return xcb_window_t(w.windowHandle()->winId()); }
// The client area in global coordinates, without the window manager's frame. It also works for a
// child widget, which is how the tests find the point to click on a button.
QRect globalFrameOf(const QWidget& w) { return QRect(w.mapToGlobal(QPoint(0, 0)), w.size()); }

// A 32-bit property of one of our windows, read back from the server.
std::optional<std::uint32_t> cardinalProperty(xcb_window_t window, const char* name) {
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    // xcb hands over replies allocated with malloc, so they are released with free. The 0 for
    // only-if-exists makes the server create an unknown atom, so a name nobody has used yet still
    // gets an atom.
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
    std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(c, xcb_get_property(c, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1), nullptr), &std::free);
    // A property that is absent or has another type comes back with no value. The nullopt then
    // compares unequal to any number, so a caller can poll until the window manager has written
    // it.
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// Falls back to the primary screen when no screen has the name, so callers can use the result
// without a null check as long as a screen exists.
QScreen* screenNamed(const char* name) {
    for (QScreen* s : QGuiApplication::screens())
        if (s->name() == QLatin1String(name))
            return s;
    return QGuiApplication::primaryScreen();
}

// The frames keep the order of QGuiApplication::screens(), and indexOf below counts in that same
// list. placePanel takes the target as an index into these frames, so the two must stay in step.
std::vector<QRectF> availableFrames() {
    std::vector<QRectF> frames;
    for (QScreen* s : QGuiApplication::screens())
        frames.emplace_back(s->availableGeometry());
    return frames;
}

// The screen must be in the current list: the -1 Qt returns for an unknown one would turn into a
// huge index here.
std::size_t indexOf(QScreen* screen) {
    return std::size_t(QGuiApplication::screens().indexOf(screen));
}

} // namespace

// The feed is declared before the panel built on it, so it is destroyed after the panel. The
// action list is declared later and goes first, which is why TearDown dismisses the panel while
// the list its callback writes to still exists.
struct ControllerFixture : testing::Test {
    ScriptedRecordingFeed feed;
    std::unique_ptr<RecordingPanel> panel = std::make_unique<RecordingPanel>(feed, RecordingPanelView::DeviceListers{});
    std::vector<RecordingPanelAction> actions;
    XTestInput input;
    XcbTestClient client;

    void open(std::optional<QRectF> area = std::nullopt, std::optional<std::uint32_t> display = std::nullopt) {
        RecordingPanelConfiguration c;
        c.outputDimensions = QSizeF(1920, 1080);
        panel->show(c, display, area, {}, [this](const RecordingPanelAction& a) { actions.push_back(a); });
        ASSERT_TRUE(panel->isOpen());
        // Exposed alone is not enough: XTEST keys go to whichever window has the focus, so the
        // tests may type only once the panel is active.
        ASSERT_TRUE(waitUntil([&] {
            return panel->window()->windowHandle()->isExposed() && panel->window()->isActiveWindow();
        }));
    }
    // Widgets released with deleteLater wait for an event loop, and none runs between tests.
    // Sending the deferred deletes here destroys them before the next test looks at windows. A
    // test that has already dismissed the panel may still come through here.
    void TearDown() override {
        panel->dismiss();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool sent(K kind) const {
        return std::ranges::any_of(actions, [&](const RecordingPanelAction& a) { return a.kind == kind; });
    }
};

TEST_F(ControllerFixture, PlacedBesideTheAreaAboveOthersOnEveryDesktopAndFocused) {
    QScreen* left = screenNamed("VESK-LEFT");
    const QRect v = left->availableGeometry();
    // An area over the screen's bottom-right corner, with room above it only.
    const QRectF area(v.right() - 900, v.bottom() - 700, 880, 690);
    open(area, displayIdForName(left->name().toUtf8()));
    RecordingPanelWindow& window = *panel->window();
    // The expected point comes from placePanel with the live window size, so this checks what the
    // controller passes on: the screens, the target's index, the size and the area.
    const auto expected = panel::placePanel(availableFrames(), indexOf(left), QSizeF(window.size()), area);
    ASSERT_TRUE(expected);
    // The window manager may still move the window after it is mapped, so the position is polled
    // rather than read once.
    EXPECT_TRUE(waitUntil([&] { return globalFrameOf(window).topLeft() == expected->toPoint(); })) << globalFrameOf(window).x() << ","
                                                                                               << globalFrameOf(window).y();
    EXPECT_FALSE(QRectF(globalFrameOf(window)).intersects(area));

    const xcb_window_t id = idOf(window);
    EXPECT_TRUE(waitUntil([&] { return client.hasWmState(id, "_NET_WM_STATE_ABOVE"); }));
    // All bits set is the EWMH value for a window shown on every desktop.
    EXPECT_TRUE(waitUntil([&] { return cardinalProperty(id, "_NET_WM_DESKTOP") == 0xFFFFFFFFu; }));
    EXPECT_TRUE(waitUntil([&] { return client.activeWindow() == id; }));
    EXPECT_EQ(panel->windowId(), id);
    // The window manager keeps ABOVE: no warning about the level.
    EXPECT_EQ(loggedLines().count(QStringLiteral("[Recording] panel level 0 < 25, Restoring required .statusBar window level")), 0);

    // Kept above the selection overlay once it is lowered, and above the indicator.
    const std::vector<QWidget*> stacked = OverlayStacking::shared().windows();
    EXPECT_EQ(std::ranges::count(stacked, static_cast<QWidget*>(&window)), 1);
    // A window of another program raised later stays below.
    const xcb_window_t other = client.show(globalFrameOf(window).adjusted(-40, -40, 40, 40), qRgb(30, 160, 60), "later");
    // The other window reaches 40 past the panel on each side, so it would cover the panel
    // completely if the raise put it on top.
    client.raise(other);
    // The stacking list runs from bottom to top, so a later position is higher. Either window may
    // be missing from the list at first, hence the checks against end().
    EXPECT_TRUE(waitUntil([&] {
        const auto order = client.stacking();
        const auto p = std::ranges::find(order, id), o = std::ranges::find(order, other);
        return p != order.end() && o != order.end() && p > o;
    }));
}

TEST_F(ControllerFixture, DismissGivesBackWhatShowTook) {
    int dismissed = 0;
    panel->setOnDismiss([&] { ++dismissed; });
    open();
    EXPECT_GT(feed.listeners(), 0);
    // The QPointer turns null when the window is destroyed. That happens only with the deferred
    // deletes sent further down, not in dismiss() itself.
    QPointer<RecordingPanelWindow> window = panel->window();
    panel->dismiss();
    EXPECT_EQ(feed.listeners(), 0);
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(OverlayStacking::shared().windows().empty());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(window.isNull());
    // Actions of a dismissed panel go nowhere, and a second dismiss changes nothing.
    feed.setState(RecordingState::recording);
    // Nothing should come of this key, so there is no condition to wait for; syncing the input and
    // processing pending events gives a stray action its chance to arrive.
    input.key(XK_Escape);
    input.sync();
    QCoreApplication::processEvents();
    panel->dismiss();
    EXPECT_EQ(dismissed, 1);
    EXPECT_TRUE(actions.empty());
}

TEST_F(ControllerFixture, AWholeMonitorRecordedPutsThePanelOnTheOtherOne) {
    QScreen* left = screenNamed("VESK-LEFT");
    QScreen* right = screenNamed("VESK-RIGHT");
    // The area is the screen's full geometry, not just its available part, so no side of it has
    // room on the left monitor.
    open(QRectF(left->geometry()), displayIdForName(left->name().toUtf8()));
    EXPECT_TRUE(waitUntil([&] { return right->availableGeometry().contains(globalFrameOf(*panel->window())); }));
}

TEST_F(ControllerFixture, EscStopsWhileRecordingAndCancelsOtherwiseConsumingTheKey) {
    struct Case {
        RecordingState state;
        K sent;
    };
    const Case cases[] = {{RecordingState::idle, K::cancel},       {RecordingState::preparing, K::cancel},
                          {RecordingState::recording, K::stop},    {RecordingState::paused, K::stop},
                          {RecordingState::stopping, K::cancel}};
    open();
    int shortcutFired = 0;
    // An application-wide shortcut on the same key would fire if the panel let Esc through. Its
    // count staying at 0 shows that the panel consumes the key.
    QShortcut escape(QKeySequence(Qt::Key_Escape), panel->window(), [&] { ++shortcutFired; }, Qt::ApplicationShortcut);
    for (const Case& c : cases) {
        SCOPED_TRACE(caseName(c.state).toStdString());
        // The state must be set before the key is sent, since it decides the action. Clearing the
        // list each round lets the comparison below demand exactly one action, so a leftover or
        // doubled one fails.
        feed.setState(c.state);
        actions.clear();
        input.key(XK_Escape);
        ASSERT_TRUE(waitUntil([&] { return !actions.empty(); }));
        EXPECT_EQ(actions, std::vector{RecordingPanelAction::of(c.sent)});
    }
    EXPECT_EQ(shortcutFired, 0);
    // The callback here only records actions. The panel stays open even after cancel, so closing
    // it is left to whoever receives the action.
    EXPECT_TRUE(panel->isOpen());
}

// Three Esc presses meet three different receivers in turn: the popup list, the alert and then the
// panel. Each wait confirms that the one in front has gone before the next key, or a key could
// land on the wrong one.
TEST_F(ControllerFixture, EscClosesAnOpenPopupListOrAlertFirst) {
    open();
    auto* popup = panel->view()->findChild<QComboBox*>(QStringLiteral("qualityPopup"));
    ASSERT_TRUE(popup);
    popup->showPopup();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() != nullptr; }));
    input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return QApplication::activePopupWidget() == nullptr; }));
    EXPECT_TRUE(actions.empty());

    panel->showPermissionAlert(MediaDevice::microphone);
    QPointer<QMessageBox> alert = panel->permissionAlert();
    ASSERT_TRUE(alert);
    ASSERT_TRUE(waitUntil([&] { return alert->isActiveWindow(); }));
    input.key(XK_Escape);
    // The alert may be deleted on closing or merely hidden. The QPointer lets the test accept
    // both.
    ASSERT_TRUE(waitUntil([&] { return !alert || !alert->isVisible(); }));
    EXPECT_TRUE(actions.empty());
    EXPECT_TRUE(panel->isOpen());

    // Now the panel's own rule again.
    ASSERT_TRUE(waitUntil([&] { return panel->window()->isActiveWindow(); }));
    input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return !actions.empty(); }));
    EXPECT_EQ(actions.front().kind, K::cancel);
}

TEST_F(ControllerFixture, TheWindowManagersCloseChangesNothing) {
    open();
    RecordingPanelWindow* window = panel->window();
    // Counts close events and returns false, so each one still reaches the window and the window's
    // own handling is what gets tested.
    struct CloseSeen : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* e) override {
            count += e->type() == QEvent::Close;
            return false;
        }
    } seen;
    window->installEventFilter(&seen);
    // As a task bar's close button asks.
    auto* x11 = qApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t* c = x11->connection();
    const char name[] = "_NET_CLOSE_WINDOW";
    std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::strlen(name), name), nullptr), &std::free);
    xcb_client_message_event_t m{};
    // The request goes to the root window with the substructure masks, as EWMH asks, so it reaches
    // the window manager, which then asks the window to close. Calling close() on the widget would
    // skip that path.
    m.response_type = XCB_CLIENT_MESSAGE;
    m.format = 32;
    m.window = idOf(*window);
    m.type = atom->atom;
    // EWMH's source indication: 2 stands for a pager or another tool acting directly for the user.
    m.data.data32[1] = 2;
    xcb_send_event(c, 0, xcb_setup_roots_iterator(xcb_get_setup(c)).data->root,
                   XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, reinterpret_cast<const char*>(&m));
    // xcb buffers requests, so without the flush the message could sit unsent while the wait below
    // runs.
    xcb_flush(c);
    // The checks after this mean something only once the close has arrived; before that the window
    // would be visible anyway.
    ASSERT_TRUE(waitUntil([&] { return seen.count > 0; }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(panel->isOpen());
    EXPECT_TRUE(actions.empty());
    window->removeEventFilter(&seen);
}

TEST_F(ControllerFixture, OtherWindowsHideDuringTheSetUpAndComeBackBehind) {
    QWidget peer, closedMeanwhile, onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    // The tray icon's own window is one the window manager never manages: a tray that sees
    // it unmapped drops the icon for good.
    QWidget trayIcon(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::BypassWindowManagerHint);
    QFileDialog files;
    files.setOption(QFileDialog::DontUseNativeDialog);
    const QRect spot(200, 200, 300, 200);
    // The file dialog needs the cast because the list's element type is deduced and all its
    // entries must have one type.
    for (QWidget* w : {&peer, &closedMeanwhile, &onTop, &trayIcon, static_cast<QWidget*>(&files)}) {
        w->setGeometry(spot);
        w->show();
    }
    ASSERT_TRUE(waitUntil([&] { return peer.windowHandle()->isExposed() && files.windowHandle()->isExposed(); }));
    // Emptied after the windows are up and before the panel opens, so the log line found below
    // belongs to this opening.
    AppLogger::shared().setRecentLogs({});

    open();
    EXPECT_FALSE(peer.isVisible());
    EXPECT_FALSE(closedMeanwhile.isVisible());
    EXPECT_TRUE(onTop.isVisible());
    EXPECT_TRUE(trayIcon.isVisible());
    EXPECT_TRUE(files.isVisible());
    // Of the five windows only peer and closedMeanwhile count. The stays-on-top window, the tray
    // icon's window and the file dialog are left alone.
    EXPECT_EQ(panel->hiddenPeerWindowCount(), 2);
    EXPECT_TRUE(waitUntil([&] {
        return loggedLines().contains(QStringLiteral("[Recording] Temporarily hiding 2 normal Vesk windows during recording setup"));
    }));
    // Closed while the panel has it hidden: dismissing must bring back only windows that are still
    // meant to be open.
    closedMeanwhile.close();

    // Shown before the dismissal and larger than the peer on each side, so the returning peer has
    // a window in front to stay behind.
    const xcb_window_t other = client.show(spot.adjusted(-20, -20, 20, 20), qRgb(200, 40, 40), "front");
    panel->dismiss();
    // isVisible() is Qt's own view, while isViewable asks the server whether the window is really
    // mapped. The stacking check needs the latter.
    ASSERT_TRUE(waitUntil([&] { return peer.isVisible() && client.isViewable(idOf(peer)); }));
    EXPECT_FALSE(closedMeanwhile.isVisible());
    // Behind the window in front, and not made active.
    EXPECT_TRUE(waitUntil([&] {
        const auto order = client.stacking();
        const auto p = std::ranges::find(order, idOf(peer)), o = std::ranges::find(order, other);
        return p != order.end() && o != order.end() && p < o;
    }));
    // The window manager has settled the focus (on the window in front) without the peer.
    EXPECT_TRUE(waitUntil([&] { return client.activeWindow() == other; }));
    EXPECT_NE(client.inputFocus(), idOf(peer));
    EXPECT_FALSE(peer.isActiveWindow());
    // And it takes the focus again when asked.
    ASSERT_TRUE(waitUntil([&] { return !peer.windowHandle()->flags().testFlag(Qt::WindowDoesNotAcceptFocus); }));
    // The peer comes back with WindowDoesNotAcceptFocus set, which keeps it from taking the focus
    // on its return. Activating it makes sense only after the wait above has seen that flag
    // cleared.
    peer.activateWindow();
    EXPECT_TRUE(waitUntil([&] { return peer.isActiveWindow(); }));
}

TEST_F(ControllerFixture, PermissionAlertIsASheetOnThePanelElseApplicationModal) {
    // Set before the alert is built, because the desktop's name decides whether it gets a settings
    // button.
    qputenv("XDG_CURRENT_DESKTOP", "XFCE");
    panel->showPermissionAlert(MediaDevice::camera);
    QPointer<QMessageBox> alone = panel->permissionAlert();
    ASSERT_TRUE(alone);
    EXPECT_EQ(alone->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(alone->parentWidget(), nullptr);
    EXPECT_EQ(alone->text(), QStringLiteral("Camera Permission Needed"));
    // No settings page known for this desktop: no button for it.
    for (QAbstractButton* b : alone->buttons())
        EXPECT_NE(b->text(), QStringLiteral("Open Settings"));
    // An application-modal box blocks input to the other windows, so it has to go before the panel
    // opens and waits to become active.
    alone->close();

    open();
    panel->showPermissionAlert(MediaDevice::microphone);
    QPointer<QMessageBox> sheet = panel->permissionAlert();
    ASSERT_TRUE(sheet);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    EXPECT_EQ(sheet->window()->parentWidget(), panel->window());
    EXPECT_TRUE(waitUntil([&] { return sheet->isActiveWindow(); }));
    // Dismissing the panel beneath it takes it along.
    panel->dismiss();
    // The alert is deleted along with the panel, and that deletion is deferred, so the pointer is
    // null only after this call.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(ControllerFixture, OpenSettingsClosesTheSetUpThenStartsTheDesktopsCameraPage) {
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("args"));
    const QString program = bin.filePath(QStringLiteral("gnome-control-center"));
    QFile script(program);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The script writes to a .tmp file and then renames it, so once the record exists its content
    // is complete and the test cannot read a half-written file.
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1.tmp' && mv '%1.tmp' '%1'\n").arg(record).toUtf8());
    // Linux refuses to execute a file that is still open for writing, so the script is closed
    // before anything can start it.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", bin.path().toUtf8() + ':' + path);
    qputenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME");

    int beforeSettings = 0;
    bool dismissed = false;
    panel->setBeforeOpeningSettings([&] { ++beforeSettings; });
    panel->setOnDismiss([&] { dismissed = true; });
    open();
    panel->showPermissionAlert(MediaDevice::camera);
    QPointer<QMessageBox> alert = panel->permissionAlert();
    ASSERT_TRUE(alert);
    QAbstractButton* settings = nullptr;
    for (QAbstractButton* b : alert->buttons())
        if (b->text() == QStringLiteral("Open Settings"))
            settings = b;
    ASSERT_TRUE(settings);
    ASSERT_TRUE(waitUntil([&] { return alert->isActiveWindow() && settings->isVisible(); }));
    // Started just before the click, so the 100 ms lower bound further down covers the whole way
    // from click to program start.
    QElapsedTimer clock;
    clock.start();
    input.click(QRectF(globalFrameOf(*settings)).center());
    ASSERT_TRUE(waitUntil([&] { return dismissed; }));
    EXPECT_EQ(beforeSettings, 1);
    EXPECT_FALSE(panel->isOpen());
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(record); }));
    // Started once the set-up had gone from the screen, not with the click.
    EXPECT_GE(clock.elapsed(), 100);
    QFile args(record);
    ASSERT_TRUE(args.open(QIODevice::ReadOnly));
    // The script echoes its arguments with a newline, which trimmed() removes. An exact match
    // shows that the page name was the only argument.
    EXPECT_EQ(args.readAll().trimmed(), QByteArray("camera"));
    qputenv("PATH", path);
    qunsetenv("XDG_CURRENT_DESKTOP");
}

struct ConsentFixture : testing::Test {
    XTestInput input;
    XcbTestClient client;
    QPointer<QMessageBox> box;
    QPushButton* start = nullptr;
    QPushButton* cancel = nullptr;

    // Asks, and once the alert is up and focused does what the user would.
    bool ask(const std::function<void()>& user) {
        // The ask() at the end blocks in the box's own event loop. This zero timer is queued first
        // and runs inside that loop, so the user's part happens while the alert is up.
        QTimer::singleShot(0, qApp, [this, user] {
            const bool up = waitUntil([&] {
                box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                return box && box->isActiveWindow() && box->windowHandle()->isExposed();
            });
            // Without the rejection the blocking ask() would never return, and the test would hang
            // instead of failing.
            if (!up) {
                ADD_FAILURE() << "the consent alert did not come up";
                if (box)
                    box->reject();
                return;
            }
            // The buttons are looked up afresh for each alert and live only as long as it does, so
            // use them only inside the user function. That function may run up to three times and
            // must bear being repeated.
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == QStringLiteral("Start Recording"))
                    start = qobject_cast<QPushButton*>(b);
                else if (b->text() == QStringLiteral("Cancel"))
                    cancel = qobject_cast<QPushButton*>(b);
            }
            // A key or click a loaded display lost leaves the alert up; the user answers it
            // again. An alert that never goes is closed here, so the test fails, not hangs.
            const auto answered = [&] { return !box || !box->isVisible(); };
            for (int attempt = 0; attempt < 3 && !answered(); ++attempt) {
                user();
                // The result is ignored because the loop condition checks again. The long limit
                // gives a slow display time, so a late answer is not taken for a lost one.
                waitUntil(answered, 20s);
            }
            if (!answered()) {
                ADD_FAILURE() << "the consent alert stayed up";
                box->reject();
            }
        });
        const CaptureRequest request{CaptureMode::recordDirect, CaptureRequest::Source::urlScheme, std::nullopt};
        return MessageBoxLinkConsent().ask(LinkConsentText::forRequest(request, false, false));
    }
};

// Return, Esc and even Return with the focus on Start Recording all give false; only the mouse
// click gives true. A keystroke meant for another window therefore cannot start a recording.
TEST_F(ConsentFixture, OnlyAClickOnStartRecordingAccepts) {
    EXPECT_FALSE(ask([&] { input.key(XK_Return); }));
    EXPECT_FALSE(ask([&] { input.key(XK_Escape); }));
    EXPECT_FALSE(ask([&] {
        // Tabs until Start Recording has the focus, at most four times. Waiting after each key
        // lets the focus move before the next one, so a slow display does not make it tab past the
        // button.
        for (int tab = 0; tab < 4 && !(start && start->hasFocus()); ++tab) {
            input.key(XK_Tab);
            waitUntil([&] { return start && start->hasFocus(); }, 5s);
        }
        ASSERT_TRUE(start && start->hasFocus());
        input.key(XK_Return);
    }));
    EXPECT_TRUE(ask([&] { input.click(QRectF(globalFrameOf(*start)).center()); }));
}

TEST_F(ConsentFixture, ComesUpAboveAStaysOnTopWindowWithTheFocus) {
    QWidget onTop(nullptr, Qt::Window | Qt::WindowStaysOnTopHint);
    onTop.setGeometry(QGuiApplication::primaryScreen()->geometry().center().x() - 400,
                      QGuiApplication::primaryScreen()->geometry().center().y() - 300, 800, 600);
    onTop.show();
    ASSERT_TRUE(waitUntil([&] { return onTop.windowHandle()->isExposed(); }));
    bool above = false;
    bool focused = false;
    EXPECT_FALSE(ask([&] {
        // The results are kept in variables because the checks must happen while the box exists,
        // before Esc closes it and ask() returns.
        focused = client.activeWindow() == idOf(*box) || waitUntil([&] { return client.activeWindow() == idOf(*box); });
        above = waitUntil([&] {
            const auto order = client.stacking();
            const auto b = std::ranges::find(order, idOf(*box)), t = std::ranges::find(order, idOf(onTop));
            return b != order.end() && t != order.end() && b > t;
        });
        // Cancel holds the focus from the start, so keys typed blindly reach the button that
        // refuses.
        EXPECT_TRUE(cancel && cancel->hasFocus());
        input.key(XK_Escape);
    }));
    EXPECT_TRUE(focused);
    EXPECT_TRUE(above);
}
