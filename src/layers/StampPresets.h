#pragma once

#include <QString>

#include <vector>

namespace vesk {

// A built-in stamp: a symbol name and its search words, separated by single spaces.
struct StampPreset {
    QString symbol;
    QString label;
    bool operator==(const StampPreset&) const = default;
};

struct StampCategory {
    QString name;
    std::vector<StampPreset> items;
    bool operator==(const StampCategory&) const = default;
};

// The stamp library's built-in symbols: six categories, forty presets, in display order.
const std::vector<StampCategory>& builtInStampCategories();

} // namespace vesk
