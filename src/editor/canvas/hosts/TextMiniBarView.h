#pragma once

#include "layers/CodableColor.h"

#include <QPointer>
#include <QWidget>

#include <array>

class QLabel;

namespace vesk {

class EditorVM;

// The small bar over the top of the editor while an inline text edit is open: a font
// size stepper with its read-out, and five colour swatches. It changes nothing but the
// model's tool styles (the font size, and the text colour: `calloutTextColor` in a
// callout edit, else `strokeColor`); the open editor follows those through its own
// subscriptions. Nothing in the bar takes the focus and its buttons act on the press, so
// the editor keeps the keyboard and the edit stays open.
//
// The bar holds its model weakly: once the model is gone its buttons do nothing, and a
// bar made for a model that is already gone is empty.
class TextMiniBarView : public QWidget {
    Q_OBJECT
public:
    static constexpr double kMinFontSize = 10;
    static constexpr double kMaxFontSize = 120;
    static const std::array<CodableColor, 5>& swatchColors();

    TextMiniBarView(EditorVM* vm, bool editsCalloutText, QWidget* parent = nullptr);

    bool editsCalloutText() const { return m_editsCalloutText; }

    // The actions of "-" and "+".
    void decreaseFontSize();
    void increaseFontSize();
    // Writes `size` into the read-out.
    void showFontSize(double size);
    QString fontSizeReadOut() const;

    // The size a step of "-" (direction -1) or "+" (+1) gives from `size`: even sizes
    // from 10 to 120. None for a size that is not a number.
    static std::optional<double> steppedFontSize(double size, int direction);
    // "24 pt": the size rounded half away from zero.
    static QString fontSizeText(double size);

    // The bar's buttons, for tests: "-", "+" and the swatches left to right (null in an
    // empty bar).
    QWidget* decreaseButton() const { return m_decrease; }
    QWidget* increaseButton() const { return m_increase; }
    QWidget* swatch(int index) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void build();
    void step(int direction);
    void applySwatch(const CodableColor& color);

    QPointer<EditorVM> m_vm;
    bool m_editsCalloutText = false;
    QLabel* m_fontSizeValue = nullptr;
    QWidget* m_decrease = nullptr;
    QWidget* m_increase = nullptr;
    std::array<QWidget*, 5> m_swatches{};
};

} // namespace vesk
