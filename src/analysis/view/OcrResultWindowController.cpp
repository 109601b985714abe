/*
 * Shows recognised text in one reusable window where it can be edited, copied, joined into a
 * single line or handed to caller-supplied handlers. show() stores the handlers, builds the
 * widgets if there is no window yet, fills in the text, sets the buttons from text and handlers,
 * then raises the window. The button slots read the text view at the moment of the click, so they
 * work on the user's edits and not on the string first passed in. The slots report through
 * flashStatus(), which borrows the status label for a while and then puts the counts back. Closing
 * or choosing a region only hides the window, so its text and handlers stay until they are
 * replaced.
 */
#include "analysis/view/OcrResultWindowController.h"

#include "foundation/AppLogger.h"
#include "foundation/Localization.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QVBoxLayout>

#include <chrono>

namespace vesk {
namespace {

constexpr int kTextFontPx = 13;
constexpr int kStatusFontPx = 11;
constexpr int kTextInset = 6;
constexpr int kStatusGap = 6;
constexpr int kButtonRowGap = 8;

// The window itself: Return that the text view leaves alone (it takes Return to break
// lines) presses the default button, Copy All.
class ResultWindow final : public QWidget {
public:
    std::function<void()> onReturn;

protected:
    // A plain QWidget has no default-button handling of its own, as a QDialog does, so Return and
    // the keypad's Enter are routed by hand. Without a callback the key takes the normal path.
    void keyPressEvent(QKeyEvent* event) override {
        if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && onReturn) {
            onReturn();
            return;
        }
        QWidget::keyPressEvent(event);
    }
};

} // namespace

OcrResultWindowController& OcrResultWindowController::shared() {
    // Never released: the window lives as long as the application.
    static auto* controller = new OcrResultWindowController;
    return *controller;
}

OcrResultWindowController::OcrResultWindowController(TimerFactory& timers, QObject* parent)
    : QObject(parent), m_timers(timers) {}

// The window has no parent, so it is deleted here and takes its child widgets with it. The
// QPointer reads null if the window is already gone, and deleting null does nothing.
OcrResultWindowController::~OcrResultWindowController() { delete m_window.data(); }

// ----- Counting and joining ------------------------------------------------------------------

int OcrResultWindowController::characterCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    // toNextBoundary() returns -1 past the end, which ends the loop; empty text gives 0. An "e"
    // followed by a combining accent counts once, and line breaks count too: "ab\ncd" gives 5.
    while (finder.toNextBoundary() > 0)
        ++count;
    return count;
}

int OcrResultWindowController::lineCount(const QString& text) {
    int count = 0;
    // Blank lines and a trailing line feed leave empty pieces, which add nothing: "a\n\nb\n"
    // splits into "a", "", "b", "" and gives 2.
    for (const QStringView piece : QStringView(text).split(QLatin1Char('\n')))
        count += piece.isEmpty() ? 0 : 1;
    return count;
}

QString OcrResultWindowController::countsText(const QString& text) {
    if (text.isEmpty())
        return localized("No text recognized in image");
    return localized("%1 characters, %2 lines").arg(characterCount(text)).arg(lineCount(text));
}

QString OcrResultWindowController::joinedLines(const QString& text) {
    QString spaced = text;
    spaced.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    spaced.replace(QLatin1Char('\n'), QLatin1Char(' '));
    spaced.replace(QLatin1Char('\r'), QLatin1Char(' '));
    // Skipping empty parts is what collapses runs and trims both ends: "a\r\n b\n\nc " becomes "a
    // b  c " above and "a b c" here. Only the space character separates, so tabs stay.
    return spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts).join(QLatin1Char(' '));
}

// ----- The window ------------------------------------------------------------------------

