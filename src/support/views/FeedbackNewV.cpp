/*
 * The sheet for filing a feedback ticket, built as a view over FeedbackVM. User edits go to the
 * model, and the model's change signals come back through syncFromModel, which updates the chips,
 * fields and submit button, and through updateBanner, which swaps the result banner. Since edits
 * and updates run in a circle, both directions avoid writing back a value that is already there.
 * Filing goes through submit(), whether by button or shortcut, and closing passes through done(),
 * which tells the presenter. The helper widgets draw themselves and hold just enough state for
 * that.
 */
#include "support/views/FeedbackNewV.h"

#include "foundation/Localization.h"
#include "support/tickets/FeedbackVM.h"
#include "support/views/FeedbackLook.h"
#include "support/views/HideScrollBackground.h"
#include "support/views/InlineMsgBanner.h"
#include "ui/HoverProminentStyle.h"
#include "ui/SymbolIcon.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace vesk {

// The order matters: entry i belongs to m_chips[i], and the constructor leaves the label at index
// 0 untranslated. `key` is the value stored in and compared with the model's category, so it must
// not be translated.
const std::array<FeedbackNewV::Category, 4> FeedbackNewV::kCategories = {{
    {"bug", "Bug", "ant.fill"},
    {"feature", "Feature", "lightbulb.fill"},
    {"question", "Question", "questionmark.circle.fill"},
    {"other", "Other", "ellipsis.circle.fill"},
}};

