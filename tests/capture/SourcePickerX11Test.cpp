// The source picker on the test display (Xvfb with two monitors and openbox): its sessions
// driven through XTEST, and its thumbnails read back from the screen.
#include "capture/picker/view/SourcePickerPanel.h"
#include "capture/picker/view/SourcePickerView.h"
#include "capture/picker/view/SourcePickerWindow.h"
#include "capture/picker/view/SourceTile.h"
#include "platform/x11/X11WindowList.h"
#include "platform/x11/XcbConnection.h"
#include "support/LogLines.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XcbTestClient.h"
#include "ui/ActivationLease.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QWindow>

#include <X11/keysym.h>
#include <xcb/composite.h>

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>

namespace vesk {
namespace {

using test::waitUntil;
using Kind = SourcePickerOutcome::Kind;

// Any two of these differ by more than 24 in at least one channel (red and yellow by 208 in
// green), so `near` cannot take one for another.
constexpr QRgb kRed = 0xFFE01010;
constexpr QRgb kBlue = 0xFF1030E0;
constexpr QRgb kGreen = 0xFF10C040;
constexpr QRgb kYellow = 0xFFF0E000;

// Panels of ended sessions go with deleteLater, which the test's own waits do not run.
void flushDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Compares red, green and blue separately and ignores alpha; all three must be within the
// tolerance. With the default of 24, kRed's red of 224 accepts 200 to 248, which leaves room for
// scaling and blending in a thumbnail.
bool near(QRgb a, QRgb b, int tolerance = 24) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance
           && std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The picker and the activation lease are shared by the whole process, so the fixture compares
// lease counts with the one found at the start and ends any session a test leaves open.
class SourcePickerX11 : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests place windows at x = 2100 and beyond and use the screen at index 1, so a
        // single monitor would make them meaningless. A fatal failure here skips the test body,
        // but TearDown still runs.
        ASSERT_EQ(QGuiApplication::screens().size(), 2) << "the test display has two monitors";
        auto conn = x11::XcbConnection::open();
        ASSERT_TRUE(conn.has_value());
        m_conn = std::move(*conn);
        m_startLeases = ActivationLease::shared().count();
        // Away from where the panel opens, so that no tile is hovered by accident.
        m_input.moveToNative(QPoint(5, 5));
    }

    void TearDown() override {
        // A failed assertion can leave a session open, so it is ended here while m_outcomes still
        // exists for its completion. The deferred deletes run next, and only then are the leases
        // counted.
        SourcePickerWindow::shared().teardown(SourcePickerOutcome::superseded(), false);
        flushDeletes();
        EXPECT_EQ(ActivationLease::shared().count(), m_startLeases);
    }

    // Another application's window: not our pid.
    xcb_window_t clientWindow(const QRect& rect, QRgb colour, const QString& title) {
        test::XcbTestClient::Options options;
        options.pid = 1;
        options.wmClass = "Painter";
        return m_client.show(rect, colour, title, options);
    }

    SourcePickerWindow& picker() { return SourcePickerWindow::shared(); }

    // Opens a session whose outcomes go to m_outcomes, and waits for its lists.
    void open() {
        // Outcomes are appended, not overwritten, so a session that reported twice would show up
        // as two entries.
        picker().show([this](const SourcePickerOutcome& o) { m_outcomes.push_back(o); });
        // A fatal assertion returns from this helper only; the calling test goes on after it.
        ASSERT_NE(picker().window(), nullptr);
        waitForSession();
    }
    void waitForSession() {
        // The panel is fetched again on every poll because another session may replace it. It must
        // be active as well as exposed, since XTEST keys go to whichever window has the focus, and
        // the model must have finished loading before tiles can be looked up.
        ASSERT_TRUE(waitUntil([&] {
            SourcePickerPanel* panel = picker().window();
            return panel && panel->windowHandle() && panel->windowHandle()->isExposed() && panel->isActiveWindow()
                   && !picker().model()->isLoading();
        })) << "the picker did not show its lists";
    }
    bool waitThumbnails() {
        // Without a session there is no model, which counts as not finished, so a picker that
        // vanished makes this fail after 20 seconds instead of passing.
        return waitUntil([&] { return picker().model() && picker().model()->pendingThumbnails() == 0; }, std::chrono::seconds(20));
    }

