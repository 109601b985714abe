#include "support/views/FeedbackInlineV.h"

#include "FeedbackPanelFixture.h"
#include "support/TestDunst.h"
#include "support/XTestInput.h"
#include "support/tickets/FeedbackVM.h"
#include "support/views/FeedbackNewV.h"
#include "support/views/TicketDetailContent.h"
#include "support/views/TicketOpenedDetailV.h"
#include "ui/FusionAppearance.h"
#include "ui/HoverProminentStyle.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWindow>

#include <X11/keysym.h>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

// The settings window's feedback tab as far as this road needs it: every showing builds a
// new panel in a window of its own.
class PanelTab final : public FeedbackTabOpener {
public:
    explicit PanelTab(FeedbackInlineV::Dependencies dependencies) : m_dependencies(dependencies) {}
    void showFeedbackTab() override {
        panel = std::make_unique<FeedbackInlineV>(m_dependencies);
        panel->resize(520, 460);
        panel->move(60, 60);
        panel->show();
        ++shown;
    }
    std::unique_ptr<FeedbackInlineV> panel;
    int shown = 0;

private:
    FeedbackInlineV::Dependencies m_dependencies;
};

// A new user's ticket from the empty panel to support's answer, opened from its desktop
// notification: the test service plays the ticket service, dunst the desktop.
class FeedbackRoadX11Test : public FeedbackPanelFixture {
protected:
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
        // As the application wires them: what the client lists, files or comments on is
        // what replies are looked for.
        api.setTicketOffered([this](const QString& uuid) { push.registerForTicket(uuid); });
        push.setFeedbackTabOpener(&tab);
    }
    void TearDown() override {
        tab.panel.reset();
        push.setFeedbackTabOpener(&opener);
        api.setTicketOffered({});
        QApplication::setPalette(savedPalette);
    }
    int displayed() {
        const auto count = dunst->ctl({"count", "displayed"});
        return count ? count->trimmed().toInt() : -1;
    }
    static QPointF center(const QWidget* widget) { return widget->mapToGlobal(QPointF(widget->rect().center())); }
    // Moves time on until the reply watcher has asked for the list once more.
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
    PanelTab tab{FeedbackInlineV::Dependencies{api, push, clock}};
    XTestInput input;
    QPalette savedPalette;
};

TEST_F(FeedbackRoadX11Test, ATicketFiledIsAnsweredAndOpenedFromItsNotification) {
    const QString uuid = newUuid();
    service.set(kListKey, 200, listJson({}));
    tab.showFeedbackTab();
    FeedbackInlineV* panel = tab.panel.get();
    ASSERT_TRUE(waitUntil([&] { return panel->body() == FeedbackInlineV::Body::empty && panel->windowHandle()->isExposed(); }));

    // File it, as a new user does: the empty state's button, a title, the details, Ctrl+Return.
    input.click(center(panel->emptyStateButton()));
    ASSERT_TRUE(waitUntil([&] { return panel->sheet() && panel->sheet()->isVisible() && QApplication::activeWindow() == panel->sheet(); }));
    FeedbackNewV* sheet = panel->sheet();
    input.click(center(sheet->titleField()));
    ASSERT_TRUE(waitUntil([&] { return sheet->titleField()->hasFocus(); }));
    input.type("Capture stops");
    input.click(center(sheet->detailsEditor()));
    ASSERT_TRUE(waitUntil([&] { return sheet->detailsEditor()->hasFocus(); }));
    input.type("When the second screen sleeps.");
    ASSERT_TRUE(waitUntil([&] { return panel->vm().content() == "When the second screen sleeps."; }));
    service.set(kCreateKey, 200, R"({"_res":"ok","message":"created","uuid":")" + uuid.toStdString() + R"("})");
    service.set(kListKey, 200, listJson({{uuid, "Capture stops", "pending", "2024-03-07T18:22:05Z"}}));
    input.key(XK_Return, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return panel->vm().showSuccess() && !panel->vm().isSubmitting(); }));
    const auto filed = server.requests();
    const auto created = std::find_if(filed.begin(), filed.end(), [](const auto& r) { return r.method == "POST"; });
    ASSERT_NE(created, filed.end());
    EXPECT_NE(created->body.find("\"title\":\"Capture stops\""), std::string::npos) << created->body;
    EXPECT_NE(created->body.find("\"category\":\"bug\""), std::string::npos) << created->body;
    ASSERT_TRUE(waitUntil([&] { return panel->body() == FeedbackInlineV::Body::rows; }));

    // The user closes the window; replies are looked for from now on.
    tab.panel.reset();
    ASSERT_TRUE(pollAfter(67s)) << "the first look marks the ticket";
    EXPECT_EQ(displayed(), 0);

    // Support answers on the service.
    service.set(kListKey, 200, listJson({{uuid, "Capture stops", "replied", "2024-03-08T09:00:00Z"}}));
    service.set(detailKey(uuid), 200,
                detailJson(uuid, "Capture stops", "When the second screen sleeps.", {{"admin", "Fixed in the next build."}}));
    ASSERT_TRUE(pollAfter(11min + 1s));
    ASSERT_TRUE(waitUntil([&] { return displayed() == 1; })) << dunst->log().toStdString();

    // A click on the notification opens the settings tab, whose panel checks the ticket
    // against a fresh list and opens its conversation.
    ASSERT_TRUE(dunst->ctl({"action", "0"}));
    ASSERT_TRUE(waitUntil([&] { return tab.shown == 2 && tab.panel && tab.panel->detail(); })) << dunst->log().toStdString();
    EXPECT_EQ(tab.panel->detail()->uuid(), uuid);
    TicketDetailContent* content = tab.panel->detail()->content();
    ASSERT_TRUE(waitUntil([&] { return content->state() == TicketDetailContent::State::ticket; }));
    ASSERT_EQ(content->bubbles().size(), 1);
    EXPECT_EQ(content->bubbles()[0]->text(), "Fixed in the next build.");
    EXPECT_FALSE(push.openRequest()) << "consumed";
}

} // namespace