namespace {

using namespace std::chrono_literals;
constexpr auto kBannerDelay = 5000ms;

// One category: symbol and label on a rounded chip, accent-tinted while chosen.
class CategoryChip : public HoverPlainStyle {
public:
    CategoryChip(const QString& label, const QString& symbol, QWidget* parent)
        : HoverPlainStyle(label, parent), m_symbol(symbol) {
        setFont(feedback_look::sizedFont(font(), 12));
        // Reachable by Tab but not focused by a click, so choosing a category leaves the cursor in
        // the field being typed in.
        setFocusPolicy(Qt::TabFocus);
    }
    void setSelected(bool selected) {
        // syncFromModel calls this for each chip on every model change, typing included, so an
        // unchanged chip skips the repaint.
        if (m_selected == selected)
            return;
        m_selected = selected;
        update();
    }
    bool isSelected() const { return m_selected; }
    QSize sizeHint() const override {
        const int text = fontMetrics().horizontalAdvance(this->text());
        // Width is padding, symbol, gap, label, padding: a 30-pixel label gives 65. paintEvent
        // uses the same offsets, so both must change together.
        return {10 + 11 + 4 + text + 10, 6 + std::max(11, fontMetrics().height()) + 6};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(labelOpacity(isDown(), isHovered()));
        const QColor accent = feedback_look::accent(palette());
        const QColor background = m_selected ? feedback_look::withOpacity(accent, 0.15) : QColor(128, 128, 128, 26);
        const QColor foreground = m_selected ? accent : feedback_look::secondary(palette());
        feedback_look::fillRounded(painter, QRectF(rect()), 6, background);
        const int y = (height() - 11) / 2;
        painter.drawPixmap(10, y, feedback_look::symbol(m_symbol, 11, foreground, devicePixelRatioF()));
        painter.setPen(foreground);
        painter.setFont(font());
        // The label starts at 25, which is 10 + 11 + 4, and takes the rest of the width.
        painter.drawText(QRect(10 + 11 + 4, 0, width() - 25, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    QString m_symbol;
    bool m_selected = false;
};

// The details editor on its rounded box, with the placeholder lying under the editor.
class DetailsBox : public QWidget {
public:
    // Takes over both widgets, which the caller creates without a parent. The placeholder can be
    // seen beneath the editor because hideScrollBackground has made the editor's background
    // transparent.
    DetailsBox(QPlainTextEdit* editor, QLabel* placeholder, QWidget* parent) : QWidget(parent), m_editor(editor), m_placeholder(placeholder) {
        setMinimumHeight(120);
        editor->setParent(this);
        placeholder->setParent(this);
        placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeholder->lower();
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        m_editor->setGeometry(rect().adjusted(4, 4, -4, -4));
        // x = 8 lines up with the typed text: the editor's 4-pixel inset plus the text document's
        // default margin of 4. There is no layout here, so this handler alone places the two
        // children.
        m_placeholder->setGeometry(8, 10, width() - 16, m_placeholder->sizeHint().height());
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
        // The fill comes from this widget's own palette; the editor's Base is transparent.
        feedback_look::fillRounded(painter, box, 6, palette().color(QPalette::Base));
        painter.setPen(QPen(QColor(128, 128, 128, 51), 1));
        painter.drawRoundedRect(box, 6, 6);
    }

private:
    QPlainTextEdit* m_editor;
    QLabel* m_placeholder;
};

// Submit: the label and its key hint on the accent fill, or the small spinner while the
// ticket is being filed.
class SubmitButton : public HoverProminentStyle {
public:
    SubmitButton(const QColor& tint, QWidget* parent)
        : HoverProminentStyle(localized("Submit"), tint, parent), m_hint(localized("Ctrl+↩")),
          m_spinner(new FeedbackSpinner(FeedbackSpinner::kSmall, this)) {
        // Hidden explicitly, since a child would otherwise appear together with the button.
        m_spinner->hide();
    }
    void setBusy(bool busy) {
        m_busy = busy;
        // Visibility also drives the animation: the spinner's timer runs only between its show and
        // hide events.
        m_spinner->setVisible(busy);
        update();
    }
    bool isBusy() const { return m_busy; }
    // Measures the same texts, fonts and 4-pixel gap that paintEvent draws. It ignores m_busy, so
    // the button keeps its size when the spinner replaces the label.
    QSize sizeHint() const override {
        const QFont hint = feedback_look::sizedFont(font(), 10);
        const int width = fontMetrics().horizontalAdvance(text()) + 4 + QFontMetrics(hint).horizontalAdvance(m_hint);
        return {width + 2 * kHorizontalPadding, fontMetrics().height() + 2 * kVerticalPadding};
    }

protected:
    void resizeEvent(QResizeEvent*) override {
        QRect box(QPoint(), m_spinner->size());
        box.moveCenter(rect().center());
        m_spinner->setGeometry(box);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(isEnabled() ? fillOpacity(isDown(), isHovered()) : 0.45);
        feedback_look::fillRounded(painter, QRectF(rect()), kCornerRadius, tintColor());
        // The fill stays and the child spinner, centred by resizeEvent, stands in for the text.
        if (m_busy)
            return;
        painter.setOpacity(isEnabled() ? 1.0 : 0.7);
        const QFont hintFont = feedback_look::sizedFont(font(), 10);
        const int textWidth = fontMetrics().horizontalAdvance(text());
        const int total = textWidth + 4 + QFontMetrics(hintFont).horizontalAdvance(m_hint);
        // Centres label and hint as one block: in a 120-pixel button, a 40-pixel label and a
        // 36-pixel hint total 80, so the label starts at 20 and the hint at 64.
        int x = (width() - total) / 2;
        painter.setPen(Qt::white);
        painter.setFont(font());
        painter.drawText(QRect(x, 0, textWidth + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
        x += textWidth + 4;
        // On the accent fill the hint is a dimmed white: the palette's secondary grey would
        // not read there.
        painter.setPen(QColor(255, 255, 255, 180));
        painter.setFont(hintFont);
        painter.drawText(QRect(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, m_hint);
    }

private:
    QString m_hint;
    FeedbackSpinner* m_spinner;
    bool m_busy = false;
};

} // namespace

// Builds the widgets first, then connects the model, then calls syncFromModel and updateBanner
// once. Those two use the fields, chips and button without null checks, so they must not run
// earlier. The final calls also bring back a draft or a result the model already holds.
FeedbackNewV::FeedbackNewV(FeedbackVM& vm, TimerFactory& timers, std::function<void(bool)> setPresented, QWidget* parent)
    : QDialog(parent), m_vm(&vm), m_timers(timers), m_setPresented(std::move(setPresented)) {
    setWindowTitle(localized("New Feedback"));
    setWindowModality(Qt::WindowModal);
    setFixedSize(kWidth, kHeight);
    // Closing deletes the sheet, so it must be created with new, and pointers to it must not be
    // used after it closes.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);

    // Header: close, the title centred, a clear box as wide as the close side.
    auto* header = new QHBoxLayout;
    header->setContentsMargins(16, 12, 16, 12);
    m_close = new HoverPlainStyle(QString(), this);
    m_close->setIconSize(QSize(14, 14));
    m_close->setToolTip(localized("Close"));
    m_close->setAccessibleName(localized("Close"));
    QPalette closePalette = palette();
    closePalette.setColor(QPalette::ButtonText, feedback_look::secondary(palette()));
    // This symbolIcon takes a palette; it is not the feedback_look one, which takes a size and a
    // colour.
    m_close->setIcon(symbolIcon(QStringLiteral("xmark"), closePalette, QSize(14, 14)));
    // Must equal the spacing added at the other end of the header, or the title moves off centre.
    m_close->setFixedWidth(50);
    connect(m_close, &QAbstractButton::clicked, this, &QDialog::reject);
    auto* title = new QLabel(localized("New Feedback"), this);
    title->setFont(feedback_look::sizedFont(font(), 13, QFont::DemiBold));
    header->addWidget(m_close, 0, Qt::AlignLeft);
    header->addStretch(1);
    header->addWidget(title);
    header->addStretch(1);
    header->addSpacing(50);
    root->addLayout(header);
    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    QPalette dividerPalette = divider->palette();
    dividerPalette.setColor(QPalette::WindowText, QColor(128, 128, 128, 64));
    divider->setPalette(dividerPalette);
    root->addWidget(divider);

    auto* body = new QVBoxLayout;
    body->setContentsMargins(16, 16, 16, 16);
    body->setSpacing(12);
    auto* chips = new QHBoxLayout;
    chips->setSpacing(8);
    for (std::size_t i = 0; i < kCategories.size(); ++i) {
        const Category& category = kCategories[i];
        // "Bug" reads the same everywhere; the other labels are translated.
        const QString label = i == 0 ? QString::fromLatin1(category.label) : localized(category.label);
        auto* chip = new CategoryChip(label, QString::fromLatin1(category.symbol), this);
        // A click only changes the model; the chip is highlighted once categoryChanged leads to
        // syncFromModel. That also clears the previous chip, so no button group is needed.
        connect(chip, &QAbstractButton::clicked, this, [this, key = QString::fromLatin1(category.key)] { m_vm->setCategory(key); });
        chips->addWidget(chip);
        m_chips[i] = chip;
    }
    chips->addStretch(1);
    body->addLayout(chips);

    m_title = new QLineEdit(this);
    m_title->setPlaceholderText(localized("Title"));
    // textEdited is emitted for user edits but not for setText, so updates from syncFromModel do
    // not echo back to the model.
    connect(m_title, &QLineEdit::textEdited, this, [this](const QString& text) { m_vm->setTitle(text); });
    body->addWidget(m_title);

    m_details = new QPlainTextEdit;
    m_details->setFont(feedback_look::sizedFont(font(), 13));
    // Tab moves on to the next control instead of inserting a tab character.
    m_details->setTabChangesFocus(true);
    hideScrollBackground(m_details);
    m_placeholder = new QLabel(localized("Details"));
    m_placeholder->setFont(feedback_look::sizedFont(font(), 13));
    QPalette placeholderPalette = m_placeholder->palette();
    placeholderPalette.setColor(QPalette::WindowText, feedback_look::withOpacity(feedback_look::secondary(palette()), 0.6));
    m_placeholder->setPalette(placeholderPalette);
    connect(m_details, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_details->toPlainText();
        // Unlike textEdited, textChanged also fires for setPlainText; the comparison stops a model
        // update from being written back.
        if (text != m_vm->content())
            m_vm->setContent(text);
    });
    body->addWidget(new DetailsBox(m_details, m_placeholder, this), 1);

    auto* submitRow = new QHBoxLayout;
    submitRow->addStretch(1);
    m_submit = new SubmitButton(feedback_look::accent(palette()), this);
    connect(m_submit, &QAbstractButton::clicked, this, &FeedbackNewV::submit);
    submitRow->addWidget(m_submit);
    body->addLayout(submitRow);
    root->addLayout(body, 1);

    // Return and the keypad's Enter are different keys to Qt, hence two shortcuts. They work even
    // while the submit button is disabled, so submit() has to check canSubmit() itself.
    auto* send = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Return), this);
    send->setContext(Qt::WidgetWithChildrenShortcut);
    connect(send, &QShortcut::activated, this, &FeedbackNewV::submit);
    auto* sendEnter = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Enter), this);
    sendEnter->setContext(Qt::WidgetWithChildrenShortcut);
    connect(sendEnter, &QShortcut::activated, this, &FeedbackNewV::submit);

