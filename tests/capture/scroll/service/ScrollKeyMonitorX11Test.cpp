// The raw key monitor of a scroll capture on Xvfb, with openbox: a press counts for the
// window that was in front when it was made, however late this program reads it.
#include "capture/scroll/ScrollKeyMonitor.h"

#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "support/XcbTestClient.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace vesk::test {
namespace {

TEST(ScrollKeyMonitorX11, APressCountsForTheWindowInFrontWhenItWasMade) {
    // Two other programs' windows, told apart by the process ids they carry.
    XcbTestClient x;
    XcbTestClient::Options first;
    first.pid = 4101;
    XcbTestClient::Options second;
    second.pid = 4102;
    const xcb_window_t a = x.show(QRect(100, 100, 300, 200), qRgb(200, 60, 60), QStringLiteral("First"), first);
    const xcb_window_t b = x.show(QRect(500, 100, 300, 200), qRgb(60, 60, 200), QStringLiteral("Second"), second);
    ASSERT_TRUE(x.activate(a));

    ScrollKeyMonitor monitor;
    std::vector<std::optional<std::int64_t>> fronts;
    ASSERT_TRUE(monitor.installGlobal([&](ScrollShortcut shortcut, std::optional<std::int64_t> front) {
        EXPECT_EQ(shortcut, ScrollShortcut::cancel);
        fronts.push_back(front);
    }));
    XTestInput input;
    input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return fronts.size() == 1; }));
    EXPECT_EQ(fronts.back(), std::optional<std::int64_t>(4101));

    // Pressed with the first in front, read only after the second came forward (as on a
    // busy machine): never the second's.
    input.key(XK_Escape);
    ASSERT_TRUE(x.activate(b));
    ASSERT_TRUE(waitUntil([&] { return fronts.size() == 2; }));
    EXPECT_NE(fronts.back(), std::optional<std::int64_t>(4102));

    input.key(XK_Escape);
    ASSERT_TRUE(waitUntil([&] { return fronts.size() == 3; }));
    EXPECT_EQ(fronts.back(), std::optional<std::int64_t>(4102));
}

} // namespace
} // namespace vesk::test
