// The choice grid and the segmented picker, pressed through their buttons.
#include "ui/ChoiceGrid.h"
#include "ui/SegmentedPicker.h"
#include "ui/SizedComboBox.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAccessible>
#include <QCoreApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>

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

// In a row narrower than its widest segment in every slot the picker gives way instead
// of running out of the row: the segments stay equal, a text that still fits shows whole,
// and one that does not is cut short with its whole text in the tool tip. Given room
// again, it shows every text whole.
TEST(SegmentedPicker, GivesWayInANarrowRowAndCutsOnlyTextsThatNoLongerFit) {
    QWidget row;
    auto* layout = new QHBoxLayout(&row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto* caption = new QLabel(QStringLiteral("Type"), &row);
    caption->setFixedWidth(72);
    layout->addWidget(caption);
    auto* picker = new SegmentedPicker(&row);
    picker->setItems({SegmentedPicker::item(1, SegmentedPicker::Label::text("Pixelate")),
                      SegmentedPicker::item(2, SegmentedPicker::Label::text("Blur")),
                      SegmentedPicker::item(3, SegmentedPicker::Label::text("Solid"))});
    layout->addWidget(picker, 1);
    const int preferred = picker->sizeHint().width();
    ASSERT_GT(preferred, 0);
    const int longest = picker->segment(0)->fontMetrics().horizontalAdvance(QStringLiteral("Pixelate"));

    struct Case {
        const char* name;
        int pickerWidth;
        bool firstWhole;
    };
    const Case cases[] = {
        {"room for every segment's own width", preferred + 30, true},
        {"narrower, the longest text still fits", 3 * (longest + 6), true},
        // A few pixels short (a scroll bar beside the column): drawn smaller, whole.
        {"a few pixels short of the longest text", 3 * (longest - 2), true},
        {"too narrow for the longest text even small", 3 * (longest * 2 / 3), false},
        {"room again", preferred, true},
    };
    row.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        row.resize(72 + 6 + c.pickerWidth, 30);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        EXPECT_LE(picker->geometry().right(), row.rect().right()) << "the picker stays inside its row";
        EXPECT_NEAR(picker->segment(0)->width(), picker->segment(2)->width(), 1);
        EXPECT_EQ(picker->segment(1)->text(), "Blur");
        if (c.firstWhole) {
            EXPECT_EQ(picker->segment(0)->text(), "Pixelate");
            EXPECT_TRUE(picker->segment(0)->toolTip().isEmpty());
        } else {
            EXPECT_NE(picker->segment(0)->text(), "Pixelate");
            EXPECT_TRUE(picker->segment(0)->text().endsWith(QChar(0x2026))) << picker->segment(0)->text().toStdString();
            EXPECT_EQ(picker->segment(0)->toolTip(), "Pixelate");
        }
        EXPECT_EQ(picker->segment(0)->accessibleName(), "Pixelate");
    }
}

// A small menu has the small face from the start, and its popup list, built when first
// needed, shows the items in that face; a later change of face reaches the list too.
TEST(SizedComboBox, TakesItsFaceAtOnceAndItsListFollows) {
    QWidget row;
    auto* menu = new SizedComboBox(ControlSize::small, &row);
    menu->addItems({QStringLiteral("None"), QStringLiteral("Soft"), QStringLiteral("Hard")});
    const QFont small = controlFont(row.font(), ControlSize::small);
    EXPECT_EQ(menu->font().pointSizeF(), small.pointSizeF());
    EXPECT_EQ(menu->view()->font().pointSizeF(), small.pointSizeF());
    EXPECT_GT(menu->sizeHint().width(), 0);

    const QFont mini = controlFont(row.font(), ControlSize::mini);
    menu->setFont(mini);
    EXPECT_EQ(menu->view()->font().pointSizeF(), mini.pointSizeF());
    EXPECT_EQ(menu->count(), 3);
}

} // namespace
