#pragma once

#include "app/model/MainWindowPanels.h"

#include <functional>

class QWidget;

namespace vesk {

// The main window model's panels as window-modal dialogs on the sheet host window: the
// image save panel with its options and live size estimate, and Qt's open file dialog
// (the desktop's file chooser where Qt uses one). Without a host window a panel is a
// window of its own, modal to the application.
class SheetMainWindowPanels final : public MainWindowPanels {
public:
    // `sheetHost` names the window the sheets go on, asked at every panel; it may
    // answer null.
    explicit SheetMainWindowPanels(std::function<QWidget*()> sheetHost) : m_sheetHost(std::move(sheetHost)) {}

    void presentImageSavePanel(const ImageExportPanelSetup& setup, ImageSaveAnswer answer) override;
    void presentOpenPanel(const OpenRequest& request, OpenAnswer answer) override;

    // The main window when the caller knows it, else the active window of the
    // application; null when there is none.
    static QWidget* defaultSheetHost(QWidget* mainWindow);

private:
    QWidget* host() const;

    std::function<QWidget*()> m_sheetHost;
};

} // namespace vesk
