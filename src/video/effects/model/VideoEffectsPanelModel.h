#pragma once

#include "video/VideoChapterDisplayStyle.h"
#include "video/effects/model/PanelLayout.h"

#include <QObject>
#include <QString>

#include <memory>

namespace vesk {

class VideoEditorVM;

// What the video effects panel decides, without widgets: the layout of the moment (display
// mode, style tool and sections, followed as the model's tool, selection, annotations,
// audio and cursor telemetry change) and the panel's own view state, which lives as long
// as the panel and survives every change of layout.
//
// It keeps the editor alive for as long as it lives: a panel must never outlive, or be
// mistaken for the panel of, the editor it edits.
class VideoEffectsPanelModel final : public QObject {
    Q_OBJECT

public:
    explicit VideoEffectsPanelModel(std::shared_ptr<VideoEditorVM> vm, QObject* parent = nullptr);
    ~VideoEffectsPanelModel() override;

    VideoEditorVM& vm() const { return *m_vm; }
    const std::shared_ptr<VideoEditorVM>& sharedVM() const { return m_vm; }

    const PanelLayout& layout() const { return m_layout; }
    PanelDisplayMode displayMode() const { return m_layout.mode; }
    ToolKind styleToolKind() const { return m_layout.styleTool; }
    bool showsStyleSection() const { return m_layout.mode == PanelDisplayMode::style; }
    // Looked up afresh in the model on every call.
    const AnnotationRegion* selectedAnnotation() const;

    VideoChapterDisplayStyle chapterDisplayStyle() const { return m_chapterDisplayStyle; }
    void setChapterDisplayStyle(VideoChapterDisplayStyle style);
    // Takes the stored style; the panel calls it when first shown, and every change
    // announced elsewhere calls it too.
    void refreshChapterDisplayStyle();
    const QString& chapterSearchText() const { return m_chapterSearchText; }
    void setChapterSearchText(const QString& text);
    const QString& chapterBatchPrefix() const { return m_chapterBatchPrefix; }
    void setChapterBatchPrefix(const QString& prefix);

signals:
    // The display mode, the style tool in style mode, or the shown sections changed.
    void layoutChanged();
    void chapterDisplayStyleChanged();
    void chapterSearchTextChanged();
    void chapterBatchPrefixChanged();

private:
    void recomputeLayout();

    std::shared_ptr<VideoEditorVM> m_vm;
    PanelLayout m_layout;
    VideoChapterDisplayStyle m_chapterDisplayStyle;
    QString m_chapterSearchText;
    QString m_chapterBatchPrefix;
};

} // namespace vesk
