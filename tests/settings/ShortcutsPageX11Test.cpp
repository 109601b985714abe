// The "Editor Shortcuts" page on the X server: its rows, keys typed into its fields through
// XTEST, the conflict alert answered while the page is rebuilt under it, and the resets,
// read back from the file as the next start of the program reads it.
#include "SettingsWindowFixture.h"

#include "foundation/Defaults.h"
#include "settings/view/ShortcutField.h"
#include "support/ScreenGrab.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include <X11/keysym.h>

namespace vesk {
namespace {

using test::waitUntil;

QWidget* page() { return test::SettingsWindowFixture::root()->currentPage(); }

QLineEdit* fieldOf(const QString& tool) {
    return page() ? page()->findChild<QLineEdit*>(QStringLiteral("shortcutField.") + tool) : nullptr;
}

QWidget* rowOf(const QString& tool) {
    return page() ? page()->findChild<QWidget*>(QStringLiteral("shortcutRow.") + tool) : nullptr;
}


QMessageBox* conflictAlert() {
    QMessageBox* alert = nullptr;
    waitUntil([&] {
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == QLatin1String("shortcutConflictAlert") && top->isVisible() && top->windowHandle() &&
                top->windowHandle()->isExposed())
                alert = qobject_cast<QMessageBox*>(top);
        return alert && QApplication::activeWindow() == alert;
    });
    return alert;
}

// Opened at once or not at all: the field asks in its edit handler.
bool anyConflictAlert() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->objectName() == QLatin1String("shortcutConflictAlert") && top->isVisible())
            return true;
    return false;
}

// The stored override map as the next start of the program reads it.
QByteArray storedOverrides(const char* name) {
    const Defaults again(Cfg::shared().defaults().filePath());
    return again.data(Cfg::key(name)).value_or(QByteArray("none"));
}

class ShortcutsPage : public test::SettingsWindowFixture {
protected:
    void SetUp() override {
        SettingsWindowFixture::SetUp();
        Cfg::shared().setShortcutOverrides({});
        Cfg::shared().setCommandShortcutOverrides({});
    }

    // Focuses a field with a click and replaces its text by typing, as a user would.
    void typeInto(QLineEdit* field, const QString& text) {
        m_typedOn = page();
        ASSERT_TRUE(scrollIntoView(field));
        input.click(centreOf(field));
        ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
        input.key(XK_a, Qt::ControlModifier);
        input.type(text);
    }
    // The page was built again after the last typing, and `tool`'s field shows `key`.
    bool rebuiltShowing(const char* tool, const QString& key) {
        return waitUntil([&] { return page() != m_typedOn && fieldOf(QLatin1String(tool)) && fieldOf(QLatin1String(tool))->text() == key; });
    }

    QPointer<QWidget> m_typedOn;
};

TEST_F(ShortcutsPage, ListsTheFifteenToolsAndTheCommandInOrder) {
    ASSERT_TRUE(showWindow(SettingsTab::shortcuts));
    const QStringList expected{"arrow", "rect",   "ellipse", "text",      "mosaic", "line",   "pen",    "highlighter",
                               "callout", "step", "stamp",   "selection", "fill",   "eraser", "magnify"};
    QStringList shown;
    int lastY = -1;
    for (const QString& tool : expected) {
        QWidget* row = rowOf(tool);
        ASSERT_NE(row, nullptr) << tool.toStdString();
        const int y = row->mapTo(page(), QPoint()).y();
        EXPECT_GT(y, lastY) << tool.toStdString() << " is out of order";
        lastY = y;
    }
    for (const char* hidden : {"blur", "crop", "cutout", "simplify", "spotlight", "polygon", "chapter"})
        EXPECT_EQ(rowOf(QLatin1String(hidden)), nullptr) << hidden;
    EXPECT_EQ(page()->findChildren<ShortcutField*>().size(), 15);

    // Names, default keys and the fields' keys; "-" where a tool has none.
    EXPECT_EQ(rowOf("rect")->findChild<QLabel*>("shortcutName")->text(), QStringLiteral("Rect"));
    EXPECT_EQ(rowOf("rect")->findChild<QLabel*>("defaultKey")->text(), QStringLiteral("R"));
    EXPECT_EQ(fieldOf("rect")->text(), QStringLiteral("R"));

    // The command below its heading, after every tool: Ctrl B by default.
    auto* command = page()->findChild<QWidget*>(QStringLiteral("commandShortcutRow.splitChapter"));
    ASSERT_NE(command, nullptr);
    EXPECT_GT(command->mapTo(page(), QPoint()).y(), lastY);
    EXPECT_EQ(command->findChild<QLabel*>("shortcutName")->text(), QStringLiteral("Split Chapter"));
    EXPECT_EQ(command->findChild<QLabel*>("defaultModifier")->text(), QStringLiteral("Ctrl"));
    EXPECT_EQ(command->findChild<QLabel*>("defaultKey")->text(), QStringLiteral("B"));
    EXPECT_EQ(command->findChild<QLineEdit*>()->text(), QStringLiteral("B"));
    if (const QString keep = qEnvironmentVariable("VESK_KEEP_GRABS"); !keep.isEmpty())
        test::ScreenGrab().grabWidget(*controller().window()).save(keep + QStringLiteral("/shortcuts-page.png"));
}

