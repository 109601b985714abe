#pragma once

#include <QLatin1StringView>
#include <QString>

#include <array>
#include <optional>
#include <utility>

namespace vesk {

// The one table of a vocabulary: each case with its raw value, the persistent key under
// which it is stored and logged. Both directions go through it, so a case and its key
// can never drift apart. Rows are in the vocabulary's declared order.
//
//   inline constexpr RawValueTable<AppearanceMode, 3> kAppearanceModes{{{
//       {AppearanceMode::system, "system"}, ...}}};
//   kAppearanceModes.toRaw(mode);          // QString
//   kAppearanceModes.fromRaw(u"dark");     // std::optional<AppearanceMode>
template <typename Enum, std::size_t N>
struct RawValueTable {
    std::array<std::pair<Enum, const char*>, N> rows;

    QString toRaw(Enum value) const {
        for (const auto& [e, raw] : rows)
            if (e == value)
                return QLatin1StringView(raw);
        return {};
    }

    // Exact, case-sensitive match of the whole raw value.
    std::optional<Enum> fromRaw(QStringView raw) const {
        for (const auto& [e, r] : rows)
            if (raw == QLatin1StringView(r))
                return e;
        return std::nullopt;
    }

    std::array<Enum, N> allCases() const {
        std::array<Enum, N> cases{};
        for (std::size_t i = 0; i < N; ++i)
            cases[i] = rows[i].first;
        return cases;
    }
};

} // namespace vesk
