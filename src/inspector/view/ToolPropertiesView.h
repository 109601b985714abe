#pragma once

#include "app/model/EditorMode.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QScrollArea;

namespace vesk {

class ToolOptionsBody;
class VideoEffectsPanel;

// The inspector pane on the right of the main window, for one editor mode for its whole
// life (the host makes a new pane when the mode's key changes): the tool options of an
// image, the effects panel of a video, a spinner while a recording opens, or a hint when
// nothing is open. It draws dark on its own brown whatever the desktop's appearance.
//
// It keeps the mode's editor alive while it lives, so an equal key always means the same
// editor and nothing in the pane edits an editor that has gone.
class ToolPropertiesView final : public QWidget {
    Q_OBJECT

public:
    explicit ToolPropertiesView(EditorMode mode, QWidget* parent = nullptr);
    ~ToolPropertiesView() override;

    const EditorMode& mode() const { return m_mode; }
    QString modeKey() const { return vesk::modeKey(m_mode); }

    // The content of the mode; null for the others.
    ToolOptionsBody* optionsBody() const { return m_optionsBody; }
    VideoEffectsPanel* effectsPanel() const { return m_effectsPanel; }
    QProgressBar* spinner() const { return m_spinner; }
    QLabel* message() const { return m_message; }
    QScrollArea* scrollArea() const { return m_scroll; }

private:
    void buildImage();
    void buildVideo();
    void buildLoading();
    void buildEmpty();
    QScrollArea* scrollingColumn(QWidget* content, const QMargins& insets);
    QLabel* captionLabel(const char* text);

    EditorMode m_mode;
    ToolOptionsBody* m_optionsBody = nullptr;
    VideoEffectsPanel* m_effectsPanel = nullptr;
    QProgressBar* m_spinner = nullptr;
    QLabel* m_message = nullptr;
    QScrollArea* m_scroll = nullptr;
};

} // namespace vesk
