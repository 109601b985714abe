/*
 * Checks on plain values how logical rectangles become device pixels and back, how a window or
 * display finds its screen, and which windows are offered for sharing. The crop cases run as one
 * parameterised test over a table. Several other tests build their input through display() and
 * window(), which return by value, so nothing is carried from one test to the next. Expected
 * numbers are written out rather than computed, and an empty optional stands for a rectangle that
 * is refused.
 */
#include "capture/CaptureGeometry.h"
#include "capture/ScreenCaptureSvc.h"

#include <gtest/gtest.h>

namespace vesk {
namespace {

// One row of the table. The rect and the screen share global logical coordinates, scale is device
// pixels per logical pixel, and pixels counts from the screen's own top left corner.
struct CropCase {
    const char* name;
    QRectF rect;
    QRectF screen;
    double scale;
    std::optional<QRect> pixels; // nothing: refused
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// CropCase. Without it a failure would print the raw bytes of the row.
void PrintTo(const CropCase& c, std::ostream* os) { *os << c.name; }

class CropRect : public ::testing::TestWithParam<CropCase> {};

TEST_P(CropRect, CoversEveryTouchedPixel) {
    const CropCase& c = GetParam();
    // Both sides compare as optionals: a refused rectangle matches only nothing, and an empty
    // QRect in its place would fail.
    EXPECT_EQ(CaptureGeometry::cropRectInPixels(c.rect, c.screen, c.scale), c.pixels);
}

INSTANTIATE_TEST_SUITE_P(, CropRect, ::testing::Values(
    CropCase{"whole", QRectF(0, 0, 100, 50), QRectF(0, 0, 1920, 1080), 1.0, QRect(0, 0, 100, 50)},
    CropCase{"leftEdgeBetweenPixelsAtScale2", QRectF(10.25, 0, 10, 10), QRectF(0, 0, 1920, 1080), 2.0, QRect(20, 0, 21, 20)},
    CropCase{"fractionalScaleIsNotTruncated", QRectF(10, 10, 10, 10), QRectF(0, 0, 1280, 720), 1.5, QRect(15, 15, 15, 15)},
    CropCase{"fractionalScaleRoundsOutwards", QRectF(1, 1, 1, 1), QRectF(0, 0, 1280, 720), 1.5, QRect(1, 1, 2, 2)},
    CropCase{"secondScreenIsRelativeToItsFrame", QRectF(1930, 20, 5, 5), QRectF(1920, 0, 1280, 720), 1.25, QRect(12, 25, 7, 7)},
    CropCase{"aboveTheScreenGoesNegative", QRectF(0, -10, 5, 20), QRectF(0, 0, 100, 100), 1.0, QRect(0, -10, 5, 20)},
    // Rectangles from outside: never an integer overflow, never a rectangle without pixels.
    CropCase{"hugeWidthIsHeldBeyondEveryImage", QRectF(10, 10, 1e12, 10), QRectF(0, 0, 100, 100), 1.0, QRect(10, 10, (1 << 24) - 10, 10)},
    CropCase{"hugeOnBothSides", QRectF(-1e300, 5, 2e300, 5), QRectF(0, 0, 100, 100), 2.0, QRect(-(1 << 24), 10, 1 << 25, 10)},
    CropCase{"scaledPastTheLargestDouble", QRectF(0, 0, 1e308, 10), QRectF(0, 0, 100, 100), 4.0, std::nullopt},
    CropCase{"notANumber", QRectF(qQNaN(), 0, 10, 10), QRectF(0, 0, 100, 100), 1.0, std::nullopt},
    CropCase{"infiniteHeight", QRectF(0, 0, 10, qInf()), QRectF(0, 0, 100, 100), 1.0, std::nullopt},
    CropCase{"negativeWidth", QRectF(50, 0, -10, 10), QRectF(0, 0, 100, 100), 1.0, std::nullopt},
    CropCase{"zeroHeight", QRectF(0, 10.5, 10, 0), QRectF(0, 0, 100, 100), 1.0, std::nullopt},
    CropCase{"scaleNotANumber", QRectF(0, 0, 10, 10), QRectF(0, 0, 100, 100), qQNaN(), std::nullopt},
    CropCase{"scaleZero", QRectF(0, 0, 10, 10), QRectF(0, 0, 100, 100), 0.0, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// The span from -50 to 50 keeps 0 to 50, and 150 to 250 in an image 200 wide keeps 50. A rectangle
// starting at x 200 touches the edge but shares no pixel, so it gives nothing.
TEST(CropClip, ClipsToTheImageOrGivesNothing) {
    EXPECT_EQ(CaptureGeometry::clipToImage(QRect(-50, 10, 100, 10), QSize(200, 100)), QRect(0, 10, 50, 10));
    EXPECT_EQ(CaptureGeometry::clipToImage(QRect(150, 90, 100, 100), QSize(200, 100)), QRect(150, 90, 50, 10));
    EXPECT_FALSE(CaptureGeometry::clipToImage(QRect(-500, -500, 100, 100), QSize(200, 100)).has_value());
    EXPECT_FALSE(CaptureGeometry::clipToImage(QRect(200, 0, 10, 10), QSize(200, 100)).has_value());
}

// Whole numbers get a .0, other values the fewest digits that read back as the same double; the
// exponent form 1e+20 stays without a fraction.
TEST(FormatRect, ShowsShortestDecimalsWithAFraction) {
    EXPECT_EQ(CaptureGeometry::formatRect(QRectF(120, 340.5, 800, 600)), "(120.0, 340.5, 800.0, 600.0)");
    EXPECT_EQ(CaptureGeometry::formatRect(QRectF(-0.1, 0, 1e20, 1.0 / 3)), "(-0.1, 0.0, 1e+20, 0.3333333333333333)");
}

// Divides only the size by the ratio, so the corner is the same in device and logical pixels:
// 2880x1620 at x 1920 with ratio 1.5 becomes 1920x1080 at x 1920. With shown false the display has
// no screen.
DisplayScreen display(std::uint32_t id, QRect native, double ratio, bool primary = false, bool shown = true) {
    DisplayScreen d;
    d.display.id = id;
    d.display.geometry = native;
    d.display.primary = primary;
    if (shown)
        d.screen = ScreenSnapshot{QString::number(id), QRect(native.topLeft(), native.size() / ratio), ratio};
    return d;
}

// The last argument is the fallback index, which differs from the expected one except in the final
// call. A window 400 wide at 1800 has its midpoint at 2000; one 200 wide at 1820 has it at exactly
// 1920, which belongs to the right display. The third midpoint, y 1100, is below both displays,
// but 80 rows overlap the first.
TEST(DisplayForWindow, MidpointThenOverlapThenFallback) {
    const std::vector<DisplayScreen> displays{display(1, QRect(0, 0, 1920, 1080), 1), display(2, QRect(1920, 0, 1920, 1080), 1)};
    EXPECT_EQ(CaptureGeometry::displayIndexForWindow(QRect(1800, 100, 400, 100), displays, 0), 1u);
    EXPECT_EQ(CaptureGeometry::displayIndexForWindow(QRect(1820, 100, 200, 100), displays, 0), 1u) << "midpoint on the seam";
    EXPECT_EQ(CaptureGeometry::displayIndexForWindow(QRect(100, 1000, 100, 200), displays, 1), 0u) << "midpoint below, overlaps";
    EXPECT_EQ(CaptureGeometry::displayIndexForWindow(QRect(5000, 5000, 10, 10), displays, 1), 1u);
}

// Only the distance from the corner is divided: 300 / 1.5 = 200 is added to 1920. Dividing the
// whole x of 2220 would give 1480.
TEST(DisplayScreen, MapsDevicePixelsToLogicalAboutTheScreenCorner) {
    const DisplayScreen d = display(1, QRect(1920, 0, 2880, 1620), 1.5);
    EXPECT_EQ(d.logicalFrame(), QRectF(1920, 0, 1920, 1080));
    EXPECT_EQ(d.toLogical(QRect(1920 + 300, 150, 600, 300)), QRectF(1920 + 200, 100, 400, 200));
}

// DP-1 wins by name although its rectangle does not fit and that of HDMI-1 does. With an unknown
// name, 1920x1080 at 1.5 makes 2880x1620 device pixels at the same corner, which equals the
// display's geometry.
TEST(MatchScreen, ByNameElseByDeviceGeometry) {
    DisplayInfo info;
    info.name = QStringLiteral("DP-1");
    info.geometry = QRect(1920, 0, 2880, 1620);
    const std::vector<ScreenSnapshot> screens{{QStringLiteral("HDMI-1"), QRect(1920, 0, 1920, 1080), 1.5},
                                              {QStringLiteral("DP-1"), QRect(0, 0, 10, 10), 1.0}};
    EXPECT_EQ(CaptureGeometry::matchScreen(info, screens)->name, "DP-1");
    info.name = QStringLiteral("eDP-1");
    EXPECT_EQ(CaptureGeometry::matchScreen(info, screens)->name, "HDMI-1");
    info.geometry = QRect(0, 0, 3000, 2000);
    EXPECT_FALSE(CaptureGeometry::matchScreen(info, screens).has_value());
}

// The pid gives the window an owner and the fields not set here keep their defaults, so a test
// changes only what should exclude the window.
WindowInfo window(std::uint32_t id, QRect frame, std::optional<int> stack) {
    WindowInfo w;
    w.id = id;
    w.frame = frame;
    w.pid = 100;
    w.stackIndex = stack;
    return w;
}

TEST(ShareableWindows, FiltersWhatIsNotAnApplicationWindowOnScreen) {
    // Scale 2: 40 device pixels are 20 logical pixels, 39 are 19.5.
    const std::vector<DisplayScreen> displays{display(1, QRect(0, 0, 3840, 2160), 2.0)};
    // The windows to be dropped each depart from an acceptable one in a single point, set through
    // back() right after the push, so a wrongly kept id tells which rule failed.
    std::vector<WindowInfo> windows;
    windows.push_back(window(1, QRect(0, 0, 40, 40), 0));          // exactly 20 x 20: kept
    windows.push_back(window(2, QRect(0, 0, 39, 400), 1));         // 19.5 wide
    windows.push_back(window(3, QRect(0, 0, 400, 39), 2));         // 19.5 high
    windows.push_back(window(4, QRect(0, 0, 400, 400), 3));
    windows.back().type = WindowType::dock;
    windows.push_back(window(5, QRect(0, 0, 400, 400), 4));
    windows.back().type = WindowType::desktop;
    windows.push_back(window(6, QRect(0, 0, 400, 400), 5));
    windows.back().pid.reset();                                    // no owner to name
    windows.push_back(window(7, QRect(0, 0, 400, 400), 6));
    windows.back().pid.reset();
    windows.back().appClass = QStringLiteral("XTerm");            // owner named by its class: kept
    windows.push_back(window(8, QRect(0, 0, 400, 400), 7));
    windows.back().hidden = true;
    windows.push_back(window(9, QRect(0, 0, 400, 400), 8));
    windows.back().onCurrentDesktop = false;
    windows.push_back(window(10, QRect(0, 0, 400, 400), 9));
    windows.back().viewable = false;

    const auto kept = ScreenCaptureSvc::shareableWindows(windows, displays);
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_EQ(kept[0].info.id, 1u);
    EXPECT_EQ(kept[0].frame, QRectF(0, 0, 20, 20));
    EXPECT_EQ(kept[1].info.id, 7u);
}

// Placed windows come by ascending stack index, 0 before 5, then the unplaced ones in the order
// given, 1 before 3.
TEST(ShareableWindows, SortedByStackingWithUnplacedWindowsLast) {
    const std::vector<DisplayScreen> displays{display(1, QRect(0, 0, 1920, 1080), 1.0)};
    const std::vector<WindowInfo> windows{window(1, QRect(0, 0, 100, 100), std::nullopt),
                                          window(2, QRect(0, 0, 100, 100), 5),
                                          window(3, QRect(0, 0, 100, 100), std::nullopt),
                                          window(4, QRect(0, 0, 100, 100), 0)};
    const auto kept = ScreenCaptureSvc::shareableWindows(windows, displays);
    std::vector<std::uint32_t> order;
    for (const auto& w : kept)
        order.push_back(w.info.id);
    EXPECT_EQ(order, (std::vector<std::uint32_t>{4, 2, 1, 3}));
}

// The answer depends on the process, not on any input: a window of ours left open by earlier code
// would make this fail.
TEST(OwnWindowNumbers, EmptyWithoutWindows) {
    EXPECT_TRUE(ScreenCaptureSvc::ownWindowNumbers().empty());
}

} // namespace
} // namespace vesk
