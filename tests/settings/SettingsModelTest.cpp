// The tabs, their selection by index and by the tab-change notification, and how the
// model tells a page's own setting writes from changes made elsewhere.
#include "foundation/Cfg.h"
#include "foundation/NotificationHub.h"
#include "settings/SettingsVM.h"


#include <gtest/gtest.h>

namespace vesk {
namespace {

TEST(SettingsTabs, OrderTitlesAndIndices) {
    const std::pair<SettingsTab, const char*> expected[] = {{SettingsTab::settings, "Settings"},
                                                            {SettingsTab::shortcuts, "Editor Shortcuts"},
                                                            {SettingsTab::changelog, "Changelog"},
                                                            {SettingsTab::feedback, "Feedback"},
                                                            {SettingsTab::logs, "Logs"}};
    // Each row is checked in both directions, from index to tab and from tab to index, so the
    // array and the two functions cannot drift apart. The indices -1 and 5 lie just outside both
    // ends and give no tab.
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kSettingsTabs[i], expected[i].first);
        EXPECT_EQ(settingsTabTitle(expected[i].first), QLatin1String(expected[i].second));
        EXPECT_EQ(settingsTabIndex(expected[i].first), i);
        EXPECT_EQ(settingsTabAt(i), expected[i].first);
    }
    EXPECT_EQ(settingsTabAt(-1), std::nullopt);
    EXPECT_EQ(settingsTabAt(5), std::nullopt);
}

TEST(SettingsModel, SelectTabIndexIgnoresIndicesOutsideTheTabs) {
    SettingsVM vm(Cfg::shared(), {}, SettingsTab::changelog);
    // Counts the announcements. It stays at 0 for the three bad indices and reaches 2 after index
    // 4 is chosen twice.
    int selected = 0;
    QObject::connect(&vm, &SettingsVM::selectedTabChanged, [&] { ++selected; });
    for (int index : {-1, 5, 100}) {
        vm.selectTabIndex(index);
        EXPECT_EQ(vm.selectedTab(), SettingsTab::changelog) << index;
    }
    EXPECT_EQ(selected, 0);
    vm.selectTabIndex(4);
    EXPECT_EQ(vm.selectedTab(), SettingsTab::logs);
    // Choosing the shown tab again is announced too: its page is built anew.
    vm.selectTabIndex(4);
    EXPECT_EQ(selected, 2);
}

TEST(SettingsModel, TabChangeNotificationTakesOnlyAnIntegerIndex) {
    SettingsVM vm(Cfg::shared(), {}, SettingsTab::settings);
    // Posts through the shared hub that the model listens to. The model reacts before post()
    // returns, so the tab can be checked on the next line.
    const auto post = [](const QVariant& object) {
        NotificationHub::shared().post(QString::fromLatin1(SettingsVM::kTabChangeNotification), object);
    };
    // QVariant would willingly convert several of these to an int: the text "4" and 4.0 to 4, true
    // to 1. The model must look at the stored type before it converts. The huge unsigned value has
    // all bits set and would turn into -1 if it were cut down to an int, so its range has to be
    // checked at full width. The model starts on index 0, so a wrongly accepted 4 or 1 would show
    // as a changed tab.
    const std::pair<const char*, QVariant> ignored[] = {
        {"index 5", QVariantMap{{QStringLiteral("index"), 5}}},
        {"index -1", QVariantMap{{QStringLiteral("index"), -1}}},
        {"the text 4", QVariantMap{{QStringLiteral("index"), QStringLiteral("4")}}},
        {"the double 4.0", QVariantMap{{QStringLiteral("index"), 4.0}}},
        {"the bool true", QVariantMap{{QStringLiteral("index"), true}}},
        {"no index", QVariantMap{{QStringLiteral("tab"), 4}}},
        {"no map", QVariant(4)},
        {"nothing", QVariant()},
        {"a huge unsigned", QVariantMap{{QStringLiteral("index"), QVariant::fromValue<qulonglong>(~0ULL)}}},
    };
    for (const auto& [what, object] : ignored) {
        post(object);
        EXPECT_EQ(vm.selectedTab(), SettingsTab::settings) << what;
    }
    post(QVariantMap{{QStringLiteral("index"), 4}});
    EXPECT_EQ(vm.selectedTab(), SettingsTab::logs);
    // A hash works as well as a map, and a 64-bit integer as well as an int: index 2 is the
    // changelog.
    post(QVariantHash{{QStringLiteral("index"), QVariant::fromValue<qlonglong>(2)}});
    EXPECT_EQ(vm.selectedTab(), SettingsTab::changelog);
    // Other notifications are not looked at.
    NotificationHub::shared().post(QStringLiteral("vesk.other"), QVariantMap{{QStringLiteral("index"), 0}});
    EXPECT_EQ(vm.selectedTab(), SettingsTab::changelog);
}

TEST(SettingsModel, OwnWritesAreToldFromChangesMadeElsewhere) {
    Cfg& cfg = Cfg::shared();
    SettingsVM vm(cfg, {}, SettingsTab::settings);
    // Receives one entry for each cfgChanged signal, true when the model takes the change for the
    // page's own.
    std::vector<bool> changes;
    QObject::connect(&vm, &SettingsVM::cfgChanged, [&](bool own) { changes.push_back(own); });
    const bool before = cfg.copyToClipboard();
    {
        // Marks writes as the page's own for as long as it lives, so the enclosing block sets the
        // limits of what counts.
        SettingsVM::OwnWrite own(vm);
        cfg.setCopyToClipboard(!before);
        // An unchanged value signals nothing, and leaves nothing behind that could take
        // the next change elsewhere for the page's own.
        cfg.setCopyToClipboard(!before);
    }
    cfg.setRecordFps(cfg.recordFps() + 1); // elsewhere, any setting
    // Three writes give two signals: true for the first, none for the repeated value, false for
    // the frame rate. The last write below comes after this check and restores the clipboard
    // setting.
    EXPECT_EQ(changes, std::vector<bool>({true, false}));
    cfg.setCopyToClipboard(before);
}

} // namespace
} // namespace vesk
