#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

namespace vesk {

// Turns SIGTERM, SIGHUP and SIGINT into a Qt signal on the GUI thread: the session ending,
// the terminal going away and Ctrl+C all ask the application to end, and it must end
// through its own termination steps (saving pending edits) rather than die where it stands.
// The handler only writes the signal's number to a pipe (a self-pipe, the one thing that
// is safe inside a signal handler); a socket notifier reads it on the event loop.
//
// One instance per process; its destruction puts the default actions back.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(QObject* parent = nullptr);
    ~TerminationSignals() override;

    // False when the pipe or the handlers could not be installed (then the signals keep
    // their default action: the process ends at once).
    bool isActive() const { return m_notifier != nullptr; }

    // "SIGTERM", "SIGHUP", "SIGINT", else "signal N".
    static QString signalName(int signal);

signals:
    void received(int signal, const QString& name);

private:
    void drain();

    QSocketNotifier* m_notifier = nullptr;
};

} // namespace vesk
