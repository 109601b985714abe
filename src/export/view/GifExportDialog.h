#pragma once

#include "export/ExportOutcome.h"
#include "export/gif/GifExportOptions.h"

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;

namespace vesk {

// The widths the dialog offers, in this order.
const std::array<std::int64_t, 5>& gifWidthChoices();

// The dialog's controls: frame rate (5…30 in steps of 5), maximum width and looping.
// Every dialog starts at 15 fps, 720 px, looping.
class GifOptionsView : public QWidget {
    Q_OBJECT
public:
    explicit GifOptionsView(QWidget* parent = nullptr);

    GifExportOptions currentOptions() const;

    QSlider* fpsSlider() const { return m_fpsSlider; }
    QLabel* fpsLabel() const { return m_fpsLabel; }
    QComboBox* widthPopup() const { return m_widthPopup; }
    QCheckBox* loopCheckbox() const { return m_loopCheckbox; }

private:
    void _fpsChanged(int value);

    QSlider* m_fpsSlider;
    QLabel* m_fpsLabel;
    QComboBox* m_widthPopup;
    QCheckBox* m_loopCheckbox;
};

// Asks for the options: answers them, or nothing when the user cancels. Tests answer in
// place of the dialog.
class GifOptionsPresenter {
public:
    virtual ~GifOptionsPresenter() = default;
    virtual void askOptions(QWidget* window, std::function<void(std::optional<GifExportOptions>)> answer) = 0;
};

// The options dialog as a window-modal sheet on the window: "Export as GIF", "Adjust GIF
// quality settings.", the options, Export (the default button) and Cancel.
class GifOptionsSheet final : public GifOptionsPresenter {
public:
    void askOptions(QWidget* window, std::function<void(std::optional<GifExportOptions>)> answer) override;
    static GifOptionsSheet& shared();
};

// Export of a movie as GIF: busy check (beep and (false, true) while another export sheet
// runs), the options, then the conversion under the progress sheet titled
// "Exporting GIF…". `completion` gets the outcome once, on the GUI thread; Cancel in the
// options reports (false, true) and starts nothing.
namespace GifExportDialog {
void present(QWidget* window, const QString& source, const QString& destination,
             std::function<void(ExportOutcome)> completion);
void present(QWidget* window, const QString& source, const QString& destination,
             std::function<void(ExportOutcome)> completion, GifOptionsPresenter& presenter);
} // namespace GifExportDialog

} // namespace vesk
