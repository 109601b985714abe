#pragma once

#include "video/effects/PanelSectionBuilders.h"

#include <QColor>

#include <map>
#include <set>

namespace vesk::test {

// Stand-ins for the effects panel's sections, for the frame's tests and benchmark: each
// shows one labelled block in a colour of its own ("<Title> block"), its header switch
// where the section has one, and a few controls that follow the model in place the way
// real sections do: the Video section a playhead time, the Background section a padding
// slider, the Annotations and Chapter sections one row per record. Installed for the
// life of the object; counts every build.
class TestSectionBuilders {
public:
    static std::set<PanelSectionId> everySectionButStyle();

    explicit TestSectionBuilders(std::set<PanelSectionId> ids = everySectionButStyle());
    ~TestSectionBuilders();
    TestSectionBuilders(const TestSectionBuilders&) = delete;
    TestSectionBuilders& operator=(const TestSectionBuilders&) = delete;

    static QColor blockColor(PanelSectionId id);
    int builds(PanelSectionId id) const;
    int totalBuilds() const;

private:
    std::set<PanelSectionId> m_ids;
    std::map<PanelSectionId, int> m_builds;
};

} // namespace vesk::test
