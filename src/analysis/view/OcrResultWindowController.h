#pragma once

#include "foundation/SteadyClock.h"

#include <QLabel>
#include <QObject>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QString>

#include <cstdint>
#include <functional>

namespace vesk {

// The one window of the application that shows a recognised text: the user corrects it,
// copies it, joins its lines, asks for another region ("Select Region...", with a rerun
// handler) or turns it into text layers ("Overlay", with an overlay handler). Made on the
// first show() and kept for the run; closing only hides it. GUI thread only.
class OcrResultWindowController final : public QObject {
    Q_OBJECT
public:
    using RerunHandler = std::function<void()>;
    using OverlayHandler = std::function<void(const QString& text)>;

    static constexpr int kWinW = 480;
    static constexpr int kWinH = 360;
    static constexpr int kWinMinW = 440;
    static constexpr int kWinMinH = 240;
    static constexpr int kPad = 14;
    static constexpr int kBtnSpacing = 8;
    static constexpr double kStatusFlashSec = 1.8;

    // The application's window, made on first use and never released.
    static OcrResultWindowController& shared();
    explicit OcrResultWindowController(TimerFactory& timers = SystemClock::shared(), QObject* parent = nullptr);
    ~OcrResultWindowController() override;

    // Shows `text` (replacing any edit) with the two handlers, each replacing the previous
    // one, also when absent. The first show builds the window and centres it; later ones
    // leave it where the user put it. Brings the window to the front and activates it.
    void show(const QString& text, RerunHandler rerunHandler = {}, OverlayHandler overlayHandler = {});
    // When the window exists: replaces the rerun handler and brings the window back to the
    // front, text and buttons as they are. Nothing before the first show().
    void updateRerunHandler(RerunHandler rerunHandler);

    // The button actions.
    void _copyClicked();
    void _regionClicked();
    void _overlayClicked();
    void _joinLinesClicked();
    void _closeClicked();

    // Null before the first show().
    QWidget* window() const { return m_window; }
    QPlainTextEdit* textView() const { return m_textView; }
    QLabel* statusLabel() const { return m_statusLabel; }
    QPushButton* regionButton() const { return m_regionButton; }
    QPushButton* overlayButton() const { return m_overlayButton; }
    QPushButton* copyButton() const { return m_copyButton; }
    QPushButton* joinLinesButton() const { return m_joinButton; }
    QPushButton* closeButton() const { return m_closeButton; }

    // User-perceived characters (grapheme clusters).
    static int characterCount(const QString& text);
    // The non-empty pieces between line feeds (a piece of spaces counts).
    static int lineCount(const QString& text);
    // The status line of a text: "No text recognized in image" or "N characters, M lines".
    static QString countsText(const QString& text);
    // Every line break turned into a space, runs of spaces into one, no space at either end.
    static QString joinedLines(const QString& text);

private:
    void buildWindow();
    void applyText(const QString& text);
    void updateButtonStates();
    void flashStatus(const QString& message);
    void bringToFront();

    TimerFactory& m_timers;
    QPointer<QWidget> m_window;
    QPointer<QPlainTextEdit> m_textView;
    QPointer<QLabel> m_statusLabel;
    QPointer<QPushButton> m_regionButton;
    QPointer<QPushButton> m_overlayButton;
    QPointer<QPushButton> m_joinButton;
    QPointer<QPushButton> m_closeButton;
    QPointer<QPushButton> m_copyButton;
    RerunHandler m_rerunHandler;
    OverlayHandler m_overlayHandler;
    // Each flash has its own number; only the newest one's restore goes through.
    std::uint64_t m_flashGeneration = 0;
};

} // namespace vesk
