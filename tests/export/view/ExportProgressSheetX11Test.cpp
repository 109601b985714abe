// The export progress sheet as a user meets it: a window-modal sheet on a real window,
// its Cancel pressed through XTEST, its percent read from the screen's widget.
#include "export/view/ExportProgressSheet.h"
#include "export/view/GifExportDialog.h"
#include "export/view/Mp4ProgressView.h"

#include "foundation/NotificationHub.h"
#include "support/CountingBeeper.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QDialog>
#include <QPromise>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

using namespace vesk;

namespace {

// A work the test finishes when it wants, keeping what the sheet gave it.
struct ControlledWork {
    // A promise runs once, so each ControlledWork serves a single export. Until finish() is called
    // its future stays open and the sheet counts as busy.
    QPromise<ExportOutcome> promise;
    std::optional<ExportSheetHandle> handle;
    // The returned function captures `this`, so the object must outlive the export. It fills
    // `handle` when it is called, which is how the tests see that the work has begun.
    ExportWork work() {
        return [this](const ExportSheetHandle& given) {
            handle = given;
            promise.start();
            return promise.future();
        };
    }
    void finish(ExportOutcome outcome) {
        // The result has to go in before finish(), because a finished promise takes no more
        // results.
        promise.addResult(outcome);
        promise.finish();
    }
};

class ExportProgressSheetTest : public ::testing::Test {
protected:
    void SetUp() override {
        host.setWindowTitle(QStringLiteral("Vesk"));
        host.resize(800, 600);
        host.show();
        // Mapping a window is asynchronous under X11. Clicks sent through XTEST reach only what is
        // really on the screen, so no test starts before the host is exposed.
        ASSERT_TRUE(test::waitUntil([&] { return host.windowHandle() && host.windowHandle()->isExposed(); }));
    }
    // Looked up anew at each call, and null when the host has no sheet; sheetShown() therefore
    // treats a missing sheet and a hidden one alike.
    QDialog* sheet() const { return host.findChild<QDialog*>(QStringLiteral("exportProgressSheet")); }
    bool sheetShown() const { return sheet() && sheet()->isVisible(); }

    QWidget host;
    // The fixture is built afresh for each test, so the tests can compare the count with absolute
    // numbers.
    test::ScopedAppBeeper beeper;
};

TEST_F(ExportProgressSheetTest, OnlyOneSheetRunsAndOtherRequestsBeep) {
    ControlledWork first;
    std::optional<ExportOutcome> firstOutcome;
    // This first work is held open while three more requests arrive: another export, the GIF
    // dialog and a copy. Each must be turned down with one beep.
    presentExportProgressSheet(&host, QStringLiteral("Exporting Video…"), first.work(), [&](ExportOutcome o) { firstOutcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return sheetShown() && first.handle.has_value(); }));
    EXPECT_EQ(activeExportSheetCount(), 1);
    EXPECT_TRUE(sheet()->isModal());

    std::optional<ExportOutcome> refused;
    bool started = false;
    presentExportProgressSheet(&host, QStringLiteral("Exporting GIF…"),
                               [&](const ExportSheetHandle&) { started = true; return QFuture<ExportOutcome>(); },
                               [&](ExportOutcome o) { refused = o; });
    // There is no wait here: a refusal calls back before presentExportProgressSheet returns.
    EXPECT_EQ(refused, ExportOutcome::cancellation());
    EXPECT_EQ(beeper.count(), 1);
    std::optional<ExportOutcome> gifRefused;
    GifExportDialog::present(&host, QStringLiteral("/nowhere.mp4"), QStringLiteral("/nowhere.gif"),
                             [&](ExportOutcome o) { gifRefused = o; });
    EXPECT_EQ(gifRefused, ExportOutcome::cancellation());
    EXPECT_EQ(beeper.count(), 2);
    EXPECT_EQ(host.findChild<QDialog*>(QStringLiteral("gifOptionsSheet")), nullptr) << "no dialog while busy";
    // This form takes no completion callback, so the beep is the only sign of the refusal.
    presentExportProgressSheet(&host, QStringLiteral("Copying Video…"), [&](const ExportSheetHandle&) {
        started = true;
        return QFuture<ExportOutcome>();
    });
    EXPECT_EQ(beeper.count(), 3);
    EXPECT_FALSE(started);

    first.finish(ExportOutcome::success());
    // The end of a future is reported through the event loop, hence the wait. By the time the
    // callback has run, the sheet no longer counts as active, though it may still take a moment to
    // vanish from the screen.
    ASSERT_TRUE(test::waitUntil([&] { return firstOutcome.has_value(); }));
    EXPECT_EQ(firstOutcome, ExportOutcome::success());
    EXPECT_EQ(activeExportSheetCount(), 0);
    EXPECT_TRUE(test::waitUntil([&] { return !sheetShown(); }));
}

