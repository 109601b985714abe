#pragma once

#include "editor/OutputSizeText.h"

#include <QWidget>

#include <optional>

class QAbstractButton;
class QCheckBox;
class QLabel;
class QLineEdit;
class QToolButton;

namespace vesk {

class EditorVM;
class ImageCopyPrefs;

// The image information of the selection tool's options: the original and output pixel
// sizes, the typed output width and height, the lock of their ratio, a reset to the
// original size, the four orientation commands, and how copies are encoded.
//
// It keeps nothing but the keyboard focus: every value is read from the editor model and
// the copy preferences when they announce a change, and every action is a call into them.
// A typed size is stored as pending text in the model and committed by Return, or when
// the focus leaves its field for anything but the window's own deactivation (moving from
// Width to Height commits the width only).
class ImageInfoInspector : public QWidget {
    Q_OBJECT
public:
    ImageInfoInspector(EditorVM& vm, ImageCopyPrefs& copyPrefs, QWidget* parent = nullptr);

    // "1920 × 1080 px", or "—" for no size or a side below 1.
    static QString sizeText(const std::optional<QSize>& size);

    QLabel* originalSizeLabel() const { return m_originalSize; }
    QLabel* outputSizeLabel() const { return m_outputSize; }
    QLineEdit* widthField() const { return m_widthField; }
    QLineEdit* heightField() const { return m_heightField; }
    QCheckBox* lockRatioToggle() const { return m_lockRatio; }
    QAbstractButton* resetButton() const;
    QLabel* fitNote() const { return m_fitNote; }
    QAbstractButton* orientationButton(int index) const;
    QCheckBox* keepPNGToggle() const { return m_keepPNG; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshIcons();
    void focusMoved(std::optional<OutputSizeField> to);
    QLineEdit* makeSizeField(OutputSizeField field);

    EditorVM& m_vm;
    ImageCopyPrefs& m_copyPrefs;
    std::optional<OutputSizeField> m_focus;
    QLabel* m_originalSize = nullptr;
    QLabel* m_outputSize = nullptr;
    QLineEdit* m_widthField = nullptr;
    QLineEdit* m_heightField = nullptr;
    QCheckBox* m_lockRatio = nullptr;
    QToolButton* m_reset = nullptr;
    QLabel* m_fitNote = nullptr;
    QToolButton* m_orientation[4] = {};
    QCheckBox* m_keepPNG = nullptr;
};

} // namespace vesk