    QPointF centreOf(const QWidget* w) const { return QPointF(w->mapToGlobal(w->rect().center())); }

    // Needs an open session, since the view is used unchecked. Gives null when no tile has the id,
    // which the callers assert on.
    detail::SourceTile* windowTile(std::uint32_t id) {
        for (detail::SourceTile* tile : picker().view()->windowTiles())
            if (tile->id() == id)
                return tile;
        return nullptr;
    }

    // The log gathers the lines of all sessions so far, so the last match is the most recent
    // teardown. An empty string means there was none.
    QString teardownLine() const {
        const QStringList lines = test::loggedLines().filter(QStringLiteral("[SourcePickerWindow] teardown win#"));
        return lines.isEmpty() ? QString() : lines.last();
    }

    // Requests to the window manager are client messages sent to the root window, with `window`
    // naming the window they are about. The two substructure masks below are what route the event
    // to the window manager.
    void sendRootMessage(xcb_window_t window, xcb_atom_t type, std::array<std::uint32_t, 5> data) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        std::copy(data.begin(), data.end(), message.data.data32);
        xcb_send_event(m_conn->get(), 0, m_conn->root(),
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        // xcb only queues requests. Without the flush, a caller that then waits for the window
        // manager to react could wait for a message that was never sent.
        xcb_flush(m_conn->get());
    }

