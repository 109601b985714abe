#pragma once

#include "inspector/ScanReviewModels.h"
#include "inspector/ScanReviewPresenter.h"

#include <QDialog>
#include <QImage>
#include <QPointer>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;

namespace vesk {

// A modal dialog shaped like an alert: the style's icon at the left, the message in bold,
// the informative text, an optional accessory widget and the buttons at the bottom right,
// the first of them the default (Return); Escape cancels.
class ScanAlertDialog final : public QDialog {
    Q_OBJECT

public:
    enum class Style { informational, warning };

    ScanAlertDialog(Style style, const QString& message, const QString& informative, QWidget* accessory,
                    const QStringList& buttons, QWidget* parent = nullptr);

    Style alertStyle() const { return m_style; }
    QLabel* messageLabel() const { return m_message; }
    QLabel* informativeLabel() const { return m_informative; }
    QList<QPushButton*> buttons() const { return m_buttons; }
    // The index of the button that ended the dialog; -1 for Escape or closing.
    int answer() const { return m_answer; }

private:
    Style m_style;
    QLabel* m_message;
    QLabel* m_informative;
    QList<QPushButton*> m_buttons;
    int m_answer = -1;
};

// The Smart Redact list: a scrolling column of ticked rows, one per finding, each with
// its kind's label in a 92-point column and the masked text cut in its middle.
class SmartRedactReviewView final : public QWidget {
    Q_OBJECT

public:
    explicit SmartRedactReviewView(SmartRedactReviewModel& model, QWidget* parent = nullptr);
    QScrollArea* scrollArea() const { return m_scroll; }
    QList<QCheckBox*> checkBoxes() const { return m_boxes; }

private:
    QScrollArea* m_scroll;
    QList<QCheckBox*> m_boxes;
};

// The Auto Simplify review: the scanned image with a box over every ticked object, and the
// list of objects with their colour, kind and confidence.
class SimplifyAutoReviewView final : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kPreviewSize{460, 238};

    SimplifyAutoReviewView(SimplifyAutoReviewModel& model, const QImage& image, QWidget* parent = nullptr);
    QWidget* preview() const { return m_preview; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QList<QCheckBox*> checkBoxes() const { return m_boxes; }
    QList<QLabel*> confidenceLabels() const { return m_confidences; }

private:
    QWidget* m_preview;
    QScrollArea* m_scroll;
    QList<QCheckBox*> m_boxes;
    QList<QLabel*> m_confidences;
};

// The dialogs the application shows for Smart Redact and Auto Simplify.
class ScanReviewDialogs final : public ScanReviewPresenter {
public:
    // The dialogs open over `parent`'s window; `parent` may go while one is open.
    explicit ScanReviewDialogs(QWidget* parent = nullptr) : m_parent(parent) {}

    void presentScanAlert(const QString& message, const QString& title) override;
    std::optional<std::vector<DetectedPII>> presentSmartRedactReview(const std::vector<DetectedPII>& findings) override;
    std::optional<std::vector<DetectedSimplifyObject>>
    presentSimplifyAutoReview(const std::vector<DetectedSimplifyObject>& objects, const QImage& image, bool weak) override;

private:
    QWidget* dialogParent() const;

    QPointer<QWidget> m_parent;
};

} // namespace vesk
