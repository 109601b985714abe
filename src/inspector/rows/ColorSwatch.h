#pragma once

#include "layers/CodableColor.h"
#include "ui/HoverPlainStyle.h"

#include <QRectF>

#include <functional>

class QPainter;

namespace vesk {

// The swatch faces of the typography colour rows.
// A 16 × 16 circle of `color` ringed in black at 30 % (1 px).
void colorSwatchCircle(QPainter& painter, const QRectF& box, const CodableColor& color);
// The no-background face: a white swatch circle with "slash.circle" at 14 px in red at
// 80 % over it.
void noBackgroundSwatch(QPainter& painter, const QRectF& box);

// A plain round button showing a swatch face; it has no selected look, so every swatch
// looks the same whatever colour the row holds. Reachable with Tab, but a click takes no
// keyboard focus, so a text being typed on the canvas stays in its edit.
class ColorSwatch final : public HoverPlainStyle {
    Q_OBJECT

public:
    enum class Face { color, noBackground };

    ColorSwatch(CodableColor color, Face face, QWidget* parent = nullptr);
    const CodableColor& color() const { return m_color; }
    Face face() const { return m_face; }
    QSize sizeHint() const override { return {16, 16}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CodableColor m_color;
    Face m_face;
};

// A circular colour button whose click runs `action` (which writes `color` where its
// caller chose).
ColorSwatch* colorCircleButton(const CodableColor& color, std::function<void()> action, QWidget* parent = nullptr);

} // namespace vesk