    xcb_atom_t atom(const char* name) {
        // The 0 is only_if_exists: an atom not yet known is created, so XCB_ATOM_NONE comes back
        // only when the request itself fails.
        auto r = x11::reply(xcb_intern_atom_reply, m_conn->get(), xcb_intern_atom(m_conn->get(), 0, std::strlen(name), name));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // Reads a single 32-bit value. An absent property gives nullopt, which differs from desktop 0;
    // 0xFFFFFFFF is the EWMH value for all desktops.
    std::optional<std::uint32_t> desktopOf(xcb_window_t window) {
        xcb_connection_t* c = m_conn->get();
        auto r = x11::reply(xcb_get_property_reply, c,
                            xcb_get_property(c, 0, window, m_conn->ewmh()._NET_WM_DESKTOP, XCB_ATOM_CARDINAL, 0, 1));
        const auto values = x11::propertyValues32(r.get());
        return values.empty() ? std::nullopt : std::optional(values.front());
    }

    // Whether the server keeps `window`'s contents off screen now: only then can a
    // client name a pixmap for it.
    bool redirected(xcb_window_t window) {
        xcb_connection_t* c = m_conn->get();
        // The reply is not used, but Composite requires a client to negotiate the version before
        // it makes any other request of the extension.
        auto version = x11::reply(xcb_composite_query_version_reply, c, xcb_composite_query_version(c, 0, 4));
        // A reparenting window manager puts the client window inside a frame, and it is the frame,
        // as a child of the root, that is redirected. The pixmap is therefore asked of the
        // top-level window.
        const auto tops = x11::topLevelsOf(c, m_conn->root(), {window});
        const xcb_pixmap_t pixmap = xcb_generate_id(c);
        // The checked form hands the server's error back here. An error is the normal answer for a
        // window that is not redirected, not a failure of the test.
        const bool named = m_conn->check(xcb_composite_name_window_pixmap_checked(c, tops.at(window), pixmap),
                                         QStringLiteral("NameWindowPixmap"))
                               .has_value();
        // The id was only reserved on the client side; a pixmap exists behind it only if the
        // naming succeeded.
        if (named)
            xcb_free_pixmap(c, pixmap);
        return named;
    }

    std::shared_ptr<x11::XcbConnection> m_conn;
    test::XcbTestClient m_client;
    test::XTestInput m_input;
    test::ScreenGrab m_grab;
    // Outcomes of the sessions started by `open`, in order of arrival. Tests clear it before
    // counting afresh.
    std::vector<SourcePickerOutcome> m_outcomes;
    int m_startLeases = 0;
};

// Each row of the table ends a fresh session in its own way, and the same checks follow: one
// outcome of the right kind, one teardown line, no window, and the lease count back at its start.
TEST_F(SourcePickerX11, EachWayOutGivesOneOutcomeAndGivesTheLeaseBack) {
    // The rectangle lies on the right-hand monitor, because the first row expects the result to
    // name VESK-RIGHT as the window's display.
    const xcb_window_t other = clientWindow(QRect(2100, 100, 640, 480), kGreen, QStringLiteral("canvas"));
    struct WayOut {
        const char* name;
        std::function<void()> act;
        Kind kind;
        bool closing;
        std::optional<SourcePickerResult> result;
    };
    const WayOut ways[] = {
        {"hover a window tile, then Return",
         [&] {
             m_input.moveTo(centreOf(windowTile(other)));
             // Return picks the current selection, so the key must wait until the hover has
             // selected this window. A failure here leaves only the lambda; the loop then fails
             // while waiting for an outcome.
             ASSERT_TRUE(waitUntil([&] { return picker().model()->selected() == SourcePickerSelection::window(other); }));
             m_input.key(XK_Return);
         },
         Kind::picked, false, SourcePickerResult{SourcePickerResult::Window{other, displayIdForName("VESK-RIGHT")}}},
        {"Escape", [&] { m_input.key(XK_Escape); }, Kind::cancelled, false, std::nullopt},
        {"the Cancel button", [&] { m_input.click(centreOf(picker().view()->cancelButton())); }, Kind::cancelled, false,
         std::nullopt},
        {"Custom Region...", [&] { m_input.click(centreOf(picker().view()->customRegionButton())); }, Kind::picked, false,
         SourcePickerResult{SourcePickerResult::SwitchToArea{}}},
        {"the window manager's close",
         [&] { sendRootMessage(xcb_window_t(picker().window()->windowNumber()), atom("_NET_CLOSE_WINDOW"), {0, 2, 0, 0, 0}); },
         Kind::cancelled, true, std::nullopt},
    };
    for (const WayOut& way : ways) {
        SCOPED_TRACE(way.name);
        m_outcomes.clear();
        // The previous round may have left the pointer where the next panel opens, and a tile
        // under it would be hovered.
        m_input.moveToNative(QPoint(5, 5));
        open();
        ASSERT_EQ(ActivationLease::shared().count(), m_startLeases + 1);
        ASSERT_NE(windowTile(other), nullptr);
        // Read now, because the panel is gone by the time the teardown line is compared.
        const quint64 number = picker().window()->windowNumber();
        way.act();
        ASSERT_TRUE(waitUntil([&] { return !m_outcomes.empty(); }));
        // Anything still queued (the panel's own close) must not end it twice: it has run
        // once the panel is gone with its lease and what was posted meanwhile has run.
        ASSERT_TRUE(waitUntil([&] { return picker().window() == nullptr && ActivationLease::shared().count() == m_startLeases; }));
        ASSERT_TRUE(test::drainPostedEvents());
        ASSERT_EQ(m_outcomes.size(), 1u);
        EXPECT_EQ(m_outcomes[0].kind(), way.kind);
        // Rows without a result check the kind only.
        if (way.result) {
            ASSERT_NE(m_outcomes[0].result(), nullptr);
            EXPECT_EQ(*m_outcomes[0].result(), *way.result);
        }
        // Only the window manager's close expects closing=true; the panel is then already closing
        // by itself, while the other ways make the teardown close it.
        EXPECT_EQ(teardownLine().toStdString(), QStringLiteral("[SourcePickerWindow] teardown win#%1 outcome=%2 closing=%3")
                                      .arg(number)
                                      .arg(SourcePickerOutcomes::toRaw(way.kind))
                                      .arg(way.closing ? QStringLiteral("true") : QStringLiteral("false"))
                                      .toStdString());
        EXPECT_EQ(picker().window(), nullptr);
        EXPECT_EQ(ActivationLease::shared().count(), m_startLeases);
    }
}

TEST_F(SourcePickerX11, ASecondShowSupersedesTheFirstAndACompletionMayOpenTheNext) {
    std::vector<SourcePickerOutcome> first;
    // The first session reports into its own vector, so its outcome cannot be mistaken for one of
    // the sessions started by `open`.
    picker().show([&](const SourcePickerOutcome& o) { first.push_back(o); });
    waitForSession();
    const quint64 firstNumber = picker().window()->windowNumber();
    open();
    const quint64 secondNumber = picker().window()->windowNumber();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(first[0].kind(), Kind::superseded);
    // One lease above the start, not two: the superseded session has given its own back.
    EXPECT_EQ(ActivationLease::shared().count(), m_startLeases + 1);
    const QStringList lines = test::loggedLines().filter(QStringLiteral("[SourcePickerWindow]"));
    ASSERT_GE(lines.size(), 3);
    // The order matters as well as the text: the old session is torn down before the new one is
    // announced.
    EXPECT_EQ(lines.mid(lines.size() - 3),
              (QStringList{
                  QStringLiteral("[SourcePickerWindow] Show found an existing session win#%1; superseding it").arg(firstNumber),
                  QStringLiteral("[SourcePickerWindow] teardown win#%1 outcome=superseded closing=false").arg(firstNumber),
                  QStringLiteral("[SourcePickerWindow] Show created a new session win#%1").arg(secondNumber)}));

    // A close that is still queued when a newer session has taken over is not the newer
    // session's: it is logged and ignored.
    SourcePickerPanel* closing = picker().window();
    // No wait may come between this close and the next `open`, or the second session could end by
    // its own close before it is superseded.
    closing->close();
    open();
    const quint64 thirdNumber = picker().window()->windowNumber();
    ASSERT_TRUE(waitUntil([&] {
        return test::loggedLines().contains(
            QStringLiteral("[SourcePickerWindow] windowWillClose win#%1 does not belong to the current session win#%2; ignored")
                .arg(secondNumber)
                .arg(thirdNumber));
    }));
    // The single entry is the second session's. Had the late close ended a session, a cancelled
    // outcome would be here instead or as well.
    ASSERT_EQ(m_outcomes.size(), 1u);
    EXPECT_EQ(m_outcomes[0].kind(), Kind::superseded);
    EXPECT_NE(picker().window(), nullptr);

    // The completion runs once the controller is idle, so it can open the next picker.
    picker().teardown(SourcePickerOutcome::superseded(), false);
    // The teardown above reported the third session as superseded into this vector, and the count
    // below must start from zero.
    m_outcomes.clear();
    bool reopened = false;
    picker().show([&](const SourcePickerOutcome& o) {
        if (o.kind() == Kind::cancelled && !reopened) {
            // Set before the nested show, so that the outer completion opens a second picker at
            // most once.
            reopened = true;
            picker().show([&](const SourcePickerOutcome& next) { m_outcomes.push_back(next); });
        }
    });
    waitForSession();
    m_input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return reopened; }));
    // The second Escape must reach the reopened panel, so that panel has to be active first.
    waitForSession();
    EXPECT_EQ(ActivationLease::shared().count(), m_startLeases + 1);
    m_input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return m_outcomes.size() == 1; }));
    EXPECT_EQ(m_outcomes[0].kind(), Kind::cancelled);

    // Nothing open: nothing logged, nothing called.
    const QStringList before = test::loggedLines();
    picker().teardown(SourcePickerOutcome::cancelled(), false);
    EXPECT_EQ(test::loggedLines(), before);
    EXPECT_EQ(m_outcomes.size(), 1u);
}

