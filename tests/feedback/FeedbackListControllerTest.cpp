/*
 * Drives the list controller and its view model without widgets, against a scripted HTTPS list
 * answer and a real push service. Each test sets the answer, shows the panel or raises a
 * notification, then runs the event loop until a condition holds. Together the tests pin down how
 * a notification's open request ends: a listed ticket is selected and the request consumed, an
 * absent one is refused and the request consumed, and a failed load leaves the request pending in
 * the push service.
 */
#include "support/tickets/FeedbackListController.h"

#include "FeedbackPanelFixture.h"
#include "support/tickets/FeedbackVM.h"

using namespace vesk;
using namespace vesk::test;

namespace {

class FeedbackListControllerTest : public FeedbackPanelFixture {
protected:
    FeedbackVM vm{api};
    // Built from `vm`, so `vm` has to be declared first; `api` and `push` belong to the base class
    // and exist already.
    FeedbackListController controller{vm, api, push};
    std::vector<std::optional<QString>> selections;
    // The rows as they stood each time loading went to false, which tells which run ended the
    // spinner and with what data.
    std::vector<std::vector<TicketItem>> ticketsWhenSpinnerEnded;

    void SetUp() override {
        QObject::connect(&controller, &FeedbackListController::selectionChanged, [this] { selections.push_back(controller.selectedTicketUuid()); });
        QObject::connect(&vm, &FeedbackVM::isLoadingChanged, [this] {
            if (!vm.isLoading())
                ticketsWhenSpinnerEnded.push_back(vm.tickets());
        });
    }
    // True at once when no load is running, so call it after a load has begun; `panelShown()` sets
    // the loading flag before it returns.
    bool settled() {
        return waitUntil([&] { return !vm.isLoading(); });
    }
};

TEST_F(FeedbackListControllerTest, ShowingLoadsOnceAndAConsumedRequestCausesNoSecondLoad) {
    const QString a = newUuid();
    service.set(kListKey, 200, listJson({{a}}));
    controller.panelShown();
    controller.panelShown(); // a second showing of the same panel is not a new panel
    EXPECT_TRUE(vm.isLoading());
    ASSERT_TRUE(settled());
    EXPECT_EQ(service.arrived(kListKey), 1);
    ASSERT_EQ(vm.tickets().size(), 1u);
    EXPECT_TRUE(controller.hasLoadedList());

    // Row press, back, the same row again: each opening is new, the list is not reloaded.
    controller.openTicket(a);
    const QUuid first = controller.detailRequestID();
    controller.goBack();
    EXPECT_FALSE(controller.selectedTicketUuid());
    controller.openTicket(a);
    EXPECT_NE(controller.detailRequestID(), first);

    // A notification of a listed ticket: a fresh list, then the ticket; its consumption
    // (the key going back to none) loads nothing more.
    controller.goBack();
    controller.setShowNewTicket(true);
    // `notify()` lowers the case again, so the request matches `a`, which `newUuid()` makes in
    // lower case.
    notify(a.toUpper());
    EXPECT_TRUE(vm.isLoading());
    ASSERT_TRUE(waitUntil([&] { return !push.openRequest(); }));
    EXPECT_EQ(controller.selectedTicketUuid(), a);
    EXPECT_FALSE(controller.showNewTicket()) << "an open sheet closes";
    EXPECT_FALSE(vm.isLoading());
    // One pass of the event loop gives a reload set off by the consumption a chance to start. The
    // count is one for the showing plus one for the notification.
    QCoreApplication::processEvents();
    EXPECT_EQ(service.arrived(kListKey), 2);
}

TEST_F(FeedbackListControllerTest, ANotificationOfAnotherInstallationsTicketOpensNothing) {
    const QString mine = newUuid();
    const QString other = newUuid();
    service.set(kListKey, 200, listJson({{mine}}));
    controller.panelShown();
    ASSERT_TRUE(settled());
    controller.openTicket(mine);
    // Neither row is `other`. The count of two below shows that the new list replaced the old one
    // although nothing was opened.
    service.set(kListKey, 200, listJson({{mine}, {newUuid()}}));
    notify(other);
    ASSERT_TRUE(waitUntil([&] { return !push.openRequest(); })) << "the request is consumed";
    EXPECT_EQ(controller.selectedTicketUuid(), mine) << "the panel stays where it was";
    EXPECT_EQ(vm.tickets().size(), 2u) << "with the reloaded rows";
    EXPECT_FALSE(vm.errorMsg());
    EXPECT_TRUE(newLogLines().contains("[TicketPush] Ticket is absent from this installation's current list; opening refused"));
}

TEST_F(FeedbackListControllerTest, AFailedReloadKeepsTheRequestAndTheRows) {
    const QString a = newUuid();
    service.set(kListKey, 200, listJson({{a}}));
    controller.panelShown();
    ASSERT_TRUE(settled());

    // Set only after the first load has settled, so the 500 hits the reload alone and the earlier
    // row has something to survive.
    service.set(kListKey, 500, R"({"_res":"err","code":"busy"})");
    const TicketOpenRequest request = notify(a);
    ASSERT_TRUE(waitUntil([&] { return vm.errorMsg().has_value(); }));
    EXPECT_EQ(*vm.errorMsg(), "Loading failed, please try again");
    EXPECT_FALSE(vm.isLoading());
    EXPECT_EQ(push.openRequest(), request) << "left pending for the next panel";
    EXPECT_FALSE(controller.selectedTicketUuid());
    EXPECT_EQ(vm.tickets().size(), 1u);
    const QStringList lines = newLogLines().filter("[TicketPush] Could not verify the ticket list; notification target not opened: stage=");
    EXPECT_EQ(lines.size(), 1);

    // The next panel shown tries again, and now the list answers.
    service.set(kListKey, 200, listJson({{a}}));
    // The pending request lives in `push`, so a second controller over the same service finds it
    // without a new `notify()`.
    FeedbackVM nextVM{api};
    FeedbackListController next{nextVM, api, push};
    next.panelShown();
    ASSERT_TRUE(waitUntil([&] { return next.selectedTicketUuid().has_value(); }));
    EXPECT_EQ(next.selectedTicketUuid(), a);
    EXPECT_FALSE(push.openRequest());
}

TEST_F(FeedbackListControllerTest, AFailedFirstLoadLogsTheListLine) {
    service.set(kListKey, 200, "not json");
    controller.panelShown();
    ASSERT_TRUE(settled());
    EXPECT_EQ(vm.errorMsg(), "Loading failed, please try again");
    EXPECT_FALSE(controller.hasLoadedList());
    EXPECT_EQ(newLogLines().filter("[Feedback] Could not load the ticket list: stage=").size(), 1);
}

TEST_F(FeedbackListControllerTest, AnAnswerThatIsNotOkOnlyEndsTheSpinner) {
    // Valid JSON with status 200 but a `_res` other than ok: no error message, and the list does
    // not count as loaded.
    service.set(kListKey, 200, R"({"_res":"err","results":[]})");
    controller.panelShown();
    ASSERT_TRUE(settled());
    EXPECT_FALSE(vm.errorMsg());
    EXPECT_FALSE(controller.hasLoadedList());
}

TEST_F(FeedbackListControllerTest, ANewerRequestDuringAHeldReloadWins) {
    const QString a = newUuid();
    const QString b = newUuid();
    service.set(kListKey, 200, listJson({}));
    controller.panelShown();
    ASSERT_TRUE(settled());

    service.hold(kListKey);
    notify(a);
    // Arrivals are totals: the first load is 1, the reload for `a` 2, the one for `b` 3. Waiting
    // for each fixes their order in the queue.
    ASSERT_TRUE(arrived(kListKey, 2));
    notify(b);
    ASSERT_TRUE(arrived(kListKey, 3));
    EXPECT_TRUE(vm.isLoading());

    // The overtaken run's answer names only A; the newer run's both.
    const int before = service.answered(kListKey);
    service.set(kListKey, 200, listJson({{a}}));
    service.release(kListKey);
    // The first answer must be chosen before the next `set()`, or the overtaken run could get the
    // list with both rows.
    ASSERT_TRUE(waitUntil([&] { return service.answered(kListKey) == before + 1; }));
    service.set(kListKey, 200, listJson({{a}, {b}}));
    service.release(kListKey);
    ASSERT_TRUE(waitUntil([&] { return !push.openRequest(); }));
    EXPECT_EQ(selections, (std::vector<std::optional<QString>>{b}));
    ASSERT_EQ(vm.tickets().size(), 2u);
    // Only the newer run ended the spinner, and it did so with its own rows.
    ASSERT_EQ(ticketsWhenSpinnerEnded.size(), 2u);
    EXPECT_EQ(ticketsWhenSpinnerEnded.back().size(), 2u);
}

} // namespace
