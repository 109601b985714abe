#pragma once

#include "editor/ToolStyleSnapshot.h"
#include "foundation/ToolKind.h"

#include <cstddef>
#include <map>
#include <vector>

namespace vesk {

// The recent styles of each tool, newest first, at most three per tool. A style that
// equals a kept one (within the snapshot tolerances) replaces it at the front rather than
// adding a second tile. They belong to one open image: never saved, never undone.
class RecentStyles {
public:
    static constexpr std::size_t kLimit = 3;

    // The tool's list; empty for a tool with no recent styles.
    const std::vector<ToolStyleSnapshot>& forTool(ToolKind tool) const;
    const std::map<ToolKind, std::vector<ToolStyleSnapshot>>& byTool() const { return m_byTool; }

    // Drops every kept entry of the tool that nearly equals `style`, puts `style` first
    // and keeps the first kLimit.
    void remember(ToolKind tool, const ToolStyleSnapshot& style);

private:
    std::map<ToolKind, std::vector<ToolStyleSnapshot>> m_byTool;
};

} // namespace vesk
