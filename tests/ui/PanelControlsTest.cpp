// The small controls the panels share: the switch, the slider over doubles, the number
// field and the row label.
#include "ui/NumberField.h"
#include "ui/RowLabel.h"
#include "ui/SwitchToggle.h"
#include "ui/ValueSlider.h"

#include <QAccessible>
#include <QApplication>
#include <QKeyEvent>
#include <QWheelEvent>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Delivered straight to the widget before the call returns, so the widget needs neither focus nor
// a shown window.
void sendKey(QWidget& widget, int key) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// Qt counts wheel turns in eighths of a degree, 120 to a usual notch of 15 degrees, so -3 notches
// send -360 in a single event.
void sendWheel(QWidget& widget, int notches) {
    const QPointF at(widget.width() / 2.0, widget.height() / 2.0);
    QWheelEvent wheel(at, widget.mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(&widget, &wheel);
}

// Only the handle is held to the range: 250 on a slider from 0 to 100 puts the integer position at
// its maximum while doubleValue() still gives 250. Not a number must pass without a report as
// well.
TEST(ValueSlider, ShowingAValueNeverReportsItAndAValueOutsideTheRangeSitsAtTheEnd) {
    ValueSlider slider(0, 100, 5);
    slider.resize(200, 20);
    std::vector<double> edits;
    QObject::connect(&slider, &ValueSlider::valueEdited, [&](double v) { edits.push_back(v); });
    slider.setDoubleValue(250);
    EXPECT_EQ(slider.value(), slider.maximum());
    EXPECT_EQ(slider.doubleValue(), 250) << "the stored value is kept as it is";
    slider.setDoubleValue(-3);
    EXPECT_EQ(slider.value(), slider.minimum());
    slider.setDoubleValue(std::nan(""));
    EXPECT_TRUE(edits.empty());
}

TEST(ValueSlider, KeysAndTheWheelMoveByTheStepAndReportEachMove) {
    ValueSlider slider(10, 20, 0.5);
    slider.resize(200, 20);
    slider.setDoubleValue(15);
    std::vector<double> edits;
    QObject::connect(&slider, &ValueSlider::valueEdited, [&](double v) { edits.push_back(v); });
    sendKey(slider, Qt::Key_Right);
    sendWheel(slider, 1);
    sendWheel(slider, -3);
    // From 15 in steps of 0.5, the key gives 15.5, one notch up 16.0 and three notches down 14.5.
    // Those three notches are one event and so one report.
    EXPECT_EQ(edits, (std::vector{15.5, 16.0, 14.5}));
    // The top of the range is its end, not a step past it.
    slider.setDoubleValue(20);
    sendKey(slider, Qt::Key_Right);
    EXPECT_EQ(edits.size(), 3u);
}

TEST(NumberField, UnreadableTextPutsTheShownNumberBackAndCommitsNothing) {
    NumberField field(1);
    // German writes a decimal comma, so 3 shows as 3,0 and the text 12,5 further down is read as
    // 12.5.
    field.setLocale(QLocale(QLocale::German, QLocale::Germany));
    field.setValue(3);
    EXPECT_EQ(field.text(), QStringLiteral("3,0"));
    std::vector<double> commits;
    QObject::connect(&field, &NumberField::committed, [&](double v) { commits.push_back(v); });
    // 1e999 is beyond the range of a double, and nan and inf are not finite numbers, so they are
    // turned away like plain words.
    for (const QString& text : {QStringLiteral("abc"), QStringLiteral("nan"), QStringLiteral("1e999"), QString(),
                                QStringLiteral("inf")}) {
        field.setText(text);
        // Setting the text from code does not emit this signal, so the test emits it as if the
        // user had finished typing.
        emit field.editingFinished();
        EXPECT_EQ(field.text(), QStringLiteral("3,0")) << text.toStdString();
    }
    EXPECT_TRUE(commits.empty());
    field.setText(QStringLiteral("12,5"));
    emit field.editingFinished();
    EXPECT_EQ(commits, std::vector{12.5});
    EXPECT_EQ(field.text(), QStringLiteral("12,5"));
}

// A line edit puts its caret at the end when its text is set, which is 2 for "42". A caret still
// at 1 shows that an unchanged number is not written again.
TEST(NumberField, ShowingTheNumberItAlreadyShowsKeepsTheCaret) {
    NumberField field(0);
    field.setValue(42);
    field.setCursorPosition(1);
    field.setValue(42);
    EXPECT_EQ(field.cursorPosition(), 1);
}

TEST(SwitchToggle, IsACheckBoxNamedByItsLabel) {
    SwitchToggle toggle(QStringLiteral("Show Background"), ControlSize::mini);
    EXPECT_EQ(toggle.toolTip(), QStringLiteral("Show Background"));
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&toggle);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::CheckBox);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Show Background"));
    toggle.click();
    EXPECT_TRUE(toggle.isChecked());
    // The interface was obtained before the click, so its state has to follow the toggle.
    EXPECT_TRUE(accessible->state().checked);
}

TEST(RowLabel, IsOneCaptionLine58Wide) {
    std::unique_ptr<QLabel> label(rowLabel("Padding"));
    EXPECT_EQ(label->text(), QStringLiteral("Padding"));
    EXPECT_EQ(label->width(), 58);
    EXPECT_FALSE(label->wordWrap());
    EXPECT_EQ(label->foregroundRole(), QPalette::PlaceholderText);
}

} // namespace
} // namespace vesk
