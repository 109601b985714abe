/*
 * Names one tile by kind and number, so that a display and a window with equal ids stay distinct;
 * it compares by value and hashes for Qt and standard containers alike.
 */
#pragma once

#include <QHashFunctions>

#include <cstdint>
#include <functional>

namespace vesk {

// The highlighted tile of the source picker: a display or a window, by identifier.
struct SourcePickerSelection {
    enum class Kind { display, window };
    Kind kind = Kind::display;
    std::uint32_t id = 0;

    static SourcePickerSelection display(std::uint32_t id) { return {Kind::display, id}; }
    static SourcePickerSelection window(std::uint32_t id) { return {Kind::window, id}; }

    friend bool operator==(const SourcePickerSelection&, const SourcePickerSelection&) = default;
};

// Must use no field that operator== leaves out, or equal selections could hash differently.
inline size_t qHash(const SourcePickerSelection& s, size_t seed = 0) {
    return qHashMulti(seed, static_cast<int>(s.kind), s.id);
}

} // namespace vesk

template <>
struct std::hash<vesk::SourcePickerSelection> {
    size_t operator()(const vesk::SourcePickerSelection& s) const noexcept { return vesk::qHash(s); }
};
