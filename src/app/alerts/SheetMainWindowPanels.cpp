/*
 * Shows the main window's save, open and export panels and hands each result to a callback. The
 * file panels open without blocking, delete themselves on close and answer with an empty value
 * when cancelled. Export sheets need a window to hang from, so when there is no host a small one
 * is made and closed again as the export ends. While another export sheet is active, that step is
 * skipped and the request goes directly to the sheet code, which refuses it.
 */
#include "app/alerts/SheetMainWindowPanels.h"

#include "app/alerts/FileTypeFilters.h"
#include "export/view/ExportProgressSheet.h"
#include "export/view/GifExportDialog.h"
#include "export/view/ImageSavePanel.h"
#include "foundation/Localization.h"
#include "platform/dbus/FileManagerReveal.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>

namespace vesk {

SheetMainWindowPanels::SheetMainWindowPanels(std::function<QWidget*()> sheetHost) : m_sheetHost(std::move(sheetHost)) {}

// Defined here, where FileManagerReveal is a complete type, as destroying the owned one requires.
SheetMainWindowPanels::~SheetMainWindowPanels() = default;

// Takes the top-level window that contains the given widget, or the widget itself if it is one.
// Without a main window the active window serves, which can be null.
QWidget* SheetMainWindowPanels::defaultSheetHost(QWidget* mainWindow) {
    if (mainWindow)
        return mainWindow->window();
    return QApplication::activeWindow();
}

// The active window is a fallback only when no host function was given. A null returned by that
// function stays null, and callers have to cope with it.
QWidget* SheetMainWindowPanels::host() const { return m_sheetHost ? m_sheetHost() : QApplication::activeWindow(); }

// Sets the release function only when it has to make a window. With an existing host it stays
// empty, so callers test it before calling and never close a window that is not theirs.
QWidget* SheetMainWindowPanels::sheetWindow(std::function<void()>& release) const {
    if (QWidget* window = host())
        return window;
    // A sheet needs a window to hang from; this one goes with the sheet.
    auto* own = new QWidget(nullptr, Qt::Window);
    // Closing deletes the window, whether the user or the release function closes it.
    own->setAttribute(Qt::WA_DeleteOnClose);
    own->setWindowTitle(QStringLiteral("Vesk"));
    own->resize(480, 200);
    own->show();
    // The guarded pointer turns null if the user has already closed the window, and releasing then
    // does nothing.
    release = [own = QPointer<QWidget>(own)] {
        if (own)
            own->close();
    };
    return own;
}

void SheetMainWindowPanels::presentImageSavePanel(const ImageExportPanelSetup& setup, ImageSaveAnswer answer) {
    QWidget* parent = host();
    auto* panel = new ImageSavePanel(setup, nullptr, parent);
    panel->setAttribute(Qt::WA_DeleteOnClose);
    if (!parent)
        panel->setWindowModality(Qt::ApplicationModal);
    // The answer is called on cancel too. The panel's model goes with it in both cases; only the
    // path is left empty.
    QObject::connect(panel, &QDialog::finished, panel, [panel, answer = std::move(answer)](int result) {
        const QString path = panel->selectedPath();
        answer(result == QDialog::Accepted && !path.isEmpty() ? std::optional<QString>(path) : std::nullopt, panel->model());
    });
    panel->open();
}

void SheetMainWindowPanels::presentOpenPanel(const OpenRequest& request, OpenAnswer answer) {
    QWidget* parent = host();
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setWindowTitle(request.message);
    dialog->setNameFilters(fileTypeNameFilters(request.types));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, answer = std::move(answer)](int result) {
        std::optional<QString> chosen;
        // Accepting is not enough: a path that no longer exists or names a folder is answered as
        // no choice.
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            const QFileInfo file(dialog->selectedFiles().constFirst());
            if (file.exists() && !file.isDir())
                chosen = file.absoluteFilePath();
        }
        answer(chosen);
    });
    dialog->open();
}

} // namespace vesk

