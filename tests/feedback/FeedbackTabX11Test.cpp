// The feedback panel where users meet it: on the settings window's feedback tab, with the
// opener the application registers for tapped reply notifications.
#include "support/views/FeedbackInlineV.h"

#include "FeedbackPanelFixture.h"
#include "app/LaunchServices.h"
#include "foundation/Cfg.h"
#include "foundation/SteadyClock.h"
#include "settings/view/AboutWindowController.h"
#include "settings/view/SettingsControls.h"
#include "settings/view/SettingsRootView.h"
#include "support/ScreenGrab.h"
#include "support/TestDunst.h"
#include "support/XTestInput.h"
#include "support/views/TicketDetailContent.h"
#include "support/views/TicketList.h"
#include "support/views/TicketOpenedDetailV.h"
#include "ui/FusionAppearance.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QWindow>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

class FeedbackTabX11Test : public FeedbackPanelFixture {
protected:
    static AboutWindowController& controller() { return AboutWindowController::shared(); }
    static SettingsRootView* root() { return controller().rootView(); }

    void SetUp() override {
        ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
        const QString config = dir.filePath("dunstrc");
        QFile file(config);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[urgency_low]\n    timeout = 0\n[urgency_normal]\n    timeout = 0\n[urgency_critical]\n    timeout = 0\n");
        file.close();
        dunst = std::make_unique<TestDunst>(bus, QStringList{"-conf", config});
        ASSERT_TRUE(dunst->isRunning()) << dunst->log().toStdString();
        QApplication::setStyle(QStringLiteral("Fusion"));
        savedPalette = QApplication::palette();
        QApplication::setPalette(FusionAppearance::lightPalette());
        Cfg::shared();
        savedHistoryLimit = Cfg::shared().historyMaxCount();
        // As the application wires them: the tab builds a panel over the ticket client, and
        // a tapped reply brings the window up on that tab.
        api.setTicketOffered([this](const QString& uuid) { push.registerForTicket(uuid); });
        SettingsServices services;
        services.feedback = [this](QWidget* parent) -> QWidget* {
            return new FeedbackInlineV(FeedbackInlineV::Dependencies{api, push, clock}, parent);
        };
        controller().setTimerFactory(clock);
        controller().setServices(std::move(services));
        push.setFeedbackTabOpener(&tabOpener);
    }
    void TearDown() override {
        // The panel holds this test's client and clock: the window goes first.
        closeWindow();
        controller().setServices({});
        controller().setTimerFactory(SystemClock::shared());
        push.setFeedbackTabOpener(&opener);
        api.setTicketOffered({});
        Cfg::shared().setHistoryMaxCount(savedHistoryLimit);
        QApplication::setPalette(savedPalette);
    }
    static void closeWindow() {
        const QPointer<QWidget> window = controller().window();
        if (window)
            window->close();
        EXPECT_TRUE(waitUntil([&window] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !window;
        }));
    }
    static bool windowActive() {
        QWidget* window = controller().window();
        return window && window->windowHandle() && window->windowHandle()->isExposed() && QApplication::activeWindow() == window;
    }
    // The panel of the shown page, none on another tab.
    static FeedbackInlineV* shownPanel() {
        return root() && root()->currentPage() ? root()->currentPage()->findChild<FeedbackInlineV*>() : nullptr;
    }
    static QPointF centreOf(const QWidget* widget) { return QPointF(widget->mapToGlobal(widget->rect().center())); }
    static QPointF rowCentre(FeedbackInlineV* panel, int row) {
        TicketListView* list = panel->listView();
        return list->viewport()->mapToGlobal(QPointF(list->visualRect(panel->listModel()->index(row, 0)).center()));
    }
    // Everything queued so far has run, and what was let go of is gone.
    static void drainQueue() {
        bool reached = false;
        QMetaObject::invokeMethod(qApp, [&reached] { reached = true; }, Qt::QueuedConnection);
        waitUntil([&reached] { return reached; });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    // The window as it is on screen once painted (two grabs alike); kept in
    // VESK_FEEDBACK_SHOTS when that names a folder.
    void saveShot(const QString& name) {
        QImage image, previous;
        waitUntil(
            [&] {
                previous = image;
                image = grab.grabWidget(*controller().window());
                return !image.isNull() && image == previous;
            },
            10s);
        ASSERT_FALSE(image.isNull());
        if (const QString folder = qEnvironmentVariable("VESK_FEEDBACK_SHOTS"); !folder.isEmpty()) {
            QDir().mkpath(folder);
            image.save(folder + "/" + name + ".png");
        }
    }
    int displayed() {
        const auto count = dunst->ctl({"count", "displayed"});
        return count ? count->trimmed().toInt() : -1;
    }
    // Moves the clock by `by`, which must reach the next poll, and waits until the poll's
    // answer has reached the push service, which stores the tickets' marks (every poll here
    // changes them). The script counts an answer before the client reads it, and a clock
    // moved on before the client has armed its next wait carries that wait past the advance.
    bool pollAfter(std::chrono::nanoseconds by) {
        const int before = service.answered(kListKey);
        const std::optional<QString> marks = defaults.string(TicketPushSvc::kMarksKey);
        clock.advance(by);
        return waitUntil([&] { return service.answered(kListKey) == before + 1 && defaults.string(TicketPushSvc::kMarksKey) != marks; });
    }

    std::unique_ptr<TestDunst> dunst;
    SettingsFeedbackTab tabOpener{[] { AboutWindowController::shared().show(SettingsTab::feedback); }};
    XTestInput input;
    ScreenGrab grab;
    QPalette savedPalette;
    qint64 savedHistoryLimit = 0;
};

