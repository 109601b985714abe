// The settings window on the X server: one window at a time, its keys, its tab bar and
// its colours in light and dark, seen through XTEST input and screen grabs.
#include "SettingsWindowFixture.h"

#include "platform/DesktopColorScheme.h"
#include "settings/view/SettingsControls.h"
#include "support/ScreenGrab.h"
#include "support/XWindowTree.h"
#include "ui/FusionAppearance.h"

#include <QDBusConnection>
#include <QLineEdit>
#include <QVBoxLayout>

#include <X11/keysym.h>

namespace vesk {
namespace {

using test::waitUntil;

// Our top-level windows that the X server shows, counted by their WM_CLASS class (the
// application name, as Qt sets it).
std::size_t ourViewableWindows() {
    // The match is by class, not by title, so another visible window of this application raises
    // the count as well.
    return test::XWindowTree().withClass(QCoreApplication::applicationName().toUtf8()).size();
}

class SettingsWindow : public test::SettingsWindowFixture {};

TEST_F(SettingsWindow, ShowingTwiceKeepsOneWindowAndSwitchesTab) {
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    // Kept to compare with the window after the second show, which must reuse this one.
    QWidget* window = controller().window();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Settings"));
    EXPECT_EQ(window->size(), QSize(960, 620));
    ASSERT_TRUE(waitUntil([] { return ourViewableWindows() == 1; })) << ourViewableWindows();

    // This goes to the controller directly, without the wait in showWindow, so the checks below
    // also require the tab to have switched by the time show returns.
    controller().show(SettingsTab::shortcuts);
    EXPECT_EQ(controller().window(), window);
    EXPECT_EQ(root()->selectedTab(), SettingsTab::shortcuts);
    EXPECT_TRUE(root()->tabItem(SettingsTab::shortcuts)->isSelectedTab());
    EXPECT_FALSE(root()->tabItem(SettingsTab::settings)->isSelectedTab());
    // Lets work queued by the second show run first, so a second window opened late would still be
    // counted.
    drainQueue();
    EXPECT_EQ(ourViewableWindows(), 1u);
}

TEST_F(SettingsWindow, ClosingAndShowingAgainBuildsAFreshWindowOnTheAskedTab) {
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    // The QPointer turns null when the root view is destroyed, so the wait below ends on its
    // deletion and not on mere hiding.
    const QPointer<SettingsRootView> first = root();
    input.key(XK_w, Qt::ControlModifier);
    ASSERT_TRUE(waitUntil([&] { return !first; }));
    EXPECT_EQ(controller().window(), nullptr);

    ASSERT_TRUE(showWindow(SettingsTab::logs));
    EXPECT_NE(root(), first.data());
    EXPECT_EQ(root()->selectedTab(), SettingsTab::logs);
}

// The tabs the window passes through, in order.
struct TabTrail : QObject {
    // The trail is the connection's context object, so the connection ends with it and the lambda
    // can't write to a vector that is gone.
    explicit TabTrail(SettingsRootView* root) {
        connect(&root->vm(), &SettingsVM::selectedTabChanged, this, [this](SettingsTab tab) { tabs.push_back(tab); });
    }
    // Holds each change since the last clear, not just the final tab: a passing key that did
    // switch would show up here even after "2" had moved on to the shortcuts.
    std::vector<SettingsTab> tabs;
};

TEST_F(SettingsWindow, DigitKeysSelectTabsAndOtherKeysPass) {
    ASSERT_TRUE(showWindow(SettingsTab::settings));
    TabTrail trail(root());
    input.key(XK_3);
    ASSERT_TRUE(waitUntil([&] { return root()->selectedTab() == SettingsTab::changelog; }));

    // Keys that must pass, each followed by "2", which is ours: once "2" has switched the
    // tab, the key before it was seen and passed on.
    struct Key {
        const char* what;
        std::uint32_t keysym;
        Qt::KeyboardModifiers modifiers;
    };
    // Three are a digit with a modifier, two are plain digits that select no tab, and the last is
    // the closing key with Shift added, which must leave the window open.
    const Key passing[] = {{"Ctrl+5", XK_5, Qt::ControlModifier}, {"Alt+5", XK_5, Qt::AltModifier},
                           {"Shift+5", XK_5, Qt::ShiftModifier},  {"0", XK_0, {}},
                           {"6", XK_6, {}},                       {"Ctrl+Shift+W", XK_w, Qt::ControlModifier | Qt::ShiftModifier}};
    for (const Key& key : passing) {
        SCOPED_TRACE(key.what);
        // From the changelog "2" is a real change and so is reported. The trail is cleared only
        // afterwards: from the second round on, this call itself moves back from the shortcuts and
        // adds an entry that is not the keys' doing.
        root()->selectTab(SettingsTab::changelog);
        trail.tabs.clear();
        input.key(key.keysym, key.modifiers);
        input.key(XK_2);
        ASSERT_TRUE(waitUntil([&] { return !trail.tabs.empty(); }));
        // One entry means the passing key changed nothing. Had "Alt+5" selected a tab, that tab
        // would come first in the trail and the comparison would fail.
        EXPECT_EQ(trail.tabs, std::vector<SettingsTab>{SettingsTab::shortcuts});
        // Catches Ctrl+Shift+W closing the window, and stops here because the next round needs the
        // root view.
        ASSERT_NE(controller().window(), nullptr);
    }
}

TEST_F(SettingsWindow, DigitsTypedIntoAFieldStayTextAndCtrlWStillCloses) {
    ASSERT_TRUE(showWindow(SettingsTab::changelog));
    // A field as the General page has them, on the shown page.
    const QPointer<QLineEdit> field = new QLineEdit(root()->currentPage());
    field->setGeometry(20, 20, 200, 28);
    // A child added to a parent that is already visible stays hidden until it is shown.
    field->show();
    input.click(test::SettingsWindowFixture::centreOf(field));
    ASSERT_TRUE(waitUntil([&] { return field->hasFocus(); }));
    input.type(QStringLiteral("3"));
    // Once the text has arrived the digit has been handled, so the tab check below can't run too
    // early.
    ASSERT_TRUE(waitUntil([&] { return field->text() == QLatin1String("3"); }));
    EXPECT_EQ(root()->selectedTab(), SettingsTab::changelog);

    const QPointer<QWidget> window = controller().window();
    input.key(XK_w, Qt::ControlModifier);
    // Closing may hide the window before deleting it, so either counts; the null test comes first
    // because the pointer clears itself on deletion.
    EXPECT_TRUE(waitUntil([&] { return !window || !window->isVisible(); }));
}

TEST_F(SettingsWindow, KeysOfAnotherWindowAreNeverTaken) {
    ASSERT_TRUE(showWindow(SettingsTab::changelog));
    QWidget other;
    other.setWindowTitle(QStringLiteral("Main window"));
    // The layout belongs to the window and hands it the field, so both go when the window leaves
    // scope.
    auto* layout = new QVBoxLayout(&other);
    auto* field = new QLineEdit;
    layout->addWidget(field);
    other.resize(300, 80);
    other.show();
    // Activation is a request that the window system may grant late or ignore, so each poll
    // repeats it until this window is active.
    ASSERT_TRUE(waitUntil([&] {
        if (QApplication::activeWindow() != &other)
            other.activateWindow();
        return QApplication::activeWindow() == &other;
    }));
    field->setFocus();
    input.type(QStringLiteral("4"));
    input.key(XK_w, Qt::ControlModifier);
    input.type(QStringLiteral("5"));
    // Keys arrive in order, so "5" behind "4" shows that Ctrl+W between them has been dealt with
    // too, and the checks on the settings window come after it.
    ASSERT_TRUE(waitUntil([&] { return field->text() == QLatin1String("45"); }));
    EXPECT_EQ(root()->selectedTab(), SettingsTab::changelog);
    EXPECT_TRUE(controller().window()->isVisible());
}

TEST_F(SettingsWindow, ClickingTheSelectedTabBuildsItsPageAgain) {
    ASSERT_TRUE(showWindow(SettingsTab::changelog));
    // A QPointer, since a new page could be allocated at the deleted one's address and a plain
    // pointer would then compare equal.
    const QPointer<QWidget> page = root()->currentPage();
    input.click(centreOf(root()->tabItem(SettingsTab::changelog)));
    ASSERT_TRUE(waitUntil([&] { return root()->currentPage() != page.data(); }));
    EXPECT_EQ(root()->selectedTab(), SettingsTab::changelog);
    input.click(centreOf(root()->tabItem(SettingsTab::logs)));
    EXPECT_TRUE(waitUntil([&] { return root()->selectedTab() == SettingsTab::logs; }));
}

// Compares each channel by itself and ignores alpha: with a tolerance of 4, red 100 against 104
// passes and 100 against 105 fails.
bool near(QRgb a, QColor b, int tolerance = 4) {
    return std::abs(qRed(a) - b.red()) <= tolerance && std::abs(qGreen(a) - b.green()) <= tolerance &&
           std::abs(qBlue(a) - b.blue()) <= tolerance;
}

QColor over(QColor top, QColor bottom) {
    const double a = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * a + bottom.redF() * (1 - a)),
                            static_cast<float>(top.greenF() * a + bottom.greenF() * (1 - a)),
                            static_cast<float>(top.blueF() * a + bottom.blueF() * (1 - a)));
}

