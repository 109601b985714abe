#pragma once

#include <QWidget>

class QLabel;

namespace vesk {

class ChoiceGrid;
class VideoEditorVM;

// The "Video" section's content: the export frame rate and output height as two grids
// of three columns, then the output size and the estimated file size. Both texts are
// worked out again on every published change of the editor; they are cheap reads.
class VideoSection final : public QWidget {
    Q_OBJECT

public:
    explicit VideoSection(VideoEditorVM& vm, QWidget* parent = nullptr);

    ChoiceGrid* frameRateGrid() const { return m_fps; }
    ChoiceGrid* heightGrid() const { return m_height; }
    QLabel* resolutionLabel() const { return m_resolution; }
    QLabel* sizeLabel() const { return m_size; }

private:
    void refresh();

    VideoEditorVM& m_vm;
    ChoiceGrid* m_fps;
    ChoiceGrid* m_height;
    QLabel* m_resolution;
    QLabel* m_size;
};

} // namespace vesk
