// The global hot key block's rules against a scripted backend: refusals that store
// nothing, a key another program holds, the desktop's late answer, and no backend at all.
#include "settings/GlobalHotkeyEditor.h"

#include "foundation/Defaults.h"
#include "foundation/GlobalHotkeyBindings.h"
#include "support/settings/ScriptedGlobalHotkeys.h"

#include <gtest/gtest.h>

#include <QKeySequence>
#include <QTemporaryDir>

namespace vesk {
namespace {

using Outcome = GlobalHotkeyEditor::Outcome;
using State = GlobalHotkeys::State;

// Each id is the command's whole URL. The editor's rows, the backend's state() and the stored
// bindings use the same string, and commandText() quotes it unchanged.
const QString kArea = QStringLiteral("vesk://capture?mode=area");
const QString kFull = QStringLiteral("vesk://capture?mode=fullscreen");
const QString kWindow = QStringLiteral("vesk://capture?mode=window");

// Takes the first combination of the parsed sequence, so the text must name exactly one.
// PortableText keeps names such as Ctrl the same in every locale.
QKeyCombination keys(const char* text) { return QKeySequence::fromString(QString::fromLatin1(text), QKeySequence::PortableText)[0]; }

class HotkeyEditor : public ::testing::Test {
protected:
    // Opens a second Defaults on the same path, so it sees what has reached the file and not what
    // m_defaults holds in memory. A key that was never written comes back as an empty string.
    QString storedText() { return Defaults(m_dir.filePath("s.json")).string(QString::fromLatin1(GlobalHotkeyBindings::kKey)).value_or(QString()); }
    // Must stay declared before m_defaults: members are built in declaration order, and the
    // settings path comes from this directory. In the reverse order of destruction the directory
    // also goes last.
    QTemporaryDir m_dir;
    Defaults m_defaults{m_dir.filePath("s.json")};
    test::ScriptedGlobalHotkeys m_backend;
};

TEST_F(HotkeyEditor, RefusalsStoreNothingAndKeepThePreviousKeysBound) {
    // Answers are looked up by the key's portable text. These two refusals come from the backend,
    // while the ones for a missing modifier or a conflict come from the editor itself.
    m_backend.answers[QStringLiteral("Ctrl+Alt+J")] = State::taken;
    m_backend.answers[QStringLiteral("Ctrl+Alt+F13")] = State::invalid;
    GlobalHotkeyEditor editor(&m_backend, m_defaults);

    EXPECT_EQ(editor.propose(kWindow, keys("K")).outcome, Outcome::noModifier);
    // Shift does not count as a modifier here, so Shift+K is refused just like a bare K.
    EXPECT_EQ(editor.propose(kWindow, keys("Shift+K")).outcome, Outcome::noModifier);
    // Nothing is stored yet, so the default keys are in force and Area holds Ctrl+Shift+4. Giving
    // it to Window as well is a conflict, and the label names both rows.
    const auto twice = editor.propose(kWindow, keys("Ctrl+Shift+4"));
    EXPECT_EQ(twice.outcome, Outcome::conflict);
    EXPECT_EQ(twice.conflictLabel, "Area / Window");
    EXPECT_TRUE(m_backend.applied.empty()); // refused before the backend is asked

    EXPECT_EQ(editor.propose(kFull, keys("Ctrl+Alt+J")).outcome, Outcome::taken);
    EXPECT_TRUE(editor.rowMessageIsError(kFull));
    EXPECT_TRUE(editor.rowMessage(kFull).endsWith("is already used by another application."));
    EXPECT_EQ(editor.propose(kFull, keys("Ctrl+Alt+F13")).outcome, Outcome::invalid);
    // The set in force afterwards is the stored one, holding the old full-screen key.
    ASSERT_FALSE(m_backend.applied.empty());
    EXPECT_EQ(m_backend.state(kFull), State::bound);
    EXPECT_EQ(editor.keys(kFull), keys("Ctrl+Shift+3"));
    // Two sets were tried on the backend and refused, yet the setting was never written: a trial
    // must not reach the file before it is accepted.
    EXPECT_EQ(storedText(), QString());
}

TEST_F(HotkeyEditor, BoundKeysAreStoredAndClearingUnbinds) {
    GlobalHotkeyEditor editor(&m_backend, m_defaults);
    EXPECT_EQ(editor.propose(kArea, keys("Ctrl+Alt+K")).outcome, Outcome::stored);
    EXPECT_EQ(editor.rowMessage(kArea), QString());
    // No value means "clear this row". Window has no key by default, so once full screen is
    // cleared the last applied set holds Area alone, hence the size 1.
    EXPECT_EQ(editor.propose(kFull, std::nullopt).outcome, Outcome::stored);
    EXPECT_EQ(m_backend.applied.back().size(), 1u);

    // Read back from the file, the cleared row stays cleared: its default Ctrl+Shift+3 does not
    // return.
    const auto reread = GlobalHotkeyBindings::load(Defaults(m_dir.filePath("s.json")));
    ASSERT_EQ(reread.size(), 1u);
    EXPECT_EQ(reread[0].id, kArea);
    EXPECT_EQ(QKeySequence(reread[0].keys).toString(QKeySequence::PortableText), "Ctrl+Alt+K");
}

TEST_F(HotkeyEditor, TheDesktopsLateAnswerDecides) {
    m_backend.deferred = true;
    GlobalHotkeyEditor editor(&m_backend, m_defaults);
    EXPECT_EQ(editor.propose(kArea, keys("Ctrl+Alt+K")).outcome, Outcome::pending);
    EXPECT_EQ(editor.rowMessage(kArea), "Waiting for the desktop...");
    EXPECT_EQ(storedText(), QString()); // a desktop that never answers changes nothing
    // The answer is handled inside this call. No event loop runs before the new key is checked in
    // the editor and in the file.
    m_backend.answer(kArea, State::bound);
    EXPECT_EQ(editor.keys(kArea), keys("Ctrl+Alt+K"));
    EXPECT_TRUE(storedText().contains("Ctrl+Alt+K"));

    // With n sets applied so far, the proposal adds one and its refusal adds another, which gives
    // n + 2.
    const auto before = m_backend.applied.size();
    EXPECT_EQ(editor.propose(kArea, keys("Ctrl+Alt+L")).outcome, Outcome::pending);
    m_backend.answer(kArea, State::taken);
    EXPECT_TRUE(editor.rowMessageIsError(kArea));
    ASSERT_EQ(m_backend.applied.size(), before + 2); // the refused set, then the previous again
    EXPECT_EQ(editor.keys(kArea), keys("Ctrl+Alt+K"));
    EXPECT_FALSE(storedText().contains("Ctrl+Alt+L"));
}

TEST_F(HotkeyEditor, WithoutGlobalKeysTheChoiceIsStoredForTheDesktop) {
    m_backend.reason = QStringLiteral("This desktop offers no global shortcuts.");
    GlobalHotkeyEditor editor(&m_backend, m_defaults);
    EXPECT_EQ(editor.statusLine(),
              "This desktop offers no global shortcuts. Bind the commands below in the desktop's keyboard settings.");
    // Unlike a taken or invalid key, this one is stored although it could not be bound.
    EXPECT_EQ(editor.propose(kArea, keys("Ctrl+Alt+K")).outcome, Outcome::unavailable);
    EXPECT_TRUE(storedText().contains("Ctrl+Alt+K"));

    // A null backend is accepted too, and the status line still has something to say.
    GlobalHotkeyEditor none(nullptr, m_defaults);
    EXPECT_FALSE(none.statusLine().isEmpty());
    EXPECT_EQ(GlobalHotkeyEditor::commandText(kFull), "xdg-open \"vesk://capture?mode=fullscreen\"");
}

} // namespace
} // namespace vesk
