#pragma once

#include "video/AnnotationRegion.h"

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <memory>
#include <optional>

class QGridLayout;
class QLabel;

namespace vesk {

class ChapterColorPicker;
class HighlightColorEditing;
class SegmentedPicker;
class ValueSlider;
class VideoEditorVM;

namespace detail {

// The plate every tile of the panel's grids stands on: the accent at 26 % when selected,
// else the inspector's tile brown; outlined 2 points in the accent when selected, else
// 1 point of white at 18 %.
void paintTilePlate(QPainter& painter, const QRectF& bounds, bool selected, const QColor& accent);
// The "DIY" badge in the tile's top-leading corner.
void paintDIYBadge(QPainter& painter, const QRectF& bounds);
// Four columns of equal width, 4 points apart both ways: the grids of tiles.
QGridLayout* tileGrid();

// A highlight swatch: the colour on a plate, 42 high. Drawn by hand, without a bezel.
class HighlightSwatchTile final : public QAbstractButton {
    Q_OBJECT

public:
    explicit HighlightSwatchTile(bool custom, QWidget* parent = nullptr);
    void present(const CodableColor& color, bool selected);
    bool isSelectedTile() const { return m_selected; }
    bool isCustom() const { return m_custom; }
    const CodableColor& color() const { return m_color; }
    QSize sizeHint() const override { return {40, 42}; }
    QSize minimumSizeHint() const override { return {10, 42}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_custom;
    bool m_selected = false;
    CodableColor m_color;
};

// A depth button: the current colour at one level, 22 high.
class HighlightDepthTile final : public QAbstractButton {
    Q_OBJECT

public:
    explicit HighlightDepthTile(QWidget* parent = nullptr);
    void present(const CodableColor& color, bool selected);
    bool isSelectedTile() const { return m_selected; }
    QSize sizeHint() const override { return {30, 22}; }
    QSize minimumSizeHint() const override { return {10, 22}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_selected = false;
    CodableColor m_color;
};

} // namespace detail

// Colour and size (or stroke width) of one annotation: a colour picker without a label,
// the label, and a slider over `minimum`…`maximum`. Follows the record in place.
class AnnotationColorSliderRow final : public QWidget {
    Q_OBJECT

public:
    AnnotationColorSliderRow(VideoEditorVM& vm, const AnnotationRegion& region, const QString& label, double minimum,
                             double maximum, QWidget* parent = nullptr);
    void follow(const AnnotationRegion& region);
    ChapterColorPicker* picker() const { return m_picker; }
    ValueSlider* slider() const { return m_slider; }

private:
    void refresh();

    VideoEditorVM& m_vm;
    AnnotationRegion m_captured;
    ChapterColorPicker* m_picker;
    ValueSlider* m_slider;
};

// "Style" and a segmented Solid / Dashed / Dotted of one annotation's line.
class AnnotationLineStyleRow final : public QWidget {
    Q_OBJECT

public:
    AnnotationLineStyleRow(VideoEditorVM& vm, const AnnotationRegion& region, QWidget* parent = nullptr);
    void follow(const AnnotationRegion& region);
    SegmentedPicker* picker() const { return m_picker; }

private:
    void refresh();

    VideoEditorVM& m_vm;
    AnnotationRegion m_captured;
    SegmentedPicker* m_picker;
};

// The highlight colour of one highlight annotation, or without one of the highlighter
// tool: sixteen swatches, a custom tile when none matches, a colour picker and four depths.
class HighlightColorEditorView final : public QWidget {
    Q_OBJECT

public:
    HighlightColorEditorView(VideoEditorVM& vm, std::optional<AnnotationRegion> region, QWidget* parent = nullptr);
    ~HighlightColorEditorView() override;
    void follow(const AnnotationRegion& region);

    detail::HighlightSwatchTile* swatch(std::size_t index) const { return m_swatches.at(index); }
    // Shown only while no swatch matches.
    detail::HighlightSwatchTile* customTile() const { return m_custom; }
    QWidget* customRow() const { return m_customRow; }
    detail::HighlightDepthTile* depth(std::size_t index) const { return m_depths.at(index); }
    ChapterColorPicker* picker() const { return m_picker; }

private:
    void refresh();

    VideoEditorVM& m_vm;
    std::unique_ptr<HighlightColorEditing> m_editing;
    std::array<detail::HighlightSwatchTile*, 16> m_swatches{};
    QWidget* m_customRow;
    detail::HighlightSwatchTile* m_custom;
    ChapterColorPicker* m_picker;
    std::array<detail::HighlightDepthTile*, 4> m_depths{};
};

} // namespace vesk
