/*
 * Joins near rectangles in a union-find forest, then makes each tree a group in one pass over the
 * input order.
 */
#include "editor/canvas/NearRectGroups.h"

#include <numeric>

namespace vesk {

std::vector<std::vector<QRect>> nearRectGroups(const std::vector<QRect>& rects, int near) {
    std::vector<std::size_t> parent(rects.size());
    std::iota(parent.begin(), parent.end(), std::size_t(0));
    const auto root = [&](std::size_t i) {
        while (parent[i] != i)
            i = parent[i] = parent[parent[i]];
        return i;
    };
    // With `near` = 5, a rectangle covering x 0 to 9 grows to 14, so it meets one starting at 14
    // but not at 15.
    for (std::size_t i = 0; i < rects.size(); ++i)
        for (std::size_t j = i + 1; j < rects.size(); ++j)
            if (rects[i].adjusted(-near, -near, near, near).intersects(rects[j]))
                parent[root(j)] = root(i);
    std::vector<std::vector<QRect>> groups;
    // rects.size() marks a root that has no group yet; a group index is always smaller.
    std::vector<std::size_t> slot(rects.size(), rects.size());
    for (std::size_t i = 0; i < rects.size(); ++i) {
        const std::size_t r = root(i);
        if (slot[r] == rects.size()) {
            slot[r] = groups.size();
            groups.emplace_back();
        }
        groups[slot[r]].push_back(rects[i]);
    }
    return groups;
}

} // namespace vesk
