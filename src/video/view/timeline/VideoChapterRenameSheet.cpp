/*
 * Runs the dialog that edits one chapter's title. present() retires the earlier sheet, records the
 * new one in currentSheet() and places it; the constructor calls build(), which wires the field
 * and buttons. Each edit passes through controlTextDidChange(), which cuts the text with
 * firstCharacters(). Save, Cancel and Escape meet in finish(), which lets go of the shared pointer
 * and deletes the sheet. The sheet keeps only the chapter's id and a guarded model pointer, so
 * saving looks the chapter up again.
 */
#include "video/view/timeline/VideoChapterRenameSheet.h"

#include "foundation/Localization.h"
#include "ui/SystemBeeper.h"
#include "video/model/VideoEditorVM.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>

namespace vesk {

namespace {

// Returned by reference, so callers can both read and replace it. The QPointer turns null when the
// dialog is destroyed, for instance along with its parent window.
QPointer<VideoChapterRenameSheet>& currentSheet() {
    static QPointer<VideoChapterRenameSheet> sheet;
    return sheet;
}

QFont fontOfSize(int pixelSize) {
    QFont font;
    font.setPixelSize(pixelSize);
    return font;
}

} // namespace

// Steps over at most `limit` grapheme boundaries and cuts at the last one reached. With limit 2,
// "e" plus a combining accent plus "xy" has boundaries at 2 and 3, so three of its four UTF-16
// units are kept.
QString VideoChapterRenameSheet::firstCharacters(const QString& text, int limit) {
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    qsizetype position = 0;
    while (count < limit) {
        const qsizetype next = graphemes.toNextBoundary();
        // No boundary is left: the text has fewer characters than the limit and is kept whole.
        if (next < 0)
            return text;
        position = next;
        ++count;
    }
    return position >= text.size() ? text : text.left(position);
}

VideoChapterRenameSheet* VideoChapterRenameSheet::current() { return currentSheet().data(); }

// The returned sheet deletes itself when it ends, so the caller must not delete it.
VideoChapterRenameSheet* VideoChapterRenameSheet::present(const ChapterSegment& chapter, VideoEditorVM& vm,
                                                          QWidget* window) {
    if (VideoChapterRenameSheet* previous = currentSheet().data()) {
        // Hidden at once but deleted from the event loop, so a call made from one of the old
        // sheet's own handlers does not destroy it while they run.
        previous->hide();
        previous->deleteLater();
    }
    auto* sheet = new VideoChapterRenameSheet(chapter, vm, window);
    currentSheet() = sheet;
    sheet->m_titleField->setFocus();
    if (window) {
        sheet->setWindowModality(Qt::WindowModal);
        // open() returns at once instead of running its own event loop. The move comes after it
        // and overrides QDialog's own placement over the parent.
        sheet->open();
        // Over the middle of the window's top, as a sheet hangs from its title bar.
        const QRect frame = window->geometry();
        sheet->move(frame.center().x() - sheet->width() / 2, frame.top() + 24);
    } else {
        // Centred on the screen the pointer is on, as a free-standing panel is.
        QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
        // The pointer may be on no screen. Without a primary screen either, the sheet is shown
        // unplaced.
        if (!screen)
            screen = QGuiApplication::primaryScreen();
        if (screen) {
            const QRect area = screen->availableGeometry();
            // On an available area of 1920 by 1040 at the origin the centre is (959, 519), so the
            // 420 by 150 sheet goes to (749, 444).
            sheet->move(area.center().x() - sheet->width() / 2, area.center().y() - sheet->height() / 2);
        }
        sheet->show();
    }
    sheet->activateWindow();
    sheet->m_titleField->setFocus();
    return sheet;
}

VideoChapterRenameSheet::VideoChapterRenameSheet(const ChapterSegment& chapter, VideoEditorVM& vm, QWidget* window)
    : QDialog(window, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_vm(&vm), m_chapterId(chapter.id) {
    // Covers close(); finish() only hides the sheet and therefore calls deleteLater() itself.
    setAttribute(Qt::WA_DeleteOnClose);
    // The sheet goes with its model's editor.
    connect(&vm, &QObject::destroyed, this, &QWidget::close);
    build(chapter, vm);
}

void VideoChapterRenameSheet::build(const ChapterSegment& chapter, VideoEditorVM& vm) {
    setWindowTitle(localized("Rename Chapter..."));
    setFixedSize(420, 150);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(18, 16, 18, 16);
    layout->setSpacing(0);

    auto* heading = new QLabel(localized("Chapter title"), this);
    heading->setFont(fontOfSize(12));
    layout->addWidget(heading);
    layout->addSpacing(8);

    // The stored title goes in before textChanged is connected, so it meets the limit only at the
    // first change.
    m_titleField = new QLineEdit(chapter.title.value_or(QString()), this);
    m_titleField->setPlaceholderText(vm.chapterTitle(chapter));
    connect(m_titleField, &QLineEdit::textChanged, this, [this] { controlTextDidChange(); });
    layout->addWidget(m_titleField);
    layout->addSpacing(6);

    m_limitLabel = new QLabel(localized("80 characters max. Leave empty to use the default chapter title."), this);
    m_limitLabel->setFont(fontOfSize(11));
    m_limitLabel->setWordWrap(true);
    m_limitLabel->setForegroundRole(QPalette::PlaceholderText);
    // Room for two lines: a line spacing of 13 gives 28 pixels. The font must be set first, as the
    // metrics come from it.
    m_limitLabel->setMaximumHeight(m_limitLabel->fontMetrics().lineSpacing() * 2 + 2);
    layout->addWidget(m_limitLabel);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    m_cancelButton = new QPushButton(localized("Cancel"), this);
    m_cancelButton->setMinimumWidth(82);
    // Dialog buttons are auto-default unless told otherwise and would take Return while focused;
    // this leaves it to Save.
    m_cancelButton->setAutoDefault(false);
    m_saveButton = new QPushButton(localized("Save"), this);
    m_saveButton->setMinimumWidth(82);
    // Return saves.
    m_saveButton->setDefault(true);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_saveButton);
    layout->addLayout(buttons);

    connect(m_cancelButton, &QPushButton::clicked, this, &VideoChapterRenameSheet::_cancelClicked);
    connect(m_saveButton, &QPushButton::clicked, this, &VideoChapterRenameSheet::_saveClicked);
    // Escape rejects, as in every dialog of the application: it cancels.
    connect(this, &QDialog::rejected, this, [this] { finish(); });
}

// setText() below emits textChanged again; that second pass finds nothing to cut and returns,
// which ends the recursion.
void VideoChapterRenameSheet::controlTextDidChange() {
    const QString text = m_titleField->text();
    const QString kept = firstCharacters(text, kMaxTitleCharacters);
    if (kept.size() == text.size())
        return;
    // Read before setText(), which moves the cursor to the end. A cursor at 10 stays there; one at
    // 83 in a text cut to 80 units goes to 80.
    const qsizetype cursor = std::min<qsizetype>(m_titleField->cursorPosition(), kept.size());
    m_titleField->setText(kept);
    m_titleField->setCursorPosition(static_cast<int>(cursor));
}

void VideoChapterRenameSheet::_saveClicked() {
    VideoEditorVM* vm = m_vm.data();
    // Text and id are copied out first, so nothing after finish() depends on the sheet.
    const QString text = m_titleField->text();
    const QUuid id = m_chapterId;
    finish();
    if (!vm) {
        appBeeper().beep();
        return;
    }
    // The chapter may have gone while the sheet was open, so its id is looked up in the model's
    // present list.
    const std::vector<ChapterSegment>& chapters = vm->chapterSegments();
    const bool exists =
        std::any_of(chapters.begin(), chapters.end(), [&](const ChapterSegment& c) { return c.id == id; });
    if (!exists) {
        appBeeper().beep();
        return;
    }
    vm->renameChapter(id, text);
}

void VideoChapterRenameSheet::_cancelClicked() { finish(); }

// The pointer is cleared only if it still names this sheet, since present() may already have put a
// newer one there. After Escape the dialog is already hidden.
void VideoChapterRenameSheet::finish() {
    if (currentSheet().data() == this)
        currentSheet() = nullptr;
    if (isVisible())
        hide();
    deleteLater();
}

// Clears the pointer at once, so current() does not return a closing sheet until its deletion. The
// base class then rejects a sheet that is still visible, which leads to finish().
void VideoChapterRenameSheet::closeEvent(QCloseEvent* event) {
    if (currentSheet().data() == this)
        currentSheet() = nullptr;
    QDialog::closeEvent(event);
}

} // namespace vesk
