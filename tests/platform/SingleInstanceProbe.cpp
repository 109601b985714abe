// A small program around SingleInstance, run as separate processes by the single-instance
// tests: `probe [--wait-pid PID] [--busy-wait MS] [URL]`. It prints one line per event on
// stdout: "waiting" (before a wait for PID), "primary", "standalone <why>", "url <url>",
// "reopen", "oversized <bytes>", "busy" and "idle" (around a busy spell). As a second start
// it exits 0 after a hand-over, 3 when the instance refused the command or cannot be
// reached, 4 when it gave up on a busy instance; the message goes to stderr. The instance
// reads lines on its standard input: "busy MS" holds its main thread for MS milliseconds;
// it ends on SIGTERM or when its standard input closes.

#include "platform/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <thread>
#include <unistd.h>

namespace {

void say(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.size() >= 2 && args[0] == QLatin1String("--wait-pid")) {
        const pid_t pid = args[1].toInt();
        args = args.mid(2);
        say(QStringLiteral("waiting"));
        vesk::SingleInstance::waitForQuittingInstance(pid);
    }
    vesk::SingleInstance instance;
    if (args.size() >= 2 && args[0] == QLatin1String("--busy-wait")) {
        instance.setBusyInstanceWait(std::chrono::milliseconds(args[1].toInt()));
        args = args.mid(2);
    }
    std::optional<QString> url;
    if (!args.isEmpty())
        url = args[0];

    const auto claim = instance.claim(url);
    switch (claim.role) {
    case vesk::SingleInstance::Role::secondary:
        if (!claim.handedOver)
            std::fprintf(stderr, "%s\n", claim.message.toUtf8().constData());
        return claim.handedOver ? 0 : claim.instanceBusy ? 4 : 3;
    case vesk::SingleInstance::Role::standalone:
        say(QStringLiteral("standalone ") + claim.message);
        break;
    case vesk::SingleInstance::Role::primary:
        say(QStringLiteral("primary"));
        break;
    }
    QObject::connect(&instance, &vesk::SingleInstance::urlReceived, [](const QString& u) { say(QStringLiteral("url ") + u); });
    QObject::connect(&instance, &vesk::SingleInstance::reopenRequested, [] { say(QStringLiteral("reopen")); });
    QObject::connect(&instance, &vesk::SingleInstance::oversizedUrlRefused,
                     [](qint64 bytes) { say(QStringLiteral("oversized %1").arg(bytes)); });
    std::signal(SIGTERM, [](int) { ::_exit(0); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char bytes[256];
        const ssize_t n = ::read(STDIN_FILENO, bytes, sizeof bytes);
        if (n <= 0) {
            app.quit();
            return;
        }
        pending.append(bytes, n);
        for (qsizetype end; (end = pending.indexOf('\n')) >= 0;) {
            const QByteArray line = pending.left(end).trimmed();
            pending.remove(0, end + 1);
            if (line.startsWith("busy ")) {
                say(QStringLiteral("busy"));
                std::this_thread::sleep_for(std::chrono::milliseconds(line.mid(5).toInt()));
                say(QStringLiteral("idle"));
            }
        }
    });
    return app.exec();
}