namespace vesk {

// The request's type settles the title, the filter and the extension together: gif for a GIF, and
// mp4 for anything else.
void SheetMainWindowPanels::presentMovieSavePanel(const MovieSaveRequest& request, OpenAnswer answer) {
    const bool gif = request.type == MovieSaveRequest::Type::gif;
    const QString extension = gif ? QStringLiteral("gif") : QStringLiteral("mp4");
    QWidget* parent = host();
    auto* dialog = new QFileDialog(parent);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setWindowTitle(gif ? localized("Export GIF") : localized("Save As"));
    dialog->setNameFilters(fileTypeNameFilters({{gif ? localized("GIF image") : localized("MPEG-4 movie"), {extension}}}));
    dialog->setDirectory(request.directory);
    // Joins folder and name into a full path, so the suggestion does not depend on the dialog's
    // current folder.
    dialog->selectFile(QDir(request.directory).filePath(request.name));
    QObject::connect(dialog, &QDialog::finished, dialog, [dialog, extension, answer = std::move(answer)](int result) {
        std::optional<QString> chosen;
        // Unlike the open panel, this does not ask whether the file exists, since a save normally
        // names a new one.
        if (result == QDialog::Accepted && !dialog->selectedFiles().isEmpty()) {
            QString path = QFileInfo(dialog->selectedFiles().constFirst()).absoluteFilePath();
            // One type is allowed: a name typed without its extension gets it, also
            // when the name has dots of its own ("my.movie" → "my.movie.mp4").
            if (!path.endsWith(u'.' + extension, Qt::CaseInsensitive))
                path += u'.' + extension;
            chosen = path;
        }
        answer(chosen);
    });
    dialog->open();
}

void SheetMainWindowPanels::presentExportSheet(const QString& title, ExportWork work,
                                               std::function<void(ExportOutcome)> completion) {
    // A busy refusal needs no window of its own.
    if (activeExportSheetCount() > 0) {
        // The host may be null here. The completion is handed over unwrapped, as there is no
        // window to release.
        presentExportProgressSheet(host(), title, std::move(work), std::move(completion));
        return;
    }
    std::function<void()> release;
    QWidget* window = sheetWindow(release);
    presentExportProgressSheet(window, title, std::move(work),
                               [release, completion = std::move(completion)](ExportOutcome outcome) {
                                   // The temporary window closes before the caller hears the
                                   // outcome, so a completion that opens another panel does not
                                   // meet it still on screen.
                                   if (release)
                                       release();
                                   if (completion)
                                       completion(outcome);
                               });
}

// Works like the export sheet, but takes no completion from the caller: the outcome goes to the
// export code's shared handler for copies.
void SheetMainWindowPanels::presentCopySheet(const QString& title, ExportWork work) {
    if (activeExportSheetCount() > 0) {
        presentExportProgressSheet(host(), title, std::move(work));
        return;
    }
    std::function<void()> release;
    QWidget* window = sheetWindow(release);
    presentExportProgressSheet(window, title, std::move(work), [release](ExportOutcome outcome) {
        if (release)
            release();
        // Called explicitly because passing a completion of our own, needed for the release, takes
        // the place of the one the sheet uses when given none.
        exportSheetCopyCompletion(outcome);
    });
}

// The same host and release steps around the GIF dialog, which gets the source and destination
// paths instead of a piece of work.
void SheetMainWindowPanels::presentGifExport(const QString& source, const QString& destination,
                                             std::function<void(ExportOutcome)> completion) {
    // Checked before sheetWindow(), so that a refused request does not flash up an empty window.
    if (activeExportSheetCount() > 0) {
        GifExportDialog::present(host(), source, destination, std::move(completion));
        return;
    }
    std::function<void()> release;
    QWidget* window = sheetWindow(release);
    GifExportDialog::present(window, source, destination, [release, completion = std::move(completion)](ExportOutcome outcome) {
        if (release)
            release();
        if (completion)
            completion(outcome);
    });
}

void SheetMainWindowPanels::revealFile(const QString& path) {
    FileManagerReveal* reveal = m_reveal;
    // A revealer that was set from outside comes first and is not owned. Otherwise one is made at
    // the first use and kept for later calls, so nothing is created if no file is ever revealed.
    if (!reveal) {
        if (!m_ownReveal)
            m_ownReveal = std::make_unique<FileManagerReveal>();
        reveal = m_ownReveal.get();
    }
    reveal->showItem(path);
}

} // namespace vesk
