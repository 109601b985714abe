/*
 * Collects GIF settings in a window-modal dialog and then starts the conversion under the
 * application's single progress sheet. A request is refused while an export sheet is running;
 * otherwise the presenter gets a callback and the rest happens when the dialog finishes.
 * Cancelling reports a cancellation, while accepted options are packed with the two paths into the
 * work that the progress sheet runs. Until Export is pressed, the chosen settings exist only as
 * the values of the controls.
 */
#include "export/view/GifExportDialog.h"

#include "export/gif/GifExporter.h"
#include "export/view/ExportProgressSheet.h"
#include "foundation/Localization.h"
#include "ui/SystemBeeper.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vesk {

// The popup's rows are added in this order and the chosen row is used as an index into this table.
// A change of length or order must be matched by the starting index 3 (720) and by the clamp to
// 0…4 in currentOptions().
const std::array<std::int64_t, 5>& gifWidthChoices() {
    static const std::array<std::int64_t, 5> choices{240, 360, 480, 720, 1080};
    return choices;
}

GifOptionsView::GifOptionsView(QWidget* parent)
    : QWidget(parent), m_fpsSlider(new QSlider(Qt::Horizontal, this)), m_fpsLabel(new QLabel(this)),
      m_widthPopup(new QComboBox(this)), m_loopCheckbox(new QCheckBox(localized("Loop forever"), this)) {
    setObjectName(QStringLiteral("gifOptionsView"));
    setFixedSize(320, 110);
    // The labels in the dialog's own font, the rate in digits of even width a point
    // smaller, as the platform's sizes relate to its default.
    auto* frameRate = new QLabel(localized("Frame Rate:"), this);
    auto* maxWidth = new QLabel(localized("Max Width:"), this);
    frameRate->setFixedWidth(95);
    maxWidth->setFixedWidth(95);

    // Only the tick values can be chosen: 5, 10, …, 30.
    m_fpsSlider->setRange(5, 30);
    m_fpsSlider->setSingleStep(5);
    m_fpsSlider->setPageStep(5);
    m_fpsSlider->setTickInterval(5);
    m_fpsSlider->setTickPosition(QSlider::TicksBelow);
    // Set before valueChanged is connected, so _fpsChanged() does not run for it and the label
    // needs its first text set by hand below.
    m_fpsSlider->setValue(15);
    m_fpsSlider->setFixedWidth(140);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    // pointSizeF() is -1 for a font sized in pixels; the lower bound of 6 keeps the result a valid
    // size.
    digits.setPointSizeF(std::max(6.0, font().pointSizeF() - 1));
    m_fpsLabel->setFont(digits);
    m_fpsLabel->setForegroundRole(QPalette::PlaceholderText);
    m_fpsLabel->setText(QStringLiteral("15 fps"));
    connect(m_fpsSlider, &QSlider::valueChanged, this, &GifOptionsView::_fpsChanged);

    for (std::int64_t width : gifWidthChoices())
        m_widthPopup->addItem(QString::number(width) + QStringLiteral(" px"));
    m_widthPopup->setCurrentIndex(3);
    m_loopCheckbox->setChecked(true);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 8, 0, 0);
    grid->setHorizontalSpacing(4);
    grid->setVerticalSpacing(12);
    grid->addWidget(frameRate, 0, 0);
    grid->addWidget(m_fpsSlider, 0, 1);
    grid->addWidget(m_fpsLabel, 0, 2);
    grid->addWidget(maxWidth, 1, 0);
    grid->addWidget(m_widthPopup, 1, 1, Qt::AlignLeft);
    grid->addWidget(m_loopCheckbox, 2, 0, 1, 3);
    grid->setColumnStretch(3, 1);
    grid->setRowStretch(3, 1);
}

// Dragging can give values between the ticks: 17 / 5 = 3.4 rounds to 3 and becomes 15, 18 / 5 =
// 3.6 rounds to 4 and becomes 20. Setting the snapped value emits valueChanged again, and that
// nested call writes the label, so the outer call returns without touching it.
void GifOptionsView::_fpsChanged(int value) {
    const int snapped = std::clamp(int(std::lround(value / 5.0)) * 5, 5, 30);
    if (snapped != value) {
        m_fpsSlider->setValue(snapped);
        return;
    }
    m_fpsLabel->setText(QString::number(value) + QStringLiteral(" fps"));
}

