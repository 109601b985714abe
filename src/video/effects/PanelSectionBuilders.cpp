/*
 * Keeps one table of builders by section id, shared by the whole process.
 */
#include "video/effects/PanelSectionBuilders.h"

#include <map>

namespace vesk::PanelSectionBuilders {
namespace {

// Created on first use, so callers need no set-up step.
std::map<PanelSectionId, PanelSectionBuilder>& builders() {
    static std::map<PanelSectionId, PanelSectionBuilder> table;
    return table;
}

} // namespace

// An empty builder erases the entry, so find never returns one that cannot be called.
void install(PanelSectionId id, PanelSectionBuilder builder) {
    if (builder)
        builders()[id] = std::move(builder);
    else
        builders().erase(id);
}

void remove(PanelSectionId id) { builders().erase(id); }

// Points into the table; removing the id ends its validity.
const PanelSectionBuilder* find(PanelSectionId id) {
    const auto found = builders().find(id);
    return found == builders().end() ? nullptr : &found->second;
}

} // namespace vesk::PanelSectionBuilders
