/*
 * Stores hotkey bindings through a Defaults file in the test sandbox and checks what load() makes
 * of each stored state. The steps share one file and build on each other: nothing stored, one
 * binding, an empty list, a partly readable object and finally broken JSON. Bindings are compared
 * as text lines made by describe().
 */
#include "foundation/Defaults.h"
#include "foundation/GlobalHotkeyBindings.h"

#include "support/TestEnvironment.h"

#include <QKeySequence>

#include <gtest/gtest.h>

namespace {

QStringList describe(const std::vector<vesk::HotkeyBinding>& bindings) {
    QStringList lines;
    for (const auto& binding : bindings)
        lines << binding.id + QLatin1Char('=') + QKeySequence(binding.keys).toString(QKeySequence::PortableText);
    return lines;
}

} // namespace

TEST(GlobalHotkeyBindings, DefaultsUntilStoredAndUnreadableEntriesUnbound) {
    vesk::Defaults defaults(vesk::test::sandboxRoot() + QStringLiteral("/hotkeys.json"));
    const QStringList builtIn{QStringLiteral("vesk://capture?mode=area=Ctrl+Shift+4"),
                              QStringLiteral("vesk://capture?mode=fullscreen=Ctrl+Shift+3")};
    EXPECT_EQ(describe(vesk::GlobalHotkeyBindings::load(defaults)), builtIn);

    vesk::GlobalHotkeyBindings::store(defaults, {{QStringLiteral("vesk://capture?mode=window"),
                                                  QKeyCombination(Qt::ControlModifier | Qt::AltModifier, Qt::Key_W)}});
    // A second Defaults on the same path has to find the binding without help from the first
    // object.
    vesk::Defaults reread(defaults.filePath());
    EXPECT_EQ(describe(vesk::GlobalHotkeyBindings::load(reread)), QStringList{QStringLiteral("vesk://capture?mode=window=Ctrl+Alt+W")});

    // Unbinding everything is kept as such, not mistaken for "nothing stored".
    vesk::GlobalHotkeyBindings::store(defaults, {});
    EXPECT_TRUE(vesk::GlobalHotkeyBindings::load(defaults).empty());

    // Four of the five entries must drop out: an empty string, a two-chord sequence, an unknown
    // key name and a number.
    defaults.set(QString::fromLatin1(vesk::GlobalHotkeyBindings::kKey),
                 QStringLiteral(R"({"vesk://capture?mode=scroll":"", "vesk://capture?mode=record":"Ctrl+A, Ctrl+B",)"
                                R"( "vesk://capture?mode=area":"Ctrl+Shift+F9", "x":"Bogus+Key", "y":7})"));
    EXPECT_EQ(describe(vesk::GlobalHotkeyBindings::load(defaults)), QStringList{QStringLiteral("vesk://capture?mode=area=Ctrl+Shift+F9")});

    defaults.set(QString::fromLatin1(vesk::GlobalHotkeyBindings::kKey), QStringLiteral("{not json"));
    EXPECT_EQ(describe(vesk::GlobalHotkeyBindings::load(defaults)), builtIn);
}
