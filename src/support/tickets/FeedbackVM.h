#pragma once

#include "support/tickets/TicketFailure.h"
#include "support/tickets/TicketRecords.h"

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

namespace vesk {

class TicketAPI;

// The model behind the feedback views: the ticket list, the new-feedback form and the
// conversation of one ticket. Each network operation sets its busy flag for its whole run,
// logs its start and outcome, and on failure leaves a short message in errorMsg for the
// views' banner; no failure leaves the model. Operations resume on the GUI thread; their
// futures finish when the operation (with any reload it starts) has ended; an answer that
// comes after the model has gone changes nothing. Instances share nothing but the ticket client.
//
// GUI thread only.
class FeedbackVM : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<vesk::TicketItem> tickets READ tickets WRITE setTickets NOTIFY ticketsChanged)
    Q_PROPERTY(bool isLoading READ isLoading WRITE setIsLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(std::optional<QString> errorMsg READ errorMsg WRITE setErrorMsg NOTIFY errorMsgChanged)
    Q_PROPERTY(QString category READ category WRITE setCategory NOTIFY categoryChanged)
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY contentChanged)
    Q_PROPERTY(bool isSubmitting READ isSubmitting WRITE setIsSubmitting NOTIFY isSubmittingChanged)
    Q_PROPERTY(bool showSuccess READ showSuccess WRITE setShowSuccess NOTIFY showSuccessChanged)
    Q_PROPERTY(std::optional<vesk::TicketDetail> ticketDetail READ ticketDetail WRITE setTicketDetail NOTIFY ticketDetailChanged)
    Q_PROPERTY(bool isLoadingDetail READ isLoadingDetail WRITE setIsLoadingDetail NOTIFY isLoadingDetailChanged)
    Q_PROPERTY(QString newComment READ newComment WRITE setNewComment NOTIFY newCommentChanged)
    Q_PROPERTY(bool isAddingComment READ isAddingComment WRITE setIsAddingComment NOTIFY isAddingCommentChanged)
public:
    explicit FeedbackVM(QObject* parent = nullptr);
    explicit FeedbackVM(TicketAPI& api, QObject* parent = nullptr);

    const std::vector<TicketItem>& tickets() const { return m_tickets; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMsg() const { return m_errorMsg; }
    const QString& category() const { return m_category; }
    const QString& title() const { return m_title; }
    const QString& content() const { return m_content; }
    bool isSubmitting() const { return m_isSubmitting; }
    bool showSuccess() const { return m_showSuccess; }
    const std::optional<TicketDetail>& ticketDetail() const { return m_ticketDetail; }
    bool isLoadingDetail() const { return m_isLoadingDetail; }
    const QString& newComment() const { return m_newComment; }
    bool isAddingComment() const { return m_isAddingComment; }

    void setTickets(const std::vector<TicketItem>& value);
    void setIsLoading(bool value);
    void setErrorMsg(const std::optional<QString>& value);
    void setCategory(const QString& value);
    void setTitle(const QString& value);
    void setContent(const QString& value);
    void setIsSubmitting(bool value);
    void setShowSuccess(bool value);
    void setTicketDetail(const std::optional<TicketDetail>& value);
    void setIsLoadingDetail(bool value);
    void setNewComment(const QString& value);
    void setIsAddingComment(bool value);

    // Loads this installation's tickets into `tickets`.
    QFuture<void> loadTickets();
    // Files the form's ticket as written; on success resets the form and reloads the list.
    QFuture<void> submitTicket();
    // Loads one ticket with its conversation into `ticketDetail`.
    QFuture<void> loadDetail(const QString& ticketUUID);
    // Sends `newComment` (nothing when it is only blanks); on success empties it and reloads
    // the ticket.
    QFuture<void> addComment(const QString& ticketUUID);
    // The form as new: category "bug", no title, no content.
    void resetForm();

    // The message the user sees for a failed operation: the keyring's own two refusals say
    // what to do about them, everything else the operation's fixed message.
    static QString userMessage(const TicketFailure& failure, const char* operationMessage);

signals:
    void ticketsChanged();
    void isLoadingChanged();
    void errorMsgChanged();
    void categoryChanged();
    void titleChanged();
    void contentChanged();
    void isSubmittingChanged();
    void showSuccessChanged();
    void ticketDetailChanged();
    void isLoadingDetailChanged();
    void newCommentChanged();
    void isAddingCommentChanged();

private:
    // Answers resume on the application object and check this: Qt 6.4 asserts on a
    // continuation whose context object went before the answer came (a conversation closed
    // while its reply was being sent), where it should drop the call.
    QPointer<FeedbackVM> alive() { return this; }

    // Observers hear of a change only.
    template <typename T>
    void assign(T& field, const T& value, void (FeedbackVM::*changed)()) {
        if (field == value)
            return;
        field = value;
        emit(this->*changed)();
    }

    TicketAPI& m_api;
    std::vector<TicketItem> m_tickets;
    bool m_isLoading = false;
    std::optional<QString> m_errorMsg;
    QString m_category = QStringLiteral("bug");
    QString m_title;
    QString m_content;
    bool m_isSubmitting = false;
    bool m_showSuccess = false;
    std::optional<TicketDetail> m_ticketDetail;
    bool m_isLoadingDetail = false;
    QString m_newComment;
    bool m_isAddingComment = false;
};

} // namespace vesk
