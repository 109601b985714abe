#pragma once

#include "support/PrivateSessionBus.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <optional>

namespace vesk::test {

// dunst, a real notification server, on a test's own bus and the test's X display (it
// needs one). dunstctl() drives and reads it as another process of the user would.
// `arguments` go to dunst (a configuration of the test's own: "-conf", its path).
class TestDunst {
public:
    explicit TestDunst(PrivateSessionBus& bus, const QStringList& arguments = {});
    ~TestDunst();
    TestDunst(const TestDunst&) = delete;
    TestDunst& operator=(const TestDunst&) = delete;

    bool isRunning() const { return m_running; }
    // What dunst wrote to its standard error so far.
    QString log();

    // `dunstctl <arguments>`; its standard output, none when it failed.
    std::optional<QString> ctl(const QStringList& arguments);

private:
    QProcessEnvironment m_environment;
    QProcess m_process;
    bool m_running = false;
};

} // namespace vesk::test
