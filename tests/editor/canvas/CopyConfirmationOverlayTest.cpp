/*
 * Moves a ManualClock by hand through the life of the copy notices, so the exact millisecond of
 * each step can be checked without waiting. A notice stays for 1.2 s, fades for 0.4 s and is then
 * deleted. Deletion is deferred, so collect() has to run before a QPointer can show that a notice
 * has gone.
 */
#include "editor/canvas/hosts/CopyConfirmationOverlay.h"

#include "support/ManualClock.h"

#include <QCoreApplication>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>

#include <gtest/gtest.h>

using namespace vesk;
using namespace vesk::test;
using namespace std::chrono_literals;

namespace {

// Lets deleteLater() run.
void collect() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

QStringList labels(const QWidget& overlay) {
    QStringList out;
    for (const QLabel* label : overlay.findChildren<QLabel*>())
        out << label->text();
    return out;
}

} // namespace

TEST(CopyConfirmationOverlay, EachOverlayFadesAndLeavesOnItsOwnSchedule) {
    ManualClock clock;
    QWidget host;
    host.resize(1000, 700);
    QPointer<CopyConfirmationOverlay> first =
        CopyConfirmationOverlay::show(host, CopyConfirmationOverlay::copied(), clock);
    // Centred in the 1000 x 700 host: (1000 - 240) / 2 = 380 and (700 - 120) / 2 = 290.
    EXPECT_EQ(first->geometry(), QRect(380, 290, 240, 120));
    EXPECT_EQ(labels(*first), (QStringList{QStringLiteral("\u2713"), QStringLiteral("Copied")}));

    clock.advance(500ms);
    QPointer<CopyConfirmationOverlay> second =
        CopyConfirmationOverlay::show(host, CopyConfirmationOverlay::nothingToCopy(), clock);
    EXPECT_EQ(labels(*second), (QStringList{QStringLiteral("!"), QStringLiteral("Nothing to copy")}));
    // The newer one lies on top of the older one.
    const QObjectList children = host.children();
    // Qt keeps sibling widgets in stacking order, so a higher index means nearer the top.
    EXPECT_GT(children.indexOf(second.data()), children.indexOf(first.data()));

    clock.advance(699ms); // 1.199 s after the first
    EXPECT_FALSE(first->isFading());
    clock.advance(1ms);
    EXPECT_TRUE(first->isFading());
    EXPECT_FALSE(second->isFading());

    clock.advance(399ms); // the first's fade is not over yet
    collect();
    ASSERT_TRUE(first);
    clock.advance(1ms); // 1.6 s after the first
    collect();
    EXPECT_FALSE(first);
    ASSERT_TRUE(second);
    EXPECT_FALSE(second->isFading());
    // The second began at 0.5 s and the clock stood at 1.6 s, so it was 1.1 s old.
    clock.advance(100ms); // 1.2 s after the second
    EXPECT_TRUE(second->isFading());

    clock.advance(400ms); // 1.6 s after the second
    collect();
    EXPECT_FALSE(second);
    EXPECT_EQ(clock.activeTimers(), 0u);
}

TEST(CopyConfirmationOverlay, StaysCentredWhenItsHostResizesAndGoesWithIt) {
    ManualClock clock;
    auto host = std::make_unique<QWidget>();
    host->resize(400, 300);
    // Qt holds back resize events for hidden widgets, so the host must be shown for the overlay to
    // hear of the new size.
    host->show();
    QPointer<CopyConfirmationOverlay> overlay =
        CopyConfirmationOverlay::show(*host, CopyConfirmationOverlay::copied(), clock);
    host->resize(800, 600);
    EXPECT_EQ(overlay->geometry(), QRect(280, 240, 240, 120));
    host.reset();
    // No collect() is needed here: a parent deletes its children at once.
    EXPECT_FALSE(overlay);
    clock.advance(2s); // its timers went with it
    EXPECT_EQ(clock.activeTimers(), 0u);
}