TEST_F(SourcePickerX11, CtrlFFocusesTheSearchAndModifiedReturnOrEscapeAreLeftAlone) {
    clientWindow(QRect(2100, 100, 640, 480), kGreen, QStringLiteral("canvas"));
    open();
    SourcePickerView* view = picker().view();
    // The focus is first put elsewhere, so that finding it in the search field proves Ctrl+F moved
    // it.
    view->cancelButton()->setFocus();
    ASSERT_TRUE(waitUntil([&] { return view->cancelButton()->hasFocus(); }));
    m_input.key(XK_f, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return view->searchField()->hasFocus(); }));
    EXPECT_EQ(view->searchField()->text(), QString());

    m_input.key(XK_Return, Qt::ControlModifier);
    // The window manager keeps Alt+Escape for itself; the press is handed in directly.
    QKeyEvent altEscape(QEvent::KeyPress, Qt::Key_Escape, Qt::AltModifier);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    QApplication::sendEvent(view->searchField(), &altEscape);
    // Typing afterwards shows the keys before it have been handled.
    m_input.type(QStringLiteral("zz"));
    ASSERT_TRUE(waitUntil([&] { return view->searchField()->text() == QStringLiteral("zz"); }))
        << view->searchField()->text().toStdString();
    EXPECT_NE(picker().window(), nullptr);
    EXPECT_TRUE(m_outcomes.empty());
    // The search hides every window and clears the selection: Return does nothing.
    EXPECT_FALSE(picker().model()->selected().has_value());
    m_input.key(XK_Return);
    // Keys arrive in order, so once this letter is in the field the Return before it has been
    // handled.
    m_input.type(QStringLiteral("z"));
    ASSERT_TRUE(waitUntil([&] { return view->searchField()->text() == QStringLiteral("zzz"); }))
        << view->searchField()->text().toStdString();
    EXPECT_TRUE(m_outcomes.empty());
}

