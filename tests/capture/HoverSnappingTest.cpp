// What hovering offers: the window under the pointer and the content areas estimated from its
// frame, on a display at ratio 1 and at 1.5 (window frames come from the X server in device
// pixels and are converted like the overlay converts them).
#include "capture/ApplicationNames.h"
#include "capture/HoverSnapping.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vesk {
namespace {

constexpr std::int64_t kOurPid = 4242;
constexpr std::int64_t kOtherPid = 777;

// Tests state their frames in logical view coordinates, and the helpers turn them into the device
// pixels a window would report. The same expected numbers therefore have to come out at each
// ratio, which exposes a conversion that is missing or done twice.
class HoverSnappingAtRatio : public ::testing::TestWithParam<double> {
protected:
    double ratio() const { return GetParam(); }
    // A display on the right, as the test X server has it, showing a Qt screen at the ratio.
    DisplayScreen display() const {
        DisplayInfo info{displayIdForName("RIGHT"), QStringLiteral("RIGHT"), QRect(1920, 0, 1920, 2160), ratio(), false};
        // Only the size is divided by the ratio; the corner stays at 1920. At 1.5 the 1920 x 2160
        // device pixels become a 1280 x 1440 logical screen that still starts at x = 1920.
        return {info, ScreenSnapshot{QStringLiteral("RIGHT"), QRect(QPoint(1920, 0), QSize(1920, 2160) / ratio()), ratio()}};
    }
    QRectF screenFrame() const { return display().logicalFrame(); }

    // A window whose frame is `rect` in view coordinates (logical, from the screen's corner).
    ShareableWindow window(std::uint32_t id, const QRectF& rect, const QString& appClass = QStringLiteral("Gedit"),
                           std::optional<double> opacity = std::nullopt, std::int64_t pid = kOtherPid) const {
        WindowInfo info;
        info.id = id;
        info.title = QStringLiteral("Window %1").arg(id);
        info.pid = pid;
        info.appClass = appClass;
        info.opacity = opacity;
        // At ratio 1.5 a frame of (100, 100, 1200, 800) becomes (2070, 150, 1800, 1200) in device
        // pixels. Keep frame numbers even: an odd one gives half a pixel at 1.5, toRect() rounds
        // it, and the exact comparisons in the tests no longer hold.
        const QRectF device(QPointF(1920, 0) + rect.topLeft() * ratio(), rect.size() * ratio());
        info.frame = device.toRect();
        info.clientFrame = info.frame;
        info.stackIndex = int(id);
        const auto kept = ScreenCaptureSvc::shareableWindows({info}, {display()});
        // Windows with opacity 0 or with our own pid are built here too and must be kept, so
        // leaving them out is the work of windowAt and not of this step.
        EXPECT_EQ(kept.size(), 1u);
        return kept.front();
    }

