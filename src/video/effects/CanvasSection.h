#pragma once

#include "video/effects/model/CanvasEdits.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>

class QCheckBox;
class QComboBox;
class QLabel;

namespace vesk {

class ChapterColorPicker;
class NumberField;
class ValueSlider;
class VideoEditorVM;

namespace detail {

// The wallpaper swatch: an 18-point circle of the gradient (blue to purple while there
// is none), ringed in the accent colour while a wallpaper is set.
class WallpaperSwatch final : public QAbstractButton {
    Q_OBJECT

public:
    explicit WallpaperSwatch(VideoEditorVM& vm, QWidget* parent);
    QSize sizeHint() const override { return {18, 18}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VideoEditorVM& m_vm;
};

} // namespace detail

// The "Canvas" section's content: the canvas ratio, the wallpaper gradient (swatch, and
// while set its Start and End colours and Angle), the crop by its four edges with
// "Lock Ratio", and the motion blur.
class CanvasSection final : public QWidget {
    Q_OBJECT

public:
    explicit CanvasSection(VideoEditorVM& vm, QWidget* parent = nullptr);

    QComboBox* aspectMenu() const { return m_aspect; }
    QAbstractButton* wallpaperSwatch() const { return m_swatch; }
    QWidget* gradientRows() const { return m_gradientRows; }
    ChapterColorPicker* startPicker() const { return m_start; }
    ChapterColorPicker* endPicker() const { return m_end; }
    ValueSlider* angleSlider() const { return m_angle; }
    QLabel* angleValue() const { return m_angleValue; }
    QCheckBox* cropBox() const { return m_crop; }
    QCheckBox* lockRatioBox() const { return m_lock; }
    QWidget* edgeGrid() const { return m_edges; }
    ValueSlider* edgeSlider(CropEdge edge) const { return m_edgeSliders[std::size_t(edge)]; }
    NumberField* edgeField(CropEdge edge) const { return m_edgeFields[std::size_t(edge)]; }
    ValueSlider* motionSlider() const { return m_motion; }
    QLabel* motionValue() const { return m_motionValue; }

private:
    void refreshAspect();
    void refreshWallpaper();
    void refreshCrop();
    void refreshMotion();

    VideoEditorVM& m_vm;
    QComboBox* m_aspect;
    detail::WallpaperSwatch* m_swatch;
    QWidget* m_gradientRows;
    ChapterColorPicker* m_start;
    ChapterColorPicker* m_end;
    ValueSlider* m_angle;
    QLabel* m_angleValue;
    QCheckBox* m_crop;
    QCheckBox* m_lock;
    QWidget* m_edges;
    std::array<ValueSlider*, 4> m_edgeSliders{};
    std::array<NumberField*, 4> m_edgeFields{};
    ValueSlider* m_motion;
    QLabel* m_motionValue;
};

} // namespace vesk
