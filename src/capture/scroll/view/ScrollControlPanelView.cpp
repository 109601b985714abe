/*
 * Lays out the controls shown during a scroll capture, a status line with a turning wheel above
 * three buttons, and reports clicks through one callback. The constructor runs buildLayout, which
 * creates the label and buttons that update() later adjusts for each new phase. Clicks travel the
 * other way, from the handler set in makeButton through send() to the callback.
 */
#include "capture/scroll/view/ScrollControlPanelView.h"

#include "foundation/Localization.h"
#include "ui/SymbolIcon.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <cmath>

namespace vesk {
namespace detail {

// The full text is kept apart from the shortened one on display, so a label that grows wider can
// show more again. Assistive tools get the uncut text as the name.
void ElidedLabel::setFullText(const QString& text) {
    m_full = text;
    setAccessibleName(text);
    refresh();
}

// Both hints report no width, so a long status neither widens the panel nor stops the label from
// shrinking, and the text set during a resize cannot ask for another width.
QSize ElidedLabel::minimumSizeHint() const { return QSize(0, QLabel::minimumSizeHint().height()); }
QSize ElidedLabel::sizeHint() const { return QSize(0, QLabel::sizeHint().height()); }

void ElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    refresh();
}

void ElidedLabel::refresh() { setText(fontMetrics().elidedText(m_full, Qt::ElideRight, std::max(0, contentsRect().width()))); }

namespace {

// The small turning wheel that tells the user the capture is working.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent) : QWidget(parent) {
        setFixedSize(16, 16);
        m_turn.setStartValue(0.0);
        m_turn.setEndValue(1.0);
        m_turn.setDuration(1000);
        // -1 repeats without end: the wheel makes one turn a second for as long as the widget
        // lives, whatever the phase.
        m_turn.setLoopCount(-1);
        connect(&m_turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            // 0.3 gives 2.4, so step 2; the end value 1.0 gives 8, which the remainder brings back
            // to 0.
            const int step = int(value.toDouble() * kSpokes) % kSpokes;
            // Repaints eight times a turn rather than on every tick of the animation.
            if (step != m_step) {
                m_step = step;
                QWidget::update();
            }
        });
        m_turn.start();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.translate(width() / 2.0, height() / 2.0);
        const QColor base = palette().color(QPalette::WindowText);
        for (int i = 0; i < kSpokes; ++i) {
            // The spoke at the head is darkest; the ones behind it fade.
            const int age = (m_step - i + kSpokes) % kSpokes;
            QColor c = base;
            // With the head at step 2, spoke 2 has age 0 and is opaque, while spoke 3 has age (2 -
            // 3 + 8) % 8 = 7 and an alpha of about 0.26. Adding kSpokes keeps the remainder from
            // going negative.
            c.setAlphaF(1.0 - 0.85 * age / double(kSpokes));
            p.setPen(QPen(c, 1.8, Qt::SolidLine, Qt::RoundCap));
            const double angle = 2 * M_PI * i / kSpokes;
            // Sine for x and negated cosine for y put spoke 0 at the top and count clockwise. The
            // outer end at 7 plus half the pen, 0.9, stays within the 8 pixels from centre to
            // edge.
            p.drawLine(QPointF(std::sin(angle) * 3.5, -std::cos(angle) * 3.5), QPointF(std::sin(angle) * 7, -std::cos(angle) * 7));
        }
    }

private:
    static constexpr int kSpokes = 8;
    QVariantAnimation m_turn;
    int m_step = 0;
};

} // namespace
} // namespace detail

ScrollControlPanelView::ScrollControlPanelView(const ScrollCapturePhase& phase, Callback callback, QWidget* parent)
    : QWidget(parent), m_callback(std::move(callback)) {
    buildLayout(phase);
}

QString ScrollControlPanelView::statusText(const ScrollCapturePhase& phase) {
    switch (phase.kind) {
    case ScrollCapturePhase::Kind::capturing: return localized("Capturing current view…");
    case ScrollCapturePhase::Kind::scrolling: return localized("Scrolling…");
    case ScrollCapturePhase::Kind::comparing: return localized("Comparing images…");
    case ScrollCapturePhase::Kind::stitching: return localized("Stitching image…");
    case ScrollCapturePhase::Kind::completionPending:
        // The number goes in after translation, so each language can place it where its sentence
        // needs it.
        return localized("Scroll complete · stitching in %d s").replace(QLatin1String("%d"), QString::number(phase.secondsRemaining));
    }
    return {};
}

