// The desktop-shortcut block as a user meets it: real clicks through XTEST, the clipboard
// read by another X client, the badge in grabs of the screen, registration with the real
// xdg-mime in a home of the test's own.
#include "CompanionEnvironment.h"

#include "foundation/Cfg.h"
#include "settings/SettingsVM.h"
#include "support/ManualClock.h"
#include "support/ScreenGrab.h"
#include "support/WaitUntil.h"
#include "support/XTestInput.h"
#include "update/companion/FenuInstaller.h"
#include "update/companion/view/FenuSetupView.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWindow>

#include <gtest/gtest.h>

namespace vesk {
namespace {

using namespace std::chrono_literals;
using test::CompanionEnvironment;
using test::waitUntil;

// The clipboard's text as a second X client reads it.
QString clipboardOfAnotherClient() {
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-o")});
    if (!xclip.waitForStarted())
        return {};
    waitUntil([&] { return xclip.state() == QProcess::NotRunning; });
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// Pixels clearly green: the badge's text.
int greenPixels(const QImage& image) {
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            count += c.green() > c.red() + 40 && c.green() > c.blue() + 40;
        }
    return count;
}

class FenuSetupViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        QObject::connect(installer.get(), &FenuInstaller::isInstalledChanged, &vm, &SettingsVM::setFenuInstalled);
    }
    void TearDown() override { delete window; }

    FenuSetupView* show(FenuInstaller& links) {
        window = new QWidget;
        auto* layout = new QVBoxLayout(window);
        auto* view = new FenuSetupView(vm, links, clock);
        layout->addWidget(view);
        window->resize(620, 260);
        window->show();
        EXPECT_TRUE(waitUntil([this] { return window->windowHandle() && window->windowHandle()->isExposed(); }));
        return view;
    }
    template <typename T>
    T* child(const char* name) {
        return window->findChild<T*>(QString::fromLatin1(name));
    }
    static QPointF centreOf(const QWidget* widget) { return QPointF(widget->mapToGlobal(widget->rect().center())); }
    // The badge's area of row `index` on screen shows green.
    bool badgeOnScreen(int index) {
        QWidget* box = child<QWidget>(qPrintable(QStringLiteral("fenuCommand%1").arg(index)))->parentWidget();
        const QRect end(box->mapToGlobal(QPoint(box->width() - 60, 0)), QSize(60, box->height()));
        return greenPixels(grab.grabLogical(QRectF(end))) > 8;
    }

    CompanionEnvironment env;
    test::ManualClock clock;
    SettingsVM vm{Cfg::shared(), {}, SettingsTab::settings};
    std::unique_ptr<FenuInstaller> installer = std::make_unique<FenuInstaller>();
    QWidget* window = nullptr;
    test::XTestInput input;
    test::ScreenGrab grab;
};

TEST_F(FenuSetupViewTest, AClickCopiesAndTheBadgeFollowsTheLatestCopy) {
    FenuSetupView* view = show(*installer);
    const auto& bindings = FenuSetupView::bindings();
    auto* first = child<QLineEdit>("fenuCommand0");
    auto* third = child<QLineEdit>("fenuCommand2");
    EXPECT_EQ(first->toolTip(), QStringLiteral("/usr/bin/xdg-open \"vesk://capture?mode=area\""));

    input.click(centreOf(first));
    ASSERT_TRUE(waitUntil([&] { return clipboardOfAnotherClient() == FenuSetupView::commandText(bindings[0]); }));
    EXPECT_TRUE(waitUntil([&] { return badgeOnScreen(0); }));
    EXPECT_FALSE(badgeOnScreen(2));
    if (qEnvironmentVariableIsSet("VESK_FENU_SHOT"))
        grab.grabWidget(*window).save(qEnvironmentVariable("VESK_FENU_SHOT"));

    // Another command within the 1.5 s: the first badge goes at once, the second stays its
    // own full time.
    clock.advance(1s);
    input.click(centreOf(third));
    ASSERT_TRUE(waitUntil([&] { return clipboardOfAnotherClient() == FenuSetupView::commandText(bindings[2]); }));
    EXPECT_TRUE(waitUntil([&] { return badgeOnScreen(2) && !badgeOnScreen(0); }));
    clock.advance(500ms);
    EXPECT_EQ(view->copiedCommand(), FenuSetupView::commandText(bindings[2]));
    clock.advance(1s);
    EXPECT_TRUE(waitUntil([&] { return !badgeOnScreen(2); }));

    // The same command twice: the badge ends 1.5 s after the first copy, not the second.
    input.click(centreOf(first));
    ASSERT_TRUE(waitUntil([&] { return badgeOnScreen(0); }));
    clock.advance(1s);
    input.click(centreOf(first));
    ASSERT_TRUE(waitUntil([&] { return clipboardOfAnotherClient() == FenuSetupView::commandText(bindings[0]); }));
    clock.advance(500ms);
    EXPECT_TRUE(waitUntil([&] { return !badgeOnScreen(0); }));
}

