#pragma once

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace vesk {

struct AnnotationFailure;

// Asks the user for an image to add as an annotation and answers later: the path, or none
// when the user cancelled.
class ImageAnnotationPicker {
public:
    using Completion = std::function<void(std::optional<QString> path)>;
    virtual ~ImageAnnotationPicker() = default;
    // `anchor`'s window carries the dialog; without one it stands alone.
    virtual void pickImage(QWidget* anchor, Completion done) = 0;
};

// The toolkit's file dialog, window-modal on the anchor's window (application-modal
// without one): existing files only, PNG, JPEG and WebP names in any letter case. The
// filter is a convenience; the editor checks the file's contents itself.
class FileDialogImageAnnotationPicker final : public ImageAnnotationPicker {
public:
    void pickImage(QWidget* anchor, Completion done) override;
};

// The picker the panel uses: a FileDialogImageAnnotationPicker unless another was
// installed (not owned; nullptr restores the dialog).
ImageAnnotationPicker& imageAnnotationPicker();
void setImageAnnotationPicker(ImageAnnotationPicker* picker);

// Tells the user an add failed: the alert sound, the log line (warning), then a warning
// alert with one "OK", window-modal on the anchor's window, else application-modal.
void reportAnnotationFailure(QWidget* anchor, const QString& userText, const QString& logText);
void reportAnnotationFailure(QWidget* anchor, const AnnotationFailure& failure);

} // namespace vesk
