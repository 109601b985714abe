// The segmented control as it shows on screen, in the light and the dark palette: the
// chosen segment stands apart from the others, and every segment's label reads at 4.5 : 1.
#include "support/Contrast.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "ui/FusionAppearance.h"
#include "ui/SegmentedPicker.h"

#include <QAbstractButton>
#include <QApplication>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace vesk {
namespace {

// Builds a real window around a three-item picker, once per palette, and judges it by the pixels
// that reach the screen. Each round waits for the window to be exposed, polls screen grabs until
// the chosen segment differs enough from its neighbour, then measures the remaining segment and
// the labels. The window and its grabber are made anew each round, so nothing carries over from
// the light run to the dark one.
TEST(SegmentedPickerOnScreen, TheChosenSegmentStandsApartInBothPalettes) {
    const std::pair<const char*, QPalette> palettes[] = {{"light", FusionAppearance::lightPalette()},
                                                          {"dark", FusionAppearance::darkPalette()}};
    for (const auto& [name, palette] : palettes) {
        SCOPED_TRACE(name);
        QWidget window;
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&window);
        auto* picker = new SegmentedPicker(&window);
        picker->setItems({SegmentedPicker::item(0, SegmentedPicker::Label::text(QStringLiteral("Follow system"))),
                          SegmentedPicker::item(1, SegmentedPicker::Label::text(QStringLiteral("Light"))),
                          SegmentedPicker::item(2, SegmentedPicker::Label::text(QStringLiteral("Dark")))});
        // The value 1 is the one the second item was made with; inside(1) below counts on it
        // meaning that same segment.
        picker->setSelection(QVariant::fromValue(1));
        layout->addWidget(picker);
        window.resize(360, 80);
        window.show();
        // The window handle can be null until the native window exists, so it is tested before
        // isExposed().
        ASSERT_TRUE(test::waitUntil([&] { return window.windowHandle() && window.windowHandle()->isExposed(); }));
        ASSERT_TRUE(test::drainPostedEvents());

        test::ScreenGrab grab;
        QImage chosen;
        // Each segment's inside, clear of its frame line.
        const auto inside = [&](int i) {
            QAbstractButton* s = picker->segment(i);
            // Two pixels go on each side, so a segment of 100 by 30 is grabbed as 96 by 26.
            const QPoint at = s->mapToGlobal(QPoint(2, 2));
            return grab.grabLogical(QRectF(at, QSizeF(s->width() - 4, s->height() - 4)));
        };
        // Exposure does not mean the final colours are painted yet, hence the polling. Each try
        // grabs the chosen segment again, so the later checks and the saved picture use the image
        // that passed.
        ASSERT_TRUE(test::waitUntil([&] {
            chosen = inside(1);
            return test::contrastRatio(test::dominantColour(chosen), test::dominantColour(inside(0))) >= 3.0;
        })) << "chosen " << test::dominantColour(chosen).name().toStdString() << ", other "
            << test::dominantColour(inside(0)).name().toStdString();
        chosen.save(QStringLiteral("/tmp/vesk-segment-%1.png").arg(QLatin1String(name)));
        EXPECT_GE(test::contrastRatio(test::dominantColour(chosen), test::dominantColour(inside(2))), 3.0);
        for (int i = 0; i < 3; ++i)
            EXPECT_GE(test::textContrast(inside(i)), 4.5) << i;
    }
}

} // namespace
} // namespace vesk
