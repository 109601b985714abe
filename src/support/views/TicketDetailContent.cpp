/*
 * Shows one ticket's conversation on a stack of three pages: a spinner, a failure notice, and the
 * scrolled ticket with the reply composer under it. The signals of the FeedbackVM lead to methods
 * that read the model afresh, so a changed detail discards the whole scrolled body and builds a
 * new one, while the composer is built once and survives. Reply text travels both ways between
 * editor and model, and a comparison on each side ends the loop. The local widgets keep the layout
 * of very long texts cheap and paint the rounded backgrounds.
 */
#include "support/views/TicketDetailContent.h"

#include "foundation/Localization.h"
#include "support/tickets/FeedbackVM.h"
#include "support/views/FeedbackLook.h"
#include "support/views/HideScrollBackground.h"
#include "support/views/TicketDisplay.h"
#include "ui/HoverPlainStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedLayout>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>

namespace vesk {
namespace {

using feedback_look::secondary;

// The format is set before the text, so Qt never gets to guess whether a service text is markup.
// `parent` may be null when the caller hands the label to an owner afterwards, as makeComposer()
// does with the placeholder.
QLabel* plainLabel(const QString& text, const QFont& f, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(f);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// `parent` must not be null here: its device pixel ratio decides how finely the symbol is
// rendered. The fixed size keeps a layout from stretching the label beyond the symbol.
QLabel* iconLabel(const QString& symbol, int size, const QColor& color, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setPixmap(feedback_look::symbol(symbol, size, color, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// One line of service text, elided at the right; the label's text stays whole.
class ElidedLabel : public QLabel {
public:
    using QLabel::QLabel;
    // A minimum width of 0 lets the row squeeze the title below its full length. With QLabel's own
    // minimum, a long title would force the header card wider than the panel.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }
    // Measures at most 200 characters and asks for at most 400 pixels, so an enormous title costs
    // no more than a long one. A title 120 pixels wide asks for 120, one of 950 asks for 400 and
    // is elided to whatever width it gets.
    QSize sizeHint() const override {
        return {std::min(fontMetrics().horizontalAdvance(text().left(200)), 400), fontMetrics().height()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        painter.drawText(rect(), Qt::AlignLeft | Qt::AlignVCenter, feedback_look::oneLine(text(), fontMetrics(), width()));
    }
};

// Word-wrapped service text that may be very long (a comment of 200,000 characters): its
// size hints are measured once per width on a document of its own, instead of QLabel's
// several layouts of the whole text (among them one at width 0) on every layout pass.
class WrappedLabel : public QLabel {
public:
    explicit WrappedLabel(QWidget* parent) : QLabel(parent) {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    // The label paints the text and the private document only measures it, so both must receive
    // it. Calling QLabel's setText() directly would leave the document and the cached sizes on the
    // previous text. The margin is set to 0 because a QTextDocument otherwise adds its own border
    // to every height.
    void setPlainText(const QString& text) {
        setText(text);
        m_document.setPlainText(text);
        m_document.setDocumentMargin(0);
        m_heights.clear();
        m_natural = -1;
    }
    // heightForWidth() expects the outer width and takes the margins off itself, so they are added
    // first. With a natural width of 120 and side margins of 10, it is asked for 140 and lays the
    // text out at 120.
    QSize sizeHint() const override {
        const QMargins m = contentsMargins();
        return {naturalWidth() + m.left() + m.right(), heightForWidth(naturalWidth() + m.left() + m.right())};
    }
    // Small enough that a row can always narrow the text and make it wrap: with side margins of
    // 10, a text 300 wide still accepts 80, and one 15 wide asks for 35.
    QSize minimumSizeHint() const override {
        const QMargins m = contentsMargins();
        return {std::min(naturalWidth(), 60) + m.left() + m.right(), fontMetrics().height() + m.top() + m.bottom()};
    }
    bool hasHeightForWidth() const override { return true; }
    // Answers from the cache where it can; otherwise it lays out the whole text once at this width
    // and keeps the result. Both the width and the height include the margins.
    int heightForWidth(int width) const override {
        if (const auto it = m_heights.constFind(width); it != m_heights.constEnd())
            return *it;
        const QMargins m = contentsMargins();
        m_document.setDefaultFont(font());
        // The floor of 1 matters for widths smaller than the margins: 15 less 20 would give -5,
        // and QTextDocument takes a negative text width as no wrapping at all.
        m_document.setTextWidth(std::max(1, width - m.left() - m.right()));
        // Rounded up, since dropping a fraction of a pixel could clip the last line.
        const int height = int(std::ceil(m_document.size().height())) + m.top() + m.bottom();
        // Dragging a window edge asks for a new width at each step. The cache holds 17 widths at
        // most; the next new one empties it and starts over.
        if (m_heights.size() > 16)
            m_heights.clear();
        m_heights.insert(width, height);
        return height;
    }

protected:
    // The cached sizes go before QLabel handles the change, so a hint asked for meanwhile is
    // already measured in the new font.
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange)
            m_heights.clear(), m_natural = -1;
        QLabel::changeEvent(event);
    }

private:
    // The width of the longest line, measured on at most a line's worth of characters:
    // anything longer wraps at whatever width the row offers.
    int naturalWidth() const {
        // Only a negative value means "not measured yet"; even an empty text measures 1, because
        // of the extra pixel below.
        if (m_natural >= 0)
            return m_natural;
        constexpr int kMaxWidth = 4000;
        int widest = 0;
        for (const QStringView line : QStringView(text()).split(u'\n')) {
            // The advance is a whole number, so the extra pixel keeps a line that was rounded down
            // from wrapping at its own natural width.
            widest = std::max(widest, fontMetrics().horizontalAdvance(line.left(400).toString()) + 1);
            // Past this point the exact width no longer matters and the remaining lines are not
            // read. A line of 401 characters gives 4000 whatever its letters; one of 300
            // characters at 7 pixels each gives 2101.
            if (line.size() > 400 || widest >= kMaxWidth) {
                widest = kMaxWidth;
                break;
            }
        }
        m_natural = widest;
        return m_natural;
    }

    // Mutable because the const size hints fill these on demand. The document is never shown.
    mutable QTextDocument m_document;
    mutable QHash<int, int> m_heights;
    mutable int m_natural = -1;
};

// The coloured dot of a ticket's status.
class StatusDot : public QWidget {
public:
    StatusDot(const QColor& color, QWidget* parent) : QWidget(parent), m_color(color) { setFixedSize(8, 8); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(m_color);
        painter.drawEllipse(QRectF(rect()));
    }

private:
    QColor m_color;
};

// A text on a rounded background: the status pill and the comment bubbles.
template <typename Base>
class BackedLabel : public Base {
public:
    // `Base` is a parameter so that the one-line pill (QLabel) and the wrapped bubbles
    // (WrappedLabel) share this painting; it must be constructible from a parent alone.
    BackedLabel(const QColor& background, qreal radius, QWidget* parent) : Base(parent), m_background(background), m_radius(radius) {}

protected:
    void paintEvent(QPaintEvent* event) override {
        {
            // The inner scope ends this painter before the base class opens its own: Qt allows
            // only one active painter on a widget. The background has to come first, or it would
            // cover the text.
            QPainter painter(this);
            painter.setRenderHint(QPainter::Antialiasing);
            feedback_look::fillRounded(painter, QRectF(this->rect()), m_radius, m_background);
        }
        Base::paintEvent(event);
    }

private:
    QColor m_background;
    qreal m_radius;
};

// Places the editor over its placeholder inside the rounded reply box.
class ReplyBox : public RoundedBox {
public:
    // Both children arrive without a parent from makeComposer() and belong to the box from here
    // on. lower() follows setParent() because a newly adopted child lands on top. The placeholder
    // lets the mouse through, so a click on it never gets stuck there.
    ReplyBox(QPlainTextEdit* editor, QLabel* placeholder, QWidget* parent)
        : RoundedBox(QPalette::Base, 16, parent), m_editor(editor), m_placeholder(placeholder) {
        editor->setParent(this);
        placeholder->setParent(this);
        placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);
        placeholder->lower();
    }

protected:
    // The editor is inset by 4 above and below, the 8 pixels that fitEditor() adds to the box. The
    // placeholder lies 4 further in on each axis, which is the default margin of a text document,
    // so it starts where the first typed letter will.
    void resizeEvent(QResizeEvent*) override {
        m_editor->setGeometry(rect().adjusted(8, 4, -8, -4));
        m_placeholder->setGeometry(12, 8, width() - 24, m_placeholder->sizeHint().height());
    }

private:
    QPlainTextEdit* m_editor;
    QLabel* m_placeholder;
};

} // namespace

// Requests no load itself; it shows whatever the model holds now and follows its signals. The two
// calls at the end give the first display, and they need the pages and the composer complete,
// because the pointers to those have no initial value.
TicketDetailContent::TicketDetailContent(FeedbackVM& vm, const QString& ticketUuid, QWidget* parent)
    : QWidget(parent), m_vm(vm), m_ticketUuid(ticketUuid) {
    m_stack = new QStackedLayout(this);
    m_spinnerPage = makeCenteredSpinner(this);
    m_stack->addWidget(m_spinnerPage);

    m_failedPage = new QWidget(this);
    auto* failed = new QVBoxLayout(m_failedPage);
    failed->setSpacing(8);
    failed->addStretch(1);
    failed->addWidget(iconLabel(QStringLiteral("exclamationmark.triangle"), 24, ticketStatusColor(QStringLiteral("pending"), palette()),
                                m_failedPage),
                      0, Qt::AlignHCenter);
    failed->addWidget(plainLabel(localized("Loading failed"), feedback_look::sizedFont(this->font(), 12), secondary(palette()), m_failedPage), 0, Qt::AlignHCenter);
    failed->addStretch(1);
    m_stack->addWidget(m_failedPage);

    m_ticketPage = new QWidget(this);
    auto* ticket = new QVBoxLayout(m_ticketPage);
    ticket->setContentsMargins(0, 0, 0, 0);
    ticket->setSpacing(0);
    m_scroll = new QScrollArea(m_ticketPage);
    // The body takes the width of the viewport, so long texts wrap to it and the view needs no
    // horizontal scrolling.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->viewport()->setAutoFillBackground(false);
    ticket->addWidget(m_scroll, 1);
    ticket->addWidget(makeComposer());
    m_stack->addWidget(m_ticketPage);

    connect(&m_vm, &FeedbackVM::isLoadingDetailChanged, this, &TicketDetailContent::updateState);
    connect(&m_vm, &FeedbackVM::ticketDetailChanged, this, &TicketDetailContent::rebuildTicket);
    connect(&m_vm, &FeedbackVM::newCommentChanged, this, &TicketDetailContent::updateComposer);
    connect(&m_vm, &FeedbackVM::isAddingCommentChanged, this, &TicketDetailContent::updateComposer);
    rebuildTicket();
    updateComposer();
}

QWidget* TicketDetailContent::makeComposer() {
    auto* composer = new RoundedBox(QPalette::Window, 0, m_ticketPage);
    auto* row = new QHBoxLayout(composer);
    row->setContentsMargins(12, 8, 12, 8);
    row->setSpacing(8);

    // Created without a parent, as is the placeholder; ReplyBox adopts both.
    m_editor = new QPlainTextEdit;
    m_editor->setFont(feedback_look::sizedFont(this->font(), 13));
    m_editor->setTabChangesFocus(true);
    hideScrollBackground(m_editor);
    m_placeholder = plainLabel(localized("Type a reply... (Ctrl+Enter)"), feedback_look::sizedFont(this->font(), 13),
                               feedback_look::withOpacity(secondary(palette()), 0.6), nullptr);
    auto* box = new ReplyBox(m_editor, m_placeholder, composer);
    row->addWidget(box, 1, Qt::AlignBottom);
    connect(m_editor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = m_editor->toPlainText();
        // textChanged also fires when updateComposer() puts the model's text into the editor. The
        // comparison keeps that text from being sent straight back to the model.
        if (text != m_vm.newComment())
            m_vm.setNewComment(text);
        fitEditor();
    });

    m_send = new HoverPlainStyle(QString(), composer);
    m_send->setIconSize(QSize(24, 24));
    m_send->setFixedSize(24, 24);
    m_send->setToolTip(localized("Send"));
    m_send->setAccessibleName(localized("Send"));
    m_sendSpinner = new FeedbackSpinner(FeedbackSpinner::kSmall, m_send);
    m_sendSpinner->move(6, 6);
    m_sendSpinner->hide();
    connect(m_send, &QAbstractButton::clicked, this, &TicketDetailContent::sendReply);
    row->addWidget(m_send, 0, Qt::AlignBottom);

    // Qt treats Return and the keypad's Enter as different keys, so each gets a shortcut. The
    // context limits them to times when the focus is inside this view, the editor included.
    for (const QKeyCombination keys : {Qt::CTRL | Qt::Key_Return, Qt::CTRL | Qt::Key_Enter}) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // The shortcut is the send button's: inert while the button is.
        connect(shortcut, &QShortcut::activated, this, [this] {
            if (m_send->isEnabled())
                sendReply();
        });
    }
    // An empty editor has not sent textChanged yet, so the first height is set by hand. This must
    // come after ReplyBox has adopted the editor, as fitEditor() resizes the editor's parent.
    fitEditor();
    return composer;
}

void TicketDetailContent::fitEditor() {
    // The editor takes the height of its text, between one line and a few.
    const auto lines = int(m_editor->document()->size().height());
    // The document of a QPlainTextEdit reports its height in lines, not pixels, hence the
    // multiplication. With a line spacing of 17 and a margin of 4, one line gives 25 and is raised
    // to 32, three give 59, and five give 93 and are cut to 80, beyond which the editor scrolls.
    const int ideal = std::max(1, lines) * m_editor->fontMetrics().lineSpacing() + 2 * int(m_editor->document()->documentMargin());
    const int height = std::clamp(ideal, 32, 80);
    m_editor->parentWidget()->setFixedHeight(height + 8);
}

// Derives the whole composer from the model, so it can run after either signal and in any order.
// For a reply of two blanks the placeholder is hidden but the button stays disabled and gray.
void TicketDetailContent::updateComposer() {
    const QString text = m_vm.newComment();
    // While the user types, the texts are already equal and the editor is left alone;
    // setPlainText() would throw the cursor to the start and clear the undo history.
    if (m_editor->toPlainText() != text)
        m_editor->setPlainText(text);
    // Any character hides the placeholder, a blank too; only the send rule trims.
    m_placeholder->setVisible(text.isEmpty());
    const bool hasReply = !text.trimmed().isEmpty();
    const bool adding = m_vm.isAddingComment();
    // Disabling the button during sending also stops the keyboard shortcuts, which check it, so a
    // second press cannot send the reply twice.
    m_send->setEnabled(hasReply && !adding);
    m_sendSpinner->setVisible(adding);
    // The icon is emptied while sending because the spinner is a child lying on the button and
    // would otherwise be drawn over the arrow.
    m_send->setIcon(adding ? QIcon()
                           : feedback_look::symbolIcon(QStringLiteral("arrow.up.circle.fill"), 24,
                                                       hasReply ? feedback_look::accent(palette()) : secondary(palette())));
}

// Public, so it checks for blanks again instead of relying on the button's state. Only the
// ticket's uuid is passed: the model already holds the reply text.
void TicketDetailContent::sendReply() {
    if (m_vm.newComment().trimmed().isEmpty())
        return;
    // The model shows the spinner, empties the editor and reloads the conversation.
    m_vm.addComment(m_ticketUuid);
}

// Loading wins over a ticket that is already there, so a reload shows the spinner in place of the
// old conversation. No ticket and no loading counts as failed, even if no load was ever started.
void TicketDetailContent::updateState() {
    if (m_vm.isLoadingDetail())
        m_state = State::loading;
    else if (!m_vm.ticketDetail())
        m_state = State::failed;
    else
        m_state = State::ticket;
    m_stack->setCurrentWidget(m_state == State::loading ? m_spinnerPage : m_state == State::failed ? m_failedPage : m_ticketPage);
}

// The label pointers are cleared first because the labels die with the old body, and the accessors
// must not hand out dead ones. They stay null for parts the new ticket lacks.
void TicketDetailContent::rebuildTicket() {
    m_titleLabel = nullptr;
    m_description = nullptr;
    m_heading = nullptr;
    m_bubbles.clear();
    if (m_ticketBody) {
        // takeWidget() returns ownership to the caller, so the old body, with everything in it,
        // has to be deleted here.
        delete m_scroll->takeWidget();
        m_ticketBody = nullptr;
    }
    if (const std::optional<TicketDetail>& detail = m_vm.ticketDetail()) {
        m_ticketBody = new QWidget;
        auto* column = new QVBoxLayout(m_ticketBody);
        column->setContentsMargins(12, 8, 12, 12);
        column->setSpacing(12);
        column->addWidget(makeHeaderCard(*detail, m_ticketBody));
        if (!detail->content.isEmpty()) {
            auto* description = new WrappedLabel(m_ticketBody);
            description->setFont(feedback_look::sizedFont(this->font(), 13));
            description->setPlainText(detail->content);
            description->setAlignment(Qt::AlignLeft | Qt::AlignTop);
            m_description = description;
            column->addWidget(m_description);
        }
        if (!detail->comments.empty()) {
            auto* section = new QVBoxLayout;
            section->setSpacing(8);
            m_heading = plainLabel(localized("Conversation"), feedback_look::sizedFont(this->font(), 11, QFont::Medium), secondary(palette()), m_ticketBody);
            m_heading->setContentsMargins(2, 0, 0, 0);
            section->addWidget(m_heading);
            for (const TicketComment& comment : detail->comments)
                section->addWidget(makeCommentRow(comment.authorType, comment.content, comment.atime, m_ticketBody));
            column->addLayout(section);
        }
        // Keeps a short conversation at the top instead of spreading it over the viewport.
        column->addStretch(1);
        // Called once the layout is filled, as QScrollArea wants it. It takes ownership of the
        // body and turns its background filling on, so switching that off has to follow.
        m_scroll->setWidget(m_ticketBody);
        // The scroll area fills its content with the window colour; the conversation lies on
        // the panel's own background.
        m_ticketBody->setAutoFillBackground(false);
    }
    // The detail can change without a change of the loading flag, so the page is chosen again here
    // too.
    updateState();
}

// Also sets m_titleLabel, which rebuildTicket() has just cleared. One status colour serves the
// dot, the pill's text and, at 12 percent, the pill's background.
QWidget* TicketDetailContent::makeHeaderCard(const TicketDetail& detail, QWidget* parent) {
    auto* card = new RoundedBox(QPalette::Base, 8, parent);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(10, 10, 10, 10);
    row->setSpacing(10);
    const QColor statusColor = ticketStatusColor(detail.status, palette());
    row->addWidget(new StatusDot(statusColor, card), 0, Qt::AlignVCenter);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_titleLabel = new ElidedLabel(card);
    m_titleLabel->setTextFormat(Qt::PlainText);
    m_titleLabel->setText(detail.title);
    m_titleLabel->setFont(feedback_look::sizedFont(this->font(), 13, QFont::DemiBold));
    texts->addWidget(m_titleLabel);

    auto* meta = new QHBoxLayout;
    meta->setSpacing(6);
    const TicketCategoryDisplay category = ticketCategoryDisplay(detail.category);
    auto* badge = new QHBoxLayout;
    badge->setSpacing(3);
    badge->addWidget(iconLabel(category.symbol, 10, secondary(palette()), card));
    badge->addWidget(plainLabel(category.label, feedback_look::sizedFont(this->font(), 11), secondary(palette()), card));
    meta->addLayout(badge);
    meta->addWidget(plainLabel(localized("·"), this->font(), secondary(palette()), card));
    meta->addWidget(plainLabel(ticketTimeText(detail.mtime), feedback_look::sizedFont(this->font(), 11), secondary(palette()), card));
    meta->addStretch(1);
    texts->addLayout(meta);
    // The stretch gives all spare width to the texts; the dot and the pill keep their own size.
    row->addLayout(texts, 1);

    auto* pill = new BackedLabel<QLabel>(feedback_look::withOpacity(statusColor, 0.12), 10, card);
    // An unknown status is shown as the service sent it, so the pill needs plain text as much as
    // the title does.
    pill->setTextFormat(Qt::PlainText);
    pill->setText(ticketStatusLabel(detail.status));
    pill->setFont(feedback_look::sizedFont(this->font(), 10, QFont::Medium));
    pill->setContentsMargins(8, 3, 8, 3);
    QPalette pillPalette = pill->palette();
    pillPalette.setColor(QPalette::WindowText, statusColor);
    pill->setPalette(pillPalette);
    row->addWidget(pill, 0, Qt::AlignVCenter);
    return card;
}

// Appends its bubble to m_bubbles, so the calls must follow the order of the comments.
QWidget* TicketDetailContent::makeCommentRow(const QString& authorType, const QString& content, const QString& atime, QWidget* parent) {
    // Only "admin" exactly is the support team; anything else is the user's own.
    const bool support = authorType == QLatin1String("admin");
    auto* rowWidget = new QWidget(parent);
    auto* row = new QHBoxLayout(rowWidget);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    auto* column = new QVBoxLayout;
    column->setSpacing(4);
    const Qt::Alignment side = support ? Qt::AlignLeft : Qt::AlignRight;
    auto* author = new QHBoxLayout;
    author->setSpacing(4);
    if (support) {
        const QColor blue = ticketStatusColor(QStringLiteral("replied"), palette());
        author->addWidget(iconLabel(QStringLiteral("person.badge.shield.checkmark.fill"), 10, blue, rowWidget));
        author->addWidget(plainLabel(localized("Support"), feedback_look::sizedFont(this->font(), 11, QFont::Medium), blue, rowWidget));
    }
    author->addWidget(plainLabel(ticketTimeText(atime), feedback_look::sizedFont(this->font(), 10), secondary(palette()), rowWidget));
    column->addLayout(author);
    // Finds the author line among the column's items, so it works only after addLayout().
    column->setAlignment(author, side);

    const QColor background = support ? palette().color(QPalette::Base) : feedback_look::accent(palette());
    auto* bubble = new BackedLabel<WrappedLabel>(background, 12, rowWidget);
    bubble->setFont(feedback_look::sizedFont(this->font(), 13));
    // Set before the text: the cached heights include the margins, and setPlainText() is what
    // clears them.
    bubble->setContentsMargins(10, 8, 10, 8);
    bubble->setPlainText(content);
    QPalette bubblePalette = bubble->palette();
    bubblePalette.setColor(QPalette::WindowText, support ? palette().color(QPalette::WindowText) : QColor(Qt::white));
    bubble->setPalette(bubblePalette);
    // With an alignment the bubble keeps to its own width where there is room; without one it
    // would be stretched across the column.
    column->addWidget(bubble, 0, side);
    m_bubbles.append(bubble);

    // The spacer takes the spare width on the side away from the speaker: left of the user's
    // bubbles, right of the support team's.
    if (!support)
        row->addSpacerItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    row->addLayout(column);
    if (support)
        row->addSpacerItem(new QSpacerItem(40, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    return rowWidget;
}

} // namespace vesk
