// The numeric rows of the text, callout, fill, magnify and eraser styles, typed into as a
// user would: key events into the row's own field.
#include "InspectorFixtures.h"

#include "inspector/NumericMembers.h"
#include "inspector/rows/AutoToggleHeader.h"
#include "inspector/rows/NumericSliderRow.h"
#include "inspector/rows/OptionalNumericRow.h"
#include "support/WaitUntil.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vesk {
namespace numericmembers_test {
namespace {

using Id = NumericMemberId;

// A shown, active window with the row in it, so that its field can hold the focus.
struct RowHost {
    // Declared before the layout, whose initialiser takes its address. The window owns the layout
    // and the rows added to it, so a host declared after the model is destroyed first and its rows
    // go before the styles they show.
    QWidget window;
    QVBoxLayout* column = new QVBoxLayout(&window);

    // Hands the row back with its concrete type, so that a test can build, add and keep it in one
    // expression.
    template <typename Row>
    Row* add(Row* row) {
        column->addWidget(row);
        return row;
    }
    // Activation is up to the window system and may come late, so this waits up to five seconds.
    // Without an active window setFocus() gives the field no real focus, so callers assert the
    // result before they type.
    bool show() {
        window.show();
        window.activateWindow();
        return test::waitUntil([&] { return window.isActiveWindow(); }, std::chrono::seconds(5));
    }
};

// sendEvent delivers at once, so the handlers have run when this returns and a test can check the
// style on its next line. A line edit inserts the event's text, not its code; keys such as Return
// need only the code.
void key(QWidget* target, int code, const QString& text = {}) {
    QKeyEvent press(QEvent::KeyPress, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, code, Qt::NoModifier, text);
    QApplication::sendEvent(target, &release);
}

// Selects the field's text and types `text` over it, one key at a time.
void typeInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    // With no characters to type over the selection, Backspace is what empties the field.
    if (text.isEmpty())
        key(field, Qt::Key_Backspace);
    // Qt's codes for ASCII letters are those of the capitals: the e of "1e1" is sent with the code
    // of E and the text "e". Other characters go with code 0 and rely on their text.
    for (const QChar c : text)
        key(field, c.unicode() < 128 ? c.toUpper().unicode() : 0, QString(c));
}

// Replaces the field's text with `text` in one edit, as pasting does: typed key by key,
// the parsable prefixes of a bad text ("1" of "1,2,3") would rightly be written.
void pasteInto(QLineEdit* field, const QString& text) {
    field->setFocus();
    field->selectAll();
    // An empty clipboard has nothing to paste over the selection, so emptying the field takes a
    // key press.
    if (text.isEmpty()) {
        key(field, Qt::Key_Backspace);
        return;
    }
    QGuiApplication::clipboard()->setText(text);
    QKeyEvent press(QEvent::KeyPress, Qt::Key_V, Qt::ControlModifier);
    QApplication::sendEvent(field, &press);
}

// Gives the numeric part of either kind of row, or null for a widget that is neither.
NumericSliderRow* sliderOf(QWidget* row) {
    if (auto* optional = qobject_cast<OptionalNumericRow*>(row))
        return optional->numericRow();
    return qobject_cast<NumericSliderRow*>(row);
}

// The row of a member over `styles`, switched on when it is optional.
QWidget* memberRow(const NumericMember& member, ToolStyleState* styles) {
    if (!member.optional)
        return numericMemberRow(member, styles);
    OptionalNumericRow* row = autoToggleHeader(member, styles);
    // The click stores the member's default, so the style is no longer unset afterwards. It
    // toggles, so it switches on only when the member was unset before, as on a blank model.
    row->toggle()->click();
    return row;
}

// Walks one switch through unset, on, off and a value set from outside, checking the stored value
// and which of the label and the numeric row is shown.
TEST(NumericMembers, TheSwitchStoresTheDefaultOffStoresUnsetAndTheSliderReadsTheFallback) {
    struct Expect {
        Id id;
        double on;
        // What the slider reads while the property is unset. It can differ from the default: the
        // outline width reads 0 when unset but stores 30 when switched on.
        double fallback;
    };
    const Expect table[] = {
        {Id::textOutlineWidth, 30, 0}, {Id::textTracking, 0, 0},      {Id::textLineHeight, 1.2, 1.2},
        {Id::textBackgroundCorner, 6, 0}, {Id::textBackgroundPadding, 8, 8}, {Id::calloutTracking, 0, 0},
        {Id::calloutLineHeight, 1.2, 1.2},
    };
    for (const Expect& e : table) {
        const NumericMember& member = numericMember(e.id);
        SCOPED_TRACE(member.name);
        auto vm = test::blankModel();
        ToolStyleState* styles = vm->styles();
        ASSERT_TRUE(member.optional);
        EXPECT_EQ(member.defaultWhenOn, e.on);
        EXPECT_DOUBLE_EQ(member.shownValue(*styles), e.fallback);

        RowHost host;
        OptionalNumericRow* row = host.add(autoToggleHeader(member, styles));
        ASSERT_TRUE(host.show());
        // Unset shows the automatic label in place of the numeric row; exactly one of the two is
        // shown at a time.
        EXPECT_FALSE(row->autoLabel()->isHidden());
        EXPECT_TRUE(row->numericRow()->isHidden());

        row->toggle()->click();
        EXPECT_EQ(member.read(*styles), e.on);
        EXPECT_TRUE(row->autoLabel()->isHidden());
        EXPECT_FALSE(row->numericRow()->isHidden());
        // The expected text comes from the formatter, since a member's display scale and decimals
        // decide how the stored number looks.
        EXPECT_EQ(row->numericRow()->field()->text(),
                  formatNumericFieldText(e.on, member.displayScale, member.decimals, member.lower));

        row->toggle()->click();
        EXPECT_EQ(member.read(*styles), std::nullopt);
        EXPECT_FALSE(row->autoLabel()->isHidden());
        EXPECT_TRUE(row->numericRow()->isHidden());

        // A value set elsewhere (a selected layer adopted) shows at once, no write back.
        member.write(*styles, member.upper);
        EXPECT_TRUE(row->toggle()->isChecked());
        EXPECT_FALSE(row->numericRow()->isHidden());
        EXPECT_EQ(row->numericRow()->field()->text(),
                  formatNumericFieldText(member.upper, member.displayScale, member.decimals, member.lower));
    }
}

TEST(NumericMembers, TypedTextsStoreTheClampedSnappedValueOrNothing) {
    struct Case {
        Id id;
        const char* typed;
        std::optional<double> stored; // nothing: the property keeps its value
        const char* shownAfterReturn;
    };
    // Typed numbers are in display units. "37" for the opacity means 0.37, snaps to 0.35 and shows
    // as 35, while "2" is raised to the lower bound 0.05. "-5" is clamped to -2 and "333" to 320.
    // A single comma counts as a decimal point, and blanks around the number and an exponent are
    // accepted.
    const Case cases[] = {
        {Id::textTracking, "-5", -2, "-2"},
        {Id::textTracking, "3.6", 4, "4"},
        {Id::fillOpacity, "37", 0.35, "35"},
        {Id::fillOpacity, "2", 0.05, "5"},
        {Id::magnifyZoom, "250", 2.5, "250"},
        {Id::textLineHeight, "1,5", 1.5, "1.5"},
        {Id::textLineHeight, "1.26", 1.3, "1.3"},
        {Id::magnifySourceX, "-12.5", -12, "-12"},
        {Id::magnifySize, "333", 320, "320"},
        {Id::textOutlineWidth, " 12 ", 12, "12"},
        {Id::textOutlineWidth, "1e1", 10, "10"},
        {Id::eraserWidth, "0", 1, "1"},
        {Id::fillTolerance, "100.4", 100, "100"},
    };
    for (const Case& c : cases) {
        const NumericMember& member = numericMember(c.id);
        SCOPED_TRACE(std::string(member.name) + " <- \"" + c.typed + "\"");
        auto vm = test::blankModel();
        ToolStyleState* styles = vm->styles();
        RowHost host;
        NumericSliderRow* row = sliderOf(host.add(memberRow(member, styles)));
        ASSERT_TRUE(host.show());
        typeInto(row->field(), QString::fromUtf8(c.typed));
        ASSERT_TRUE(member.read(*styles).has_value());
        // Checked before Return, because typing alone must have stored the value. The tolerance
        // allows for the scaling between display and stored units.
        EXPECT_NEAR(*member.read(*styles), *c.stored, 1e-9);
        key(row->field(), Qt::Key_Return);
        EXPECT_EQ(row->field()->text(), QString::fromUtf8(c.shownAfterReturn));
        // The slider works in whole steps, so its position is compared as the index of the stored
        // value.
        EXPECT_EQ(row->slider()->value(), sliderIndexForValue(row->spec(), *c.stored));
    }
}

TEST(NumericMembers, TextsThatAreNoNumberChangeNothing) {
    // Several of these pass for numbers elsewhere: "0x10" is hexadecimal, "inf" and "nan" are
    // accepted by common parsers, and "1e999" is well formed but overflows a double. "1,2,3" has
    // one comma too many.
    const char* bad[] = {"", "abc", "-", "1,2,3", "0x10", "inf", "nan", "1e999"};
    for (Id id : {Id::textTracking, Id::fillOpacity, Id::magnifyZoom}) {
        const NumericMember& member = numericMember(id);
        auto vm = test::blankModel();
        ToolStyleState* styles = vm->styles();
        RowHost host;
        NumericSliderRow* row = sliderOf(host.add(memberRow(member, styles)));
        ASSERT_TRUE(host.show());
        // Read after memberRow has switched an optional member on, so for the tracking it is the
        // stored default and not unset.
        const std::optional<double> before = member.read(*styles);
        const QString shown = row->field()->text();
        int writes = 0;
        // Connected after the switch was clicked, so the write of the default is not counted.
        member.listen(styles, row, [&] { ++writes; });
        for (const char* text : bad) {
            SCOPED_TRACE(std::string(member.name) + " <- \"" + text + "\"");
            pasteInto(row->field(), QString::fromUtf8(text));
            // Makes sure the bad text really arrived. Had the field refused it, the checks below
            // would pass without testing anything.
            ASSERT_EQ(row->field()->text(), QString::fromUtf8(text));
            EXPECT_EQ(member.read(*styles), before);
            key(row->field(), Qt::Key_Return);
            // Return throws the bad text away and shows the stored value again, which also readies
            // the field for the next text.
            EXPECT_EQ(row->field()->text(), shown);
        }
        EXPECT_EQ(writes, 0);
    }
}

TEST(NumericMembers, EveryKeystrokeWritesAndTheFieldKeepsTheTypedTextUntilReturn) {
    const NumericMember& opacity = numericMember(Id::fillOpacity);
    auto vm = test::blankModel();
    ToolStyleState* styles = vm->styles();
    RowHost host;
    NumericSliderRow* row = host.add(numericMemberRow(opacity, styles));
    ASSERT_TRUE(host.show());
    std::vector<double> written;
    QObject::connect(styles, &ToolStyleState::fillRegionAlphaChanged, row, [&](double v) { written.push_back(v); });

    typeInto(row->field(), QStringLiteral("3"));
    // Sent as a bare key, because typeInto would select the "3" and replace it instead of making
    // "37".
    key(row->field(), Qt::Key_7, QStringLiteral("7"));
    // "3" is 3 %, below the 5 % floor; "37" snaps to the 5 % grid.
    ASSERT_EQ(written.size(), 2u);
    EXPECT_NEAR(written[0], 0.05, 1e-9);
    EXPECT_NEAR(written[1], 0.35, 1e-9);
    // The style and the slider already have 0.35 while the field still says 37. Rewriting the text
    // during typing would disturb the user's next key.
    EXPECT_EQ(row->field()->text(), QStringLiteral("37"));
    EXPECT_EQ(row->slider()->value(), sliderIndexForValue(row->spec(), 0.35));
    key(row->field(), Qt::Key_Return);
    EXPECT_EQ(row->field()->text(), QStringLiteral("35"));
    EXPECT_EQ(written.size(), 2u) << "Return wrote the same value again";

    // Set elsewhere while the field is not being typed into: the field follows.
    row->field()->clearFocus();
    styles->setFillRegionAlpha(0.6);
    EXPECT_EQ(row->field()->text(), QStringLiteral("60"));
}

// A style may hold NaN or infinity, for instance from a damaged setting. The rows must show
// something usable without altering it.
TEST(NumericMembers, AValueThatIsNotFiniteShowsTheLowerBoundAndIsNeverWrittenBack) {
    auto vm = test::blankModel();
    ToolStyleState* styles = vm->styles();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    styles->setTextTrackingPt(nan);
    styles->setMagnifyZoom(std::numeric_limits<double>::infinity());
    int writes = 0;
    // Connected after the bad values are set but before the rows exist, so a write made while
    // building, showing or refreshing them is counted.
    QObject::connect(styles, &ToolStyleState::textTrackingPtChanged, [&] { ++writes; });
    QObject::connect(styles, &ToolStyleState::magnifyZoomChanged, [&] { ++writes; });
    RowHost host;
    OptionalNumericRow* tracking = host.add(textTrackingRow(styles));
    NumericSliderRow* zoom = host.add(numericMemberRow(numericMember(Id::magnifyZoom), styles));
    ASSERT_TRUE(host.show());
    // NaN is a stored value and not an unset one, so the switch is on.
    EXPECT_TRUE(tracking->toggle()->isChecked());
    EXPECT_EQ(tracking->numericRow()->field()->text(), QStringLiteral("-2"));
    // The lower bound of the zoom is 1, shown as a percentage.
    EXPECT_EQ(zoom->field()->text(), QStringLiteral("100"));
    tracking->refresh();
    zoom->refresh();
    EXPECT_EQ(writes, 0);
    // NaN is unequal even to itself, so an equality check could not confirm that it is still
    // there.
    EXPECT_TRUE(std::isnan(*styles->textTrackingPt()));
}

} // namespace
} // namespace numericmembers_test
} // namespace vesk