void ScrollControlPanelView::buildLayout(const ScrollCapturePhase& phase) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(8);

    auto* statusRow = new QHBoxLayout;
    statusRow->setSpacing(8);
    statusRow->addWidget(new detail::Spinner(this), 0, Qt::AlignVCenter);
    m_statusLabel = new detail::ElidedLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("status"));
    QFont font = m_statusLabel->font();
    font.setPixelSize(kStatusPixelSize);
    font.setWeight(QFont::Medium);
    m_statusLabel->setFont(font);
    // Set after the font, because the shortening measures with the label's current font. The first
    // real width arrives with the layout, and resizeEvent then shortens the text again.
    m_statusLabel->setFullText(statusText(phase));
    // The label asks for no width of its own, so this stretch is what gives it the rest of the
    // row.
    statusRow->addWidget(m_statusLabel, 1);
    column->addLayout(statusRow);

    m_continueButton = makeButton("arrow.down", "Continue Scrolling", "Space", QKeySequence(Qt::Key_Space),
                                  ScrollControlAction::continueScrolling);
    m_cancelButton = makeButton("xmark", "Cancel", "Esc", QKeySequence(Qt::Key_Escape), ScrollControlAction::cancel);
    m_finishButton = makeButton("checkmark", "Done", "Enter", QKeySequence(Qt::Key_Return), ScrollControlAction::finish);
    styleButton(m_cancelButton, QColor(kRed), 0.9);
    styleButton(m_finishButton, palette().color(QPalette::Highlight), 0.9);
    // Needs m_continueButton to exist, and gives it its first style, which is why only the other
    // two are styled above. It starts disabled whatever the phase passed in; update() can enable
    // it.
    setContinueEnabled(false);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(8);
    buttons->addStretch(1);
    buttons->addWidget(m_continueButton);
    buttons->addWidget(m_cancelButton);
    buttons->addWidget(m_finishButton);
    column->addLayout(buttons);
    column->addStretch(1);
}

// The button's face shows the key hint; the label goes to the tooltip and the accessible name. The
// object name is the untranslated label, so it stays the same in every language and also when
// update() renames the finish button.
QPushButton* ScrollControlPanelView::makeButton(const char* symbol, const char* label, const char* hint, const QKeySequence& key,
                                                ScrollControlAction action) {
    auto* button = new QPushButton(this);
    button->setObjectName(QString::fromLatin1(label));
    QPalette white = button->palette();
    // This palette only colours the icon and is not set on the button, whose text colour comes
    // from styleButton.
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        white.setColor(group, QPalette::ButtonText, Qt::white);
    button->setIcon(symbolIcon(QString::fromLatin1(symbol), white, QSize(kSymbolSize, kSymbolSize)));
    button->setIconSize(QSize(kSymbolSize, kSymbolSize));
    button->setText(localized(hint));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(kHintPixelSize);
    mono.setWeight(QFont::Medium);
    button->setFont(mono);
    button->setToolTip(localized(label));
    button->setAccessibleName(localized(label));
    button->setAccessibleDescription(localized(hint));
    // Acts only while the panel is the active window, which it never becomes on its own:
    // the service's key monitors take Space, Enter and Esc everywhere else.
    button->setShortcut(key);
    // Without focus, a click or Tab cannot leave a button selected for a later Space to press.
    button->setFocusPolicy(Qt::NoFocus);
    connect(button, &QPushButton::clicked, this, [this, action] { send(action); });
    return button;
}

// Each call replaces the whole style sheet, so both colours are passed every time. It has no rule
// for the disabled state, so setContinueEnabled supplies the gray and the fainter text itself. The
// bezel's alpha is dropped; the text keeps its own as #AARRGGBB.
void ScrollControlPanelView::styleButton(QPushButton* button, QColor bezel, double hintAlpha) {
    QColor text(Qt::white);
    text.setAlphaF(hintAlpha);
    button->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; color: %2; border: none; border-radius: 5px;"
                                         " padding: 3px 8px; }")
                              .arg(bezel.name(), text.name(QColor::HexArgb)));
}

void ScrollControlPanelView::setContinueEnabled(bool enabled) {
    m_continueButton->setEnabled(enabled);
    styleButton(m_continueButton, QColor(enabled ? kGreen : kGray), enabled ? 0.9 : 0.65);
}

// Only completionPending enables continuing and turns Done into Submit, in the tooltip and
// accessible name but not on the button's face. Any other phase sets both back, so phases may
// arrive in any order.
void ScrollControlPanelView::update(const ScrollCapturePhase& phase) {
    m_statusLabel->setFullText(statusText(phase));
    const bool review = phase.kind == ScrollCapturePhase::Kind::completionPending;
    setContinueEnabled(review);
    const QString done = review ? localized("Submit") : localized("Done");
    m_finishButton->setToolTip(done);
    m_finishButton->setAccessibleName(done);
}

// An empty callback is allowed; clicks then do nothing.
void ScrollControlPanelView::send(ScrollControlAction action) {
    if (m_callback)
        m_callback(action);
}

} // namespace vesk

#include "moc_ScrollControlPanelView.cpp"
