#pragma once

#include "capture/scroll/stitch/ScrollCapturePhase.h"

#include <QColor>
#include <QLabel>
#include <QWidget>

#include <functional>

class QPushButton;

namespace vesk {

namespace detail {
// A label that shows as much of its text as fits and ends it with an ellipsis, and never
// asks its layout for more width than it has.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    void setFullText(const QString& text);
    const QString& fullText() const { return m_full; }
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    QString m_full;
};
} // namespace detail

// The content of the panel of a running scroll capture: a spinner, one status line for
// the session's phase, and Continue (Space), Cancel (Esc) and Done (Enter). It knows nothing
// of the session: it shows a phase and reports the button the user pressed. GUI thread.
class ScrollControlPanelView : public QWidget {
    Q_OBJECT
public:
    using Callback = std::function<void(ScrollControlAction)>;

    // The buttons' faces: bezel colours of the system's palette of controls.
    static constexpr QRgb kGreen = qRgb(52, 199, 89);
    static constexpr QRgb kGray = qRgb(142, 142, 147);
    static constexpr QRgb kRed = qRgb(255, 59, 48);
    static constexpr int kSymbolSize = 11;
    static constexpr int kHintPixelSize = 10;
    static constexpr int kStatusPixelSize = 13;

    ScrollControlPanelView(const ScrollCapturePhase& phase, Callback callback, QWidget* parent = nullptr);

    // What the status line says for a phase.
    static QString statusText(const ScrollCapturePhase& phase);

    // A phase change: the status line, Continue's state and Done's tool tip.
    void update(const ScrollCapturePhase& phase);
    using QWidget::update;

    // Hands an action to the callback, when there is one.
    void send(ScrollControlAction action);

    detail::ElidedLabel* statusLabel() const { return m_statusLabel; }
    QPushButton* continueButton() const { return m_continueButton; }
    QPushButton* cancelButton() const { return m_cancelButton; }
    QPushButton* finishButton() const { return m_finishButton; }

private:
    void buildLayout(const ScrollCapturePhase& phase);
    QPushButton* makeButton(const char* symbol, const char* label, const char* hint, const QKeySequence& key,
                            ScrollControlAction action);
    void styleButton(QPushButton* button, QColor bezel, double hintAlpha);
    void setContinueEnabled(bool enabled);

    Callback m_callback;
    detail::ElidedLabel* m_statusLabel = nullptr;
    QPushButton* m_continueButton = nullptr;
    QPushButton* m_cancelButton = nullptr;
    QPushButton* m_finishButton = nullptr;
};

} // namespace vesk
