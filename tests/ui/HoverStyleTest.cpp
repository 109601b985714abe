/*
 * Checks two hover button styles without showing a window. The opacities are plain functions of
 * the pressed and hovered flags, the hover state is driven by enter and leave events sent to a
 * button, and the padding is read from the size hints.
 */
#include "ui/HoverPlainStyle.h"
#include "ui/HoverProminentStyle.h"

#include <QCoreApplication>
#include <QEnterEvent>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace vesk;

// With both flags set the pressed value stands alone: the label gets 0.6, not 0.8 and not their
// product 0.48.
TEST(HoverStyles, OpacityRulesLetPressedWinOverHovered) {
    struct Case {
        bool pressed, hovered;
        double label, fill;
    };
    const Case cases[] = {
        {false, false, 1.0, 1.0},
        {false, true, 0.8, 0.9},
        {true, false, 0.6, 0.8},
        {true, true, 0.6, 0.8},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HoverPlainStyle::labelOpacity(c.pressed, c.hovered), c.label) << c.pressed << c.hovered;
        EXPECT_EQ(HoverProminentStyle::fillOpacity(c.pressed, c.hovered), c.fill) << c.pressed << c.hovered;
    }
}

TEST(HoverStyles, HoverShowsTheHandCursorOnTheButtonOnly) {
    HoverProminentStyle button(QStringLiteral("Export"), Qt::blue);
    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), QPointF(5, 5));
    QCoreApplication::sendEvent(&button, &enter);
    EXPECT_TRUE(button.isHovered());
    EXPECT_EQ(button.cursor().shape(), Qt::PointingHandCursor);
    // Nothing application-wide that a button destroyed while hovered could leave behind.
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&button, &leave);
    EXPECT_FALSE(button.isHovered());
    EXPECT_EQ(button.cursor().shape(), Qt::ArrowCursor);
}

// Both buttons carry the same text, so their hints differ by the padding alone: 24 in width and 12
// in height, both sides together.
TEST(HoverStyles, ProminentButtonPadsItsLabel) {
    HoverPlainStyle plain(QStringLiteral("Export"));
    HoverProminentStyle prominent(QStringLiteral("Export"), Qt::blue);
    EXPECT_EQ(prominent.sizeHint(), plain.sizeHint() + QSize(24, 12));
}
