/*
 * Checks how raw ticket fields turn into what the user sees: times as text for the local day,
 * categories as a name and symbol, statuses as a label and colour. Each check walks a table of
 * inputs and expected outputs. The time cases depend on the process-wide time zone, which the
 * fixture sets before its first test and restores after its last, and on a fixed current time
 * passed in explicitly.
 */
#include "support/views/TicketDisplay.h"

#include "foundation/SystemColors.h"
#include "layers/SymbolCatalog.h"
#include "ui/FusionAppearance.h"

#include <QImage>

#include <gtest/gtest.h>

#include <ctime>

using namespace vesk;

namespace {

// Ticket times as a user in Taipei (UTC+8, no daylight saving) sees them on the morning of
// 8 March 2024.
class TicketDisplayTest : public ::testing::Test {
protected:
    static inline QByteArray savedTZ;
    // Kept beside the saved value because qgetenv returns an empty array for an unset variable
    // too, and the two cases are restored differently.
    static inline bool hadTZ = false;

    static void SetUpTestSuite() {
        hadTZ = qEnvironmentVariableIsSet("TZ");
        savedTZ = qgetenv("TZ");
        qputenv("TZ", "Asia/Taipei");
        // Makes the C library read the changed variable; it has to follow the qputenv call.
        tzset();
    }
    static void TearDownTestSuite() {
        if (hadTZ)
            qputenv("TZ", savedTZ);
        else
            qunsetenv("TZ");
        tzset();
    }

    // Built in local time for each test, hence after the suite has set the zone. A static member
    // would be built before that.
    const QDateTime now{QDate(2024, 3, 8), QTime(10, 0)};
};

TEST_F(TicketDisplayTest, TimesAreReadInEveryServiceFormAndShownByLocalDay) {
    // Stops the test if the zone did not take effect, for example because the system has no data
    // for it; otherwise nearly every row would fail for that one reason.
    ASSERT_EQ(now.offsetFromUtc(), 8 * 3600) << "the local zone is Taipei's";
    // Times are moved to the local zone before the day is chosen: 18:22 UTC on the 7th plus 8
    // hours is 02:22 on the 8th, so "Today". A time with no offset is not guessed to be local or
    // UTC but shown as it came.
    const struct {
        const char* field;
        const char* shown;
    } cases[] = {
        // The three forms the service sends, the first two 02:22 on the 8th in Taipei.
        {"2024-03-07T18:22:05.123Z", "Today 02:22"},
        {"2024-03-07T18:22:05Z", "Today 02:22"},
        {"2024-03-07 18:22:05 +0800", "Yesterday 18:22"},
        {"2024-03-07T18:22:05+08:00", "Yesterday 18:22"},
        {"2024-03-07 18:22:05.123456 +0800", "Yesterday 18:22"},
        {"2024-03-05 10:00:00 +0000 GMT", "03-05 18:00"},
        // Local midnight is the border of today, not UTC's.
        {"2024-03-07T16:00:00Z", "Today 00:00"},
        {"2024-03-07T15:59:59Z", "Yesterday 23:59"},
        {"2024-03-06T15:59:59Z", "03-06 23:59"},
        // Later days, and today's date in another year, are dates.
        {"2024-03-09T01:00:00+08:00", "03-09 01:00"},
        {"2025-03-08T10:00:00+08:00", "03-08 10:00"},
        {"2023-03-08T10:00:00+08:00", "03-08 10:00"},
        // What no form reads whole is shown as it came.
        {"", ""},
        {"soon", "soon"},
        {"2024-03-07T18:22:05", "2024-03-07T18:22:05"},
        {"2024-03-07 18:22:05", "2024-03-07 18:22:05"},
        {"2024-03-07T18:22:05Z trailing", "2024-03-07T18:22:05Z trailing"},
        {"2024-13-07T18:22:05Z", "2024-13-07T18:22:05Z"},
        {"07/03/2024 18:22", "07/03/2024 18:22"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ticketTimeText(QString::fromUtf8(c.field), now), QString::fromUtf8(c.shown)) << c.field;
}

TEST_F(TicketDisplayTest, CategoriesAndStatusesFallBackToTheirLastRow) {
    // Keys match by exact case, so "Bug" falls through to Other just as an empty key does.
    const struct {
        const char* key;
        TicketCategoryDisplay shown;
    } categories[] = {
        {"bug", {"Bug", "ant.fill"}},
        {"feature", {"Feature", "lightbulb.fill"}},
        {"question", {"Question", "questionmark.circle.fill"}},
        {"other", {"Other", "ellipsis.circle.fill"}},
        {"Bug", {"Other", "ellipsis.circle.fill"}},
        {"", {"Other", "ellipsis.circle.fill"}},
    };
    for (const auto& c : categories) {
        EXPECT_EQ(ticketCategoryDisplay(QString::fromUtf8(c.key)), c.shown) << c.key;
        // Every symbol draws.
        const QImage drawn = SymbolCatalog::render(c.shown.symbol, QSize(16, 16), Qt::black);
        ASSERT_FALSE(drawn.isNull()) << c.shown.symbol.toStdString();
        // Three points are summed because a symbol may be transparent at its centre; paint at one
        // of them is enough.
        EXPECT_GT(drawn.pixelColor(8, 8).alpha() + drawn.pixelColor(8, 12).alpha() + drawn.pixelColor(12, 8).alpha(), 0)
            << c.shown.symbol.toStdString();
    }

    const QPalette light = FusionAppearance::lightPalette();
    const QPalette dark = FusionAppearance::darkPalette();
    // An unknown status is shown as its own text in gray. "Replied" therefore gets the right label
    // only by echo, and its gray instead of blue shows that it did not match.
    const struct {
        const char* status;
        const char* label;
        SystemColor color;
    } statuses[] = {
        {"pending", "Pending", SystemColor::orange},
        {"replied", "Replied", SystemColor::blue},
        {"closed", "Closed", SystemColor::gray},
        {"open", "open", SystemColor::gray},
        {"Replied", "Replied", SystemColor::gray},
        {"", "", SystemColor::gray},
    };
    for (const auto& s : statuses) {
        const QString status = QString::fromUtf8(s.status);
        EXPECT_EQ(ticketStatusLabel(status), QString::fromUtf8(s.label)) << s.status;
        EXPECT_EQ(ticketStatusColor(status, light), SystemColors::light(s.color)) << s.status;
        EXPECT_EQ(ticketStatusColor(status, dark), SystemColors::dark(s.color)) << s.status;
    }
    // Guards the checks above: if both palettes gave one colour, a function that ignored its
    // palette would pass them.
    EXPECT_NE(ticketStatusColor("replied", light), ticketStatusColor("replied", dark)) << "two variants";
}

} // namespace
