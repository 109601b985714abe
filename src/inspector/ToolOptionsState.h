#pragma once

#include "editor/EditorSnapshot.h"
#include "layers/CutOutMask.h"
#include "layers/MosaicLayer.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace vesk {

class EditorVM;

// One slider drag of the selected layer as one undo step: the snapshot is taken when the
// drag begins, values during the drag note that something changed, and at the end the
// snapshot is pushed only if something did. The pair is cleared either way.
class SliderDragUndo {
public:
    void begin(const EditorVM& vm);
    void noteChanged() { m_changed = true; }
    void end(EditorVM& vm);

    bool isDragging() const { return m_snapshot.has_value(); }
    const std::optional<EditorSnapshot>& snapshot() const { return m_snapshot; }
    bool changed() const { return m_changed; }

private:
    std::optional<EditorSnapshot> m_snapshot;
    bool m_changed = false;
};

// The view state of the options body: what its rows and panels keep while the pane shows
// one editor model. It lives with the body and goes with it; nothing here is saved, and
// switching tools keeps every field.
class ToolOptionsState final : public QObject {
    Q_OBJECT

public:
    explicit ToolOptionsState(QObject* parent = nullptr) : QObject(parent) {}

    QString stampSearch;
    std::optional<QString> stampCategory; // absent: all categories
    QString fillHexText;
    bool smartRedactBusy = false;
    bool simplifyAutoBusy = false;
    // What "Auto Redact" starts: the Smart Redact of the body's scan actions, which keep
    // smartRedactBusy above. Nothing until the actions are attached.
    std::function<void()> startSmartRedact;

    // The Customize choices of the mosaic and cut-out tools. The mosaic grid marks its DIY
    // tile from them, so each store announces itself.
    const std::optional<double>& mosaicDIYBlockSize() const { return m_mosaicDIYBlockSize; }
    void setMosaicDIYBlockSize(std::optional<double> value);
    const std::optional<double>& mosaicDIYBlurRadius() const { return m_mosaicDIYBlurRadius; }
    void setMosaicDIYBlurRadius(std::optional<double> value);
    const std::optional<MosaicStyle>& activeMosaicDIYStyle() const { return m_activeMosaicDIYStyle; }
    void setActiveMosaicDIYStyle(std::optional<MosaicStyle> style);
    const std::optional<CutOutOrientation>& cutOutDIYOrientation() const { return m_cutOutDIYOrientation; }
    void setCutOutDIYOrientation(std::optional<CutOutOrientation> value);
    const std::optional<CutOutEdgeStyle>& cutOutDIYEdgeStyle() const { return m_cutOutDIYEdgeStyle; }
    void setCutOutDIYEdgeStyle(std::optional<CutOutEdgeStyle> value);
    const std::optional<double>& cutOutDIYDensity() const { return m_cutOutDIYDensity; }
    void setCutOutDIYDensity(std::optional<double> value);
    const std::optional<double>& cutOutDIYDepth() const { return m_cutOutDIYDepth; }
    void setCutOutDIYDepth(std::optional<double> value);

    bool calloutAdvancedExpanded = false;
    bool calloutAdvancedTextExpanded = false;
    bool calloutAdvancedTailExpanded = false;
    bool calloutAdvancedSelectedExpanded = false;

    // The three drags that edit the selected layer.
    SliderDragUndo calloutSlider;
    SliderDragUndo shapeRotationSlider;
    SliderDragUndo stampRotationSlider;

signals:
    void diyChanged();

private:
    template <typename T> void store(std::optional<T>& field, std::optional<T> value);

    std::optional<double> m_mosaicDIYBlockSize;
    std::optional<double> m_mosaicDIYBlurRadius;
    std::optional<MosaicStyle> m_activeMosaicDIYStyle;
    std::optional<CutOutOrientation> m_cutOutDIYOrientation;
    std::optional<CutOutEdgeStyle> m_cutOutDIYEdgeStyle;
    std::optional<double> m_cutOutDIYDensity;
    std::optional<double> m_cutOutDIYDepth;
};

} // namespace vesk
