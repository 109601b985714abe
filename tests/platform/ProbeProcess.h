#pragma once

#include "support/WaitUntil.h"

#include <QProcess>
#include <QStringList>

namespace vesk::test {

// One run of the single-instance probe program, with the lines it printed.
class ProbeProcess {
public:
    explicit ProbeProcess(const QStringList& arguments) {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput, [this] {
            while (m_process.canReadLine())
                m_lines << QString::fromUtf8(m_process.readLine()).chopped(1);
        });
        m_process.start(QStringLiteral(VESK_SINGLE_INSTANCE_PROBE), arguments);
    }
    ~ProbeProcess() {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }

    QProcess& process() { return m_process; }
    const QStringList& lines() const { return m_lines; }
    bool hasLine(const QString& line) const { return m_lines.contains(line); }
    bool waitForLine(const QString& line) {
        return waitUntil([&] { return hasLine(line); });
    }
    // Runs the event loop until the process has ended; its exit code, -1 when it did not end.
    int waitForExit() {
        if (!waitUntil([&] { return m_process.state() == QProcess::NotRunning; }))
            return -1;
        return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
    }

private:
    QProcess m_process;
    QStringList m_lines;
};

} // namespace vesk::test
