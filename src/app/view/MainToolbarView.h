#pragma once

#include "app/view/MainWindowServices.h"
#include "capture/CaptureMode.h"
#include "foundation/ToolKind.h"

#include <QMetaObject>
#include <QPointer>
#include <QWidget>

#include <optional>
#include <vector>

class QLabel;

namespace vesk {

class MainWindowVM;
class ToolContainer;
class ToolbarTextRecognition;

// The bar across the top of the main window: Capture and Record on the left, the tools
// of the editor on screen in the centre (the shape tools behind one Shape control that
// remembers the last one), and on the right the video and chapter tabs of the inspector,
// the image information, Copy, Undo and Redo. It reads the mode of the main window model
// to know which editor is on screen and writes that editor's tool and selection. Pressing
// and dragging an empty part of the bar (or the logo) moves the window; a double click
// maximises it or brings it back.
class MainToolbarView final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    // The tags of the controls that are not tools (a tool button's tag is its tool's
    // position in ToolKind's order).
    static constexpr int kShapeTag = -3;
    static constexpr int kCaptureTag = -99;
    static constexpr int kRecordTag = -98;
    static constexpr int kUndoTag = -97;
    static constexpr int kRedoTag = -96;
    static constexpr int kCopyTag = -95;
    static constexpr int kOcrTag = -94;
    static constexpr int kVideoTabTag = -93;
    static constexpr int kChapterTabTag = -92;
    static constexpr int kInfoTag = -91;

    MainToolbarView(MainWindowVM* mainVM, const MainWindowServices& services, QWidget* parent = nullptr);
    ~MainToolbarView() override;

    // Re-reads the mode and brings every control up to date.
    void refresh();

    // The Copy control shows once the main window's Copy command exists.
    void setCopyAvailable(bool available);

    // The control with `tag`; null for none.
    ToolContainer* control(int tag) const;
    // The tool buttons and the Shape button, in bar order.
    const std::vector<ToolContainer*>& toolButtons() const { return m_toolButtons; }
    ToolKind lastShapeTool() const { return m_lastShapeTool; }

    static bool isUsableInVideo(ToolKind tool);
    static bool isShapeTool(ToolKind tool);

    // Actions of the controls.
    void _captureClicked();
    void _recordClicked();
    void _toolClicked(int tag);
    void _shapeClicked();
    void _videoInfoClicked();
    void _chapterTabClicked();
    void _imageInfoClicked();
    void _copyClicked();
    void _undoClicked();
    void _redoClicked();
    // Text recognition of what the window shows (ToolbarTextRecognition does the work).
    void _ocrClicked();
    ToolbarTextRecognition& textRecognition() const { return *m_textRecognition; }
    // Whether the OCR control is offered now (an image or a recording on screen).
    bool canRecognizeText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void buildControls();
    ToolContainer* makeToolButton(const QString& symbol, const QString& title, const QString& tooltip, int tag);
    QWidget* makeGroup(const std::vector<QWidget*>& views);
    static QWidget* makeSeparator();
    QLabel* makeLogoView();
    void bind();
    void updateAvailability(bool isVideo);
    void highlight(std::optional<ToolKind> tool);
    void updateInfoButton();
    void updateCaptureTooltip();
    QString toolTooltip(ToolKind tool) const;
    void layOutGroups();
    void clearTimelineSelection();
    bool isVideoMode() const;
    void startCapture(CaptureMode mode);

    QPointer<MainWindowVM> m_mainVM;
    MainWindowServices m_services;
    std::vector<ToolContainer*> m_toolButtons;
    std::vector<ToolContainer*> m_controls;
    std::vector<QMetaObject::Connection> m_currentToolSub;
    std::vector<QMetaObject::Connection> m_imageInfoSub;
    ToolContainer* m_videoInfoTabButton = nullptr;
    ToolContainer* m_chapterTabButton = nullptr;
    ToolContainer* m_imageInfoButton = nullptr;
    ToolContainer* m_copyButton = nullptr;
    ToolContainer* m_ocrButton = nullptr;
    ToolbarTextRecognition* m_textRecognition = nullptr; // child
    ToolKind m_lastShapeTool = ToolKind::rect;

    QLabel* m_logo = nullptr;
    QWidget* m_leftGroup = nullptr;
    QWidget* m_centreGroup = nullptr;
    QWidget* m_rightGroup = nullptr;
    // A press on the bar itself, until it turns into a window move.
    std::optional<QPointF> m_pressAt;
};

} // namespace vesk
