// The pages of the settings window on the X server: rebuilds when the shown data change,
// the logs page with its copy, clear and send, the About header and the changelog.
#include "SettingsWindowFixture.h"

#include "foundation/AppLogger.h"
#include "foundation/Defaults.h"
#include "foundation/NotificationHub.h"
#include "settings/LogText.h"
#include "settings/view/SettingsControls.h"
#include "settings/view/SettingsScaffold.h"
#include "support/Contrast.h"
#include "support/LogLines.h"
#include "support/ScreenGrab.h"
#include "ui/FusionAppearance.h"
#include "ui/SwitchToggle.h"
#include "export/ImageExportFormat.h"
#include "export/ImageExportPanelModel.h"
#include "update/VersionMgr.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTextBlock>

#include <X11/keysym.h>

namespace vesk {
namespace {

using test::waitUntil;

// Searches the whole window and gives null when no such label exists, which the tests use to mean
// "not shown". Call it again after a rebuild instead of keeping the pointer, since the label may
// have been replaced.
QLabel* labelNamed(const char* name) {
    return test::SettingsWindowFixture::root()->findChild<QLabel*>(QLatin1String(name));
}

// Gives an empty string while there is no title, so it can be polled during a rebuild.
QString logsTitle() {
    QLabel* title = labelNamed("logsTitle");
    return title ? title->text() : QString();
}

// The clipboard's text as another X client reads it, as raw bytes.
QByteArray clipboardOfAnotherClient() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-o"), QStringLiteral("-selection"), QStringLiteral("clipboard")});
    if (!xclip.waitForStarted())
        return "xclip did not start";
    QByteArray out;
    // This process owns the clipboard and must answer xclip's request from its own event loop.
    // Blocking in waitForFinished() would leave that request unanswered.
    waitUntil([&] {
        // Reading on every round keeps the pipe from filling up with a large text. The read after
        // the loop collects what arrived between the last read and the check of the state.
        out += xclip.readAllStandardOutput();
        return xclip.state() == QProcess::NotRunning;
    });
    return out + xclip.readAllStandardOutput();
}

QMessageBox* openAlert() {
    QMessageBox* alert = nullptr;
    // Waits until the box is exposed, because the tests go on to send it real key presses. The
    // result is what the last round found, null when there was no box.
    waitUntil([&] {
        alert = test::SettingsWindowFixture::controller().window()->findChild<QMessageBox*>(QStringLiteral("sendLogsAlert"));
        return alert && alert->isVisible() && alert->windowHandle() && alert->windowHandle()->isExposed();
    });
    return alert;
}

// The logs page counts every line of the ring: without an update manager, showing the
// window logs no automatic update check.
class WithoutUpdates : public test::SettingsWindowFixture {
protected:
    SettingsServices services() override {
        // Starts from the fixture's services and removes one, so the debug-log service stays in
        // place.
        SettingsServices s = SettingsWindowFixture::services();
        s.updater = nullptr;
        return s;
    }
};

// Adds nothing to its base; the class name becomes the name of the test suite.
class SettingsRebuild : public WithoutUpdates {};

TEST_F(SettingsRebuild, LogLinesRebuildTheLogsPageOnly) {
    ASSERT_TRUE(showWindow(SettingsTab::logs));
    EXPECT_EQ(logsTitle(), QStringLiteral("Execution Logs (0)"));
    // A QPointer turns null when its page is deleted. A raw pointer could match by chance if the
    // new page were allocated at the old address, and the rebuild would go unseen.
    QPointer<QWidget> page = root()->currentPage();
    AppLogger::log(QStringLiteral("[Test] one line"));
    ASSERT_TRUE(waitUntil([&] { return logsTitle() == QLatin1String("Execution Logs (1)"); }));
    EXPECT_NE(root()->currentPage(), page.data());
    EXPECT_TRUE(root()->logView()->toPlainText().endsWith(QStringLiteral("[Test] one line")));

    root()->selectTab(SettingsTab::changelog);
    page = root()->currentPage();
    AppLogger::log(QStringLiteral("[Test] another line"));
    // Makes sure that the second line is really in the ring. Without this, the page could seem to
    // stay merely because nothing had been logged yet.
    ASSERT_EQ(test::loggedLines().size(), 2);
    // Runs what is still queued, so that a rebuild waiting there would happen before the page is
    // compared.
    drainQueue();
    EXPECT_EQ(root()->currentPage(), page.data());
}

TEST_F(SettingsRebuild, ASettingChangedElsewhereRebuildsAndTheSwitchWritesInPlace) {
    Cfg& cfg = Cfg::shared();
    // Set before the window opens, so the page is built with the switch on and this write cannot
    // cause a rebuild later.
    cfg.setAutoSendCrashDebugLogs(true);
    ASSERT_TRUE(showWindow(SettingsTab::logs));
    QPointer<QWidget> page = root()->currentPage();

    // The switch is the page's own write: stored, and the page stays.
    SwitchToggle* toggle = page->findChild<SwitchToggle*>();
    ASSERT_NE(toggle, nullptr);
    EXPECT_TRUE(toggle->isChecked());
    input.click(centreOf(toggle));
    ASSERT_TRUE(waitUntil([&] { return !cfg.autoSendCrashDebugLogs(); }));
    // The value must have reached the underlying store too, not just the Cfg object.
    EXPECT_EQ(cfg.defaults().boolValue(Cfg::key("autoSendCrashDebugLogs")), false);
    drainQueue();
    EXPECT_EQ(root()->currentPage(), page.data());

    // A page's write of an unchanged value leaves nothing behind: the next change made
    // elsewhere still rebuilds.
    {
        SettingsVM::OwnWrite own(root()->vm());
        cfg.setAutoSendCrashDebugLogs(false);
    }
    cfg.setAutoSendCrashDebugLogs(true); // the main window, say
    // The value goes from false to true outside any OwnWrite, so the page is replaced, and the new
    // page's switch shows the new value.
    ASSERT_TRUE(waitUntil([&] { return root()->currentPage() != page.data(); }));
    EXPECT_TRUE(root()->currentPage()->findChild<SwitchToggle*>()->isChecked());
}

class LogsPage : public WithoutUpdates {};

TEST_F(LogsPage, EmptyRingShowsItsTextAndCannotSend) {
    ASSERT_TRUE(showWindow(SettingsTab::logs));
    EXPECT_EQ(root()->logView()->toPlainText(),
              QStringLiteral("No logs yet. Logs are recorded automatically during operations."));
    ASSERT_NE(root()->debugSendButton(), nullptr);
    EXPECT_TRUE(root()->debugSendButton()->isVisible());
    EXPECT_FALSE(root()->debugSendButton()->isEnabled());
    EXPECT_EQ(root()->debugSendButton()->toolTip(), QStringLiteral("Send debug logs"));
    // The status label sits in a container that is hidden as a whole when there is nothing to say,
    // so the parent's visibility is what counts.
    EXPECT_FALSE(root()->debugSendStatus()->parentWidget()->isVisible());

    // A crash report waiting is worth sending with an empty ring.
    debugLog.setPending(true);
    EXPECT_TRUE(root()->debugSendButton()->isEnabled());
    EXPECT_EQ(root()->debugSendStatus()->text(), QStringLiteral("Crash logs are waiting to be sent."));
    EXPECT_TRUE(root()->debugSendStatus()->parentWidget()->isVisible());
}

TEST_F(LogsPage, HostileLinesShowLiterallyAndCopyBackByteForByte) {
    std::vector<LogEntry> ring;
    // Begins with a null character and goes on with a direction override, an image tag, bold
    // markup and an accented letter. Had the view read it as rich text, the tags would be missing
    // from its plain text.
    const QString hostile = QString(QChar(0)) + QStringLiteral("\u202Ertl\u202C <img src=\"/nonexistent.png\"><b>bold</b> \u00e9 ");
    for (int i = 0; i < AppLogger::maxLogCount; ++i) {
        QString msg = hostile + QString::number(i);
        // Pads each message to exactly 10,000 characters whatever the length of its number. With
        // the ring full at 200 entries, that makes two million characters of messages alone.
        msg += QString(10'000 - msg.size(), u'x');
        ring.push_back({QUuid::createUuid(), QDateTime::currentDateTime(), LogLevel::warning, msg});
    }
    AppLogger::shared().setRecentLogs(ring);
    ASSERT_TRUE(showWindow(SettingsTab::logs));
    const QString expected = logText(ring);
    EXPECT_EQ(root()->logView()->toPlainText(), expected);
    EXPECT_EQ(logsTitle(), QStringLiteral("Execution Logs (200)"));

    QAbstractButton* copy = nullptr;
    // The button is found by its tool tip. Should that text change, copy stays null and the test
    // stops before the click.
    for (QAbstractButton* button : root()->currentPage()->findChildren<QAbstractButton*>())
        if (button->toolTip() == QLatin1String("Copy All"))
            copy = button;
    ASSERT_NE(copy, nullptr);
    input.click(centreOf(copy));
    ASSERT_TRUE(waitUntil([&] { return QGuiApplication::clipboard()->text() == expected; }));
    // Reading the clipboard inside this process need not involve the X server, so a second client
    // checks the real transfer. Wrapping the comparison in EXPECT_TRUE keeps a failure from
    // printing both long texts.
    EXPECT_TRUE(clipboardOfAnotherClient() == expected.toUtf8());
}

TEST_F(LogsPage, ClearEmptiesTheRing) {
    AppLogger::log(QStringLiteral("[Test] to be cleared"));
    // The line has to be in the ring before the window opens, or the count of 0 awaited below
    // could be met without any clearing.
    ASSERT_EQ(test::loggedLines().size(), 1);
    ASSERT_TRUE(showWindow(SettingsTab::logs));
    QAbstractButton* clear = nullptr;
    for (QAbstractButton* button : root()->currentPage()->findChildren<QAbstractButton*>())
        if (button->toolTip() == QLatin1String("Clear"))
            clear = button;
    ASSERT_NE(clear, nullptr);
    input.click(centreOf(clear));
    ASSERT_TRUE(waitUntil([&] { return logsTitle() == QLatin1String("Execution Logs (0)"); }));
    EXPECT_TRUE(AppLogger::shared().recentLogs().empty());
}

TEST_F(LogsPage, ConsentThenSendingSentAndCooldown) {
    AppLogger::log(QStringLiteral("[Test] something to send"));
    ASSERT_EQ(test::loggedLines().size(), 1);
    ASSERT_TRUE(showWindow(SettingsTab::logs));
    QPushButton* send = root()->debugSendButton();
    ASSERT_TRUE(send->isEnabled());

    // Cancel sends nothing.
    input.click(centreOf(send));
    QMessageBox* alert = openAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->text(), QStringLiteral("Send recent logs?"));
    // Window modal, so the box blocks its own window while the event loop keeps running.
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->buttons().at(0)->text(), QStringLiteral("Send"));
    input.key(XK_Escape);
    // The box must be gone before the sends are counted, and draining the queue then lets a
    // wrongly started send show itself.
    ASSERT_TRUE(waitUntil([&] { return !root()->window()->findChild<QMessageBox*>(); }));
    drainQueue();
    EXPECT_EQ(debugLog.sends, 0);

