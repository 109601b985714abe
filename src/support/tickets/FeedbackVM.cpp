/*
 * Runs the feedback panel's network operations and publishes their state through change-notifying
 * setters. An operation raises its busy flag, hands the request to the ticket client and resumes
 * on the application object, where it first checks that the model still exists, then stores the
 * result or an error message and lowers the flag. Submitting and commenting chain a reload behind
 * their own request, so their busy flags span both. The operations share one errorMsg, so the
 * latest write decides what it holds.
 */
#include "support/tickets/FeedbackVM.h"

#include "foundation/AppLogger.h"
#include "foundation/Localization.h"
#include "support/tickets/TicketAPI.h"

#include <QCoreApplication>
#include <QFuture>

namespace vesk {

namespace {

// Failure log lines name the failure by its content-free summary: the service's own texts
// never reach the log.
QString failureText(const TicketFailure& failure) { return ticketFailureSummary(failure); }

} // namespace

FeedbackVM::FeedbackVM(QObject* parent) : FeedbackVM(TicketAPI::shared(), parent) {}

// Keeps a reference, not a copy: the client must outlive the model.
FeedbackVM::FeedbackVM(TicketAPI& api, QObject* parent) : QObject(parent), m_api(api) {}

// Each setter passes its own field and signal to assign, which stores before it emits, so a slot
// that reads the property back sees the new value. Setting an equal value emits nothing.
void FeedbackVM::setTickets(const std::vector<TicketItem>& value) { assign(m_tickets, value, &FeedbackVM::ticketsChanged); }
void FeedbackVM::setIsLoading(bool value) { assign(m_isLoading, value, &FeedbackVM::isLoadingChanged); }
void FeedbackVM::setErrorMsg(const std::optional<QString>& value) { assign(m_errorMsg, value, &FeedbackVM::errorMsgChanged); }
void FeedbackVM::setCategory(const QString& value) { assign(m_category, value, &FeedbackVM::categoryChanged); }
void FeedbackVM::setTitle(const QString& value) { assign(m_title, value, &FeedbackVM::titleChanged); }
void FeedbackVM::setContent(const QString& value) { assign(m_content, value, &FeedbackVM::contentChanged); }
void FeedbackVM::setIsSubmitting(bool value) { assign(m_isSubmitting, value, &FeedbackVM::isSubmittingChanged); }
void FeedbackVM::setShowSuccess(bool value) { assign(m_showSuccess, value, &FeedbackVM::showSuccessChanged); }
void FeedbackVM::setTicketDetail(const std::optional<TicketDetail>& value) { assign(m_ticketDetail, value, &FeedbackVM::ticketDetailChanged); }
void FeedbackVM::setIsLoadingDetail(bool value) { assign(m_isLoadingDetail, value, &FeedbackVM::isLoadingDetailChanged); }
void FeedbackVM::setNewComment(const QString& value) { assign(m_newComment, value, &FeedbackVM::newCommentChanged); }
void FeedbackVM::setIsAddingComment(bool value) { assign(m_isAddingComment, value, &FeedbackVM::isAddingCommentChanged); }

// Takes operationMessage untranslated and localizes it here. A StorageError of kind status with
// code kNotAvailable gives the keyring text; a failed HTTP request, or a StorageError of another
// kind or code, gives operationMessage.
QString FeedbackVM::userMessage(const TicketFailure& failure, const char* operationMessage) {
    if (const auto* storage = std::get_if<StorageError>(&failure); storage && storage->kind == StorageError::Kind::status) {
        if (storage->code == StorageError::kNotAvailable)
            return localized("Feedback needs your desktop's keyring (Secret Service) to keep this computer's identity, "
                             "and none is running.");
        if (storage->code == StorageError::kInteractionNotAllowed)
            return localized("Your keyring is locked. Unlock it and try again.");
    }
    return localized(operationMessage);
}

// Clears the previous error at the start, so a message still there at the end belongs to this run
// or to an operation that overlapped it. The old list stays in place while loading and after a
// failure.
QFuture<void> FeedbackVM::loadTickets() {
    setIsLoading(true);
    setErrorMsg(std::nullopt);
    AppLogger::log(QStringLiteral("[Feedback] Loading ticket list"), LogLevel::info);
    return m_api.listTickets().then(qApp, [this, alive = alive()](const TicketResult<TicketListResponse>& result) {
        // The pointer was captured when the call was made and turns null once the model is
        // destroyed; until this check has passed, no member may be touched through `this`.
        if (!alive)
            return;
        if (result) {
            setTickets(result->results);
            AppLogger::log(QStringLiteral("[Feedback] Loaded %1 tickets").arg(result->results.size()), LogLevel::success);
        } else {
            AppLogger::log(QStringLiteral("[Feedback] Failed to load tickets: ") + failureText(result.error()), LogLevel::error);
            setErrorMsg(userMessage(result.error(), "Loading failed, please try again"));
        }
        // Lowered last, so an observer of isLoading finds the list or the message already in
        // place.
        setIsLoading(false);
    });
}

QFuture<void> FeedbackVM::submitTicket() {
    setIsSubmitting(true);
    // What the user wrote stays out of the log.
    AppLogger::log(QStringLiteral("[Feedback] Creating ticket [content redacted]"), LogLevel::info);
    // The client copies the three fields into its task before it returns, so later edits to the
    // form do not alter the request. The continuation itself returns a future; without unwrap the
    // caller would get a future of a future, finished before the reload is.
    return m_api.createTicket(m_category, m_title, m_content)
        .then(qApp,
              [this, alive = alive()](const TicketResult<TicketResponse>& result) -> QFuture<void> {
                  if (!alive)
                      return QtFuture::makeReadyFuture();
                  if (!result) {
                      AppLogger::log(QStringLiteral("[Feedback] Submission failed: ") + failureText(result.error()), LogLevel::error);
                      setErrorMsg(userMessage(result.error(), "Submission failed, please try again"));
                      // The form's fields are left as they are, so the same text can be submitted
                      // again.
                      setIsSubmitting(false);
                      return QtFuture::makeReadyFuture();
                  }
                  AppLogger::log(QStringLiteral("[Feedback] Ticket created: ") + result->uuid, LogLevel::success);
                  setShowSuccess(true);
                  resetForm();
                  // The form stays busy until the list shows the new ticket.
                  return loadTickets().then(qApp, [this, alive = this->alive()] {
                      // The reload reports its own failure through errorMsg and finishes normally,
                      // so the flag is lowered either way. The model can also go during the
                      // reload, hence a second pointer and a second check.
                      if (alive)
                          setIsSubmitting(false);
                  });
              })
        .unwrap();
}

// The detail held so far is replaced only by a successful answer; it stays during the run and
// after a failure.
QFuture<void> FeedbackVM::loadDetail(const QString& ticketUUID) {
    setIsLoadingDetail(true);
    setErrorMsg(std::nullopt);
    AppLogger::log(QStringLiteral("[Feedback] Loading ticket details: ") + ticketUUID, LogLevel::info);
    return m_api.ticketDetail(ticketUUID).then(qApp, [this, alive = alive()](const TicketResult<TicketDetailResponse>& result) {
        if (!alive)
            return;
        if (result) {
            setTicketDetail(result->ticket);
            AppLogger::log(QStringLiteral("[Feedback] Ticket details loaded [content redacted]"), LogLevel::success);
        } else {
            AppLogger::log(QStringLiteral("[Feedback] Failed to load ticket details: ") + failureText(result.error()), LogLevel::error);
            setErrorMsg(userMessage(result.error(), "Failed to load details"));
        }
        setIsLoadingDetail(false);
    });
}

QFuture<void> FeedbackVM::addComment(const QString& ticketUUID) {
    // Blanks decide only whether to send: a comment of two spaces ends here with a finished future
    // and no busy flag, while " hi " is sent with its spaces.
    if (m_newComment.trimmed().isEmpty())
        return QtFuture::makeReadyFuture();
    setIsAddingComment(true);
    AppLogger::log(QStringLiteral("[Feedback] Adding a ticket comment: ") + ticketUUID, LogLevel::info);
    // The continuation holds its own copy of ticketUUID, because the caller's string may be gone
    // when the answer comes and the reload still needs it.
    return m_api.addComment(ticketUUID, m_newComment)
        .then(qApp,
              [this, alive = alive(), ticketUUID](const TicketResult<CommentResponse>& result) -> QFuture<void> {
                  if (!alive)
                      return QtFuture::makeReadyFuture();
                  if (!result) {
                      AppLogger::log(QStringLiteral("[Feedback] Failed to add comment: ") + failureText(result.error()), LogLevel::error);
                      setErrorMsg(userMessage(result.error(), "Failed to add comment"));
                      setIsAddingComment(false);
                      return QtFuture::makeReadyFuture();
                  }
                  AppLogger::log(QStringLiteral("[Feedback] Comment added [content redacted]"), LogLevel::success);
                  // Emptied only once the service has accepted the comment; the failure branch
                  // above returns earlier and keeps the text for another try.
                  setNewComment(QString());
                  return loadDetail(ticketUUID).then(qApp, [this, alive = this->alive()] {
                      if (alive)
                          setIsAddingComment(false);
                  });
              })
        .unwrap();
}

// Goes through the setters, not the fields, so bound views are told of each value that changes.
void FeedbackVM::resetForm() {
    setCategory(QStringLiteral("bug"));
    setTitle(QString());
    setContent(QString());
}

} // namespace vesk

#include "moc_FeedbackVM.cpp"
