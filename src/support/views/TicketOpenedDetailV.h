#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>

namespace vesk {

class FeedbackVM;
class InlineMsgBanner;
class TicketAPI;
class TicketDetailContent;
class TimerFactory;

// The conversation of one ticket as the feedback panel shows it in place of its list. It
// owns a model of its own (one per opening), loads the ticket into it when it is built, and
// shows the model's messages in a banner at its bottom edge for 5 s. A load whose view has
// gone changes nothing; an answer that is not "ok", or is for another ticket, shows the
// failed state without a message.
class TicketOpenedDetailV : public QWidget {
    Q_OBJECT
public:
    // Takes `vm` (it becomes the view's child). `api` and `timers` must outlive the view.
    TicketOpenedDetailV(FeedbackVM* vm, const QString& uuid, TicketAPI& api, TimerFactory& timers, QWidget* parent = nullptr);

    FeedbackVM& vm() const { return *m_vm; }
    const QString& uuid() const { return m_uuid; }
    TicketDetailContent* content() const { return m_content; }
    InlineMsgBanner* banner() const { return m_banner; }

private:
    void loadDetail();
    void updateBanner();

    FeedbackVM* m_vm;
    QString m_uuid;
    TicketAPI& m_api;
    TimerFactory& m_timers;
    TicketDetailContent* m_content;
    QPointer<InlineMsgBanner> m_banner;
};

} // namespace vesk
