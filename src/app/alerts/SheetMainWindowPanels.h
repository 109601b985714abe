#pragma once

#include "app/model/MainWindowPanels.h"

#include <functional>
#include <memory>

class QWidget;

namespace vesk {

class FileManagerReveal;

// The main window model's panels as window-modal dialogs on the sheet host window: the
// image save panel with its options and live size estimate, Qt's open and save file
// dialogs (the desktop's file chooser where Qt uses one), the export progress sheet and
// the GIF export. Without a host window a file dialog is a window of its own, modal to
// the application, and a progress sheet goes on a small window made for it.
class SheetMainWindowPanels final : public MainWindowPanels {
public:
    // `sheetHost` names the window the sheets go on, asked at every panel; it may
    // answer null.
    explicit SheetMainWindowPanels(std::function<QWidget*()> sheetHost);
    ~SheetMainWindowPanels() override;

    void presentImageSavePanel(const ImageExportPanelSetup& setup, ImageSaveAnswer answer) override;
    void presentOpenPanel(const OpenRequest& request, OpenAnswer answer) override;
    void presentMovieSavePanel(const MovieSaveRequest& request, OpenAnswer answer) override;
    void presentExportSheet(const QString& title, ExportWork work, std::function<void(ExportOutcome)> completion) override;
    void presentCopySheet(const QString& title, ExportWork work) override;
    void presentGifExport(const QString& source, const QString& destination,
                          std::function<void(ExportOutcome)> completion) override;
    void revealFile(const QString& path) override;

    // The file manager the reveal asks (not owned); the session bus's by default.
    void setFileManagerReveal(FileManagerReveal* reveal) { m_reveal = reveal; }

    // The main window when the caller knows it, else the active window of the
    // application; null when there is none.
    static QWidget* defaultSheetHost(QWidget* mainWindow);

private:
    QWidget* host() const;
    // The host, else a window made for one sheet; `release` closes that window once the
    // sheet's work has returned.
    QWidget* sheetWindow(std::function<void()>& release) const;

    std::function<QWidget*()> m_sheetHost;
    FileManagerReveal* m_reveal = nullptr;
    std::unique_ptr<FileManagerReveal> m_ownReveal;
};

} // namespace vesk