TEST_F(ShortcutsPage, TypedKeysAreCleanedAndStoredAndTheCommandIsNotChecked) {
    ASSERT_TRUE(showWindow(SettingsTab::shortcuts));
    typeInto(fieldOf("arrow"), QStringLiteral("q"));
    ASSERT_TRUE(waitUntil([] { return Cfg::shared().shortcut(ToolKind::arrow) == QStringLiteral("Q"); }));
    // Rebuilt from what was stored.
    ASSERT_TRUE(rebuiltShowing("arrow", QStringLiteral("Q")));
    // The rebuilt field keeps the focus, so the next key can follow.
    EXPECT_TRUE(waitUntil([] { return fieldOf("arrow")->hasFocus(); }));
    EXPECT_EQ(storedOverrides("shortcutOverrides"), QByteArray(R"({"arrow":"Q"})"));

    // A hyphen leaves no key: the tool has none, its default column still shows its letter.
    typeInto(fieldOf("pen"), QStringLiteral("-"));
    ASSERT_TRUE(waitUntil([] { return !Cfg::shared().shortcut(ToolKind::pen); }));
    ASSERT_TRUE(rebuiltShowing("pen", QString()));
    EXPECT_EQ(rowOf("pen")->findChild<QLabel*>("defaultKey")->text(), QStringLiteral("P"));

    // At the page's foot the rebuilt page stays scrolled where the user typed.
    typeInto(fieldOf("magnify"), QStringLiteral("z"));
    ASSERT_TRUE(rebuiltShowing("magnify", QStringLiteral("Z")));
    EXPECT_TRUE(waitUntil([] { return fieldOf("magnify")->visibleRegion().boundingRect() == fieldOf("magnify")->rect(); }));

    // The arrow's own default puts back the default; the command takes a tool's letter.
    typeInto(fieldOf("arrow"), QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([] { return !Cfg::shared().shortcutOverrides().contains(QStringLiteral("arrow")); }));
    ASSERT_TRUE(rebuiltShowing("arrow", QStringLiteral("A")));
    auto* command = page()->findChild<QLineEdit*>(QStringLiteral("commandShortcutField.splitChapter"));
    ASSERT_NE(command, nullptr);
    typeInto(command, QStringLiteral("a"));
    ASSERT_TRUE(waitUntil([] { return Cfg::shared().commandShortcut(EditorCommandKind::splitChapter) == QStringLiteral("A"); }));
    EXPECT_EQ(storedOverrides("commandShortcutOverrides"), QByteArray(R"({"splitChapter":"A"})"));
}

