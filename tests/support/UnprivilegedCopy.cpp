/*
 * Runs a single test again as another user, with an environment variable linking the two
 * processes. The root process starts its own executable with that variable and a filter for the
 * current test; the copy gives up root early in main, so when it reaches the same test
 * ranInUnprivilegedCopy() answers false and the body runs there.
 */
#include "support/UnprivilegedCopy.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include <grp.h>
#include <unistd.h>

namespace vesk::test {
namespace {

constexpr uid_t kNobody = 65534;
constexpr char kCopyVariable[] = "VESK_TEST_UNPRIVILEGED_COPY";

} // namespace

bool ranInUnprivilegedCopy() {
    if (::geteuid() != 0)
        return false;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    // The copy's sandbox goes into a folder of its own: the system's temporary folder need
    // not be open to everyone.
    QTemporaryDir temporary;
    // QTemporaryDir makes the folder accessible to its owner alone, here root, so the copy could
    // not use it without the chown.
    EXPECT_TRUE(temporary.isValid() && ::chown(QFile::encodeName(temporary.path()).constData(), kNobody, kNobody) == 0);
    QProcess copy;
    copy.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QString::fromLatin1(kCopyVariable), QStringLiteral("1"));
    environment.insert(QStringLiteral("TMPDIR"), temporary.path());
    copy.setProcessEnvironment(environment);
    copy.start(QCoreApplication::applicationFilePath(),
               {QStringLiteral("--gtest_filter=%1.%2").arg(QLatin1String(test->test_suite_name()), QLatin1String(test->name()))});
    // Ten minutes; a copy that takes longer is killed and recorded as a failure.
    const bool finished = copy.waitForFinished(10 * 60 * 1000);
    if (!finished)
        copy.kill();
    const QByteArray output = copy.readAll();
    EXPECT_TRUE(finished && copy.exitStatus() == QProcess::NormalExit && copy.exitCode() == 0)
        << "the unprivileged run of this test failed:\n"
        << output.toStdString();
    // A filter that matches nothing passes as well: the test must have run.
    EXPECT_TRUE(output.contains("[  PASSED  ] 1 test.")) << output.toStdString();
    return true;
}

void becomeUnprivilegedCopyIfAsked() {
    if (qEnvironmentVariableIsEmpty(kCopyVariable) || ::geteuid() != 0)
        return;
    // The order matters: changing groups needs root, which setuid gives up for good.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        std::fprintf(stderr, "cannot become the unprivileged user\n");
        std::exit(2);
    }
}

} // namespace vesk::test
