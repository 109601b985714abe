// The main of every test executable: an isolated home, then a QApplication on the
// platform the executable was built for (offscreen, or the X display of scripts/test).

#include "foundation/AppLogger.h"
#include "support/UnprivilegedCopy.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

// "offscreen", "xcb" or "wayland", defined by each test executable (see tests/CMakeLists.txt).
extern const char* const kVeskTestPlatform;

namespace {

// Tests run one after another in this process: each starts with the in-application log
// ring empty, as in a process of its own, so an earlier test's lines are not taken for its
// own and a ring filled by earlier tests does not push its new lines out of sight.
class FreshLogRing final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo&) override {
        QCoreApplication::processEvents(); // lines an earlier test's threads still queued
        vesk::AppLogger::shared().setRecentLogs({});
    }
};

} // namespace

int main(int argc, char** argv) {
    // Before anything else, while this is the only thread.
    vesk::test::becomeUnprivilegedCopyIfAsked();
    ::testing::InitGoogleTest(&argc, argv);
    // CTest lists the tests before it runs them; listing needs neither a display nor Qt.
    if (::testing::GTEST_FLAG(list_tests))
        return RUN_ALL_TESTS();

    QTemporaryDir sandbox(QDir::tempPath() + QStringLiteral("/vesk-test-XXXXXX"));
    if (!sandbox.isValid()) {
        std::fprintf(stderr, "cannot create the test sandbox folder\n");
        return 2;
    }
    const QByteArray root = sandbox.path().toUtf8();
    // The compositor's socket lies in the desktop's runtime folder, which the sandbox's
    // replaces below: Wayland clients (this one and its children) find it by full path.
    if (const QByteArray display = qgetenv("WAYLAND_DISPLAY"); !display.isEmpty() && !display.startsWith('/'))
        qputenv("WAYLAND_DISPLAY", qgetenv("XDG_RUNTIME_DIR") + '/' + display);
    // A test that listens to what plays has a sound server nothing else plays into
    // (scripts/test starts it); it and the programs it starts use that one.
    if (qEnvironmentVariableIsSet("VESK_TEST_AUDIO") && !qEnvironmentVariableIsEmpty("VESK_TEST_AUDIO_PULSE_SERVER"))
        qputenv("PULSE_SERVER", qgetenv("VESK_TEST_AUDIO_PULSE_SERVER"));
    qputenv("VESK_TEST_SANDBOX", root);
    qputenv("HOME", root);
    qputenv("XDG_CONFIG_HOME", root + "/config");
    qputenv("XDG_DATA_HOME", root + "/data");
    qputenv("XDG_CACHE_HOME", root + "/cache");
    qputenv("XDG_STATE_HOME", root + "/state");
    qputenv("XDG_RUNTIME_DIR", root + "/runtime");
    for (const char* sub : {"/config", "/data", "/cache", "/state", "/runtime", "/Pictures"})
        QDir().mkpath(QString::fromUtf8(root + sub));
    QFile::setPermissions(QString::fromUtf8(root + "/runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("QT_QPA_PLATFORM", kVeskTestPlatform);
    if (qstrcmp(kVeskTestPlatform, "xcb") == 0 && qEnvironmentVariableIsEmpty("DISPLAY")) {
        std::fprintf(stderr, "this test needs an X display: run it through scripts/test\n");
        return 2;
    }
    QStandardPaths::setTestModeEnabled(true);

    QApplication app(argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new FreshLogRing);
    return RUN_ALL_TESTS();
}
