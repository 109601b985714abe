/*
 * Carries a caught signal as one byte through a process-wide pipe, from the handler to drain(),
 * which emits it on the event loop. The pipe is opened before the handlers go in and closed after
 * they are replaced, so a handler finds a valid descriptor. An open pipe also marks that an
 * instance exists.
 */
#include "platform/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace vesk {

namespace {

constexpr std::array kSignals = {SIGTERM, SIGHUP, SIGINT};

int g_pipe[2] = {-1, -1};

void onSignal(int signal) {
    const int savedErrno = errno;
    const auto byte = static_cast<unsigned char>(signal);
    // A full pipe means the same request is already waiting to be read.
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    // The interrupted code may be about to read errno, which write() can change.
    errno = savedErrno;
}

} // namespace

TerminationSignals::TerminationSignals(QObject* parent) : QObject(parent) {
    // A second instance stops here, before pipe2 could overwrite the first one's descriptors, and
    // stays inactive.
    if (g_pipe[0] >= 0 || ::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int signal : kSignals)
        ::sigaction(signal, &action, nullptr);
    m_notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TerminationSignals::drain);
}

TerminationSignals::~TerminationSignals() {
    if (!m_notifier)
        return;
    for (int signal : kSignals)
        ::signal(signal, SIG_DFL);
    delete m_notifier;
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
}

QString TerminationSignals::signalName(int signal) {
    switch (signal) {
    case SIGTERM:
        return QStringLiteral("SIGTERM");
    case SIGHUP:
        return QStringLiteral("SIGHUP");
    case SIGINT:
        return QStringLiteral("SIGINT");
    default:
        return QStringLiteral("signal %1").arg(signal);
    }
}

void TerminationSignals::drain() {
    unsigned char bytes[16];
    ssize_t count = 0;
    // The pipe is non-blocking, so once it is empty read() returns -1 and the loop ends.
    while ((count = ::read(g_pipe[0], bytes, sizeof bytes)) > 0) {
        for (ssize_t i = 0; i < count; ++i)
            emit received(bytes[i], signalName(bytes[i]));
    }
}

} // namespace vesk

#include "moc_TerminationSignals.cpp"
