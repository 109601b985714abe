// The editor-shortcut fields' rules without a widget: cleaning typed text to one key, the
// conflict check between tools, the command key and the resets, read back from the file.
#include "settings/ShortcutRules.h"

#include "foundation/Defaults.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace vesk {
namespace {

using namespace ShortcutRules;

TEST(ShortcutKey, CleansTypedTextToOneAsciiLetterOrDigit) {
    // The first usable character wins, in upper case: "x1" gives X, and the emoji before "b" is
    // skipped. "ß" gives S because its upper case is "SS", while "é" stays outside ASCII and
    // leaves nothing.
    const std::pair<QString, QString> cases[] = {
        {"a", "A"},   {"-", ""},  {" ", ""},   {QString::fromUtf8("é"), ""}, {"x1", "X"},
        {"7", "7"},   {QString::fromUtf8("ß"), "S"}, {"\r\n", ""}, {"", ""},
        {QString::fromUtf8("😀b"), "B"}, {QString(10000, QChar('q')), "Q"},
    };
    // Only the first eight characters are printed, as one input is 10000 long.
    for (const auto& [typed, key] : cases)
        EXPECT_EQ(cleanShortcutKey(typed), key) << typed.left(8).toStdString();
}

TEST(ShortcutKey, PageListsFifteenToolsWithoutTheRowlessOnes) {
    const auto& tools = pageTools();
    // Having no row doesn't free a tool's key: the crop still takes part in the conflict check
    // below.
    for (ToolKind rowless : {ToolKind::blur, ToolKind::crop, ToolKind::cutout, ToolKind::simplify,
                             ToolKind::spotlight, ToolKind::polygon, ToolKind::chapter})
        EXPECT_EQ(std::find(tools.begin(), tools.end(), rowless), tools.end()) << ToolKinds::toRaw(rowless).toStdString();
    EXPECT_EQ(tools.front(), ToolKind::arrow);
    EXPECT_EQ(tools.back(), ToolKind::magnify);
}

class ShortcutStore : public ::testing::Test {
protected:
    QString path() const { return m_dir.filePath("settings.json"); }
    // Members are built in this order and need it: the path comes from the directory, the defaults
    // open that path and the settings use the defaults.
    QTemporaryDir m_dir;
    Defaults m_defaults{path()};
    Cfg m_cfg{m_defaults, std::nullopt};
};

// One call to storeToolKey: the overrides before it, the tool and key, the tool expected to refuse
// it, if any, and the overrides afterwards.
struct ToolKeyCase {
    const char* name;
    ShortcutOverrides before;
    ToolKind tool;
    QString key;
    std::optional<ToolKind> conflict;
    ShortcutOverrides after;
};

TEST_F(ShortcutStore, ToolKeysStoreOrNameTheConflict) {
    // An empty entry means the tool has no key, a missing one means its default. So R is refused
    // while the rectangle has no entry, but is free once its entry is empty. The arrow's own
    // default A is accepted even while the rectangle holds it, and the arrow's entry goes.
    const ToolKeyCase cases[] = {
        {"empty removes the key", {}, ToolKind::arrow, "", std::nullopt, {{"arrow", ""}}},
        {"own default drops the entry though another tool holds it",
         {{"arrow", "Q"}, {"rect", "A"}}, ToolKind::arrow, "A", std::nullopt, {{"rect", "A"}}},
        {"a key the rectangle holds by default", {}, ToolKind::arrow, "R", ToolKind::rect, {}},
        {"a key whose tool lost it", {{"rect", ""}}, ToolKind::arrow, "R", std::nullopt, {{"rect", ""}, {"arrow", "R"}}},
        {"a key the rowless crop holds by override", {{"crop", "Q"}}, ToolKind::arrow, "Q", ToolKind::crop, {{"crop", "Q"}}},
        {"a free key", {{"arrow", "ab"}}, ToolKind::arrow, "Q", std::nullopt, {{"arrow", "Q"}}},
    };
    for (const ToolKeyCase& c : cases) {
        SCOPED_TRACE(c.name);
        m_cfg.setShortcutOverrides(c.before);
        int writes = 0;
        // Connected after the case's starting overrides are set, so only changes made by
        // storeToolKey are counted.
        const auto counter = QObject::connect(&m_cfg, &Cfg::shortcutOverridesChanged, [&] { ++writes; });
        const ToolKeyResult result = storeToolKey(m_cfg, c.tool, c.key);
        EXPECT_EQ(result.stored, !c.conflict);
        EXPECT_EQ(result.conflict, c.conflict);
        EXPECT_EQ(m_cfg.shortcutOverrides(), c.after);
        if (c.conflict) {
            // A refused key must not even announce an unchanged map.
            EXPECT_EQ(writes, 0);
        }
        // The lambda refers to this round's counter, and the next round's setup would call it
        // after the counter is gone.
        QObject::disconnect(counter);
    }
    EXPECT_EQ(conflictMessage("R", ToolKinds::displayName(ToolKind::rect)), "Key \"R\" is already used by Rect.");
    EXPECT_EQ(conflictTitle(), "Shortcut conflict");
}

TEST_F(ShortcutStore, CommandKeyAndResetsReadBackFromTheFile) {
    storeCommandKey(m_cfg, EditorCommandKind::splitChapter, "A"); // tools are not checked
    EXPECT_EQ(m_cfg.commandShortcutOverrides(), (ShortcutOverrides{{"splitChapter", "A"}}));
    // B is the command's default, so its entry is dropped instead of stored.
    storeCommandKey(m_cfg, EditorCommandKind::splitChapter, "B");
    EXPECT_TRUE(m_cfg.commandShortcutOverrides().empty());
    storeCommandKey(m_cfg, EditorCommandKind::splitChapter, "");
    EXPECT_EQ(m_cfg.commandShortcut(EditorCommandKind::splitChapter), std::nullopt);

    storeToolKey(m_cfg, ToolKind::arrow, "Q");
    storeToolKey(m_cfg, ToolKind::rect, "");
    {
        // A second reader on the same path sees what has reached the file while the first settings
        // object is still alive.
        Defaults reread(path());
        const Cfg second(reread, std::nullopt);
        EXPECT_EQ(second.shortcut(ToolKind::arrow), "Q");
        // The empty entry survives the file as "no key" and doesn't fall back to R.
        EXPECT_EQ(second.shortcut(ToolKind::rect), std::nullopt);
        EXPECT_EQ(second.commandShortcut(EditorCommandKind::splitChapter), std::nullopt);
    }

    // Takes out the arrow's entry alone; the rectangle stays without a key until everything is
    // reset.
    resetTool(m_cfg, ToolKind::arrow);
    EXPECT_EQ(m_cfg.shortcutOverrides(), (ShortcutOverrides{{"rect", ""}}));
    resetAll(m_cfg);
    // Read afresh, so the defaults R and B below come from a file that no longer overrides them.
    Defaults reread(path());
    const Cfg second(reread, std::nullopt);
    EXPECT_TRUE(second.shortcutOverrides().empty());
    EXPECT_TRUE(second.commandShortcutOverrides().empty());
    EXPECT_EQ(second.shortcut(ToolKind::rect), "R");
    EXPECT_EQ(second.commandShortcut(EditorCommandKind::splitChapter), "B");
}

} // namespace
} // namespace vesk