TEST_F(SourcePickerX11, OpensCentredOnTheMonitorUnderThePointerAndFloatsOnRequest) {
    QScreen* right = QGuiApplication::screens().at(1);
    // 700 below the centre is clear of the panel, which reaches about 280 below it, so opening at
    // the pointer would not pass for opening centred.
    m_input.moveTo(QPointF(right->geometry().center()) + QPointF(300, 700));
    open();
    SourcePickerPanel* panel = picker().window();
    const QPoint centre = panel->frameGeometry().center();
    const QPoint expected = right->availableGeometry().center();
    // The 40 pixels leave room for the window manager's frame and its placement.
    EXPECT_LE(std::abs(centre.x() - expected.x()), 40) << centre.x() << " " << expected.x();
    EXPECT_LE(std::abs(centre.y() - expected.y()), 40) << centre.y() << " " << expected.y();
    EXPECT_EQ(panel->size(), QSize(720, 560));
    // On every virtual desktop.
    EXPECT_TRUE(waitUntil([&] { return desktopOf(xcb_window_t(panel->windowNumber())) == 0xFFFFFFFFu; }));

    // Floating keeps the same panel and session, above other windows.
    const QRect before = panel->geometry();
    picker().view()->floatToggle()->click();
    ASSERT_TRUE(waitUntil([&] {
        // The window number is read on every poll, so the checks follow the panel should its
        // native window be replaced.
        return panel->windowHandle() && panel->windowHandle()->isExposed()
               && m_client.hasWmState(xcb_window_t(panel->windowNumber()), "_NET_WM_STATE_ABOVE")
               && desktopOf(xcb_window_t(panel->windowNumber())) == 0xFFFFFFFFu;
    }));
    EXPECT_EQ(picker().window(), panel);
    EXPECT_EQ(panel->geometry().size(), before.size());
    EXPECT_EQ(ActivationLease::shared().count(), m_startLeases + 1);
}