    // Return answers Send.
    input.click(centreOf(send));
    ASSERT_NE(openAlert(), nullptr);
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return debugLog.sends == 1; }));
    EXPECT_TRUE(debugLog.lastIncludedCurrentSession);
    // Fetched again, because a page rebuilt since the first click would have left the old pointer
    // dangling.
    send = root()->debugSendButton();
    EXPECT_FALSE(send->isEnabled());
    EXPECT_EQ(send->toolTip(), QStringLiteral("Sending..."));

    // Ends the send with the code that the status line then shows. The same button goes from
    // "Sending..." to the cooldown.
    debugLog.finishSend(4711);
    QLabel* status = root()->debugSendStatus();
    EXPECT_EQ(status->text(), QStringLiteral("Debug logs sent. Code: 4711"));
    EXPECT_EQ(status->palette().color(QPalette::WindowText), settingsSuccessColor(status->palette()));
    EXPECT_EQ(send->toolTip(), QStringLiteral("60s"));
    EXPECT_FALSE(send->isEnabled());
    // Time moves only by these calls. From 60 seconds, 1 leaves 59, another 58 leave 1, and the
    // last second ends the cooldown. The button then gets its usual tool tip back and is enabled,
    // while the code stays on view.
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(send->toolTip(), QStringLiteral("59s"));
    clock.advance(std::chrono::seconds(58));
    EXPECT_EQ(send->toolTip(), QStringLiteral("1s"));
    clock.advance(std::chrono::seconds(1));
    EXPECT_EQ(send->toolTip(), QStringLiteral("Send debug logs"));
    EXPECT_TRUE(send->isEnabled());
    EXPECT_EQ(status->text(), QStringLiteral("Debug logs sent. Code: 4711"));
}

