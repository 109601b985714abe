// The choice rules of the accessibility searches, as functions of what the tree gave.
#include "platform/atspi/AccessibilityChoice.h"
#include "platform/atspi/AccessibleRoles.h"

#include <atspi/atspi-constants.h>

#include <gtest/gtest.h>

namespace vesk::atspi {
namespace {

namespace Choice = AccessibilityChoice;
using Candidate = Choice::Candidate;

// Rows spell out only what differs: with the last two arguments left off, a candidate has no
// scroll bar and holds the point. The braces fill Candidate by position, so swapping its two flags
// would still compile and quietly change what the rows mean.
Candidate candidate(const char* role, QRectF frame, bool bar = false, bool holds = true) {
    return {QString::fromLatin1(role), frame, bar, holds};
}

// Role is weighed before the point and the size: the text area wins although it is 81 times the
// table's size and does not hold the point. Size then works both ways, as the larger of two web
// areas wins but the smaller of two lists. Table and outline rank alike, so their tie goes to the
// lower index.
TEST(AccessibilityChoice, ContentCandidatesByRoleThenPointThenSize) {
    struct Row {
        const char* what;
        std::vector<Candidate> candidates;
        // Index into candidates, or nullopt when none qualifies.
        std::optional<std::size_t> chosen;
    } rows[] = {
        {"a web area inside a scroll area: the outermost web area",
         {candidate("AXWebArea", {0, 0, 400, 300}), candidate("AXScrollArea", {0, 0, 800, 600}, true),
          candidate("AXWebArea", {0, 0, 800, 600})},
         2},
        {"a text area beats a table whatever their sizes",
         {candidate("AXTable", {0, 0, 100, 100}), candidate("AXTextArea", {0, 0, 900, 900}, false, false)},
         1},
        {"nested lists: the innermost", {candidate("AXList", {0, 0, 800, 600}), candidate("AXList", {10, 10, 300, 200})}, 1},
        {"equal candidates keep the earlier", {candidate("AXTable", {0, 0, 300, 200}), candidate("AXOutline", {0, 0, 300, 200})}, 0},
        {"the one under the point first", {candidate("AXList", {0, 0, 100, 100}, false, false), candidate("AXList", {0, 0, 900, 900})}, 1},
        {"a scroll area is never content", {candidate("AXScrollArea", {0, 0, 800, 600}, true)}, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Choice::bestContentCandidate(row.candidates), row.chosen) << row.what;
}

// The point comes first, then the scroll bar, then the size. In the first row the 500 x 400 scroll
// area is smaller and has a bar, but misses the point, so index 2 wins. In the second a 600 x 600
// group with a bar beats a smaller scroll area without one.
TEST(AccessibilityChoice, FallbackTakesTheScrollableUnderThePoint) {
    struct Row {
        const char* what;
        std::vector<Candidate> candidates;
        std::optional<std::size_t> chosen;
    } rows[] = {
        {"groups and a scroll area: the scroll area under the point",
         {candidate("AXGroup", {0, 0, 800, 600}), candidate("AXScrollArea", {0, 0, 500, 400}, true, false),
          candidate("AXScrollArea", {0, 0, 600, 500}, true)},
         2},
        {"a scroll bar beats none", {candidate("AXScrollArea", {0, 0, 200, 200}), candidate("AXGroup", {0, 0, 600, 600}, true)}, 1},
        {"then the smaller", {candidate("AXScrollArea", {0, 0, 600, 600}, true), candidate("AXScrollArea", {0, 0, 300, 300}, true)}, 1},
        {"never a window or the application",
         {candidate("AXWindow", {0, 0, 900, 900}, true), candidate("AXApplication", {0, 0, 900, 900}, true)},
         std::nullopt},
    };
    for (const Row& row : rows) {
        EXPECT_EQ(Choice::bestScrollableCandidate(row.candidates), row.chosen) << row.what;
        // No row holds a web area, text area, table, outline or list, so the full choice must
        // agree with the scrollable search alone. A row with one of those roles would need its own
        // expectation.
        EXPECT_EQ(Choice::chooseScrollTarget(row.candidates), row.chosen) << row.what;
    }
}

// The favour shown to a web area has to stay small: it wins at equal size even from further out,
// but one of 960000 square units must still lose to a group of 120000.
TEST(AccessibilityChoice, SnapAreaIsTheSmallestSnapRoleWithAWebAreaCountedSmaller) {
    const QPointF p(500, 400);
    const QRectF window(0, 0, 1300, 900);
    using E = Choice::ChainElement;
    struct Row {
        const char* what;
        // Runs from the deepest element outwards, so on a tie the lower index is the deeper one.
        std::vector<E> chain;
        std::optional<std::size_t> chosen;
    } rows[] = {
        {"a 400 x 300 group inside a 1200 x 800 web area: the group",
         {E{QStringLiteral("AXGroup"), QRectF(300, 200, 400, 300)}, E{QStringLiteral("AXWebArea"), QRectF(50, 50, 1200, 800)}}, 0},
        {"a web area and a scroll area of the same size: the web area",
         {E{QStringLiteral("AXScrollArea"), QRectF(0, 0, 800, 600)}, E{QStringLiteral("AXWebArea"), QRectF(0, 0, 800, 600)}}, 1},
        {"nested groups of equal size: the deeper",
         {E{QStringLiteral("AXGroup"), QRectF(0, 0, 800, 600)}, E{QStringLiteral("AXGroup"), QRectF(0, 0, 800, 600)}}, 0},
        {"a button is never a snap area", {E{QStringLiteral("AXUnknown"), QRectF(0, 0, 800, 600)}}, std::nullopt},
        {"smaller than 56 x 36", {E{QStringLiteral("AXGroup"), QRectF(480, 390, 55, 36)}}, std::nullopt},
        {"not under the point", {E{QStringLiteral("AXGroup"), QRectF(600, 500, 100, 100)}}, std::nullopt},
        {"within 2 of the point", {E{QStringLiteral("AXGroup"), QRectF(502, 402, 100, 100)}}, 0},
        {"outside the window", {E{QStringLiteral("AXGroup"), QRectF(1303, 0, 100, 100)}}, std::nullopt},
        {"no frame", {E{QStringLiteral("AXGroup"), std::nullopt}}, std::nullopt},
    };
    for (const Row& row : rows) {
        // This row needs a point inside its own frame, or the point rule would reject it before
        // the window rule was tried. The label is the key: reword it in the table alone and the
        // row still passes, but for the wrong reason.
        const QPointF at = std::string_view(row.what) == "outside the window" ? QPointF(1350, 50) : p;
        EXPECT_EQ(Choice::bestSnapArea(row.chain, at, window), row.chosen) << row.what;
    }
}

// The slack scales with the range: 0.003 of 0..3000 is 9, so the end starts at 2991, and 2990
// falls short while 2992 counts.
TEST(AccessibilityChoice, EndOfScrollingWithinThreeThousandthsOfTheRange) {
    struct Row {
        const char* what;
        std::optional<double> value, minimum, maximum;
        // Without a value the answer is nullopt, which is distinct from false, "not at the end
        // yet".
        std::optional<bool> atEnd;
    } rows[] = {
        {"0.9985 of 0..1", 0.9985, 0.0, 1.0, true},
        {"0.99 of 0..1", 0.99, 0.0, 1.0, false},
        {"unreadable min and max, value 1", 1.0, std::nullopt, std::nullopt, true},
        {"pixels: 2990 of 0..3000", 2990.0, 0.0, 3000.0, false},
        {"pixels: 2992 of 0..3000", 2992.0, 0.0, 3000.0, true},
        {"an empty range", 5.0, 5.0, 5.0, true},
        {"no value", std::nullopt, 0.0, 1.0, std::nullopt},
    };
    for (const Row& row : rows)
        EXPECT_EQ(Choice::isScrolledToEnd(row.value, row.minimum, row.maximum), row.atEnd) << row.what;
}

TEST(AccessibilityChoice, WindowOfAPointPrefersTheOneHoldingItThenTheLarger) {
    // The missing frame keeps its slot, so results index the list as given.
    const std::vector<std::optional<QRectF>> frames{QRectF(0, 0, 300, 300), QRectF(0, 0, 119, 900), std::nullopt,
                                                    QRectF(100, 100, 600, 600)};
    EXPECT_EQ(Choice::bestWindow(frames, std::nullopt, QPointF(150, 150)), 3u) << "both hold it: the larger";
    // The 119 wide frame also holds this point and is larger, 107100 against 90000, yet loses: it
    // is too narrow to count.
    EXPECT_EQ(Choice::bestWindow(frames, std::nullopt, QPointF(50, 50)), 0u);
    EXPECT_EQ(Choice::bestWindow(frames, QRectF(650, 650, 10, 10), QPointF(5000, 5000)), 3u) << "meets the area";
    // With no area and no frame at the point there is no fallback to the largest window.
    EXPECT_EQ(Choice::bestWindow(frames, std::nullopt, QPointF(5000, 5000)), std::nullopt);
}

TEST(AccessibleRoles, OneTableNamesAtspiRoles) {
    // A state's number is its bit position in the set. The cast comes before the shift so that it
    // is done in 64 bits, not in int.
    const std::uint64_t multiLine = std::uint64_t(1) << ATSPI_STATE_MULTI_LINE;
    EXPECT_EQ(roleName(ATSPI_ROLE_DOCUMENT_WEB, 0), kRoleWebArea);
    EXPECT_EQ(roleName(ATSPI_ROLE_TEXT, multiLine), kRoleTextArea);
    EXPECT_NE(roleName(ATSPI_ROLE_TEXT, 0), kRoleTextArea) << "a single line is no text area";
    EXPECT_EQ(roleName(ATSPI_ROLE_TREE_TABLE, 0), kRoleTable);
    EXPECT_EQ(roleName(ATSPI_ROLE_LIST_BOX, 0), kRoleList);
    EXPECT_EQ(roleName(ATSPI_ROLE_FILLER, 0), QStringLiteral("AXGroup"));
    EXPECT_EQ(roleName(ATSPI_ROLE_DIALOG, 0), kRoleWindow);
    // The unknown role is what keeps a button from becoming a snap area.
    EXPECT_EQ(roleName(ATSPI_ROLE_PUSH_BUTTON, 0), kRoleUnknown);
    EXPECT_EQ(roleName(100000, 0), kRoleUnknown) << "a role number from a newer toolkit";
}

} // namespace
} // namespace vesk::atspi
