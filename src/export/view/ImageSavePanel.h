#pragma once

#include "export/ImageExportPanelModel.h"

#include <QDialog>

#include <memory>

class QFileDialog;
class QLabel;
class QLineEdit;

namespace vesk {

class ImageExportOptionsView;
class ImageSavePanelPresenter;

// The Save As panel of an edited image: a file browser (Qt's own, embedded, the same on
// X11 and Wayland, since the desktop's file chooser cannot hold a live estimate) above
// the export options pane. The browser offers only the chosen format's files, and its name
// field follows the format: a format change replaces the name's extension. Confirming a
// name whose extension does not name the chosen format is refused through the presenter,
// and the panel stays open with the name as typed.
//
// Use: make it with the Save As setup, open() it (window-modal over `parent`), and when it
// has finished read selectedPath(), call model().approvedOptions(selectedPath()) and take
// the image from model().finalImageCache(). The estimate ends when the panel finishes,
// whatever the answer. The first estimate is asked for as the panel is made; it renders
// the final image.
class ImageSavePanel : public QDialog {
    Q_OBJECT
public:
    ImageSavePanel(const ImageExportPanelSetup& setup, std::shared_ptr<ImageSavePanelPresenter> presenter = nullptr,
                   QWidget* parent = nullptr);
    // The same with the formats, encoder and timers given (tests, benchmarks).
    ImageSavePanel(const ImageExportPanelSetup& setup, ImageExportPanelModel::Environment environment,
                   std::shared_ptr<ImageSavePanelPresenter> presenter, QWidget* parent = nullptr);
    ~ImageSavePanel() override;

    ImageExportPanelModel& model() { return *m_model; }
    // The confirmed file; empty until the panel is accepted.
    const QString& selectedPath() const { return m_selectedPath; }
    // The text of the name field.
    QString nameFieldText() const;

    QFileDialog* fileBrowser() const { return m_browser; }
    QLineEdit* nameField() const;
    ImageExportOptionsView* optionsView() const { return m_options; }

    void done(int result) override;

    // The browser's file type for a format: its label and extensions ("JPEG (*.jpeg *.jpg)").
    static QString nameFilter(ImageExportFormat format);

private:
    void followFormat();
    bool confirm(const QString& path);

    ImageExportPanelModel* m_model = nullptr; // child
    std::shared_ptr<ImageSavePanelPresenter> m_presenter;
    QFileDialog* m_browser = nullptr;
    ImageExportOptionsView* m_options = nullptr;
    QString m_selectedPath;
};

} // namespace vesk