TEST_F(LogsPage, APageRebuiltUnderTheAlertStillSendsOnce) {
    AppLogger::log(QStringLiteral("[Test] first"));
    ASSERT_EQ(test::loggedLines().size(), 1);
    ASSERT_TRUE(showWindow(SettingsTab::logs));
    input.click(centreOf(root()->debugSendButton()));
    ASSERT_NE(openAlert(), nullptr);
    // Remembers the page whose button opened the alert. The next log line replaces that page while
    // the alert is still open, so the alert and its answer must not depend on it.
    const QPointer<QWidget> page = root()->currentPage();
    AppLogger::log(QStringLiteral("[Test] second"));
    ASSERT_TRUE(waitUntil([&] { return root()->currentPage() != page.data(); }));
    input.key(XK_Return);
    ASSERT_TRUE(waitUntil([&] { return debugLog.sends == 1; }));
    // The wait above ends at the first send. Draining the queue gives a second one, say from the
    // rebuilt page, the chance to appear.
    drainQueue();
    EXPECT_EQ(debugLog.sends, 1);
}

class AboutHeader : public test::SettingsWindowFixture {};

TEST_F(AboutHeader, VersionLineAndUpdateBadge) {
    ASSERT_TRUE(showWindow(SettingsTab::changelog));
    const VersionMgr& version = VersionMgr::shared();
    bool found = false;
    // Looks through all labels of the header, since the version line is recognised by its text
    // alone.
    for (QLabel* label : root()->header()->findChildren<QLabel*>())
        found = found || label->text() == QStringLiteral("v%1 (Build %2)  \u00B7  Screenshot tool for Linux")
                                               .arg(version.version(), version.buildNumber());
    EXPECT_TRUE(found);
    EXPECT_EQ(labelNamed("updateBadge"), nullptr);

    using Kind = UpdatePort::Status::Kind;
    // The version given contains markup, but the badge shows a fixed text and nothing of it.
    updates.setStatus({Kind::updateAvailable, QStringLiteral("<b>9.9</b>"), 0, {}});
    ASSERT_TRUE(waitUntil([] { return labelNamed("updateBadge") != nullptr; }));
    EXPECT_EQ(labelNamed("updateBadge")->text(), QStringLiteral("Update available"));
    for (const Kind kind : {Kind::downloading, Kind::readyToInstall}) {
        updates.setStatus({kind, {}, 0.5, {}});
        EXPECT_TRUE(waitUntil([] {
            // A widget handed to deleteLater() can still be found by name until its deferred
            // delete is carried out. Sending these events here lets the lookup see the badge go.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return labelNamed("updateBadge") == nullptr;
        }));
    }
}

