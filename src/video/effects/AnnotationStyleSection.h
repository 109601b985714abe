#pragma once

#include "foundation/ToolKind.h"
#include "video/AnnotationRegion.h"

#include <QWidget>

#include <array>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace vesk {

class AnnotationColorSliderRow;
class AnnotationLineStyleRow;
class ChapterColorPicker;
class HighlightColorEditorView;
class SegmentedPicker;
class ValueSlider;
class VideoAnnotationArrowPresetTile;
class VideoEditorVM;

// The style section's content for one tool: the add button, then for the selected
// annotation of that tool its editors, or without one the tool's own style (the arrow
// presets, colour, line style and width; the highlighter's colour). The selection can
// change while the tool stays (an arrow is added or chosen with the arrow tool), so the
// body is rebuilt whenever the selected annotation changes; its editors follow the model
// in place otherwise.
class AnnotationStyleSection final : public QWidget {
    Q_OBJECT

public:
    AnnotationStyleSection(VideoEditorVM& vm, ToolKind tool, QWidget* parent = nullptr);

    // The tools with a style editor here.
    static bool hasEditor(ToolKind tool);

    ToolKind tool() const { return m_tool; }
    // None for the highlighter.
    QPushButton* addButton() const { return m_add; }
    // The sixteen presets (arrow only), and the custom tile's row while no preset matches.
    VideoAnnotationArrowPresetTile* presetTile(int index) const;
    QWidget* diyRow() const { return m_diyRow; }
    VideoAnnotationArrowPresetTile* diyTile() const { return m_diyTile; }
    // The tool style rows (arrow and line tools without a selection).
    ChapterColorPicker* toolColorPicker() const { return m_toolColor; }
    SegmentedPicker* toolLineStylePicker() const { return m_toolLineStyle; }
    ValueSlider* toolWidthSlider() const { return m_toolWidth; }
    QLabel* toolWidthValue() const { return m_toolWidthValue; }
    // The selected annotation's editors.
    QLineEdit* textField() const { return m_text; }
    AnnotationColorSliderRow* colorSliderRow() const { return m_colorSlider; }
    AnnotationLineStyleRow* lineStyleRow() const { return m_lineStyle; }
    HighlightColorEditorView* highlightEditor() const { return m_highlight; }

private:
    void rebuildIfSelectionChanged();
    void rebuild();
    void addAddButton(QVBoxLayout* column);
    void arrowLineStyleEditor(QVBoxLayout* column);
    void shapeTextStyleEditor(QVBoxLayout* column);
    void addPresetGrid(QVBoxLayout* column);
    void annotationToolStyleEditors(QVBoxLayout* column);
    void refreshPresets();
    void refreshToolStyle();
    void refreshText();

    VideoEditorVM& m_vm;
    ToolKind m_tool;
    // The selected annotation the body was built for.
    std::optional<AnnotationRegion> m_selected;
    bool m_built = false;
    QWidget* m_body = nullptr;
    QPushButton* m_add = nullptr;
    std::array<VideoAnnotationArrowPresetTile*, 16> m_presets{};
    QWidget* m_diyRow = nullptr;
    VideoAnnotationArrowPresetTile* m_diyTile = nullptr;
    ChapterColorPicker* m_toolColor = nullptr;
    SegmentedPicker* m_toolLineStyle = nullptr;
    ValueSlider* m_toolWidth = nullptr;
    QLabel* m_toolWidthValue = nullptr;
    QLineEdit* m_text = nullptr;
    AnnotationColorSliderRow* m_colorSlider = nullptr;
    AnnotationLineStyleRow* m_lineStyle = nullptr;
    HighlightColorEditorView* m_highlight = nullptr;
};

} // namespace vesk
