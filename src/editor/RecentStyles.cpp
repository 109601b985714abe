/*
 * Keeps a short list of styles per tool and rewrites the whole list each time a style is
 * remembered.
 */
#include "editor/RecentStyles.h"

#include <algorithm>

namespace vesk {

const std::vector<ToolStyleSnapshot>& RecentStyles::forTool(ToolKind tool) const {
    static const std::vector<ToolStyleSnapshot> kNone;
    const auto it = m_byTool.find(tool);
    return it == m_byTool.end() ? kNone : it->second;
}

void RecentStyles::remember(ToolKind tool, const ToolStyleSnapshot& style) {
    // Edited as a copy, so `style` may itself be an element of the stored list.
    std::vector<ToolStyleSnapshot> list = forTool(tool);
    std::erase_if(list, [&](const ToolStyleSnapshot& kept) { return kept.nearlyEquals(style); });
    list.insert(list.begin(), style);
    if (list.size() > kLimit)
        list.resize(kLimit);
    m_byTool[tool] = std::move(list);
}

} // namespace vesk