// The release notes shown promise exactly the image formats that Save As offers.
TEST_F(AboutHeader, ChangelogNamesTheFormatsSaveAsOffers) {
    ASSERT_TRUE(showWindow(SettingsTab::changelog));
    auto* view = root()->currentPage()->findChild<ChangelogTextView*>();
    ASSERT_NE(view, nullptr);
    QString exportLine;
    // Keeps the last line that mentions "Export to"; if there is none, the assertion below prints
    // the whole text.
    for (const QString& line : view->toPlainText().split(u'\n'))
        if (line.contains(QStringLiteral("Export to")))
            exportLine = line;
    ASSERT_FALSE(exportLine.isEmpty()) << view->toPlainText().toStdString();
    QStringList offered;
    for (const ImageExportFormat format : ImageExportPanelModel::Environment::system().formats)
        offered << ImageExportFormats::label(format);
    // The sentence needs at least two names. For three formats A, B and C the first two are joined
    // to "A, B" and the last follows as " and C"; with one format there would be nothing before
    // the "and".
    ASSERT_GE(offered.size(), 2);
    EXPECT_EQ(exportLine.mid(exportLine.indexOf(QStringLiteral("Export to"))),
              QStringLiteral("Export to ") + offered.mid(0, offered.size() - 1).join(QStringLiteral(", ")) +
                  QStringLiteral(" and ") + offered.last() + QStringLiteral(", with an optional watermark"));
}

