#pragma once

#include "app/shell/LaunchPorts.h"
#include "support/LogLines.h"

#include <QString>
#include <QStringList>

namespace vesk::test {

// The services the launch starts, as a script: each call is recorded in order, with the
// log as it stood at that moment, so a test can tell what came before what.
class ScriptedLaunchPorts final : public DebugLogLifecycle, public UpdateLifecycle, public TicketNotifications {
public:
    struct Call {
        QString name;
        QStringList logBefore; // the log lines written before the call
    };

    void start() override { record(QStringLiteral("debugLog.start")); }
    void recordCleanShutdown() override { record(QStringLiteral("debugLog.recordCleanShutdown")); }
    void startOnce() override { record(QStringLiteral("update.startOnce")); }
    void attach(DesktopNotifier& notifier) override {
        attachedTo = &notifier;
        record(QStringLiteral("tickets.attach"));
    }

    LaunchPorts ports() { return {this, this, this, nullptr}; }
    QStringList names() const {
        QStringList out;
        for (const Call& call : calls)
            out << call.name;
        return out;
    }

    std::vector<Call> calls;
    DesktopNotifier* attachedTo = nullptr;

private:
    void record(const QString& name) { calls.push_back({name, loggedLines()}); }
};

} // namespace vesk::test
