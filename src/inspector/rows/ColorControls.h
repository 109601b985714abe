#pragma once

#include "inspector/tiles/TileFaces.h"
#include "layers/CodableColor.h"
#include "platform/ColorSampler.h"
#include "ui/HoverPlainStyle.h"

#include <QAbstractButton>
#include <QPointer>

#include <functional>

#include <QColorDialog>

namespace vesk {

inline CodableColor toCodableColor(const SRGBColor& c) { return {c.red, c.green, c.blue, c.alpha}; }
inline SRGBColor toSRGBColor(const CodableColor& c) { return {c.r, c.g, c.b, c.a}; }

// A round 20 × 20 button of the colour rows (selectableColorSwatch): a plain colour, the
// no-fill face (white at 0.15 with a slash symbol) or the gradient face (start to end,
// top to bottom), with the marked ring while marked.
class SwatchButton final : public HoverPlainStyle {
    Q_OBJECT

public:
    enum class Face { color, noFill, gradient };

    explicit SwatchButton(CodableColor color, Face face = Face::color, QWidget* parent = nullptr);
    void setMarked(bool marked);
    bool isMarked() const { return m_marked; }
    const CodableColor& color() const { return m_color; }
    void setGradientColors(const CodableColor& start, const CodableColor& end);
    QSize sizeHint() const override { return {20, 20}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CodableColor m_color;
    CodableColor m_end;
    Face m_face;
    bool m_marked = false;
};

// A colour picker button that shows its colour and opens a non-modal colour dialog;
// every colour the dialog reports while the user drags in it is written at once, as
// the platform picker does. Opacity is offered only while `allowsAlpha` says so.
class ColorWell final : public QAbstractButton {
    Q_OBJECT

public:
    ColorWell(std::function<CodableColor()> get, std::function<void(const CodableColor&)> set,
              std::function<bool()> allowsAlpha, int width = 32, QWidget* parent = nullptr);
    ~ColorWell() override;
    QSize sizeHint() const override;
    QColorDialog* dialog() const { return m_dialog; }
    void openDialog();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<CodableColor()> m_get;
    std::function<void(const CodableColor&)> m_set;
    std::function<bool()> m_allowsAlpha;
    int m_width;
    QPointer<QColorDialog> m_dialog;
};

} // namespace vesk
