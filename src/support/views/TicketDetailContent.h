#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QPlainTextEdit;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

namespace vesk {

class FeedbackSpinner;
class FeedbackVM;
class HoverPlainStyle;
struct TicketDetail;

// One loaded ticket as the conversation shows it: a header card (status, title, category,
// time), the ticket's description, the comments as bubbles (support's on the left, the
// user's own on the right in the accent colour) and, under them, the reply composer; or a
// spinner while the ticket loads, or "Loading failed" when there is none. Every text of the
// service is shown as the characters it is made of, never as markup.
class TicketDetailContent : public QWidget {
    Q_OBJECT
public:
    // `vm` is observed, not owned, and must outlive the view.
    TicketDetailContent(FeedbackVM& vm, const QString& ticketUuid, QWidget* parent = nullptr);

    // Sends the reply when it is more than blanks and none is being sent.
    void sendReply();

    enum class State { loading, failed, ticket };
    State state() const { return m_state; }

    // What a test (or accessibility) reaches.
    QPlainTextEdit* replyEditor() const { return m_editor; }
    QLabel* replyPlaceholder() const { return m_placeholder; }
    HoverPlainStyle* sendButton() const { return m_send; }
    QScrollArea* conversationScroll() const { return m_scroll; }
    // The built ticket: title, description (null when empty), "Conversation" heading (null
    // without comments) and the comment bubbles in order.
    QLabel* titleLabel() const { return m_titleLabel; }
    QLabel* descriptionLabel() const { return m_description; }
    QLabel* conversationHeading() const { return m_heading; }
    const QList<QLabel*>& bubbles() const { return m_bubbles; }

private:
    void updateState();
    void rebuildTicket();
    QWidget* makeHeaderCard(const TicketDetail& detail, QWidget* parent);
    QWidget* makeCommentRow(const QString& authorType, const QString& content, const QString& atime, QWidget* parent);
    QWidget* makeComposer();
    void updateComposer();
    void fitEditor();

    FeedbackVM& m_vm;
    QString m_ticketUuid;
    State m_state = State::failed;

    QStackedLayout* m_stack;
    QWidget* m_spinnerPage;
    QWidget* m_failedPage;
    QWidget* m_ticketPage;
    QScrollArea* m_scroll;
    QWidget* m_ticketBody = nullptr;
    QLabel* m_titleLabel = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_heading = nullptr;
    QList<QLabel*> m_bubbles;

    QPlainTextEdit* m_editor;
    QLabel* m_placeholder;
    HoverPlainStyle* m_send;
    FeedbackSpinner* m_sendSpinner;
};

} // namespace vesk
