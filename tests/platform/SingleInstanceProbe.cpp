// A small program around SingleInstance, run as separate processes by the single-instance
// tests: `probe [--wait-pid PID] [URL]`. It prints one line per event on stdout:
// "waiting" (before a wait for PID), "primary", "standalone <why>", "url <url>", "reopen",
// "oversized <bytes>". As a second start it exits 0 after a hand-over, 3 when it failed.
// The instance ends on SIGTERM or when its standard input closes.

#include "platform/instance/SingleInstance.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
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
    std::optional<QString> url;
    if (!args.isEmpty())
        url = args[0];

    vesk::SingleInstance instance;
    const auto claim = instance.claim(url);
    switch (claim.role) {
    case vesk::SingleInstance::Role::secondary:
        if (!claim.handedOver)
            std::fprintf(stderr, "%s\n", claim.message.toUtf8().constData());
        return claim.handedOver ? 0 : 3;
    case vesk::SingleInstance::Role::standalone:
        say(QStringLiteral("standalone ") + claim.message);
        return 0;
    case vesk::SingleInstance::Role::primary:
        break;
    }
    QObject::connect(&instance, &vesk::SingleInstance::urlReceived, [](const QString& u) { say(QStringLiteral("url ") + u); });
    QObject::connect(&instance, &vesk::SingleInstance::reopenRequested, [] { say(QStringLiteral("reopen")); });
    QObject::connect(&instance, &vesk::SingleInstance::oversizedUrlRefused,
                     [](qint64 bytes) { say(QStringLiteral("oversized %1").arg(bytes)); });
    std::signal(SIGTERM, [](int) { ::_exit(0); });
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char byte;
        if (::read(STDIN_FILENO, &byte, 1) <= 0)
            app.quit();
    });
    say(QStringLiteral("primary"));
    return app.exec();
}
