/*
 * Drives an eyedropper button with a scripted sampler in place of the screen and checks what
 * reaches the colour binding. A click starts a pick in the sampler, which keeps the completion and
 * later answers with a colour or with nothing; the button then stores the colour, or leaves the
 * binding alone after a cancel. Since answers come through the event loop, the tests wait or
 * process events before they look at the bound colour.
 */
#include "ui/EyedropperButton.h"

#include "support/WaitUntil.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

using namespace vesk;
using vesk::test::waitUntil;

namespace {

// Answers each pick with the scripted colour (nothing = the user cancelled), later and on
// the GUI thread like the real samplers; or holds the pick until answer() is called.
class ScriptedSampler : public ColorSampler {
public:
    // The button owns the sampler, so picks are counted through a pointer to the test's own
    // variable, which must outlive the button.
    ScriptedSampler(std::optional<SRGBColor> answer, int* picks, bool holds = false)
        : m_answer(answer), m_picks(picks), m_holds(holds) {}

    void pick(Completion done) override {
        ++*m_picks;
        // Stored before answer() runs, since answer() takes the completion from here.
        m_pending = std::move(done);
        if (!m_holds)
            answer();
    }

    // The exchange leaves m_pending empty, so a completion is handed over once and the next pick
    // starts afresh.
    void answer() { answerLater(std::exchange(m_pending, {}), m_answer); }

private:
    std::optional<SRGBColor> m_answer;
    int* m_picks;
    bool m_holds;
    Completion m_pending;
};

struct PickCase {
    const char* name;
    bool preservesAlpha;
    std::optional<SRGBColor> picked;
    SRGBColor expected; // the binding after the pick
};

class EyedropperPick : public ::testing::TestWithParam<PickCase> {};

// Alpha 0.3 differs from the picked colour's 1, so a kept alpha can be told from a replaced one.
constexpr SRGBColor kCurrent{0.9, 0.8, 0.7, 0.3};

} // namespace

TEST_P(EyedropperPick, StoresThePickedColorWithTheAlphaRule) {
    const PickCase& c = GetParam();
    SRGBColor bound = kCurrent;
    int stores = 0;
    int picks = 0;
    EyedropperButton button({[&] { return bound; }, [&](const SRGBColor& color) {
                                bound = color;
                                ++stores;
                            }}, c.preservesAlpha,
                            std::make_unique<ScriptedSampler>(c.picked, &picks));
    button.click();
    ASSERT_TRUE(waitUntil([&] { return picks == 1; }));
    // The pick is counted before its answer is delivered, and a cancel changes nothing that could
    // be waited for, so the answer is let through here.
    QCoreApplication::processEvents();
    EXPECT_EQ(bound, c.expected);
    EXPECT_EQ(stores, c.picked ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, EyedropperPick,
    ::testing::Values(PickCase{"PreservesAlpha", true, SRGBColor{0.1, 0.2, 0.4, 1}, SRGBColor{0.1, 0.2, 0.4, 0.3}},
                      PickCase{"OpaqueWithoutPreservesAlpha", false, SRGBColor{0.1, 0.2, 0.4, 1}, SRGBColor{0.1, 0.2, 0.4, 1}},
                      PickCase{"CancelChangesNothing", true, std::nullopt, kCurrent},
                      PickCase{"CancelChangesNothingOpaque", false, std::nullopt, kCurrent}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(EyedropperButton, IsASmallButtonWithItsTooltipAndIgnoresClicksDuringAPick) {
    SRGBColor bound = kCurrent;
    int picks = 0;
    auto sampler = std::make_unique<ScriptedSampler>(SRGBColor{0.5, 0.5, 0.5, 1}, &picks, /*holds=*/true);
    // Taken before the sampler moves into the button, so that the test can still release the held
    // pick.
    ScriptedSampler* script = sampler.get();
    EyedropperButton button({[&] { return bound; }, [&](const SRGBColor& color) { bound = color; }}, false, std::move(sampler));
    EXPECT_EQ(button.size(), QSize(20, 20));
    EXPECT_EQ(button.toolTip(), QStringLiteral("Pick color from screen"));

    button.click();
    button.click();
    EXPECT_EQ(picks, 1);
    script->answer();
    ASSERT_TRUE(waitUntil([&] { return bound.red == 0.5; }));
    button.click();
    EXPECT_EQ(picks, 2);
}

TEST(EyedropperButton, TheBindingMayDeleteTheButtonWhileStoring) {
    // A colour row that rebuilds itself on every change deletes its eyedropper from inside
    // the store, and its store still reads what it captured afterwards.
    SRGBColor bound = kCurrent;
    int picks = 0;
    int stores = 0;
    std::unique_ptr<EyedropperButton> button;
    button = std::make_unique<EyedropperButton>(
        ColorBinding{[&] { return bound; }, [&](const SRGBColor& color) {
                         // The assignment and the count that follow go through this lambda's
                         // captures, so the callable has to outlive the button that was given it.
                         button.reset();
                         bound = color;
                         ++stores;
                     }},
        false, std::make_unique<ScriptedSampler>(SRGBColor{0.5, 0.5, 0.5, 1}, &picks));
    button->click();
    ASSERT_TRUE(waitUntil([&] { return stores == 1; }));
    EXPECT_EQ(button, nullptr);
    EXPECT_EQ(bound, (SRGBColor{0.5, 0.5, 0.5, 1}));
}
