#pragma once

#include <QDialog>
#include <QPointer>
#include <QUuid>

class QLabel;
class QLineEdit;
class QPushButton;

namespace vesk {

class VideoEditorVM;
struct ChapterSegment;

// The small window-modal dialog that asks for a chapter's new title. Save hands the text
// to the model, which stores it with one undo step (an empty text brings the default title
// back); Cancel and Escape change nothing. At most 80 user-perceived characters can be
// entered, so an emoji or a combined accent is never cut in half. One sheet at a time.
class VideoChapterRenameSheet final : public QDialog {
    Q_OBJECT
public:
    static constexpr int kMaxTitleCharacters = 80;

    // Shows a sheet for the chapter over `window` (centred on its own without one),
    // replacing any sheet shown before. The model must outlive the sheet or take it along.
    static VideoChapterRenameSheet* present(const ChapterSegment& chapter, VideoEditorVM& vm, QWidget* window);
    // The sheet on screen, if any.
    static VideoChapterRenameSheet* current();

    const QUuid& chapterId() const { return m_chapterId; }
    QLineEdit* titleField() const { return m_titleField; }
    QLabel* limitLabel() const { return m_limitLabel; }
    QPushButton* saveButton() const { return m_saveButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }

    void _saveClicked();
    void _cancelClicked();

    // The first `limit` user-perceived characters of `text`.
    static QString firstCharacters(const QString& text, int limit);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    VideoChapterRenameSheet(const ChapterSegment& chapter, VideoEditorVM& vm, QWidget* window);
    void build(const ChapterSegment& chapter, VideoEditorVM& vm);
    void controlTextDidChange();
    void finish();

    QPointer<VideoEditorVM> m_vm;
    QUuid m_chapterId;
    QLineEdit* m_titleField = nullptr;
    QLabel* m_limitLabel = nullptr;
    QPushButton* m_saveButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
};

} // namespace vesk
