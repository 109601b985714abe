#include "export/view/ImageSavePanel.h"

#include "export/view/ImageExportOptionsView.h"
#include "export/view/ImageSavePanelPresenter.h"
#include "foundation/Localization.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace vesk {
namespace {

// Qt's file dialog, embedded as a widget, with a check of the confirmed name before it
// accepts. Folders still open as before; only a file name is checked.
class CheckedFileBrowser final : public QFileDialog {
public:
    CheckedFileBrowser(QWidget* parent, std::function<bool(const QString&)> check)
        : QFileDialog(parent), m_check(std::move(check)) {}

    void accept() override {
        const QString path = selectedFiles().value(0);
        if (!path.isEmpty() && !QFileInfo(path).isDir() && !m_check(path))
            return;
        QFileDialog::accept();
    }

private:
    std::function<bool(const QString&)> m_check;
};

} // namespace

ImageSavePanel::ImageSavePanel(const ImageExportPanelSetup& setup, std::shared_ptr<ImageSavePanelPresenter> presenter,
                               QWidget* parent)
    : ImageSavePanel(setup, ImageExportPanelModel::Environment::system(), std::move(presenter), parent) {}

ImageSavePanel::ImageSavePanel(const ImageExportPanelSetup& setup, ImageExportPanelModel::Environment environment,
                               std::shared_ptr<ImageSavePanelPresenter> presenter, QWidget* parent)
    : QDialog(parent), m_presenter(presenter ? std::move(presenter) : std::make_shared<MessageBoxSavePanelPresenter>()) {
    setWindowTitle(localized("Save As"));
    if (parent)
        setWindowModality(Qt::WindowModal);
    m_model = new ImageExportPanelModel(setup, std::move(environment), this);

    auto* layout = new QVBoxLayout(this);
    auto* message = new QLabel(ImageExportPanelModel::panelMessage(), this);
    message->setWordWrap(true);
    message->setAlignment(Qt::AlignCenter);
    layout->addWidget(message);

    m_browser = new CheckedFileBrowser(this, [this](const QString& path) { return confirm(path); });
    m_browser->setWindowFlags(Qt::Widget);
    m_browser->setOption(QFileDialog::DontUseNativeDialog);
    m_browser->setAcceptMode(QFileDialog::AcceptSave);
    m_browser->setFileMode(QFileDialog::AnyFile);
    m_browser->setSizeGripEnabled(false);
    if (!setup.directory.isEmpty())
        m_browser->setDirectory(setup.directory);
    m_browser->setNameFilter(nameFilter(m_model->format()));
    m_browser->selectFile(m_model->initialFileName());
    connect(m_browser, &QFileDialog::accepted, this, [this] {
        m_selectedPath = m_browser->selectedFiles().value(0);
        accept();
    });
    connect(m_browser, &QFileDialog::rejected, this, &ImageSavePanel::reject);
    layout->addWidget(m_browser, 1);

    auto* rule = new QFrame(this);
    rule->setFrameShape(QFrame::HLine);
    rule->setFrameShadow(QFrame::Sunken);
    layout->addWidget(rule);
    m_options = new ImageExportOptionsView(*m_model, this);
    auto* centred = new QHBoxLayout;
    centred->addStretch(1);
    centred->addWidget(m_options);
    centred->addStretch(1);
    layout->addLayout(centred);

    connect(m_model, &ImageExportPanelModel::formatChanged, this, &ImageSavePanel::followFormat);
    resize(820, 640);
    // The first estimate, at once: it renders the final image as the panel opens.
    m_model->requestInitialEstimate();
}

ImageSavePanel::~ImageSavePanel() = default;

QLineEdit* ImageSavePanel::nameField() const {
    // Qt's dialog names its file name field; it is there as long as the dialog is Qt's own.
    return m_browser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

QString ImageSavePanel::nameFieldText() const {
    if (QLineEdit* field = nameField())
        return field->text();
    return QFileInfo(m_browser->selectedFiles().value(0)).fileName();
}

QString ImageSavePanel::nameFilter(ImageExportFormat format) {
    QStringList patterns;
    for (const QString& extension : ImageExportFormats::fileExtensions(format))
        patterns << QStringLiteral("*.") + extension;
    return ImageExportFormats::label(format) + QStringLiteral(" (") + patterns.join(QLatin1Char(' ')) + QLatin1Char(')');
}

void ImageSavePanel::followFormat() {
    // Read the name before the file type changes: Qt's dialog rewrites the extension of the
    // name by its own rule when the filter changes, and ours is the one that holds.
    const QString name = nameFieldText();
    m_browser->setNameFilter(nameFilter(m_model->format()));
    const QString renamed = ImageExportPanelModel::fileName(name, m_model->format());
    // Qt's selectFile leaves a focused name field alone; the name follows the format always.
    if (QLineEdit* field = nameField())
        field->setText(renamed);
    else
        m_browser->selectFile(renamed);
}

bool ImageSavePanel::confirm(const QString& path) {
    const Result<void> valid = m_model->validate(path);
    if (valid)
        return true;
    m_presenter->showRefusal(this, valid.error().description);
    return false;
}

void ImageSavePanel::done(int result) {
    // No estimate reaches the pane once the panel has its answer, whatever it is.
    m_model->estimator().close();
    QDialog::done(result);
}

} // namespace vesk

#include "moc_ImageSavePanel.cpp"
