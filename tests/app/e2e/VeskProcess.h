#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <vector>

namespace vesk::test {

// One user's world for the built program: a fresh home, configuration, data and runtime
// folder (mode 0700) and save folder, and a session bus of its own (given by the test).
struct VeskHome {
    explicit VeskHome(const QString& sessionBusAddress);
    QString root;
    QString saveFolder;
    QString runtimeFolder;
    QProcessEnvironment environment;

    // The library index as the program wrote it; empty when there is none.
    std::vector<QString> indexIds() const;
    QString pngOf(const QString& id) const;
};

// The built program, started in a VeskHome; stderr is kept.
class VeskProcess {
public:
    VeskProcess(const VeskHome& home, const QStringList& arguments = {});
    ~VeskProcess();
    QProcess& process() { return m_process; }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    // Waits for the end; the exit code, or -1 when it did not end in time or crashed.
    int waitForExit(int ms = 60000);
    QString output();

private:
    QProcess m_process;
};

} // namespace vesk::test
