#pragma once

#include "ui/HoverPlainStyle.h"

#include <QWidget>

#include <functional>
#include <memory>

class QCheckBox;
class QLabel;

namespace vesk {

class ColorSampler;
class ColorWell;
class EditorVM;
class NumericSliderRow;

// The eyedropper tile: the "eyedropper" symbol in white at 0.9 on the tile background,
// 64 × 58, rounded 5 and ringed in white at 0.18.
class FillEyedropperTile final : public HoverPlainStyle {
    Q_OBJECT

public:
    explicit FillEyedropperTile(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {64, 58}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// The fill colour tile: the fill colour in a 56 square ringed in white at 0.38, 7 below
// the top of a 64 × 58 rounded tile, over a down-pointing triangle. A click opens the
// colour dialog without opacity; what it reports is stored opaque.
class FillColorTile final : public HoverPlainStyle {
    Q_OBJECT

public:
    explicit FillColorTile(EditorVM& vm, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {64, 58}; }
    QSize minimumSizeHint() const override { return sizeHint(); }
    ColorWell* well() const { return m_well; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    EditorVM& m_vm;
    ColorWell* m_well;
};

// The fill tool's style section: the eyedropper and fill colour tiles, the Tolerance and
// Opacity rows, "Global Fill" and, while a region fill is being computed, the busy row.
// It never rebuilds itself; refresh() shows the model's values again in place.
class FillPanel final : public QWidget {
    Q_OBJECT

public:
    using SamplerFactory = std::function<std::unique_ptr<ColorSampler>()>;

    // `makeSampler` makes the screen sampler the eyedropper starts; the session's own when
    // not given.
    explicit FillPanel(EditorVM& vm, SamplerFactory makeSampler = {}, QWidget* parent = nullptr);
    ~FillPanel() override;
    void refresh();

    // The eyedropper's action: the sampled colour, made opaque, becomes the fill colour;
    // a cancelled pick changes nothing.
    void pickFillColorFromScreen();

    FillEyedropperTile* eyedropperTile() const { return m_eyedropper; }
    FillColorTile* colorTile() const { return m_colorTile; }
    NumericSliderRow* toleranceRow() const { return m_tolerance; }
    NumericSliderRow* opacityRow() const { return m_opacity; }
    QCheckBox* globalFill() const { return m_global; }
    QWidget* busyRow() const { return m_busy; }

private:
    EditorVM& m_vm;
    SamplerFactory m_makeSampler;
    std::unique_ptr<ColorSampler> m_sampler;
    FillEyedropperTile* m_eyedropper;
    FillColorTile* m_colorTile;
    NumericSliderRow* m_tolerance;
    NumericSliderRow* m_opacity;
    QCheckBox* m_global;
    QWidget* m_busy;
};

} // namespace vesk