TEST_F(FeedbackTabX11Test, AReplyBeingTypedOutlivesChangesElsewhereAndANewShowingBuildsANewPanel) {
    const QString uuid = newUuid();
    service.set(kListKey, 200, listJson({{uuid, "Capture stops"}}));
    service.set(detailKey(uuid), 200, detailJson(uuid, "Capture stops", "Details", {{"admin", "Try the new build."}}));
    controller().show(SettingsTab::settings);
    ASSERT_TRUE(waitUntil(&windowActive));

    input.click(centreOf(root()->tabItem(SettingsTab::feedback)));
    FeedbackInlineV* panel = nullptr;
    ASSERT_TRUE(waitUntil([&] {
        panel = shownPanel();
        return panel && panel->isVisible() && panel->body() == FeedbackInlineV::Body::rows;
    }));
    EXPECT_EQ(service.answered(kListKey), 1);
    // The page is the panel padded 8, with no scrolling of its own around it.
    EXPECT_EQ(panel->geometry(), root()->currentPage()->rect().adjusted(8, 8, -8, -8));
    for (QWidget* above = panel->parentWidget(); above; above = above->parentWidget())
        EXPECT_EQ(qobject_cast<QScrollArea*>(above), nullptr);

    input.click(rowCentre(panel, 0));
    ASSERT_TRUE(waitUntil([&] {
        return panel->detail() && panel->detail()->content()->state() == TicketDetailContent::State::ticket;
    }));
    QPlainTextEdit* editor = panel->detail()->content()->replyEditor();
    input.click(centreOf(editor));
    ASSERT_TRUE(waitUntil([&] { return editor->hasFocus(); }));
    input.type("It works now");
    ASSERT_TRUE(waitUntil([&] { return editor->toPlainText() == "It works now"; }));
    saveShot("settings-feedback-reply-light");

    // Meanwhile a setting is written elsewhere and the desktop turns dark: the header and
    // the tab bar follow, the panel and the reply stay.
    const QPointer<FeedbackInlineV> shown(panel);
    const QPointer<QPlainTextEdit> typing(editor);
    Cfg::shared().setHistoryMaxCount(savedHistoryLimit == 50 ? 100 : 50);
    QApplication::setPalette(FusionAppearance::darkPalette());
    drainQueue();
    drainQueue();
    ASSERT_TRUE(shown);
    ASSERT_TRUE(typing);
    EXPECT_EQ(shownPanel(), panel);
    EXPECT_EQ(typing->toPlainText(), "It works now");
    EXPECT_TRUE(typing->isVisible());
    EXPECT_EQ(service.answered(kListKey), 1) << "no reload under the user";
    saveShot("settings-feedback-reply-after-dark");

    // Another tab and back: a new panel, which loads the list afresh.
    input.click(centreOf(root()->tabItem(SettingsTab::logs)));
    ASSERT_TRUE(waitUntil([&] { return root()->selectedTab() == SettingsTab::logs; }));
    input.click(centreOf(root()->tabItem(SettingsTab::feedback)));
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        FeedbackInlineV* now = shownPanel();
        return !shown && now && now->body() == FeedbackInlineV::Body::rows;
    }));
    EXPECT_EQ(service.answered(kListKey), 2);
    EXPECT_EQ(shownPanel()->detail(), nullptr);
}

TEST_F(FeedbackTabX11Test, ATappedReplyOpensTheSettingsWindowOnTheTicket) {
    const QString uuid = newUuid();
    service.set(kListKey, 200, listJson({{uuid, "Capture stops"}}));
    controller().show(SettingsTab::feedback);
    ASSERT_TRUE(waitUntil([&] { return windowActive() && shownPanel() && shownPanel()->body() == FeedbackInlineV::Body::rows; }));
    // The list offered the ticket to the reply watcher; the user closes the window.
    closeWindow();
    ASSERT_TRUE(pollAfter(67s)) << "the first look marks the ticket";
    EXPECT_EQ(displayed(), 0);

    service.set(kListKey, 200, listJson({{uuid, "Capture stops", "replied", "2024-03-08T09:00:00Z"}}));
    service.set(detailKey(uuid), 200, detailJson(uuid, "Capture stops", "Details", {{"admin", "Fixed in the next build."}}));
    ASSERT_TRUE(pollAfter(11min + 1s));
    ASSERT_TRUE(waitUntil([&] { return displayed() == 1; })) << dunst->log().toStdString();

    ASSERT_TRUE(dunst->ctl({"action", "0"}));
    ASSERT_TRUE(waitUntil([&] { return windowActive() && shownPanel() && shownPanel()->detail(); })) << dunst->log().toStdString();
    EXPECT_EQ(root()->selectedTab(), SettingsTab::feedback);
    EXPECT_TRUE(root()->tabItem(SettingsTab::feedback)->isSelectedTab());
    TicketDetailContent* content = shownPanel()->detail()->content();
    EXPECT_EQ(shownPanel()->detail()->uuid(), uuid);
    ASSERT_TRUE(waitUntil([&] { return content->state() == TicketDetailContent::State::ticket; }));
    ASSERT_EQ(content->bubbles().size(), 1);
    EXPECT_EQ(content->bubbles()[0]->text(), "Fixed in the next build.");
    EXPECT_FALSE(push.openRequest()) << "consumed";
}

} // namespace
