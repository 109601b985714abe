// Registration of vesk: links with the real xdg-mime, in a home of the test's own.
#include "CompanionEnvironment.h"

#include "support/ManualClock.h"
#include "support/WaitUntil.h"
#include "update/companion/FenuInstaller.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <csignal>

namespace vesk {
namespace {

using test::CompanionEnvironment;
using test::ManualClock;
using test::waitUntil;

// The refresh's own answer, once it has come.
std::optional<bool> refreshed(FenuInstaller& installer) {
    // The outer optional keeps "no answer yet" apart from an answer of false. If the wait ends
    // without an answer the result stays empty, which equals neither true nor false, so a caller's
    // EXPECT_EQ fails either way.
    std::optional<bool> answer;
    installer.refreshInstallState([&](bool installed) { answer = installed; });
    waitUntil([&] { return answer.has_value(); });
    return answer;
}

// Two layers: the outer optional says whether the callback came, the inner one holds the error and
// is empty on success. Callers have to check the outer one before they look at the inner.
std::optional<std::optional<InstallError>> installed(FenuInstaller& installer) {
    std::optional<std::optional<InstallError>> outcome;
    installer.install([&](std::optional<InstallError> error) { outcome = std::move(error); });
    waitUntil([&] { return outcome.has_value(); });
    return outcome;
}

// The test binary plays the installed program here: an entry counts as registered when its Exec
// line leads back to the path in `program`.
class FenuInstallerTest : public ::testing::Test {
protected:
    CompanionEnvironment env;
    QString program = QCoreApplication::applicationFilePath();
};

// Registers through the installer, then checks the result from outside it: the handler that a
// separate query reports, and the text of the entry on disk.
TEST_F(FenuInstallerTest, InstallRegistersTheLauncherForAnotherProcess) {
    // The per-user launcher exists: the entry names it, so links keep working after an
    // update swaps the version behind it.
    const QString launcher = env.home + QStringLiteral("/.local/bin/vesk");
    ASSERT_TRUE(QDir().mkpath(env.home + QStringLiteral("/.local/bin")));
    ASSERT_TRUE(QFile::link(program, launcher));

    FenuInstaller installer;
    // Creating the installer already starts a refresh. Waiting for an answer here fixes the
    // starting state at false before the changes are counted.
    ASSERT_EQ(refreshed(installer), false);
    int changes = 0;
    QObject::connect(&installer, &FenuInstaller::isInstalledChanged, [&changes] { ++changes; });

    const auto outcome = installed(installer);
    ASSERT_TRUE(outcome.has_value());
    // The streamed message is evaluated only when the expectation fails, so `outcome->value()` is
    // not reached while the inner optional is empty.
    EXPECT_FALSE(outcome->has_value()) << qPrintable(outcome->value().errorDescription());
    EXPECT_TRUE(installer.isInstalled());
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(CompanionEnvironment::queryHandler(), QStringLiteral("vesk.desktop"));

    QFile entry(env.applications + QStringLiteral("/vesk.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::ReadOnly));
    const QByteArray text = entry.readAll();
    // The newlines on both sides pin the whole line: a longer path, or a missing %u, would not
    // match.
    EXPECT_TRUE(text.contains("\nExec=" + launcher.toUtf8() + " %u\n")) << text.constData();
    EXPECT_TRUE(text.contains("\nMimeType=x-scheme-handler/vesk;\n"));

    // Asking again finds the same: no second change.
    EXPECT_EQ(refreshed(installer), true);
    EXPECT_EQ(changes, 1);
}

// The handler named by xdg-mime is not enough; what its entry runs decides. Each case is asked
// about both in the callback's answer and in the flag the installer keeps.
TEST_F(FenuInstallerTest, OnlyAnEntryThatRunsThisProgramCounts) {
    // Each case starts registered, then puts its handler in place.
    struct Case {
        const char* name;
        // Puts the entry in place and returns the name of the desktop file, which is then
        // registered as the handler.
        std::function<QString(CompanionEnvironment&, const QString& program)> makeHandler;
        bool expected;
    };
    const Case cases[] = {
        {"another program's entry",
         [](CompanionEnvironment& e, const QString&) {
             e.writeEntry("other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n");
             return QStringLiteral("other.desktop");
         },
         false},
        {"this program only in an action group",
         [](CompanionEnvironment& e, const QString& p) {
             // The main group runs /bin/true and this program appears just in the action group
             // below it, so a search for Exec through the whole file would wrongly find a match.
             e.writeEntry("other.desktop", "[Desktop Entry]\nType=Application\nName=Other\nExec=/bin/true %u\n"
                                           "[Desktop Action x]\nExec=" + p.toUtf8() + "\n");
             return QStringLiteral("other.desktop");
         },
         false},
        {"a quoted path with a space that leads here",
         [](CompanionEnvironment& e, const QString& p) {
             // The link gives the program a second path, one with a space. To count it, the check
             // has to undo the quotes and then follow the link to the same binary.
             QFile::link(p, e.bin + QStringLiteral("/my vesk"));
             e.writeEntry("mine.desktop", "[Desktop Entry]\nType=Application\nName=Mine\nExec=\"" +
                                              (e.bin + QStringLiteral("/my vesk")).toUtf8() + "\" %u\n");
             return QStringLiteral("mine.desktop");
         },
         true},
        {"our entry replaced by a FIFO",
         [](CompanionEnvironment& e, const QString&) {
             // mkfifo fails on a path that exists, so the entry goes first. Opening a FIFO to read
             // normally blocks until a writer comes, and none does here: the check has to answer
             // false without waiting for one.
             QFile::remove(e.applications + QStringLiteral("/vesk.desktop"));
             ::mkfifo(QFile::encodeName(e.applications + QStringLiteral("/vesk.desktop")).constData(), 0600);
             return QStringLiteral("vesk.desktop");
         },
         false},
        {"our entry grown past 64 KiB",
         [](CompanionEnvironment& e, const QString& p) {
             // The Exec line is right and comes early; the 65536 filler bytes in a comment line
             // are what push the file over the limit and make it not count.
             e.writeEntry("vesk.desktop", "[Desktop Entry]\nType=Application\nName=Vesk\nExec=" + p.toUtf8() +
                                              " %u\n#" + QByteArray(64 * 1024, 'x') + "\n");
             return QStringLiteral("vesk.desktop");
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A home for this case alone, so that neither the handler nor the entries of the case
        // before it carry over.
        CompanionEnvironment fresh;
        FenuInstaller installer;
        const auto outcome = installed(installer);
        ASSERT_TRUE(outcome.has_value() && !outcome->has_value());
        ASSERT_TRUE(installer.isInstalled());

        // The handler changes only after the flag has been seen true. An expected false therefore
        // shows a registration withdrawn, not the starting value left untouched.
        ASSERT_TRUE(CompanionEnvironment::registerHandler(c.makeHandler(fresh, program)));
        EXPECT_EQ(refreshed(installer), c.expected);
        EXPECT_EQ(installer.isInstalled(), c.expected);
    }
}

// Three refreshes overlap: call 1 from the creation, call 2 held back, call 3 started last and
// answered first. Call 2 then finishes after call 3 with the opposite answer.
TEST_F(FenuInstallerTest, TheRefreshStartedLastDecides) {
    // A stand-in xdg-mime that numbers its calls: the second answers "ours" only once the
    // test lets it, every other one answers a foreign entry at once.
    env.writeEntry("vesk.desktop", "[Desktop Entry]\nType=Application\nExec=" + program.toUtf8() + " %u\n");
    env.writeEntry("other.desktop", "[Desktop Entry]\nType=Application\nExec=/bin/true %u\n");
    // mkdir either makes a folder or fails, so each run claims a number of its own even when two
    // overlap. The folder callN also tells the test that run N has begun.
    const QString script = env.writeScript(
        QStringLiteral("xdg-mime"), "dir=$(dirname \"$0\")\n"
                                    "n=1; while ! mkdir \"$dir/call$n\" 2>/dev/null; do n=$((n+1)); done\n"
                                    "if [ $n = 2 ]; then\n"
                                    "  while [ ! -e \"$dir/release\" ]; do sleep 0.02; done\n"
                                    "  echo vesk.desktop\n"
                                    "else echo other.desktop; fi\n");
    FenuInstaller installer({.xdgMime = script}); // the creation's refresh is call 1
    // Without this wait the next refresh could claim number 1, and the run that is held back would
    // be the wrong one.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(env.bin + QStringLiteral("/call1")); }));
    int changes = 0;
    QObject::connect(&installer, &FenuInstaller::isInstalledChanged, [&changes] { ++changes; });

    std::optional<bool> earlier;
    installer.refreshInstallState([&](bool answer) { earlier = answer; });
    // The same for number 2: it has to be taken before the last refresh starts its script.
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(env.bin + QStringLiteral("/call2")); }));
    std::optional<bool> later;
    installer.refreshInstallState([&](bool answer) { later = answer; });
    ASSERT_TRUE(waitUntil([&] { return later.has_value(); }));
    EXPECT_EQ(*later, false);

    // Creating the file ends the loop in call 2, which then names vesk.desktop.
    QFile(env.bin + QStringLiteral("/release")).open(QIODevice::WriteOnly);
    ASSERT_TRUE(waitUntil([&] { return earlier.has_value(); }));
    // The earlier refresh gets its own answer, but the flag keeps the later one's.
    EXPECT_EQ(*earlier, true);
    EXPECT_FALSE(installer.isInstalled());
    // The flag was false from the start and call 3 confirmed it; a late true from call 2 would
    // have been counted here.
    EXPECT_EQ(changes, 0);
}

// Gone, or a zombie that only its new parent has still to reap.
bool processGone(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return true;
    const QByteArray text = stat.readAll();
    // The name in parentheses may itself hold spaces or parentheses, so the last one closes it. In
    // "4711 (sleep) Z 1" it stands at index 11, and the state letter at 13.
    const qsizetype close = text.lastIndexOf(')');
    // Text without a parenthesis, such as an empty read from a process that has just ended, counts
    // as gone.
    return close < 0 || text.mid(close + 2, 1) == "Z";
}

TEST_F(FenuInstallerTest, AToolGivenUpOnEndsWithEverythingItStarted) {
    // A stand-in xdg-mime that hangs the way the real one does on a FIFO: a child of its
    // own blocked, the script waiting for it. Given up on at the time-out, or cut off by
    // the installer going away, the child goes too.
    const QString script = env.writeScript(QStringLiteral("xdg-mime"), "sleep 600 &\n"
                                                                       "echo $! >\"$(dirname \"$0\")/child\"\n"
                                                                       "wait\n");
    const QString childFile = env.bin + QStringLiteral("/child");
    for (const bool byTimeout : {true, false}) {
        SCOPED_TRACE(byTimeout ? "timed out" : "installer destroyed");
        // The second pass would otherwise read the child's number left by the first.
        QFile::remove(childFile);
        qint64 child = 0;
        {
            // Declared before the installer, so it is destroyed after it.
            ManualClock clock;
            FenuInstaller installer({.xdgMime = script}, clock); // the creation's refresh runs it
            // The shell creates the file before it writes the number. An empty file converts to 0,
            // so the wait goes on until a positive number is there.
            ASSERT_TRUE(waitUntil([&] {
                QFile file(childFile);
                return file.open(QIODevice::ReadOnly) && (child = file.readAll().trimmed().toLongLong()) > 0;
            }));
            if (byTimeout) {
                // The time-out comes from the manual clock, so the test does not wait for it in
                // real time.
                clock.advance(std::chrono::milliseconds(FenuInstaller::kToolTimeoutMs));
                EXPECT_TRUE(waitUntil([&] { return processGone(child); })) << "the tool's child " << child << " still runs";
            }
        }
        // In the second pass the end of the block above has just destroyed the installer, and that
        // alone has to end the child.
        EXPECT_TRUE(waitUntil([&] { return processGone(child); })) << "the tool's child " << child << " still runs";
        // After a failure, keeps the sleep from outliving the test by up to ten minutes.
        if (!processGone(child))
            ::kill(static_cast<pid_t>(child), SIGKILL);
    }
}

TEST(FenuKeyboardSettings, TheDesktopsOwnToolFoundOnPath) {
    CompanionEnvironment env;
    const QString gnome = env.writeScript(QStringLiteral("gnome-control-center"), "exit 0\n");
    const QString xfce = env.writeScript(QStringLiteral("xfce4-keyboard-settings"), "exit 0\n");
    // PATH holds just the test's folder, so a settings tool installed on the machine cannot turn
    // an expected nullopt into a match.
    env.set("PATH", env.bin);
    struct Case {
        const char* desktops;
        std::optional<FenuInstaller::Command> expected;
    };
    // The desktop's name may be one of several parted by colons: "ubuntu:GNOME" gives the same
    // command as "GNOME".
    const Case cases[] = {
        {"GNOME", FenuInstaller::Command{gnome, {QStringLiteral("keyboard")}}},
        {"ubuntu:GNOME", FenuInstaller::Command{gnome, {QStringLiteral("keyboard")}}},
        {"XFCE", FenuInstaller::Command{xfce, {}}},
        {"KDE", std::nullopt},  // the desktop is known, its tool is not installed
        {"X-Cinnamon", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktops);
        const auto found = FenuInstaller::keyboardSettingsCommand(QString::fromLatin1(c.desktops));
        // Stops the test on a difference, so that `c.expected` surely holds a command when it is
        // read below.
        ASSERT_EQ(found.has_value(), c.expected.has_value());
        if (found) {
            EXPECT_EQ(found->program, c.expected->program);
            EXPECT_EQ(found->arguments, c.expected->arguments);
        }
    }
}

// Writes each path with the quoting function and reads it back with the parser, so the two have to
// agree on spaces, quotes, dollar signs, backticks, backslashes and percent signs.
TEST(FenuExecLine, QuotedPathsReadBackWhole) {
    const char* paths[] = {"/usr/bin/vesk", "/home/a b/.local/bin/vesk", "/x/\"q\"$v`c`\\d/vesk", "/x/100%/vesk"};
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        const QByteArray entry =
            "[Desktop Entry]\nExec=" + FenuInstaller::quoteExecArgument(QString::fromUtf8(path)).toUtf8() + " %u\n";
        EXPECT_EQ(FenuInstaller::execProgram(entry), QString::fromUtf8(path));
    }
    // A quote that never closes, or no Exec line, gives an empty program rather than part of a
    // path.
    EXPECT_EQ(FenuInstaller::execProgram("[Desktop Entry]\nExec=\"/unterminated %u\n"), QString());
    EXPECT_EQ(FenuInstaller::execProgram("[Desktop Entry]\nName=No exec\n"), QString());
}

} // namespace
} // namespace vesk
