#pragma once

#include "inspector/SectionBindings.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace vesk {

class EditorVM;
class NumericSliderRow;
class StrokeColorRow;

// A "Customize" block of a style section: the caption in the secondary colour, then the
// stroke colour row and/or one numeric row. It never rebuilds itself: the numeric row
// shows its binding again whenever the bound property announces a change.
class CustomizeBlock final : public QWidget {
    Q_OBJECT

public:
    explicit CustomizeBlock(int spacing, QWidget* parent = nullptr);

    QLabel* caption() const { return m_caption; }
    StrokeColorRow* colorRow() const { return m_colorRow; }
    NumericSliderRow* numericRow() const { return m_numericRow; }

    void addColorRow(EditorVM& vm);
    void addNumericRow(NumericSliderRow* row);

private:
    QLabel* m_caption;
    StrokeColorRow* m_colorRow = nullptr;
    NumericSliderRow* m_numericRow = nullptr;
};

// Caption, colour row and a numeric row over [lower, upper] with `step`: one decimal
// when the step is below 1, else whole numbers, unit "pt"; the slider and the field write
// the binding directly (the field through the commit rule). 8 px trailing margin.
CustomizeBlock* customizeBlock(EditorVM& vm, const QString& label, StyleBinding<double> value, double lower,
                               double upper, double step, QWidget* parent = nullptr);
// Caption and colour row only (the highlighter and step sections); 4 px spacing, 8 px
// trailing margin.
CustomizeBlock* customizeColorBlock(EditorVM& vm, QWidget* parent = nullptr);
// The mosaic strength blocks: caption and "Block Size" (2…60) or "Radius" (1…40), whole
// numbers, no unit. They read the tool's block size or blur radius; every value the
// slider reports and every committed field text goes to `write` (the mosaic section
// passes applyMosaicBlockSize / applyMosaicBlurRadius, which also feed the DIY tile).
CustomizeBlock* mosaicBlockSizeRow(EditorVM& vm, std::function<void(double)> write, QWidget* parent = nullptr);
CustomizeBlock* mosaicBlurRadiusRow(EditorVM& vm, std::function<void(double)> write, QWidget* parent = nullptr);

} // namespace vesk
