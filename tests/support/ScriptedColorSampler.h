#pragma once

#include "platform/ColorSampler.h"

namespace vesk::test {

// Answers every pick with what the test wrote down (nothing: the user pressed Escape),
// later and on the GUI thread as the desktop's sampler does; counts the picks.
class ScriptedColorSampler final : public ColorSampler {
public:
    explicit ScriptedColorSampler(std::optional<SRGBColor> answer, int* picks = nullptr)
        : m_answer(answer), m_picks(picks) {}
    void pick(Completion done) override {
        if (m_picks)
            ++*m_picks;
        answerLater(std::move(done), m_answer);
    }

private:
    std::optional<SRGBColor> m_answer;
    int* m_picks;
};

} // namespace vesk::test
