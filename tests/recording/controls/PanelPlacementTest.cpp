#include "recording/controls/PanelPlacement.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using vesk::panel::placePanel;

namespace {
const QSizeF kPanel(520, 356);
const QRectF kScreen(0, 0, 1600, 1000);
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
} // namespace

TEST(PanelPlacement, OneScreen) {
    struct Case {
        const char* name;
        std::optional<QRectF> area;
        QSizeF panel;
        std::optional<QPointF> origin;
    };
    const std::optional<QRectF> none;
    const Case cases[] = {
        {"no area: the corner, 24 from right and bottom", none, kPanel, QPointF(1056, 620)},
        {"area missing the corner frame", QRectF(0, 0, 400, 300), kPanel, QPointF(1056, 620)},
        {"empty area counts as none", QRectF(1100, 700, 0, 100), kPanel, QPointF(1056, 620)},
        {"non-finite area counts as none", QRectF(kNaN, 0, 100, 100), kPanel, QPointF(1056, 620)},
        // Over the corner with room below it.
        {"below", QRectF(1000, 300, 560, 330), kPanel, QPointF(1056, 642)},
        // No room below: above.
        {"above", QRectF(1000, 600, 500, 390), kPanel, QPointF(1056, 232)},
        // No room below or above; right, centred on the area.
        {"right", QRectF(200, 100, 860, 880), kPanel, QPointF(1072, 362)},
        // Right too narrow; left, centred and held inside the screen's bottom.
        {"left", QRectF(600, 300, 900, 690), kPanel, QPointF(68, 467.0)},
        // Nothing fits: the corner over the area.
        {"fallback", QRectF(100, 100, 1450, 850), kPanel, QPointF(1056, 620)},
        // A panel taller than the screen keeps its top on it.
        {"tall panel", none, QSizeF(300, 1200), QPointF(1276, 0)},
        {"no size", none, QSizeF(0, 10), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(placePanel({kScreen}, 0, c.panel, c.area), c.origin);
    }
    EXPECT_EQ(placePanel({QRectF(0, 0, kNaN, 10)}, 0, kPanel, std::nullopt), std::nullopt);
    EXPECT_EQ(placePanel({kScreen}, 1, kPanel, std::nullopt), std::nullopt);
}

TEST(PanelPlacement, OtherScreensWhenTheTargetHasNoRoom) {
    // Two monitors side by side, as the X test display has them.
    const QRectF left(0, 0, 1280, 1024), right(1280, 0, 1280, 1024);
    // A whole left monitor recorded: the right monitor's corner.
    EXPECT_EQ(placePanel({left, right}, 0, kPanel, left), QPointF(2560 - 24 - 520, 1024 - 24 - 356));
    // The nearest screen is tried first: with three, the middle one's neighbour nearest
    // the area wins over a farther one.
    const QRectF far(2560, 0, 1280, 1024);
    EXPECT_EQ(placePanel({left, far, right}, 0, kPanel, left), QPointF(2560 - 24 - 520, 1024 - 24 - 356));
    // An area over both monitors leaves no room anywhere: the target's corner.
    EXPECT_EQ(placePanel({left, right}, 0, kPanel, QRectF(0, 0, 2560, 1024)), QPointF(1280 - 24 - 520, 1024 - 24 - 356));
}
