// The geometry of the scroll capture service: the refinement of a selection to the scroll
// view under it, the owner of the window at a point, the content area of a chosen window
// and the place of the control panel.
#include "capture/scroll/ScrollCaptureGeometry.h"

#include "support/LogLines.h"

#include <gtest/gtest.h>

namespace vesk::test {
namespace {

namespace G = ScrollCaptureGeometry;

const QString kRefineLine = QStringLiteral("[ScrollCapture] Refining the selection using the AX content area: ");

int refineLines() {
    int n = 0;
    for (const QString& line : loggedLines())
        n += line.startsWith(kRefineLine) ? 1 : 0;
    return n;
}

struct RefineCase {
    const char* name;
    std::optional<QRectF> view;
    bool replaced;
};

class Refine : public testing::TestWithParam<RefineCase> {};

const QRectF kSelection(100, 100, 400, 300);

INSTANTIATE_TEST_SUITE_P(
    Cases, Refine,
    testing::Values(RefineCase{"no_view", std::nullopt, false},
                    // Inside: shrinks to it however much smaller it is, down to 120 x 120.
                    RefineCase{"view_inside", QRectF(150, 150, 200, 150), true},
                    RefineCase{"view_120_square", QRectF(200, 200, 120, 120), true},
                    RefineCase{"view_too_small", QRectF(200, 200, 119, 200), false},
                    // Sticking out by 8 on each side: 16 larger, still taken.
                    RefineCase{"out_by_8", QRectF(92, 92, 416, 316), true},
                    // 17 wider: never, though nearly all of it is inside.
                    RefineCase{"wider_by_17", QRectF(92, 100, 417, 300), false},
                    // Reaching below the grown selection: 86 % inside is not enough, 92 % is.
                    RefineCase{"inside_86_percent", QRectF(150, 150, 300, 300), false},
                    RefineCase{"inside_92_percent", QRectF(150, 150, 300, 280), true},
                    // The selection's own integral frame is no refinement.
                    RefineCase{"equal", kSelection, false},
                    RefineCase{"equal_once_integral", QRectF(100.4, 100.2, 399.5, 299.6), false}),
    [](const testing::TestParamInfo<RefineCase>& info) { return std::string(info.param.name); });

TEST_P(Refine, TakesTheScrollViewOnlyWhenItLiesInsideOrNearly) {
    const RefineCase& c = GetParam();
    const int before = refineLines();
    const QRectF result = G::refineSelectionUsingContentArea(kSelection, c.view);
    if (c.replaced) {
        EXPECT_EQ(result, *c.view);
        EXPECT_EQ(refineLines(), before + 1);
    } else {
        EXPECT_EQ(result, kSelection);
        EXPECT_EQ(refineLines(), before) << "nothing logged when the selection stays";
    }
}

TEST(ScrollCaptureGeometry, RefinementLogsBothRectangles) {
    G::refineSelectionUsingContentArea(QRectF(10, 20, 300, 400), QRectF(15.5, 25, 200, 300));
    EXPECT_TRUE(loggedLines().contains(kRefineLine + QStringLiteral("(10.0, 20.0, 300.0, 400.0) -> (15.0, 25.0, 201.0, 300.0)")));
}

struct ContentCase {
    const char* name;
    QString appClass;
    QRectF frame;
    std::optional<QRectF> area;
};

class Content : public testing::TestWithParam<ContentCase> {};

INSTANTIATE_TEST_SUITE_P(
    Cases, Content,
    testing::Values(
        // Browsers lose their bars (13 % of the height within 84 … 136) and no side.
        ContentCase{"browser_1000", QStringLiteral("firefox"), QRectF(0, 0, 1000, 1000), QRectF(0, 130, 1000, 870)},
        ContentCase{"browser_class_without_case", QStringLiteral("google-chrome"), QRectF(50, 40, 800, 1200),
                    QRectF(50, 176, 800, 1064)},
        ContentCase{"chromium", QStringLiteral("Chromium-browser"), QRectF(0, 0, 800, 500), QRectF(0, 84, 800, 416)},
        ContentCase{"gnome_web", QStringLiteral("Epiphany"), QRectF(0, 0, 800, 500), QRectF(0, 84, 800, 416)},
        // Plain windows: 8 % within 38 … 64 at the top, 2 % up to 10 at each side.
        ContentCase{"plain_1000", QStringLiteral("Gedit"), QRectF(0, 0, 1000, 1000), QRectF(10, 64, 980, 936)},
        ContentCase{"plain_600_high", QStringLiteral("Gedit"), QRectF(100, 100, 800, 600), QRectF(110, 148, 780, 552)},
        ContentCase{"plain_300_high", QString(), QRectF(0, 0, 400, 300), QRectF(8, 38, 384, 262)},
        // Too small a window, or too little left once the bars are cut.
        ContentCase{"narrower_than_140", QString(), QRectF(0, 0, 139, 400), std::nullopt},
        ContentCase{"lower_than_160", QString(), QRectF(0, 0, 400, 159), std::nullopt},
        ContentCase{"browser_160_high", QStringLiteral("firefox"), QRectF(0, 0, 400, 160), std::nullopt}),
    [](const testing::TestParamInfo<ContentCase>& info) { return std::string(info.param.name); });

TEST_P(Content, CutsTheBarsOffTheTop) {
    const ContentCase& c = GetParam();
    G::Window window;
    window.appClass = c.appClass;
    window.frame = c.frame;
    EXPECT_EQ(G::contentArea(window), c.area);
}

TEST(ScrollCaptureGeometry, OwnerIsTheTopmostApplicationWindowOfAnotherProcess) {
    constexpr std::int64_t kOwn = 100;
    const QRectF everywhere(0, 0, 1000, 1000);
    const auto window = [](std::optional<std::int64_t> pid, QRectF frame, WindowType type = WindowType::normal, bool onScreen = true) {
        return G::Window{0, pid, QString(), type, frame, onScreen};
    };
    const std::vector<G::Window> windows{
        window(kOwn, everywhere),                             // ours
        window(std::nullopt, everywhere),                     // names no process
        window(7, everywhere, WindowType::dock),              // a panel
        window(8, everywhere, WindowType::other),             // a tool tip
        window(9, everywhere, WindowType::normal, false),     // minimised
        window(10, QRectF(0, 0, 100, 100)),                   // elsewhere
        window(11, everywhere, WindowType::dialog),           // the one
        window(12, everywhere),
    };
    EXPECT_EQ(G::ownerPidOfWindow(QPointF(500, 500), windows, kOwn), 11);
    EXPECT_EQ(G::ownerPidOfWindow(QPointF(50, 50), windows, kOwn), 10);
    EXPECT_EQ(G::ownerPidOfWindow(QPointF(2000, 50), windows, kOwn), std::nullopt);
    EXPECT_EQ(G::ownerPidOfWindow(QPointF(500, 500), {}, kOwn), std::nullopt);
}

struct PanelCase {
    const char* name;
    QPointF mouse;
    QRectF capture;
    QSizeF panel;
    QPointF origin;
};

class Panel : public testing::TestWithParam<PanelCase> {};

// A 1920 x 1080 screen with a 30 px panel at the bottom: the work area is (12, 12) to
// (1908, 1038).
INSTANTIATE_TEST_SUITE_P(
    Cases, Panel,
    testing::Values(
        PanelCase{"below_right", {900, 500}, {100, 100, 200, 100}, {300, 100}, {912, 512}},
        // Below right would cover the capture: above right is the next.
        PanelCase{"above_right_when_below_covers", {900, 500}, {920, 520, 300, 200}, {300, 100}, {912, 388}},
        // Every candidate meets the capture: the first that leaves its centre free.
        PanelCase{"capture_all_around", {900, 500}, {850, 450, 400, 300}, {300, 100}, {912, 388}},
        // Pushed inside at the right edge.
        PanelCase{"right_edge", {1800, 500}, {100, 100, 200, 100}, {300, 100}, {1608, 512}},
        // Pushed up at the bottom it would cover the pointer: dropped for above right.
        PanelCase{"bottom_right_corner", {1800, 1000}, {100, 100, 200, 100}, {300, 100}, {1608, 888}},
        // Too large to stay clear of the pointer anywhere: the work area's bottom-right.
        PanelCase{"all_dropped", {900, 500}, {100, 100, 200, 100}, {1890, 1020}, {18, 18}}),
    [](const testing::TestParamInfo<PanelCase>& info) { return std::string(info.param.name); });

TEST_P(Panel, SitsBesideThePointerClearOfTheCapture) {
    const PanelCase& c = GetParam();
    const std::vector<G::Screen> screens{{QRectF(0, 0, 1920, 1080), QRectF(0, 0, 1920, 1050)}};
    EXPECT_EQ(G::controlPanelOrigin(c.panel, c.capture, c.mouse, screens), c.origin);
}

TEST(ScrollCaptureGeometry, PanelGoesToTheScreenOfThePointerElseOfTheCapture) {
    const std::vector<G::Screen> screens{{QRectF(0, 0, 1000, 800), QRectF(0, 0, 1000, 800)},
                                         {QRectF(1000, 0, 1000, 800), QRectF(1000, 0, 1000, 800)}};
    const QSizeF size(300, 100);
    // The pointer on the right screen near its left edge: kept on that screen.
    EXPECT_EQ(G::controlPanelOrigin(size, QRectF(100, 100, 200, 200), QPointF(1005, 400), screens), QPointF(1017, 412));
    // The pointer off every screen: the capture's screen, clamped into its work area.
    EXPECT_EQ(G::controlPanelOrigin(size, QRectF(1500, 100, 200, 200), QPointF(5000, 5000), screens), QPointF(1688, 688));
    // No screen at all: the capture's own rectangle inset by 12 is the work area.
    EXPECT_EQ(G::controlPanelOrigin(size, QRectF(0, 0, 800, 600), QPointF(100, 100), {}), QPointF(112, 112));
}

} // namespace
} // namespace vesk::test
