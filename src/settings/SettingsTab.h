#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vesk {

// The tabs of the settings window, in the order of the tab bar and of the digit keys 1 to 5.
// A tab's index is its position, 0 to 4.
enum class SettingsTab { settings, shortcuts, changelog, feedback, logs };

inline constexpr std::array<SettingsTab, 5> kSettingsTabs = {SettingsTab::settings, SettingsTab::shortcuts,
                                                             SettingsTab::changelog, SettingsTab::feedback,
                                                             SettingsTab::logs};

// "Settings", "Editor Shortcuts", "Changelog", "Feedback", "Logs", localised.
QString settingsTabTitle(SettingsTab tab);
int settingsTabIndex(SettingsTab tab);
// Absent for an index outside 0 to 4.
std::optional<SettingsTab> settingsTabAt(int index);

} // namespace vesk