TEST_F(ShortcutsPage, AConflictOpensTheAlertAndStoresNothingEvenWhenThePageIsRebuiltUnderIt) {
    ASSERT_TRUE(showWindow(SettingsTab::shortcuts));
    const QByteArray before = storedOverrides("shortcutOverrides");

    typeInto(fieldOf("arrow"), QStringLiteral("r"));
    QMessageBox* alert = conflictAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Shortcut conflict"));
    EXPECT_EQ(alert->informativeText(), QStringLiteral("Key \"R\" is already used by Rect."));
    EXPECT_TRUE(alert->isModal());
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([] { return fieldOf("arrow")->text() == QStringLiteral("A"); }));
    EXPECT_TRUE(waitUntil([] { return QApplication::activeWindow() == test::SettingsWindowFixture::controller().window(); }));
    EXPECT_EQ(storedOverrides("shortcutOverrides"), before);

    // A change made elsewhere while the alert waits rebuilds the page; the answer then finds
    // its field gone and touches nothing.
    typeInto(fieldOf("arrow"), QStringLiteral("r"));
    alert = conflictAlert();
    ASSERT_NE(alert, nullptr);
    const QPointer<QLineEdit> asked = fieldOf("arrow");
    Cfg::shared().setShortcutOverrides({{QStringLiteral("pen"), QStringLiteral("X")}});
    ASSERT_TRUE(waitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return !asked;
    }));
    EXPECT_TRUE(alert->isVisible());
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([] { return !QApplication::activeModalWidget(); }));
    drainQueue();
    EXPECT_EQ(fieldOf("arrow")->text(), QStringLiteral("A"));
    EXPECT_EQ(fieldOf("pen")->text(), QStringLiteral("X"));
    EXPECT_EQ(storedOverrides("shortcutOverrides"), QByteArray(R"({"pen":"X"})"));
}

TEST_F(ShortcutsPage, ResetAndResetAllReturnToTheDefaults) {
    Cfg& cfg = Cfg::shared();
    // The arrow's key removed, the rectangle given O (the ellipse's), the command moved.
    cfg.setShortcutOverrides({{QStringLiteral("arrow"), QString()}, {QStringLiteral("rect"), QStringLiteral("O")}});
    cfg.setCommandShortcutOverrides({{QStringLiteral("splitChapter"), QStringLiteral("C")}});
    ASSERT_TRUE(showWindow(SettingsTab::shortcuts));
    EXPECT_EQ(fieldOf("arrow")->text(), QString());
    EXPECT_EQ(fieldOf("rect")->text(), QStringLiteral("O"));

    QWidget* arrowReset = rowOf("arrow")->findChild<QPushButton*>("resetShortcutButton");
    ASSERT_TRUE(scrollIntoView(arrowReset));
    input.click(centreOf(arrowReset));
    ASSERT_TRUE(waitUntil([] { return fieldOf("arrow") && fieldOf("arrow")->text() == QStringLiteral("A"); }));
    EXPECT_EQ(storedOverrides("shortcutOverrides"), QByteArray(R"({"rect":"O"})"));

    // No check on a reset: the ellipse gets O back while the rectangle keeps it too.
    cfg.setShortcutOverrides({{QStringLiteral("rect"), QStringLiteral("O")}, {QStringLiteral("ellipse"), QStringLiteral("L")}});
    drainQueue();
    QWidget* ellipseReset = rowOf("ellipse")->findChild<QPushButton*>("resetShortcutButton");
    ASSERT_TRUE(scrollIntoView(ellipseReset));
    input.click(centreOf(ellipseReset));
    ASSERT_TRUE(waitUntil([] { return fieldOf("ellipse") && fieldOf("ellipse")->text() == QStringLiteral("O"); }));
    EXPECT_EQ(fieldOf("rect")->text(), QStringLiteral("O"));
    EXPECT_FALSE(anyConflictAlert());

    auto* resetAll = page()->findChild<QPushButton*>(QStringLiteral("resetAllShortcutsButton"));
    ASSERT_NE(resetAll, nullptr);
    ASSERT_TRUE(scrollIntoView(resetAll));
    input.click(centreOf(resetAll));
    ASSERT_TRUE(waitUntil([] { return fieldOf("rect") && fieldOf("rect")->text() == QStringLiteral("R"); }));
    EXPECT_EQ(page()->findChild<QLineEdit*>(QStringLiteral("commandShortcutField.splitChapter"))->text(), QStringLiteral("B"));
    EXPECT_EQ(storedOverrides("shortcutOverrides"), QByteArray("{}"));
    EXPECT_EQ(storedOverrides("commandShortcutOverrides"), QByteArray("{}"));
}

} // namespace
} // namespace vesk