void OcrResultWindowController::buildWindow() {
    auto* window = new ResultWindow;
    window->onReturn = [this] { _copyClicked(); };
    window->setWindowTitle(localized("OCR Result"));
    // This call replaces the whole set of flags, so a title bar button that is not named here is
    // not asked for.
    window->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::WindowMaximizeButtonHint);
    window->setMinimumSize(kWinMinW, kWinMinH);
    window->resize(kWinW, kWinH);

    m_textView = new QPlainTextEdit(window);
    m_textView->setUndoRedoEnabled(true);
    m_textView->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_textView->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_textView->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QFont textFont = QApplication::font();
    textFont.setPixelSize(kTextFontPx);
    m_textView->setFont(textFont);
    m_textView->document()->setDocumentMargin(kTextInset);

    m_statusLabel = new QLabel(window);
    QFont statusFont = QApplication::font();
    statusFont.setPixelSize(kStatusFontPx);
    m_statusLabel->setFont(statusFont);
    QPalette statusPalette = m_statusLabel->palette();
    statusPalette.setColor(QPalette::WindowText, statusPalette.color(QPalette::PlaceholderText));
    m_statusLabel->setPalette(statusPalette);

    auto button = [window](const char* title, const char* tooltip) {
        auto* b = new QPushButton(localized(title), window);
        // Auto-default would let whichever button has the focus claim Return; only Copy All is
        // made the default.
        b->setAutoDefault(false);
        if (tooltip)
            b->setToolTip(localized(tooltip));
        return b;
    };
    m_copyButton = button("Copy All", nullptr);
    m_copyButton->setDefault(true);
    m_regionButton = button("Select Region...", nullptr);
    m_overlayButton = button("Overlay", "Create editable text layers over recognized image text");
    m_joinButton = button("Join Lines", "Replace newlines with spaces (Ctrl+Z to undo)");
    m_closeButton = button("Close", nullptr);
    // A hidden "Select Region..." keeps its room, so "Overlay" stays where it was.
    QSizePolicy keepRoom = m_regionButton->sizePolicy();
    keepRoom.setRetainSizeWhenHidden(true);
    m_regionButton->setSizePolicy(keepRoom);
    connect(m_copyButton, &QPushButton::clicked, this, &OcrResultWindowController::_copyClicked);
    connect(m_regionButton, &QPushButton::clicked, this, &OcrResultWindowController::_regionClicked);
    connect(m_overlayButton, &QPushButton::clicked, this, &OcrResultWindowController::_overlayClicked);
    connect(m_joinButton, &QPushButton::clicked, this, &OcrResultWindowController::_joinLinesClicked);
    connect(m_closeButton, &QPushButton::clicked, this, &OcrResultWindowController::_closeClicked);
    // A shortcut on the window works while the text view has the focus, but only when Qt regards
    // the window as active, which bringToFront() sees to.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), window);
    connect(escape, &QShortcut::activated, this, &OcrResultWindowController::_closeClicked);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(kBtnSpacing);
    buttons->addWidget(m_regionButton);
    buttons->addWidget(m_overlayButton);
    buttons->addStretch(1);
    buttons->addWidget(m_joinButton);
    buttons->addWidget(m_closeButton);
    buttons->addWidget(m_copyButton);

    auto* column = new QVBoxLayout(window);
    column->setContentsMargins(kPad, kPad, kPad, kPad);
    column->setSpacing(0);
    column->addWidget(m_textView, 1);
    column->addSpacing(kStatusGap);
    column->addWidget(m_statusLabel);
    column->addSpacing(kButtonRowGap);
    column->addLayout(buttons);

    // From here on show() and updateRerunHandler() take the window as built, so every widget must
    // exist by now.
    m_window = window;
}

void OcrResultWindowController::show(const QString& text, RerunHandler rerunHandler, OverlayHandler overlayHandler) {
    m_rerunHandler = std::move(rerunHandler);
    m_overlayHandler = std::move(overlayHandler);
    // Taken before buildWindow(), which sets m_window; the centring below still needs the answer.
    const bool first = !m_window;
    if (first)
        buildWindow();
    // The text goes in before the button states, because updateButtonStates() reads the text view
    // to decide whether Overlay is enabled.
    applyText(text);
    updateButtonStates();
    if (first) {
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            // Half the initial size is taken off the centre: on a free area of 1920 x 1080 at the
            // origin, (959, 539) less (240, 180) puts the window at (719, 359).
            m_window->move(area.center() - QPoint(kWinW / 2, kWinH / 2));
        }
    }
    bringToFront();
}

void OcrResultWindowController::updateRerunHandler(RerunHandler rerunHandler) {
    if (!m_window)
        return;
    m_rerunHandler = std::move(rerunHandler);
    bringToFront();
}