GifExportOptions GifOptionsView::currentOptions() const {
    GifExportOptions options;
    options.fps = m_fpsSlider->value();
    // A popup with no selection has index -1, which the clamp turns into 0, the 240 px choice.
    options.maxWidth = gifWidthChoices()[std::size_t(std::clamp(m_widthPopup->currentIndex(), 0, 4))];
    options.loopCount = m_loopCheckbox->isChecked() ? 0 : 1;
    return options;
}

GifOptionsSheet& GifOptionsSheet::shared() {
    static GifOptionsSheet sheet;
    return sheet;
}

// Returns as soon as the dialog is open; `answer` runs later, from finished. Escape and the
// window's close button also end in reject(), so they answer like Cancel. The dialog deletes
// itself after closing, and the view, its child, goes with it.
void GifOptionsSheet::askOptions(QWidget* window, std::function<void(std::optional<GifExportOptions>)> answer) {
    auto* dialog = new QDialog(window);
    dialog->setObjectName(QStringLiteral("gifOptionsSheet"));
    dialog->setWindowTitle(localized("Export as GIF"));
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(dialog);
    auto* message = new QLabel(localized("Export as GIF"), dialog);
    QFont bold = message->font();
    bold.setBold(true);
    message->setFont(bold);
    layout->addWidget(message);
    layout->addWidget(new QLabel(localized("Adjust GIF quality settings."), dialog));
    auto* view = new GifOptionsView(dialog);
    layout->addWidget(view);
    auto* buttons = new QDialogButtonBox(dialog);
    QPushButton* exportButton = buttons->addButton(localized("Export"), QDialogButtonBox::AcceptRole);
    QPushButton* cancelButton = buttons->addButton(localized("Cancel"), QDialogButtonBox::RejectRole);
    exportButton->setObjectName(QStringLiteral("exportButton"));
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    exportButton->setDefault(true);
    layout->addWidget(buttons);
    QObject::connect(buttons, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    // The options are read once, when Export is pressed.
    QObject::connect(dialog, &QDialog::finished, dialog, [view, answer](int result) {
        answer(result == QDialog::Accepted ? std::optional<GifExportOptions>(view->currentOptions()) : std::nullopt);
    });
    dialog->open();
}

namespace GifExportDialog {

void present(QWidget* window, const QString& source, const QString& destination, std::function<void(ExportOutcome)> completion) {
    present(window, source, destination, std::move(completion), GifOptionsSheet::shared());
}

void present(QWidget* window, const QString& source, const QString& destination, std::function<void(ExportOutcome)> completion,
             GifOptionsPresenter& presenter) {
    // Checked before the dialog opens, so nobody fills in options for an export that cannot start.
    // Here `completion` runs before present() returns.
    if (activeExportSheetCount() > 0) {
        appBeeper().beep();
        completion(ExportOutcome::cancellation());
        return;
    }
    // The answer may come long after this call, and the window may be destroyed by then; the
    // guarded pointer becomes null instead of dangling.
    QPointer<QWidget> host(window);
    presenter.askOptions(window, [host, source, destination, completion](std::optional<GifExportOptions> options) {
        if (!options) {
            completion(ExportOutcome::cancellation());
            return;
        }
        // The work holds its own copies of the paths and options, so it does not depend on the
        // dialog or on this callback staying alive.
        ExportWork work = [source, destination, options = *options](const ExportSheetHandle& sheet) {
            return GifExporter::start(source, destination, options, sheet.context, sheet.progress, sheet.isCancelled);
        };
        // Another sheet may have started while the options were open; the progress sheet makes its
        // own busy check for that case.
        presentExportProgressSheet(host, localized("Exporting GIF…"), std::move(work), completion);
    });
}

} // namespace GifExportDialog
} // namespace vesk

#include "moc_GifExportDialog.cpp"
