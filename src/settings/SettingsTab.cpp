/*
 * Maps the settings tabs to their titles, and to positions and back.
 */
#include "settings/SettingsTab.h"

#include "foundation/Localization.h"

namespace vesk {

QString settingsTabTitle(SettingsTab tab) {
    switch (tab) {
    case SettingsTab::settings: return localized("Settings");
    case SettingsTab::shortcuts: return localized("Editor Shortcuts");
    case SettingsTab::changelog: return localized("Changelog");
    case SettingsTab::feedback: return localized("Feedback");
    case SettingsTab::logs: return localized("Logs");
    }
    return {};
}

int settingsTabIndex(SettingsTab tab) {
    // The value equals the position only while the enumerators and kSettingsTabs keep the same
    // order, since settingsTabAt looks the index up in that array.
    return static_cast<int>(tab);
}

std::optional<SettingsTab> settingsTabAt(int index) {
    if (index < 0 || index >= static_cast<int>(kSettingsTabs.size()))
        return std::nullopt;
    return kSettingsTabs[static_cast<std::size_t>(index)];
}

} // namespace vesk
