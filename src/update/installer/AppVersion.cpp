/*
 * Turns version and build texts into numbers and orders them. The build rule also reads each group
 * of a version, so both refuse the same texts.
 */
#include "update/installer/AppVersion.h"

#include <algorithm>
#include <limits>

namespace vesk {

std::optional<qulonglong> AppVersion::parseBuild(QStringView text) {
    if (text.isEmpty())
        return std::nullopt;
    qulonglong value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const auto digit = static_cast<qulonglong>(c.unicode() - u'0');
        // Asks whether value * 10 + digit still fits, without computing it. After
        // 1844674407370955161 a 5 is accepted, giving exactly the largest 64-bit number, while a 6
        // is refused.
        if (value > (std::numeric_limits<qulonglong>::max() - digit) / 10)
            return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

std::optional<AppVersion> AppVersion::parse(QStringView text) {
    std::vector<qulonglong> groups;
    for (const QStringView group : text.tokenize(u'.')) {
        // Tested before the group is read, so a ninth group fails the whole text instead of being
        // cut off.
        if (static_cast<qsizetype>(groups.size()) == kMaxGroups)
            return std::nullopt;
        const std::optional<qulonglong> number = parseBuild(group);
        if (!number)
            return std::nullopt;
        groups.push_back(*number);
    }
    // Empty pieces ("1..0", "1.", "") are kept by tokenize() and refused above.
    if (groups.empty())
        return std::nullopt;
    return AppVersion(std::move(groups));
}

std::strong_ordering AppVersion::operator<=>(const AppVersion& other) const {
    const std::size_t count = std::max(m_groups.size(), other.m_groups.size());
    for (std::size_t i = 0; i < count; ++i) {
        // The shorter version is padded with zeros: "1.2" against "1.2.1" differs only at the
        // third group, 0 against 1.
        const qulonglong mine = i < m_groups.size() ? m_groups[i] : 0;
        const qulonglong theirs = i < other.m_groups.size() ? other.m_groups[i] : 0;
        if (mine != theirs)
            return mine <=> theirs;
    }
    return std::strong_ordering::equal;
}

} // namespace vesk