TEST_F(FenuSetupViewTest, ADragSelectsWithoutCopying) {
    FenuSetupView* view = show(*installer);
    auto* second = child<QLineEdit>("fenuCommand1");
    input.click(centreOf(child<QLineEdit>("fenuCommand0")));
    const QString before = FenuSetupView::commandText(FenuSetupView::bindings()[0]);
    ASSERT_TRUE(waitUntil([&] { return clipboardOfAnotherClient() == before; }));

    const QPointF from(second->mapToGlobal(QPoint(4, second->height() / 2)));
    // A loaded display can deliver the whole quick drag before the field has seen its press
    // as the start of a selection; the user drags again.
    for (int attempt = 0; attempt < 3 && !second->hasSelectedText(); ++attempt) {
        input.drag(from, from + QPointF(second->width() / 2.0, 0), {}, 16);
        waitUntil([&] { return second->hasSelectedText(); }, 15s);
    }
    ASSERT_TRUE(second->hasSelectedText());
    EXPECT_EQ(clipboardOfAnotherClient(), before);
    EXPECT_EQ(view->copiedCommand(), before);
}

TEST_F(FenuSetupViewTest, RegisterThenOpenTheDesktopsKeyboardSettings) {
    // The tool of this desktop is a recording script on PATH.
    env.set("XDG_CURRENT_DESKTOP", QStringLiteral("GNOME"));
    const QString original = qEnvironmentVariable("PATH");
    env.writeScript(QStringLiteral("gnome-control-center"), "echo \"$@\" >\"$(dirname \"$0\")/opened\"\n");
    env.set("PATH", env.bin + u':' + original);

    show(*installer);
    auto* header = child<QLabel>("fenuHeaderText");
    auto* registerButton = child<QPushButton>("fenuRegisterButton");
    auto* open = child<QPushButton>("fenuOpenButton");
    ASSERT_TRUE(waitUntil([&] { return registerButton->isVisible(); }));
    EXPECT_EQ(header->text(), QStringLiteral("Register vesk: links to start captures from desktop shortcuts"));
    EXPECT_FALSE(open->isVisible());

    input.click(centreOf(registerButton));
    ASSERT_TRUE(waitUntil([&] { return open->isVisible(); }, 30s));
    EXPECT_EQ(header->text(),
              QStringLiteral("vesk: links registered \u2014 bind these commands in your desktop's keyboard settings"));
    EXPECT_FALSE(registerButton->isVisible());
    EXPECT_EQ(CompanionEnvironment::queryHandler(), QStringLiteral("vesk.desktop"));

    input.click(centreOf(open));
    QFile opened(env.bin + QStringLiteral("/opened"));
    ASSERT_TRUE(waitUntil([&] { return opened.exists() && opened.size() > 0; }, 30s));
    opened.open(QIODevice::ReadOnly);
    EXPECT_EQ(opened.readAll().trimmed(), QByteArray("keyboard"));

    // Without the tool there is nothing to open: no button.
    env.set("PATH", original);
    delete window;
    show(*installer);
    ASSERT_TRUE(waitUntil([&] { return child<QLabel>("fenuHeaderText")->text().startsWith(u"vesk: links registered"); }));
    EXPECT_FALSE(child<QPushButton>("fenuOpenButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>("fenuRegisterButton")->isVisible());
}

TEST_F(FenuSetupViewTest, AFailedRegistrationShowsInRedUntilTheNextAttempt) {
    // xdg-mime that always fails: the entry is written, but the links never reach Vesk.
    FenuInstaller failing({.xdgMime = QStringLiteral("/bin/false")});
    // The view shows what its installer says. The fixture's own installer asks the real
    // xdg-mime, which finds the entry this attempt writes through the desktop database and
    // would call the links registered whenever its question comes after the attempt.
    installer.reset();
    QObject::connect(&failing, &FenuInstaller::isInstalledChanged, &vm, &SettingsVM::setFenuInstalled);
    FenuSetupView* view = show(failing);
    auto* error = child<QLabel>("fenuErrorText");
    view->startInstall();
    EXPECT_TRUE(child<QWidget>("fenuProgress")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return error->isVisible(); }, 30s));
    EXPECT_EQ(error->text(), InstallError::appNotFound().errorDescription());
    const QColor red = error->palette().color(QPalette::WindowText);
    EXPECT_GT(red.red(), red.green() + 80);
    EXPECT_TRUE(child<QPushButton>("fenuRegisterButton")->isVisible());

    // The next attempt clears it before it starts; neither button shows while it runs.
    view->startInstall();
    EXPECT_FALSE(error->isVisible());
    EXPECT_FALSE(child<QPushButton>("fenuRegisterButton")->isVisible());
    EXPECT_FALSE(child<QPushButton>("fenuOpenButton")->isVisible());
    ASSERT_TRUE(waitUntil([&] { return !view->isDownloading(); }, 30s));
    EXPECT_TRUE(error->isVisible());
    delete window; // before the installer it uses
    window = nullptr;
}

} // namespace
} // namespace vesk