// Needs an existing window; both callers make sure of it. show() comes first because
// windowHandle() is null until the native window has been created.
void OcrResultWindowController::bringToFront() {
    m_window->show();
    m_window->raise();
    m_window->activateWindow();
    // A window hidden while it had the focus stays Qt's focus window, so the focus the
    // window manager gives it back changes nothing for Qt and the widgets would never be
    // activated again (keys such as Escape would go nowhere). Activate them here.
    if (QGuiApplication::focusWindow() == m_window->windowHandle() && QApplication::activeWindow() != m_window)
        QApplication::setActiveWindow(m_window);
}

void OcrResultWindowController::applyText(const QString& text) {
    // setPlainText() also clears the undo history, so Ctrl+Z cannot bring back the previous
    // result.
    m_textView->setPlainText(text);
    m_statusLabel->setText(countsText(text));
}

void OcrResultWindowController::updateButtonStates() {
    const bool canRerun = bool(m_rerunHandler);
    m_regionButton->setVisible(canRerun);
    m_regionButton->setEnabled(canRerun);
    m_overlayButton->setVisible(bool(m_overlayHandler));
    // With a handler but no text, Overlay stays visible and greyed out.
    m_overlayButton->setEnabled(bool(m_overlayHandler) && !m_textView->toPlainText().isEmpty());
}

void OcrResultWindowController::flashStatus(const QString& message) {
    m_statusLabel->setText(message);
    const std::uint64_t generation = ++m_flashGeneration;
    const auto delay = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(kStatusFlashSec));
    m_timers.singleShot(delay, this, [this, generation, message] {
        // With flashes at 0 s and 1 s, the first timer fires at 1.8 s, finds a newer generation
        // and leaves the label alone; the second restores it at 2.8 s. The text comparison covers
        // a show() in between, which has already written new counts.
        if (generation != m_flashGeneration || !m_statusLabel || !m_textView || m_statusLabel->text() != message)
            return;
        // Counted afresh, so edits made during the flash are included.
        m_statusLabel->setText(countsText(m_textView->toPlainText()));
    });
}

// ----- Actions ------------------------------------------------------------------------------

void OcrResultWindowController::_copyClicked() {
    if (!m_textView)
        return;
    // The whole text is copied, whatever part of it is selected.
    const QString text = m_textView->toPlainText();
    QGuiApplication::clipboard()->setText(text, QClipboard::Clipboard);
    AppLogger::log(QStringLiteral("[OCR] Copy All: %1 chars").arg(characterCount(text)));
    flashStatus(localized("Copied to clipboard"));
}

void OcrResultWindowController::_regionClicked() {
    if (!m_rerunHandler)
        return;
    // Hidden before the handler runs; the window comes back with the next show() or
    // updateRerunHandler().
    if (m_window)
        m_window->hide();
    // A copy: the handler may replace itself while it runs.
    const RerunHandler handler = m_rerunHandler;
    handler();
}

void OcrResultWindowController::_overlayClicked() {
    if (!m_overlayHandler)
        return;
    // A copy here too: a handler that calls show() would otherwise replace the function object
    // while it is running.
    const OverlayHandler handler = m_overlayHandler;
    handler(m_textView ? m_textView->toPlainText() : QString());
    flashStatus(localized("Text layers added"));
}

void OcrResultWindowController::_joinLinesClicked() {
    if (!m_textView)
        return;
    const QString text = m_textView->toPlainText();
    if (text.isEmpty())
        return;
    // Text without a line break is left untouched, even where joinedLines() would have collapsed
    // double spaces.
    if (!text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r'))) {
        flashStatus(localized("Already single line"));
        return;
    }
    const QString joined = joinedLines(text);
    // One edit block: Ctrl+Z brings the line breaks back in one step.
    QTextCursor cursor(m_textView->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    // Inserting over a selection first removes it, so this replaces the whole document and, unlike
    // setPlainText(), keeps the undo history.
    cursor.insertText(joined);
    cursor.endEditBlock();
    flashStatus(localized("Joined to single line"));
    AppLogger::log(QStringLiteral("[OCR] Join Lines: %1 -> %2 chars").arg(characterCount(text)).arg(characterCount(joined)));
}

void OcrResultWindowController::_closeClicked() {
    if (m_window)
        m_window->hide();
}

} // namespace vesk

#include "moc_OcrResultWindowController.cpp"
