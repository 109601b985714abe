// The segmented control and the choice grid as they show on screen, in the light and the
// dark palette: the chosen button stands apart from the others, and every label reads at
// 4.5 : 1.
#include "support/Contrast.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "ui/ChoiceGrid.h"
#include "ui/FusionAppearance.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

#include <functional>

namespace vesk {
namespace {

// Runs the same checks once per palette on a real window whose pixels are grabbed from the screen,
// so the colours measured are the ones drawn, not the ones the palette promises. Both controls use
// the values 0 to 2 with 1 chosen, which lets one set of checks serve them.
TEST(ChoiceButtonsOnScreen, TheChosenOneStandsApartInBothPalettes) {
    const std::pair<const char*, QPalette> palettes[] = {{"light", FusionAppearance::lightPalette()},
                                                          {"dark", FusionAppearance::darkPalette()}};
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        QWidget window;
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        // Three choices each, the middle one chosen.
        auto* picker = new SegmentedPicker(&window);
        picker->setItems({SegmentedPicker::item(0, SegmentedPicker::Label::text(QStringLiteral("Follow system"))),
                          SegmentedPicker::item(1, SegmentedPicker::Label::text(QStringLiteral("Light"))),
                          SegmentedPicker::item(2, SegmentedPicker::Label::text(QStringLiteral("Dark")))});
        picker->setSelection(QVariant::fromValue(1));
        layout->addWidget(picker);
        auto* grid = new ChoiceGrid(&window);
        grid->setChoices({{0, QStringLiteral("Original")}, {1, QStringLiteral("720p")}, {2, QStringLiteral("1080p")}});
        grid->setSelection(1);
        layout->addWidget(grid);
        window.resize(360, 120);
        window.show();
        // A window just shown is not yet drawn: a grab before it is exposed would read whatever
        // the screen held there.
        ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        ASSERT_TRUE(test::drainPostedEvents());

        test::ScreenGrab grab;
        const std::pair<const char*, std::function<QAbstractButton*(int)>> controls[] = {
            {"segmented", [&](int i) { return picker->segment(i); }}, {"grid", [&](int i) { return grid->button(i); }}};
        for (const auto& [control, button] : controls) {
            SCOPED_TRACE(control);
            // Each button's inside, clear of its frame line.
            const auto inside = [&](int i) {
                QAbstractButton* b = button(i);
                // Two pixels come off each side, hence four off the width and the height: an 80 by
                // 24 button is read as 76 by 20. The corner is mapped to global coordinates
                // because the grab is of the screen, not of the widget.
                return grab.grabLogical(QRectF(b->mapToGlobal(QPoint(2, 2)), QSizeF(b->width() - 4, b->height() - 4)));
            };
            const auto fill = [&](int i) { return test::dominantColour(inside(i)); };
            // Painting can reach the screen after the expose, so each try grabs both buttons
            // afresh; the checks below then read a settled picture.
            ASSERT_TRUE(test::waitUntil([&] { return test::contrastRatio(fill(1), fill(0)) >= 3.0; }))
                << "chosen " << fill(1).name().toStdString() << ", other " << fill(0).name().toStdString();
            EXPECT_GE(test::contrastRatio(fill(1), fill(2)), 3.0);
            for (int i = 0; i < 3; ++i)
                EXPECT_GE(test::textContrast(inside(i)), 4.5) << i;
        }
    }
}

} // namespace
} // namespace vesk
