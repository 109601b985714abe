// The library navigation keys of the main window, typed through XTEST: which entry each
// key combination opens, a text field keeping them, and a layout whose digit keys type
// other characters.
#include "MainWindowViewFixture.h"

#include "editor/EditorVM.h"
#include "editor/canvas/CanvasView.h"
#include "editor/canvas/InlineTextEditor.h"
#include "editor/canvas/hosts/CanvasContainerView.h"
#include "support/ScopedKeyboardLayout.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"

#include <QApplication>
#include <QLineEdit>
#include <QWindow>

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::testId;
using test::waitUntil;

class MainWindowKeys : public test::MainWindowViewFixture {
public:
    void SetUp() override {
        MainWindowViewFixture::SetUp();
        std::vector<HistoryEntry> entries;
        for (int i = 0; i < 10; ++i)
            entries.push_back(imageEntryFor(i, QStringLiteral("e%1.png").arg(i)));
        startWindow(entries);
        showWindow();
        connect();
    }

    void connect() {
        QObject::connect(vm.get(), &MainWindowPort::currentEntryIdChanged, vm.get(),
                         [this] { opened.push_back(vm->currentEntryId().value_or(QString())); });
    }

    // Opens entry `index` directly and forgets what was opened so far.
    void openAt(int index) {
        ASSERT_TRUE(vm->openHistoryEntry(index));
        opened.clear();
    }

    // Types `keysym` with `modifiers`, then Ctrl+7 as a marker whose effect shows that
    // everything before it was handled; returns the entries opened before the marker.
    std::vector<QString> openedBy(std::uint32_t keysym, Qt::KeyboardModifiers modifiers) {
        const std::size_t before = opened.size();
        test::XTestInput input;
        input.key(keysym, modifiers);
        input.key(XK_7, Qt::ControlModifier);
        if (!waitUntil([&] { return !opened.empty() && opened.back() == testId(6) && opened.size() > before; }, 10s))
            ADD_FAILURE() << "the marker key opened nothing";
        std::vector<QString> result(opened.begin() + std::ptrdiff_t(before), opened.end());
        if (!result.empty())
            result.pop_back(); // the marker's
        return result;
    }

    std::vector<QString> opened;
};

TEST_F(MainWindowKeys, EachCombinationOpensItsEntryOrNothing) {
    struct Case {
        const char* name;
        std::uint32_t keysym;
        Qt::KeyboardModifiers modifiers;
        std::vector<QString> opens; // from entry 4
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Case cases[] = {
        {"Ctrl+Alt+Right: the next older", XK_Right, ctrl | Qt::AltModifier, {testId(5)}},
        {"Ctrl+Alt+Left: the next newer", XK_Left, ctrl | Qt::AltModifier, {testId(3)}},
        {"Ctrl+9: the ninth", XK_9, ctrl, {testId(8)}},
        {"Ctrl+2: the second", XK_2, ctrl, {testId(1)}},
        {"Ctrl+0: nothing", XK_0, ctrl, {}},
        {"Ctrl+Shift+1: nothing", XK_1, ctrl | Qt::ShiftModifier, {}},
        {"Ctrl+Alt+1: nothing", XK_1, ctrl | Qt::AltModifier, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        openAt(4);
        EXPECT_EQ(openedBy(c.keysym, c.modifiers), c.opens);
    }
}

TEST_F(MainWindowKeys, ATextFieldKeepsTheKeys) {
    openAt(4);
    // The new canvas has taken the keyboard (the container tries again on the next turn).
    CanvasView* canvas = window->canvasContainer()->canvas();
    ASSERT_NE(canvas, nullptr);
    settleWindow();
    ASSERT_TRUE(waitUntil([&] { return canvas->hasFocus(); }));
    canvas->beginTextEditing(nullptr, false, QPointF(10, 10));
    ASSERT_TRUE(waitUntil([&] { return canvas->textField() && canvas->textField()->hasFocus(); }));

    test::XTestInput input;
    input.key(XK_1, Qt::ControlModifier);
    input.key(XK_Right, Qt::ControlModifier | Qt::AltModifier);
    input.type(QStringLiteral("ok"));
    ASSERT_TRUE(waitUntil([&] { return canvas->textField() && canvas->textField()->text().endsWith(QStringLiteral("ok")); }));
    EXPECT_TRUE(opened.empty());
    EXPECT_EQ(vm->currentEntryId(), testId(4));

    // Out of the field, the same keys navigate again.
    canvas->endTextEditing(false);
    EXPECT_EQ(openedBy(XK_Right, Qt::ControlModifier | Qt::AltModifier), std::vector<QString>{testId(5)});
}

TEST_F(MainWindowKeys, ALayoutWhoseDigitKeysTypeOtherCharactersOpensByKeyPosition) {
    // The French layout's top row types & é " ' ( - è _ ç à without Shift.
    const test::ScopedKeyboardLayout french({QStringLiteral("fr")});
    ASSERT_TRUE(french.applied());

    // Qt has taken in the new layout once the key of 1 types '&' into a field.
    QLineEdit field;
    field.setWindowTitle(QStringLiteral("layout probe"));
    field.setGeometry(2200, 300, 300, 40);
    field.show();
    field.activateWindow();
    ASSERT_TRUE(waitUntil([&] { return field.isActiveWindow(); }, 30s));
    ASSERT_TRUE(waitUntil([&] {
        if (field.text().endsWith(u'&'))
            return true;
        test::XTestInput().key(XK_ampersand);
        return false;
    }, 10s)) << field.text().toStdString();
    field.close();
    window->window()->activateWindow();
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == window->window(); }, 10s));

    struct Case {
        std::uint32_t keysym; // what the key types on this layout
        QString opens;
    };
    const Case cases[] = {{XK_eacute, testId(1)}, {XK_ccedilla, testId(8)}, {XK_ampersand, testId(0)}};
    for (const Case& c : cases) {
        openAt(4);
        test::XTestInput().key(c.keysym, Qt::ControlModifier);
        EXPECT_TRUE(waitUntil([&] { return vm->currentEntryId() == c.opens; })) << c.opens.toStdString();
    }
}

} // namespace
} // namespace vesk