TEST_F(ExportProgressSheetTest, CancelClosesTheSheetAtOnceWhileTheWorkRunsOn) {
    ControlledWork work;
    std::optional<ExportOutcome> outcome;
    presentExportProgressSheet(&host, QStringLiteral("Exporting Video…"), work.work(), [&](ExportOutcome o) { outcome = o; });
    ASSERT_TRUE(test::waitUntil([&] { return sheetShown() && work.handle.has_value(); }));
    QPushButton* cancel = sheet()->findChild<QPushButton*>();
    ASSERT_NE(cancel, nullptr);
    // The button's global position is only worth clicking once the sheet itself is exposed.
    ASSERT_TRUE(test::waitUntil([&] { return cancel->isVisible() && sheet()->windowHandle()->isExposed(); }));
    EXPECT_FALSE(work.handle->isCancelled());

    test::XTestInput input;
    input.click(cancel->mapToGlobal(QPointF(cancel->rect().center())));
    ASSERT_TRUE(test::waitUntil([&] { return !sheetShown(); }));
    EXPECT_TRUE(work.handle->isCancelled());
    // The work has not returned: the sheet still counts, a new export is refused.
    EXPECT_EQ(activeExportSheetCount(), 1);
    std::optional<ExportOutcome> refused;
    // Passing the same work again is harmless only because a refused work is not called; a call
    // would start its promise a second time.
    presentExportProgressSheet(&host, QStringLiteral("Exporting GIF…"), work.work(), [&](ExportOutcome o) { refused = o; });
    EXPECT_EQ(refused, ExportOutcome::cancellation());
    EXPECT_EQ(beeper.count(), 1);

    // A work that ignores the query finishes, and its real outcome is delivered.
    work.finish(ExportOutcome::success());
    ASSERT_TRUE(test::waitUntil([&] { return outcome.has_value(); }));
    EXPECT_EQ(outcome, ExportOutcome::success());
    EXPECT_EQ(activeExportSheetCount(), 0);
}

// The fraction is cut, not rounded: 0.999 gives 99.9 and reads 99%, so 100% appears only at the
// full value. The bar keeps the exact fraction.
TEST_F(ExportProgressSheetTest, ThePercentIsTheProgressTruncated) {
    ControlledWork work;
    presentExportProgressSheet(&host, QStringLiteral("Exporting Video…"), work.work(), [](ExportOutcome) {});
    ASSERT_TRUE(test::waitUntil([&] { return sheetShown() && work.handle.has_value(); }));
    auto* view = sheet()->findChild<Mp4ProgressView*>();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->percentText(), QStringLiteral("0%"));
    struct Case {
        double fraction;
        const char* text;
        double bar;
    };
    // Values outside 0 to 1 are clamped, so 1.7 reads 100%, but infinity and NaN read 0%. The list
    // also goes down again after 1.0, so the view must follow the latest value and not hold the
    // highest.
    for (const Case& c : {Case{0.5, "50%", 0.5}, Case{0.999, "99%", 0.999}, Case{1.0, "100%", 1.0}, Case{NAN, "0%", 0.0},
                          Case{1.7, "100%", 1.0}, Case{-0.3, "0%", 0.0}, Case{INFINITY, "0%", 0.0}}) {
        work.handle->progress(c.fraction);
        // Read straight after the call, without a wait: progress reported on this thread has to
        // reach the view at once.
        EXPECT_EQ(view->percentText(), QString::fromLatin1(c.text)) << c.fraction;
        EXPECT_NEAR(view->barValue(), c.bar, 1e-9) << c.fraction;
    }
    // An export left open would keep its sheet counted, and `work` goes out of scope with this
    // test, so the run is brought to its end first.
    work.finish(ExportOutcome::failure());
    ASSERT_TRUE(test::waitUntil([&] { return activeExportSheetCount() == 0; }));
}

TEST_F(ExportProgressSheetTest, TheCopyVariantPostsBeepsOrStaysQuiet) {
    QStringList posted;
    // With the host as context the connection ends when the host is destroyed. The notification is
    // a bare name, so its object must be an invalid QVariant.
    QObject::connect(&NotificationHub::shared(), &NotificationHub::notified, &host, [&](const QString& name, const QVariant& object) {
        posted << name;
        EXPECT_FALSE(object.isValid());
    });
    struct Case {
        ExportOutcome outcome;
        QStringList posted;
        int beeps;
    };
    // Success posts the notification without a beep, failure beeps without posting, and
    // cancellation does neither.
    for (const Case& c : {Case{ExportOutcome::success(), {QStringLiteral("vesk.didCopyImage")}, 0}, Case{ExportOutcome::failure(), {}, 1},
                          Case{ExportOutcome::cancellation(), {}, 0}}) {
        posted.clear();
        // The beeper counts through all three rounds, so each round is measured by the difference.
        const int beepsBefore = beeper.count();
        ControlledWork work;
        presentExportProgressSheet(&host, QStringLiteral("Copying Video…"), work.work());
        ASSERT_TRUE(test::waitUntil([&] { return work.handle.has_value(); }));
        work.finish(c.outcome);
        // With no callback to wait for, the count falling to 0 marks the end. The next round needs
        // it too, or its request would be refused with a beep of its own.
        ASSERT_TRUE(test::waitUntil([&] { return activeExportSheetCount() == 0; }));
        EXPECT_EQ(posted, c.posted);
        EXPECT_EQ(beeper.count() - beepsBefore, c.beeps);
    }
}

} // namespace