TEST_F(SourcePickerX11, ThumbnailsShowCoveredWindowsAndIconsOfMinimisedOnes) {
    // The blue window spans 150 to 1050 by 100 to 800 and hides this one with 50 pixels to spare
    // on each side. Red in the thumbnail can therefore only come from the window's own contents,
    // not from the screen.
    const xcb_window_t covered = clientWindow(QRect(200, 150, 800, 600), kRed, QStringLiteral("covered"));
    clientWindow(QRect(150, 100, 900, 700), kBlue, QStringLiteral("cover"));
    const xcb_window_t minimised = clientWindow(QRect(2200, 150, 640, 480), kGreen, QStringLiteral("minimised"));
    // _NET_WM_ICON holds width, height and then the ARGB pixels: 2 + 32 * 32 = 1026 words. The
    // resize keeps the two sizes and fills the rest.
    std::vector<std::uint32_t> icon{32, 32};
    icon.resize(2 + 32 * 32, kYellow);
    // Not flushed here: the message below goes out on the same connection and flushes both, so the
    // server sets the icon before the window is asked to minimise.
    xcb_change_property(m_conn->get(), XCB_PROP_MODE_REPLACE, minimised, m_conn->ewmh()._NET_WM_ICON, XCB_ATOM_CARDINAL, 32,
                        std::uint32_t(icon.size()), icon.data());
    sendRootMessage(minimised, atom("WM_CHANGE_STATE"), {3 /* IconicState */, 0, 0, 0, 0});
    ASSERT_TRUE(waitUntil([&] { return !m_client.isViewable(minimised); }));
    // With a compositing manager every window would be redirected already, and the later checks
    // would say nothing about the picker.
    ASSERT_FALSE(redirected(covered)) << "a compositing manager runs on the test display";

    // The second round shows that redirection can be taken again after it was released.
    for (int session = 0; session < 2; ++session) {
        SCOPED_TRACE(session == 0 ? "first session" : "opened again");
        open();
        EXPECT_TRUE(redirected(covered));
        ASSERT_TRUE(waitThumbnails());
        detail::SourceTile* coveredTile = windowTile(covered);
        detail::SourceTile* minimisedTile = windowTile(minimised);
        ASSERT_TRUE(coveredTile && minimisedTile);
        EXPECT_TRUE(coveredTile->hasThumbnail());
        EXPECT_TRUE(minimisedTile->showsIcon()) << "thumbnail " << minimisedTile->hasThumbnail() << " viewable "
                                                 << m_client.isViewable(minimised);

        picker().view()->scrollArea()->ensureWidgetVisible(coveredTile);
        // Mapped after the scrolling, which moves the tile on the screen.
        const QPointF thumbnailCentre = coveredTile->mapToGlobal(coveredTile->thumbnailRect().center());
        EXPECT_TRUE(waitUntil([&] { return near(m_grab.pixelAt(thumbnailCentre), kRed); }))
            << std::hex << m_grab.pixelAt(thumbnailCentre);
        picker().view()->scrollArea()->ensureWidgetVisible(minimisedTile);
        // Takes the icon to be centred in the top 130 pixels of the tile, about 65 below its top
        // edge: a tile 170 high has its centre at 85, less (170 - 130) / 2 = 20.
        const QPointF iconCentre = centreOf(minimisedTile) - QPointF(0, (minimisedTile->height() - 130) / 2.0);
        EXPECT_TRUE(waitUntil([&] { return near(m_grab.pixelAt(iconCentre), kYellow); }))
            << std::hex << m_grab.pixelAt(iconCentre);

        m_input.key(XK_Escape);
        ASSERT_TRUE(waitUntil([&] { return picker().window() == nullptr; }));
        // The redirection goes with the session.
        EXPECT_TRUE(waitUntil([&] {
            flushDeletes();
            return !redirected(covered);
        }));
    }
}

} // namespace
} // namespace vesk
