#pragma once

#include "video/effects/model/ArrowPresets.h"

#include <QAbstractButton>
#include <QWidget>

namespace vesk {

// The arrow glyph of a preset tile, drawn into the whole widget on a clear background.
class VideoMiniArrowView final : public QWidget {
    Q_OBJECT

public:
    explicit VideoMiniArrowView(QWidget* parent = nullptr);
    void setArrowStyle(const ArrowStyle& style);
    const ArrowStyle& arrowStyle() const { return m_style; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArrowStyle m_style;
};

// One tile of the arrow preset grid: a plate (accent when selected, tile brown otherwise),
// the arrow glyph inset 4 points, and for the custom style the "DIY" badge. 42 high, as
// wide as its cell; without a bezel.
class VideoAnnotationArrowPresetTile final : public QAbstractButton {
    Q_OBJECT

public:
    explicit VideoAnnotationArrowPresetTile(bool isDIY, QWidget* parent = nullptr);
    void present(const ArrowStyle& style, bool selected);
    bool isSelectedTile() const { return m_selected; }
    bool isDIY() const { return m_diy; }
    VideoMiniArrowView* glyph() const { return m_glyph; }
    QSize sizeHint() const override { return {60, 42}; }
    QSize minimumSizeHint() const override { return {10, 42}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool m_diy;
    bool m_selected = false;
    VideoMiniArrowView* m_glyph;
    QWidget* m_badge = nullptr;
};

} // namespace vesk