TEST(ChangelogView, EntriesLayoutAndHeightForWidth) {
    ChangelogTextView view;
    view.setEntries({});
    EXPECT_EQ(view.toPlainText(), QStringLiteral("No changelog available."));

    view.setEntries(ChangelogEntry::parse(QStringLiteral("## v2.0 (2026-02-01)\n- One <b>\n- Two\n## v1.0 (2026-01-01)\n- "
                                                         "A much longer item that wraps when the text view is narrow enough")));
    // The heading separates version and date by two spaces, and each item is a bullet, a tab and
    // its text. The tag in "One <b>" stays as typed.
    EXPECT_EQ(view.toPlainText(), QStringLiteral("v2.0  2026-02-01\n\u2022\tOne <b>\n\u2022\tTwo\nv1.0  2026-01-01\n"
                                                 "\u2022\tA much longer item that wraps when the text view is narrow enough"));
    std::vector<qreal> margins;
    for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
        margins.push_back(block.blockFormat().bottomMargin());
    // One value for each of the five lines: 4 under a heading and 2 under an item, but 14 under
    // "Two", the last item before the next release. The last item of the whole text keeps 2, as no
    // release follows it.
    EXPECT_EQ(margins, std::vector<qreal>({4, 2, 14, 4, 2}));
    // The long item wraps at a width of 200, so the narrower view needs more height.
    EXPECT_GT(view.heightForWidth(200), view.heightForWidth(900));
}

class WithoutServices : public test::SettingsWindowFixture {
protected:
    // An empty set: the window has to open and explain itself with no service behind it.
    SettingsServices services() override { return {}; }
};

TEST_F(WithoutServices, SayWhatIsNotAvailable) {
    ASSERT_TRUE(showWindow(SettingsTab::logs));
    EXPECT_EQ(labelNamed("updateBadge"), nullptr);
    // Nothing can be sent: no send button and no automatic-send switch, and the status line
    // says why.
    EXPECT_FALSE(root()->debugSendButton()->isVisible());
    // The two controls differ: the send button exists but is hidden, while the switch is not
    // created at all.
    EXPECT_EQ(root()->currentPage()->findChild<SwitchToggle*>(), nullptr);
    EXPECT_TRUE(root()->debugSendStatus()->isVisible());
    EXPECT_EQ(root()->debugSendStatus()->text(),
              QStringLiteral("Logs stay on this computer: this build has no service to send them to."));
    // Nor a switch or a button for updates that cannot come.
    root()->selectTab(SettingsTab::settings);
    QWidget* updates = root()->currentPage()->findChild<QWidget*>(QStringLiteral("updateSection"));
    // The section itself must exist, since it holds the explanation; what it lacks is the switch
    // and the button.
    ASSERT_NE(updates, nullptr);
    EXPECT_EQ(updates->findChild<SwitchToggle*>(), nullptr);
    EXPECT_EQ(updates->findChild<QPushButton*>(), nullptr);
    EXPECT_EQ(labelNamed("updateStatus")->text(), QStringLiteral("Updates are not available in this build."));

    root()->selectTab(SettingsTab::feedback);
    bool said = false;
    for (QLabel* label : root()->currentPage()->findChildren<QLabel*>())
        said = said || (label->text() == QLatin1String("Feedback is not available yet.") && label->isVisible());
    EXPECT_TRUE(said);

    // Posted while the feedback tab is shown. The selected tab and its item in the tab list have
    // to follow at once, whereas the log view is waited for until it can be seen.
    NotificationHub::shared().post(QString::fromLatin1(SettingsVM::kTabChangeNotification),
                                   QVariantMap{{QStringLiteral("index"), 4}});
    EXPECT_EQ(root()->selectedTab(), SettingsTab::logs);
    EXPECT_TRUE(root()->tabItem(SettingsTab::logs)->isSelectedTab());
    EXPECT_TRUE(waitUntil([] { return root()->logView() && root()->logView()->isVisible(); }));
}

} // namespace
} // namespace vesk