    HoverSnapping::Context context(SnapIntent intent = SnapIntent::capture) const {
        // The context points at m_names, so it must not outlive the fixture.
        return {screenFrame(), intent, kOurPid, {}, &m_names};
    }
    // With no folders to search there are no desktop entries, so a window class stands as its own
    // name whatever is installed on the machine. That is why a title below can be expected to end
    // in "Gedit".
    ApplicationNames m_names{QStringList{}};
};

TEST_P(HoverSnappingAtRatio, ContentAreasFollowTheWindowsFrame) {
    // The content reaches the bottom of the frame in each row that has one. For the 800 x 600
    // window at (50, 60), 60 + 48 gives the top at 108 and 600 - 48 the height of 552. The top
    // inset is not fixed: at a height of 438 it is 38, leaving 400.
    struct Row {
        const char* what;
        QRectF frame;
        QString appClass;
        std::optional<QRectF> content;
        int panels;
    } rows[] = {
        {"browser 1200 x 800: 104 off the top, 216 off the left", QRectF(100, 100, 1200, 800), QStringLiteral("firefox"),
         QRectF(316, 204, 984, 696), 2},
        {"browser 900 wide: no left inset", QRectF(100, 100, 900, 800), QStringLiteral("Google-chrome"),
         QRectF(100, 204, 900, 696), 2},
        {"other window 800 x 600: 48 off the top, 10 off each side", QRectF(50, 60, 800, 600), QStringLiteral("Gedit"),
         QRectF(60, 108, 780, 552), 2},
        {"content 700 x 400: panels", QRectF(0, 0, 720, 438), QStringLiteral("Gedit"), QRectF(10, 38, 700, 400), 2},
        {"content 600 wide: no panels", QRectF(0, 0, 620, 438), QStringLiteral("Gedit"), QRectF(10, 38, 600, 400), 0},
        {"130 wide: no content area", QRectF(0, 0, 130, 600), QStringLiteral("Gedit"), std::nullopt, 0},
    };
    for (const Row& row : rows) {
        const ShareableWindow w = window(1, row.frame, row.appClass);
        const auto content = HoverSnapping::estimatedContentArea(w, context());
        // Fatal, because the expected rectangle is dereferenced further down; after this check
        // both are present or both are missing.
        ASSERT_EQ(content.has_value(), row.content.has_value()) << row.what;
        if (!content)
            continue;
        // Areas are not cut at the screen edge: at ratio 1.5 the screen is 1280 wide, yet the
        // first browser's content still ends at 316 + 984 = 1300.
        EXPECT_EQ(content->rect, *row.content) << row.what;
        EXPECT_TRUE(content->isScrollable) << row.what;
        const auto panels = HoverSnapping::sidePanelCandidates(content->rect, w, context());
        EXPECT_EQ(int(panels.size()), row.panels) << row.what;
        const auto candidates = HoverSnapping::snapCandidates(w, context());
        EXPECT_EQ(candidates.back().rect, *row.content) << row.what << ": the whole area comes after its panels";
    }

    const ShareableWindow browser = window(1, QRectF(100, 100, 1200, 800), QStringLiteral("Firefox"));
    EXPECT_EQ(HoverSnapping::estimatedContentArea(browser, context())->title, QStringLiteral("Page Area"));
    const ShareableWindow panelled = window(2, QRectF(0, 0, 720, 438));
    const auto panels = HoverSnapping::sidePanelCandidates(QRectF(10, 38, 700, 400), panelled, context());
    ASSERT_EQ(panels.size(), 2u);
    // Both panels are 168 wide and as high as the content. The first starts at the content's left
    // edge, 10, and the second ends at its right edge, 542 + 168 = 710.
    EXPECT_EQ(panels[0].rect, QRectF(10, 38, 168, 400));
    EXPECT_EQ(panels[1].rect, QRectF(542, 38, 168, 400));
    EXPECT_FALSE(panels[0].isScrollable);
    EXPECT_EQ(panels[0].title, QStringLiteral("Content Area: Gedit"));
}

TEST_P(HoverSnappingAtRatio, TheWindowUnderThePointerSkipsTransparentSmallAndOwnWindows) {
    // windowAt is given a point in screen coordinates, hence the added corner, while
    // resolveHoverTarget and cachedAccessibilityArea below are given points in view coordinates.
    // The point lies inside both the front window (200 to 600) and the one behind it.
    const QPointF at = screenFrame().topLeft() + QPointF(300, 300);
    const ShareableWindow behind = window(9, QRectF(0, 0, 800, 600));
    struct Row {
        const char* what;
        ShareableWindow front;
    } rows[] = {
        {"fully transparent", window(1, QRectF(200, 200, 400, 400), QStringLiteral("Gedit"), 0.0)},
        {"opacity 1 %", window(1, QRectF(200, 200, 400, 400), QStringLiteral("Gedit"), 0.01)},
        {"our own", window(1, QRectF(200, 200, 400, 400), QStringLiteral("Vesk"), std::nullopt, kOurPid)},
    };
    for (const Row& row : rows) {
        const std::vector<ShareableWindow> windows{row.front, behind};
        const ShareableWindow* hit = HoverSnapping::windowAt(windows, at, context());
        ASSERT_NE(hit, nullptr) << row.what;
        // The front windows have id 1 and the one behind has id 9, so 9 shows that the front one
        // was passed over.
        EXPECT_EQ(hit->info.id, 9u) << row.what;
    }
    const std::vector<ShareableWindow> visible{window(1, QRectF(200, 200, 400, 400), QStringLiteral("Gedit"), 0.5), behind};
    EXPECT_EQ(HoverSnapping::windowAt(visible, at, context())->info.id, 1u) << "half transparent still counts";
    // Opacity only ranks a window lower: with no better window under the pointer, even a fully
    // transparent one is returned instead of null.
    const std::vector<ShareableWindow> alone{window(1, QRectF(200, 200, 400, 400), QStringLiteral("Gedit"), 0.0)};
    EXPECT_EQ(HoverSnapping::windowAt(alone, at, context())->info.id, 1u) << "nothing behind it: the frame test takes it";
}

TEST_P(HoverSnappingAtRatio, IntentDecidesWhatTheTitleBarAndTheContentOffer) {
    const std::vector<ShareableWindow> windows{window(1, QRectF(100, 100, 800, 600))};
    // The window's frame starts at y = 100 and its content at 148, so y = 110 falls in the strip
    // between them and y = 400 inside the content.
    const QPointF titleBar(500, 110), content(500, 400);
    EXPECT_EQ(HoverSnapping::resolveHoverTarget(windows, titleBar, {}, {}, context(SnapIntent::capture)), std::nullopt)
        << "capture: the title bar offers the window";
    const auto area = HoverSnapping::resolveHoverTarget(windows, titleBar, {}, {}, context(SnapIntent::area));
    ASSERT_TRUE(area) << "area: the title bar above the content offers the content area";
    EXPECT_EQ(area->rect, QRectF(110, 148, 780, 552));
    EXPECT_TRUE(HoverSnapping::resolveHoverTarget(windows, content, {}, {}, context(SnapIntent::capture)));
    EXPECT_EQ(HoverSnapping::resolveHoverTarget(windows, content, {}, {}, context(SnapIntent::window)), std::nullopt);
    EXPECT_TRUE(HoverSnapping::snapCandidates(windows.front(), context(SnapIntent::window)).empty());
    // A window of this size has room for two side panels, as the first test shows, but scrolling
    // leaves a single candidate.
    EXPECT_EQ(HoverSnapping::snapCandidates(windows.front(), context(SnapIntent::scroll)).size(), 1u);
}

TEST_P(HoverSnappingAtRatio, AnAccessibilityAreaIsOfferedOnlyForItsWindowAndAtItsSize) {
    const ShareableWindow w = window(1, QRectF(100, 100, 800, 600));
    const QPointF origin = screenFrame().topLeft();
    // Accessibility areas arrive in screen coordinates, and the offered rectangle is back in view
    // coordinates with the screen's corner taken off. The last field is false here, yet the table
    // is offered as scrollable, whereas the group further down, also given false, is not.
    const atspi::AccessibilitySnapArea table{QRectF(origin + QPointF(200, 300), QSizeF(300, 200)), QStringLiteral("AXTable"), false};
    const auto offered = HoverSnapping::cachedAccessibilityArea(w, QPointF(250, 350), table, 1u, context());
    ASSERT_TRUE(offered);
    EXPECT_EQ(offered->rect, QRectF(200, 300, 300, 200));
    EXPECT_TRUE(offered->isScrollable);
    EXPECT_EQ(HoverSnapping::cachedAccessibilityArea(w, QPointF(250, 350), table, 2u, context()), std::nullopt) << "another window's";
    // (150, 150) is inside the window but outside the table, which spans x 200 to 500 and y 300 to
    // 500.
    EXPECT_EQ(HoverSnapping::cachedAccessibilityArea(w, QPointF(150, 150), table, 1u, context()), std::nullopt) << "not under the pointer";
    const atspi::AccessibilitySnapArea small{QRectF(origin + QPointF(200, 300), QSizeF(55, 200)), QStringLiteral("AXGroup"), false};
    // The pointer is inside this area and the window id matches, so only the size can be the
    // reason for the refusal.
    EXPECT_EQ(HoverSnapping::cachedAccessibilityArea(w, QPointF(210, 350), small, 1u, context()), std::nullopt) << "narrower than 56";
    // 56 x 36 is still accepted, so the width limit includes 56 itself.
    const atspi::AccessibilitySnapArea group{QRectF(origin + QPointF(200, 300), QSizeF(56, 36)), QStringLiteral("AXGroup"), false};
    EXPECT_FALSE(HoverSnapping::cachedAccessibilityArea(w, QPointF(210, 310), group, 1u, context())->isScrollable);
}

INSTANTIATE_TEST_SUITE_P(Ratios, HoverSnappingAtRatio, ::testing::Values(1.0, 1.5));

TEST(ApplicationNames, DesktopEntriesNameWindowClassesWithoutCase) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The QFile goes out of scope at the end of each call, which closes and flushes it, so both
    // entries are complete before the names are read.
    const auto write = [&](const QString& name, const QByteArray& text) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    };
    // The action group has a Name of its own, and it must not replace the one from the main group.
    write(QStringLiteral("org.gnome.gedit.desktop"), "[Desktop Entry]\nName=Text Editor\nStartupWMClass=Gedit\n[Desktop Action new]\nName=New\n");
    // There is no StartupWMClass here, so the class has to match the file name without its
    // extension, again whatever the case.
    write(QStringLiteral("firefox-esr.desktop"), "[Desktop Entry]\nName=Firefox ESR\n");
    const ApplicationNames names(QStringList{dir.path()});
    EXPECT_EQ(names.nameForClass(QStringLiteral("gedit")), QStringLiteral("Text Editor"));
    EXPECT_EQ(names.nameForClass(QStringLiteral("Firefox-esr")), QStringLiteral("Firefox ESR")) << "by file name";
    EXPECT_EQ(names.nameForClass(QStringLiteral("Xterm")), QStringLiteral("Xterm")) << "no entry: the class";
    EXPECT_TRUE(ApplicationNames::isBrowserClass(QStringLiteral("FIREFOX")));
    EXPECT_FALSE(ApplicationNames::isBrowserClass(QStringLiteral("Gedit")));
}

} // namespace
} // namespace vesk