TEST_F(SettingsWindow, SelectionAndHoverColoursFollowLightAndDark) {
    // A bus connection name that was never set up gives an unconnected object, so no desktop
    // setting arrives over it to change the colours mid-test.
    DesktopColorScheme scheme(QDBusConnection(QStringLiteral("never-connected")));
    FusionAppearance appearance(scheme);
    Cfg& cfg = Cfg::shared();
    cfg.setAppearanceApplier(&appearance);
    // The settings are shared by the tests of this process, so the mode is put back at the end.
    const AppearanceMode before = cfg.appearanceMode();
    cfg.setAppearanceMode(AppearanceMode::light);
    // Applied directly too, so the start doesn't depend on whether storing an unchanged mode
    // reaches the applier.
    appearance.applyAppearance(AppearanceMode::light);
    ASSERT_TRUE(showWindow(SettingsTab::changelog));
    test::ScreenGrab grab;
    // Parks the pointer away from the tabs, so the resting colours are read without a hover.
    input.moveTo(QPointF(5, 5));

    for (const AppearanceMode mode : {AppearanceMode::light, AppearanceMode::dark}) {
        SCOPED_TRACE(mode == AppearanceMode::dark ? "dark" : "light");
        cfg.setAppearanceMode(mode);
        const QPalette colors = mode == AppearanceMode::dark ? FusionAppearance::darkPalette() : FusionAppearance::lightPalette();
        QColor barTint = colors.color(QPalette::WindowText);
        barTint.setAlphaF(0.06f);
        const QColor bar = over(barTint, colors.color(QPalette::Window));
        QColor hoverTint = colors.color(QPalette::WindowText);
        hoverTint.setAlphaF(0.12f);
        // The hover tint lies on the bar's colour, not on the bare window: with black text on
        // white, the bar would be about 240 and the hovered item about 211.
        const QColor hovered = over(hoverTint, bar);
        const QColor selected = colors.color(QPalette::Active, QPalette::Highlight);

        // A point inside each item, clear of its text and its rounded corners.
        const auto spot = [&](SettingsTab tab) {
            // Looked up on each call and mapped to the screen, where the grab reads its pixels.
            const SettingsTabItemView* item = root()->tabItem(tab);
            return QPointF(item->mapToGlobal(QPoint(8, item->height() / 2)));
        };
        const QPointF window = QPointF(root()->mapToGlobal(QPoint(6, root()->height() - 6)));
        EXPECT_TRUE(waitUntil([&] { return near(grab.pixelAt(window), colors.color(QPalette::Window)); }))
            << std::hex << grab.pixelAt(window);
        EXPECT_TRUE(waitUntil([&] { return near(grab.pixelAt(spot(SettingsTab::changelog)), selected); }))
            << std::hex << grab.pixelAt(spot(SettingsTab::changelog));
        EXPECT_TRUE(near(grab.pixelAt(spot(SettingsTab::settings)), bar)) << std::hex << grab.pixelAt(spot(SettingsTab::settings));

        // Hovering an item tints it; hovering the selected one keeps the selection's colour.
        input.moveTo(centreOf(root()->tabItem(SettingsTab::settings)));
        EXPECT_TRUE(waitUntil([&] { return near(grab.pixelAt(spot(SettingsTab::settings)), hovered); }))
            << std::hex << grab.pixelAt(spot(SettingsTab::settings));
        input.moveTo(centreOf(root()->tabItem(SettingsTab::changelog)));
        // Waits for the settings item to lose its tint, which shows that the pointer's move has
        // been handled before the selected item is read once.
        EXPECT_TRUE(waitUntil([&] { return near(grab.pixelAt(spot(SettingsTab::settings)), bar); }));
        EXPECT_TRUE(near(grab.pixelAt(spot(SettingsTab::changelog)), selected));
        input.moveTo(QPointF(5, 5));
    }
    cfg.setAppearanceMode(before);
    // The applier is a local object, so the shared settings must let go of it before it is
    // destroyed, but only after the mode has been restored through it.
    cfg.setAppearanceApplier(nullptr);
    // The palette belongs to the whole application and would otherwise carry over into later
    // tests.
    QApplication::setPalette(FusionAppearance::lightPalette());
}

} // namespace
} // namespace vesk
