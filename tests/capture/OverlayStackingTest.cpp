/*
 * Checks that the shared OverlayStacking lists windows by rank, lowest first, and by order of
 * registration within a rank. The instance outlives the test, so the list has to be empty at the
 * start and is emptied again at the end.
 */
#include "capture/OverlayStacking.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>

using vesk::OverlayStacking;

TEST(OverlayStacking, WindowsComeBottomToTopByRank) {
    OverlayStacking& stacking = OverlayStacking::shared();
    QWidget panel, indicator, other;
    int changed = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&stacking, &OverlayStacking::windowsChanged, [&] { ++changed; });
    stacking.registerWindow(&panel, 25);
    stacking.registerWindow(&indicator, 24);
    stacking.registerWindow(&other, 24);
    EXPECT_EQ(stacking.windows(), (std::vector<QWidget*>{&indicator, &other, &panel}));
    // The set-up indicator shares the panel's rank; the panel registered first stays below.
    stacking.registerWindow(&indicator, 25);
    EXPECT_EQ(stacking.windows(), (std::vector<QWidget*>{&other, &panel, &indicator}));
    // Three registrations and one change of rank, each announced once.
    EXPECT_EQ(changed, 4);
    {
        // Destroying a window is enough to take it off the list.
        auto gone = std::make_unique<QWidget>();
        stacking.registerWindow(gone.get(), 30);
    }
    EXPECT_EQ(stacking.windows().size(), 3u);
    for (QWidget* w : {&panel, &indicator, &other})
        stacking.unregisterWindow(w);
    EXPECT_TRUE(stacking.windows().empty());
    // The lambda refers to the local `changed`, which ends with this test.
    QObject::disconnect(counting);
}
