#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <vector>

namespace vesk::test {

// One user's world for the built program: a fresh home, configuration, data and runtime
// folder (mode 0700) and save folder, and a session bus of its own (given by the test).
struct VeskHome {
    // `firstLaunch`: the user has never started Vesk, so its settings window opens by itself;
    // otherwise the home is one where that already happened.
    explicit VeskHome(const QString& sessionBusAddress, bool firstLaunch = false);
    QString root;
    QString saveFolder;
    QString runtimeFolder;
    QString defaultsFile;
    QProcessEnvironment environment;

    // The library index as the program wrote it; empty when there is none.
    std::vector<QString> indexIds() const;
    QString pngOf(const QString& id) const;
    // The settings file as JSON; null when it is absent or not JSON.
    nlohmann::json defaults() const;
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
