#pragma once

#include "platform/ColorSampler.h"

#include <QAbstractButton>

#include <functional>
#include <memory>

namespace vesk {

// The two-way binding of a colour row: how to read the colour it holds and how to store
// a new one. Both run on the GUI thread.
struct ColorBinding {
    std::function<SRGBColor()> get;
    std::function<void(const SRGBColor&)> set;
};

// The eyedropper of a colour row: a 20 x 20 borderless button showing an eyedropper.
// A click starts a screen colour pick (clicks during a running pick are ignored). A picked
// colour is stored through the binding, with the alpha of the colour the binding holds
// when preservesAlpha is on and with alpha 1 when it is off; a cancelled pick stores
// nothing. Destroying the button ends a running pick.
class EyedropperButton : public QAbstractButton {
    Q_OBJECT
public:
    // Without a sampler the button uses makeScreenColorSampler(), created at the first click.
    EyedropperButton(ColorBinding color, bool preservesAlpha, std::unique_ptr<ColorSampler> sampler = nullptr,
                     QWidget* parent = nullptr);
    ~EyedropperButton() override;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void startPick();
    void picked(std::optional<SRGBColor> color);

    ColorBinding m_color;
    bool m_preservesAlpha;
    std::unique_ptr<ColorSampler> m_sampler;
    bool m_picking = false;
};

// The eyedropper button of a colour row bound to `color`.
EyedropperButton* eyedropperButton(ColorBinding color, bool preservesAlpha, QWidget* parent = nullptr);

} // namespace vesk
