// The choice grid and the segmented picker, pressed through their buttons.
#include "ui/ChoiceGrid.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QGridLayout>

#include <gtest/gtest.h>

using namespace vesk;

namespace {

TEST(ChoiceGrid, LaysChoicesOutInColumnsAndReportsPresses) {
    ChoiceGrid grid;
    grid.setColumnCount(4);
    grid.setChoices({{10, "PNG"}, {11, "JPEG"}, {12, "HEIC"}, {13, "TIFF"}, {14, "JPEG-2000"}, {15, "OpenEXR"}});
    grid.setAccessibleName("Format");
    grid.resize(320, 60);
    grid.show();
    auto* layout = static_cast<QGridLayout*>(grid.layout());
    int row = -1, column = -1, span = 0;
    layout->getItemPosition(layout->indexOf(grid.button(5)), &row, &column, &span, &span);
    EXPECT_EQ(std::pair(row, column), std::pair(1, 1));
    EXPECT_EQ(grid.button(5)->text(), "OpenEXR");
    // Every column of one width, the short last row included.
    EXPECT_EQ(grid.button(4)->width(), grid.button(0)->width());

    grid.setSelection(12);
    EXPECT_TRUE(grid.button(2)->isChecked());
    grid.setSelection(99); // no choice has it: none shows as selected
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(grid.button(i)->isChecked());

    std::vector<int> selected;
    QObject::connect(&grid, &ChoiceGrid::selected, [&](int value) { selected.push_back(value); });
    grid.button(1)->click();
    grid.button(1)->click(); // pressing the selected one keeps it selected
    EXPECT_EQ(selected, (std::vector{11, 11}));
    EXPECT_EQ(grid.selection(), 11);
    EXPECT_TRUE(grid.button(1)->isChecked());
    EXPECT_FALSE(grid.button(2)->isChecked());

    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&grid);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Grouping);
    EXPECT_EQ(accessible->text(QAccessible::Name), "Format");
    EXPECT_EQ(accessible->childCount(), 6);

    grid.setColumnCount(0); // at least one column
    layout->getItemPosition(layout->indexOf(grid.button(5)), &row, &column, &span, &span);
    EXPECT_EQ(std::pair(row, column), std::pair(5, 0));
}

enum class Shape { square, circle, star };

TEST(SegmentedPicker, SelectsTheFirstEqualItemAndReportsOnlyChanges) {
    SegmentedPicker picker;
    picker.setItems({SegmentedPicker::item(Shape::square, SegmentedPicker::Label::text("Square")),
                     SegmentedPicker::item(Shape::circle, SegmentedPicker::Label::symbol("circle")),
                     SegmentedPicker::item(Shape::circle, SegmentedPicker::Label::text("Round")),
                     SegmentedPicker::item(Shape::star, SegmentedPicker::Label::symbol("no.such.symbol"))});
    picker.setControlSize(ControlSize::small);
    picker.resize(400, 30);
    picker.show();
    EXPECT_EQ(picker.segment(0)->text(), "Square");
    EXPECT_FALSE(picker.segment(1)->icon().isNull());
    // Equal widths, whatever the labels.
    EXPECT_EQ(picker.segment(0)->width(), picker.segment(2)->width());

    picker.setSelection(QVariant::fromValue(Shape::circle));
    EXPECT_FALSE(picker.segment(0)->isChecked());
    EXPECT_TRUE(picker.segment(1)->isChecked());
    EXPECT_FALSE(picker.segment(2)->isChecked());

    std::vector<QVariant> changed;
    QObject::connect(&picker, &SegmentedPicker::selectionChanged, [&](const QVariant& v) { changed.push_back(v); });
    picker.segment(2)->click(); // same value as the selection: nothing to write
    EXPECT_TRUE(changed.empty());
    EXPECT_TRUE(picker.segment(1)->isChecked());
    picker.segment(1)->click(); // clicking the selected segment leaves it selected
    EXPECT_TRUE(picker.segment(1)->isChecked());
    picker.segment(3)->click();
    ASSERT_EQ(changed.size(), 1u);
    EXPECT_EQ(changed[0].value<Shape>(), Shape::star);
    EXPECT_EQ(picker.selectionAs<Shape>(), Shape::star);
    EXPECT_TRUE(picker.segment(3)->isChecked());
    EXPECT_FALSE(picker.segment(1)->isChecked());
}

} // namespace
