// The remembered last areas: stored bottom-up as [x, y, width, height] under
// "capture.lastRegion.<kind>.<display>", and refused when an edit left them unusable.
#include "capture/LastRegionStore.h"
#include "foundation/Defaults.h"
#include "support/LogLines.h"
#include "support/TestEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <limits>

namespace vesk {
namespace {

// Heights are flipped against this value: stored y = 2160 - (y + height). A top of 100 with a
// height of 200 is stored as 1860.
constexpr double kMainHeight = 2160;
constexpr std::uint32_t kDisplay = 42;
const QRectF kLeftScreen(0, 0, 1920, 2160);
const QRectF kRightScreen(1920, 0, 1920, 2160);

class LastRegionStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A file left by an earlier test would otherwise be loaded by the new Defaults and its
        // areas restored.
        QFile::remove(path());
        m_defaults = std::make_unique<Defaults>(path());
    }
    static QString path() { return test::sandboxRoot() + QStringLiteral("/last-region.json"); }
    // Each call builds a new store, so whatever a test reads back must have passed through the
    // Defaults and not through state kept in the store.
    LastRegionStore store() { return LastRegionStore(*m_defaults, kMainHeight); }
    std::unique_ptr<Defaults> m_defaults;
};

TEST_F(LastRegionStoreTest, SavesBottomUpAndRestoresInViewCoordinates) {
    // Areas are saved in coordinates that span the screens and restored relative to the given one:
    // 2020 becomes 2020 - 1920 = 100 on the right screen.
    store().save(LastRegionKind::area, kDisplay, QRectF(2020, 100, 300, 200));
    const QString key = QStringLiteral("capture.lastRegion.area.42");
    ASSERT_EQ(LastRegionStore::key(LastRegionKind::area, kDisplay), key);
    EXPECT_EQ(m_defaults->list(key), (DefaultsList{2020.0, 1860.0, 300.0, 200.0})) << "y measured up from the bottom";
    EXPECT_EQ(store().restore(LastRegionKind::area, kDisplay, kRightScreen), QRectF(100, 100, 300, 200));
    EXPECT_EQ(store().restore(LastRegionKind::scroll, kDisplay, kRightScreen), std::nullopt) << "kinds are kept apart";

    // Reopening the settings file gives the same.
    Defaults reread(path());
    EXPECT_EQ(LastRegionStore(reread, kMainHeight).restore(LastRegionKind::area, kDisplay, kRightScreen), QRectF(100, 100, 300, 200));

    // Saving an area that is too small changes nothing; the earlier entry stays and is not
    // cleared.
    store().save(LastRegionKind::area, kDisplay, QRectF(10, 10, 7, 200));
    EXPECT_EQ(m_defaults->list(key), (DefaultsList{2020.0, 1860.0, 300.0, 200.0})) << "a 7-wide area is not remembered";
}

TEST_F(LastRegionStoreTest, StoredValuesAreRestoredOnlyWhenUsable) {
    const QString key = LastRegionStore::key(LastRegionKind::record, kDisplay);
    struct Row {
        const char* what;
        DefaultsValue stored;
        QRectF screen;
        // No value means there is nothing to restore; an empty rectangle is a different outcome,
        // in which something is returned but has no area.
        std::optional<QRectF> restored;
        // Only entries that cannot be read as four reasonable numbers are logged. One that is
        // readable but too small, or off the screen, is dropped silently.
        bool refused = false; // with a log line
    } rows[] = {
        {"good", DefaultsList{100.0, 1860.0, 300.0, 200.0}, kLeftScreen, QRectF(100, 100, 300, 200)},
        {"integers", DefaultsList{qint64(100), qint64(1860), qint64(300), qint64(200)}, kLeftScreen, QRectF(100, 100, 300, 200)},
        {"over the right edge: clipped", DefaultsList{1800.0, 1860.0, 300.0, 200.0}, kLeftScreen, QRectF(1800, 100, 120, 200)},
        {"negative size: standardised", DefaultsList{400.0, 2060.0, -300.0, -200.0}, kLeftScreen, QRectF(100, 100, 300, 200)},
        {"too small", DefaultsList{100.0, 1860.0, 7.9, 200.0}, kLeftScreen, std::nullopt},
        {"three numbers", DefaultsList{100.0, 1860.0, 300.0}, kLeftScreen, std::nullopt, true},
        {"five numbers", DefaultsList{100.0, 1860.0, 300.0, 200.0, 1.0}, kLeftScreen, std::nullopt, true},
        {"a string element", DefaultsList{100.0, QStringLiteral("1860"), 300.0, 200.0}, kLeftScreen, std::nullopt, true},
        {"a string", QStringLiteral("[100, 1860, 300, 200]"), kLeftScreen, std::nullopt, true},
        {"1e300", DefaultsList{1e300, 1860.0, 300.0, 200.0}, kLeftScreen, std::nullopt, true},
        {"beyond a million", DefaultsList{100.0, 1860.0, 1e6 + 1, 200.0}, kLeftScreen, std::nullopt, true},
        {"not finite", DefaultsList{100.0, std::numeric_limits<double>::infinity(), 300.0, 200.0}, kLeftScreen, std::nullopt, true},
        {"on no current screen", DefaultsList{5000.0, 1860.0, 300.0, 200.0}, kLeftScreen, std::nullopt},
        {"within 2 of the screen: empty", DefaultsList{1921.0, 1860.0, 300.0, 200.0}, kLeftScreen, QRectF()},
    };
    for (const Row& row : rows) {
        // Emptied for each row, so the count below covers this restore alone and also catches a
        // message logged twice.
        AppLogger::shared().setRecentLogs({});
        // Written straight into the settings, past save(), which is how an edited file can hold
        // values that save() would not produce.
        m_defaults->set(key, row.stored);
        const auto restored = store().restore(LastRegionKind::record, kDisplay, row.screen);
        ASSERT_EQ(restored.has_value(), row.restored.has_value()) << row.what;
        const bool logged = test::loggedLines().filter(QStringLiteral("Ignoring the remembered area")).size() == 1;
        EXPECT_EQ(logged, row.refused) << row.what << ": an entry that cannot be read is refused with a log line";
        if (restored) {
            // Where an empty rectangle sits doesn't matter, so only its emptiness is checked and
            // not its coordinates.
            if (row.restored->isEmpty()) {
                EXPECT_TRUE(restored->isEmpty()) << row.what;
            } else {
                EXPECT_EQ(*restored, *row.restored) << row.what;
            }
        }
    }
}

} // namespace
} // namespace vesk