namespace vesk {
namespace {

// Every text of every tab reads at 4.5 : 1 where it shows, in the light and the dark
// palette: labels and the command fields, whatever they sit on.
class EveryTab : public test::SettingsWindowFixture {};

TEST_F(EveryTab, EveryTextReadsInBothPalettes) {
    // Gives the logs page a real line to show instead of its text for an empty ring.
    AppLogger::log(QStringLiteral("[Capture] Area capture saved"), LogLevel::success);
    test::ScreenGrab grab;
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Set before the window is created, so that its widgets are built with this palette.
        QApplication::setPalette(dark ? FusionAppearance::darkPalette() : FusionAppearance::lightPalette());
        for (const SettingsTab tab : kSettingsTabs) {
            SCOPED_TRACE(settingsTabIndex(tab));
            ASSERT_TRUE(showWindow(tab));
            drainQueue();
            QWidget* page = root()->currentPage();
            ASSERT_NE(page, nullptr);
            // Collects the texts to measure. Hidden or blank labels and labels that show a picture
            // are left out, as they have no readable text on the screen.
            std::vector<QWidget*> texts;
            for (QLabel* label : page->findChildren<QLabel*>()) {
                // A badge faded out until it flashes shows nothing to read.
                const auto* fade = qobject_cast<QGraphicsOpacityEffect*>(label->graphicsEffect());
                if (label->isVisible() && !label->text().trimmed().isEmpty() && label->pixmap().isNull() &&
                    !(fade && fade->opacity() < 1))
                    texts.push_back(label);
            }
            for (QLineEdit* field : page->findChildren<QLineEdit*>())
                if (field->isVisible() && !field->text().isEmpty())
                    texts.push_back(field);
            for (QWidget* text : texts) {
                // The list holds nothing but labels and line edits, so whatever is not a QLabel
                // can be cast to QLineEdit. A new kind of widget in the list would need a branch
                // of its own here.
                const std::string shown =
                    qobject_cast<QLabel*>(text) ? static_cast<QLabel*>(text)->text().toStdString()
                                                : static_cast<QLineEdit*>(text)->text().toStdString();
                // The contrast is measured on what the screen shows, so a text outside the visible
                // part of a scrolling page has to be brought into view first.
                ASSERT_TRUE(scrollIntoView(text)) << shown;
                double contrast = 0;
                // Grabs the widget again until the contrast suffices or two seconds pass, because
                // painting may lag behind the scrolling. The assignment inside the condition keeps
                // the last value for the failure message.
                EXPECT_TRUE(waitUntil([&] { return (contrast = test::textContrast(grab.grabWidget(*text))) >= 4.5; },
                                      std::chrono::seconds(2)))
                    << '"' << shown << "\" " << contrast;
            }
        }
        // The next palette's window is built anew, as after a change of the appearance.
        const QPointer<QWidget> window = controller().window();
        window->close();
        // Captured by reference, so each round sees the QPointer turn null once the window is
        // really deleted. Going on earlier could bring back the old window with the previous
        // palette.
        ASSERT_TRUE(waitUntil([&window] {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            return !window;
        }));
    }
    // The palette belongs to the whole application, so it is set back for tests that run later in
    // this process.
    QApplication::setPalette(FusionAppearance::lightPalette());
}

} // namespace
} // namespace vesk
