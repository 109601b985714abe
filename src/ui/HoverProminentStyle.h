#pragma once

#include "ui/HoverPlainStyle.h"

#include <QColor>

namespace vesk {

// A button drawn in the prominent hover style: its label in white, 12 pixels of padding
// left and right and 6 above and below, on a rounded rectangle (corner radius 6) filled
// with the tint colour at opacity 0.8 while pressed, 0.9 while hovered, 1 otherwise.
// Hover and cursor behave as in HoverPlainStyle.
class HoverProminentStyle : public HoverPlainStyle {
    Q_OBJECT
public:
    static constexpr int kHorizontalPadding = 12;
    static constexpr int kVerticalPadding = 6;
    static constexpr double kCornerRadius = 6;

    explicit HoverProminentStyle(const QString& text, const QColor& tintColor, QWidget* parent = nullptr);

    // The opacity of the tinted fill; pressed wins over hovered.
    static double fillOpacity(bool pressed, bool hovered);

    QColor tintColor() const { return m_tintColor; }
    void setTintColor(const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_tintColor;
};

} // namespace vesk