    // The list deduces one type, so a signal added here must have the same signature as the
    // others. isSubmittingChanged is in both lists because filing affects the button as well as
    // the banner.
    for (auto signal : {&FeedbackVM::categoryChanged, &FeedbackVM::titleChanged, &FeedbackVM::contentChanged,
                        &FeedbackVM::isSubmittingChanged})
        connect(m_vm, signal, this, &FeedbackNewV::syncFromModel);
    for (auto signal : {&FeedbackVM::showSuccessChanged, &FeedbackVM::errorMsgChanged, &FeedbackVM::isSubmittingChanged})
        connect(m_vm, signal, this, &FeedbackNewV::updateBanner);
    syncFromModel();
    updateBanner();
}

FeedbackNewV::~FeedbackNewV() = default;

// Throws std::out_of_range for an index outside 0 to 3; a negative one becomes a huge size_t and
// is caught too.
QAbstractButton* FeedbackNewV::chip(int index) const { return m_chips.at(std::size_t(index)); }

// Reads what the chips show, not the model. The result is -1 when the model's category matches
// none of the keys.
int FeedbackNewV::selectedChip() const {
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        if (static_cast<CategoryChip*>(m_chips[i])->isSelected())
            return int(i);
    return -1;
}

bool FeedbackNewV::canSubmit() const { return !m_vm->title().isEmpty() && !m_vm->content().isEmpty() && !m_vm->isSubmitting(); }

// Shared by the button and both shortcuts. A repeated Ctrl+Return during filing does nothing,
// because canSubmit() is false while isSubmitting() holds.
void FeedbackNewV::submit() {
    if (!canSubmit())
        return;
    // The filing belongs to the model: it runs to its end even when the sheet closes.
    m_vm->submitTicket();
}

// Brings every control in line with the model and can be called at any time. The text fields are
// written only when they differ: setting the same text again would move the cursor while the user
// types, and setPlainText would also drop the undo history.
void FeedbackNewV::syncFromModel() {
    for (std::size_t i = 0; i < m_chips.size(); ++i)
        static_cast<CategoryChip*>(m_chips[i])->setSelected(m_vm->category() == QLatin1String(kCategories[i].key));
    if (m_title->text() != m_vm->title())
        m_title->setText(m_vm->title());
    if (m_details->toPlainText() != m_vm->content())
        m_details->setPlainText(m_vm->content());
    m_placeholder->setVisible(m_vm->content().isEmpty());
    static_cast<SubmitButton*>(m_submit)->setBusy(m_vm->isSubmitting());
    m_submit->setEnabled(canSubmit());
}

// Works out which banner the model calls for and replaces the current one only if the kind
// changes. Success wins over an error, and an error is hidden while a filing runs, so trying again
// clears the old failure.
void FeedbackNewV::updateBanner() {
    BannerKind wanted = BannerKind::none;
    if (m_vm->showSuccess())
        wanted = BannerKind::success;
    else if (m_vm->errorMsg() && !m_vm->isSubmitting())
        wanted = BannerKind::error;

    if (wanted == m_bannerKind) {
        // The message is replaced in place, without a new slide-in and without restarting the
        // dismissal timer.
        if (wanted == BannerKind::error && m_banner)
            m_banner->setMessage(*m_vm->errorMsg());
        return;
    }
    // The old banner slides out and deletes itself. Clearing the pointer lets a new one appear
    // meanwhile.
    if (m_banner)
        m_banner->disappear();
    m_banner = nullptr;
    m_bannerKind = wanted;
    if (wanted == BannerKind::none)
        return;
    if (wanted == BannerKind::success) {
        // The callback resets the model rather than the banner; the banner goes when the model's
        // signal reaches updateBanner. The close button and the timeout both lead here.
        m_banner = new InlineMsgBanner(localized("Thank you for your feedback!"), false,
                                       [this] {
                                           m_vm->setShowSuccess(false);
                                           close();
                                       },
                                       kBannerDelay, m_timers, this);
    } else {
        m_banner = new InlineMsgBanner(*m_vm->errorMsg(), true, [this] { m_vm->setErrorMsg(std::nullopt); }, kBannerDelay,
                                       m_timers, this);
    }
    m_banner->appear();
    // The banner lies over the submit row: after a failure the button stays above it, so a
    // user can file again while the failure is still shown.
    if (wanted == BannerKind::error)
        for (QWidget* w = m_submit; w && w != this; w = w->parentWidget())
            if (w->parentWidget() == this)
                w->raise();
}

// Setting the flag before close() makes done() skip the presenter callback.
void FeedbackNewV::dismiss() {
    m_closing = true;
    close();
}

void FeedbackNewV::done(int result) {
    // However it closes (close button, Escape, the success banner, the window's own close),
    // the presenter's flag follows, once.
    if (!m_closing) {
        // Set before the callback, so that a presenter answering with dismiss() does not get
        // called a second time.
        m_closing = true;
        if (m_setPresented)
            m_setPresented(false);
    }
    // Last, because it hides the sheet and, with WA_DeleteOnClose, leads to its deletion.
    QDialog::done(result);
}

} // namespace vesk
