#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>
#include <vector>

namespace vesk {

// A version as the update feed, an archive's manifest and this build write it: groups of
// ASCII digits joined by single dots ("0.2.0"). Everything that compares versions reads
// them here, and reads them strictly: a blank anywhere (" 0.2.0"), a sign, an empty group
// or any other character makes the text no version at all, so a feed cannot announce one
// version to the check and another to the installer.
class AppVersion {
public:
    static constexpr qsizetype kMaxGroups = 8;

    static std::optional<AppVersion> parse(QStringView text);
    // A build number: ASCII digits only, read by the same rule as one group of a version.
    static std::optional<qulonglong> parseBuild(QStringView text);

    // Group by group; a missing group counts as 0, so "1.2" and "1.2.0" are the same version.
    std::strong_ordering operator<=>(const AppVersion& other) const;
    bool operator==(const AppVersion& other) const { return (*this <=> other) == 0; }

private:
    explicit AppVersion(std::vector<qulonglong> groups) : m_groups(std::move(groups)) {}

    std::vector<qulonglong> m_groups;
};

} // namespace vesk
