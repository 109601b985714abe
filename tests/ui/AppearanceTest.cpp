#include "ui/FusionAppearance.h"
#include "platform/DesktopColorScheme.h"
#include "support/Contrast.h"
#include "support/PrivateSessionBus.h"
#include "support/WaitUntil.h"

#include <QApplication>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QStyle>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

using namespace vesk;

namespace {

constexpr const char* kPath = "/org/freedesktop/portal/desktop";
// Q_CLASSINFO below needs a literal and repeats this name; the two must stay the same, or calls
// and signals would use different interfaces.
constexpr const char* kInterface = "org.freedesktop.portal.Settings";

// Plays the desktop portal's settings interface on a private bus. It answers on a thread
// of its own, because the reader blocks the GUI thread while it waits for the answer.
class SettingsPortal : public QObject, protected QDBusContext {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    // What "color-scheme" holds; absent: the portal knows no such setting.
    std::optional<QVariant> colorScheme;
    // Portals before version 2 have only Read.
    bool hasReadOne = true;
    // Atomic because the portal's thread counts while the test's thread reads.
    std::atomic<int> readCalls = 0;

public slots:
    QDBusVariant ReadOne(const QString& nameSpace, const QString& key) {
        if (!hasReadOne) {
            sendErrorReply(QDBusError::UnknownMethod, QStringLiteral("No such method"));
            // The error has already gone out as the reply, so this value is not sent.
            return {};
        }
        return lookUp(nameSpace, key);
    }
    // Read wraps the value in one more variant.
    QDBusVariant Read(const QString& nameSpace, const QString& key) {
        // Counted before the lookup, so a call that ends in an error counts too.
        ++readCalls;
        return QDBusVariant(QVariant::fromValue(lookUp(nameSpace, key)));
    }

private:
    QDBusVariant lookUp(const QString& nameSpace, const QString& key) {
        // An unset scheme gets the same error as an unknown name, so the reader meets a setting
        // that does not exist, not an empty value.
        if (nameSpace != "org.freedesktop.appearance" || key != "color-scheme" || !colorScheme) {
            sendErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"), QStringLiteral("Requested setting not found"));
            return {};
        }
        return QDBusVariant(*colorScheme);
    }
};

class DesktopPortal : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_bus.isRunning()) << m_bus.startError().toStdString();
        // The portal has a connection of its own, apart from the reader's below, so that calls and
        // signals between them travel over the bus.
        m_service = m_bus.connect(QStringLiteral("portal-side"));
        ASSERT_TRUE(m_service.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));
        m_portal = std::make_unique<SettingsPortal>();
        // Moved before it is registered, so that the first call already runs on the portal's
        // thread. The object has no parent, which moveToThread requires.
        m_portal->moveToThread(&m_thread);
        m_thread.start();
        ASSERT_TRUE(m_service.registerObject(QString::fromLatin1(kPath), m_portal.get(), QDBusConnection::ExportAllSlots));
        m_scheme = std::make_unique<DesktopColorScheme>(m_bus.connect(QStringLiteral("app-side")));
    }
    // The reader goes first, while the portal can still answer; then the object leaves the bus and
    // its thread ends. The wait matters: the members are destroyed next, and neither a running
    // QThread nor an object still in use on it may be destroyed. After a failed assertion in SetUp
    // this runs as well, and quit and wait do nothing on a thread that never started.
    void TearDown() override {
        m_scheme.reset();
        m_service.unregisterObject(QString::fromLatin1(kPath));
        m_thread.quit();
        m_thread.wait();
    }
    void emitSettingChanged(const QString& nameSpace, const QString& key, const QVariant& value) {
        QDBusMessage signal = QDBusMessage::createSignal(QString::fromLatin1(kPath), QString::fromLatin1(kInterface),
                                                         QStringLiteral("SettingChanged"));
        // The value is wrapped so that it is sent as a D-Bus variant; a bare number would give the
        // signal another signature.
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        ASSERT_TRUE(m_service.send(signal));
    }

    test::PrivateSessionBus m_bus;
    // QDBusConnection has no default constructor, so it starts with a name here and is replaced in
    // SetUp.
    QDBusConnection m_service{QString()};
    QThread m_thread;
    std::unique_ptr<SettingsPortal> m_portal;
    std::unique_ptr<DesktopColorScheme> m_scheme;
};

using Preference = DesktopColorScheme::Preference;

// An absent `stored` means the portal has no such setting; an absent `expected` means the read
// gives no answer, which is different from `noPreference`.
struct ReadCase {
    std::optional<QVariant> stored;
    bool hasReadOne;
    std::optional<Preference> expected;
};

class ColorSchemeRead : public DesktopPortal, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(ColorSchemeRead, ReadsThePortalSetting) {
    m_portal->colorScheme = GetParam().stored;
    m_portal->hasReadOne = GetParam().hasReadOne;
    EXPECT_EQ(m_scheme->read(), GetParam().expected);
    // Read is only the way out when ReadOne does not exist. A portal that has ReadOne but not the
    // setting must not be asked a second time, so the count stays 0 there.
    EXPECT_EQ(m_portal->readCalls.load(), GetParam().hasReadOne ? 0 : 1);
}

// The number 7 covers values outside the known ones, which read as no preference. The string
// "dark" covers a value of the wrong type, which gives no answer, just like a missing setting.
INSTANTIATE_TEST_SUITE_P(
    Table, ColorSchemeRead,
    ::testing::Values(ReadCase{QVariant(1u), true, Preference::dark},
                      ReadCase{QVariant(2u), true, Preference::light},
                      ReadCase{QVariant(0u), true, Preference::noPreference},
                      ReadCase{QVariant(7u), true, Preference::noPreference},
                      ReadCase{QVariant(1u), false, Preference::dark}, // older portal: Read only
                      ReadCase{QVariant(2u), false, Preference::light},
                      ReadCase{std::nullopt, true, std::nullopt},
                      ReadCase{std::nullopt, false, std::nullopt},
                      ReadCase{QVariant(QStringLiteral("dark")), true, std::nullopt}));

// A read asked for at start-up gives the same answer when it is taken, and is taken once:
// the next read asks the portal again and sees what it holds then.
TEST_P(ColorSchemeRead, AReadStartedEarlyGivesTheSameAnswer) {
    m_portal->colorScheme = GetParam().stored;
    m_portal->hasReadOne = GetParam().hasReadOne;
    m_scheme->startRead();
    EXPECT_EQ(m_scheme->read(), GetParam().expected);
    // With 2 stored, the first read gives light and the next must give dark; an answer kept from
    // the early read would give light again.
    m_portal->colorScheme = QVariant(1u);
    EXPECT_EQ(m_scheme->read(), Preference::dark);
}

TEST(DesktopColorScheme, NoPortalOnTheBusReadsAsAbsent) {
    test::PrivateSessionBus bus;
    ASSERT_TRUE(bus.isRunning()) << bus.startError().toStdString();
    // The bus runs, but nobody on it owns the portal's name.
    const DesktopColorScheme scheme(bus.connect(QStringLiteral("lonely")));
    EXPECT_EQ(scheme.read(), std::nullopt);
    DesktopColorScheme early(bus.connect(QStringLiteral("early")));
    early.startRead();
    EXPECT_EQ(early.read(), std::nullopt);
    // This name was never connected, so the connection is invalid and the read has no bus to ask.
    EXPECT_EQ(DesktopColorScheme(QDBusConnection(QStringLiteral("never-connected"))).read(), std::nullopt);
}

// Judges a palette by its window colour; lightness runs from 0 to 255, so 128 is the middle. The
// palette belongs to the whole application and can carry over from an earlier test, so each test
// applies a mode before looking.
bool paletteIsDark() { return QApplication::palette().color(QPalette::Window).lightness() < 128; }

TEST_F(DesktopPortal, ExplicitModesIgnoreTheDesktop) {
    // The desktop asks for dark, so the light palette below can only come from the explicit mode.
    m_portal->colorScheme = QVariant(1u);
    FusionAppearance appearance(*m_scheme);
    appearance.applyAppearance(AppearanceMode::light);
    EXPECT_EQ(QApplication::style()->name().toLower(), "fusion");
    EXPECT_FALSE(paletteIsDark());
    appearance.applyAppearance(AppearanceMode::dark);
    EXPECT_TRUE(paletteIsDark());
}

struct SystemCase {
    std::optional<QVariant> stored;
    bool dark;
};

class SystemAppearance : public DesktopPortal, public ::testing::WithParamInterface<SystemCase> {};

TEST_P(SystemAppearance, FollowsTheDesktopPreference) {
    m_portal->colorScheme = GetParam().stored;
    FusionAppearance appearance(*m_scheme);
    // Start from the opposite palette so that the result is the mode's doing.
    appearance.applyAppearance(GetParam().dark ? AppearanceMode::light : AppearanceMode::dark);
    appearance.applyAppearance(AppearanceMode::system);
    EXPECT_EQ(paletteIsDark(), GetParam().dark);
}

// Only a stored 1 gives the dark palette; no preference and no setting at all both fall back to
// light.
INSTANTIATE_TEST_SUITE_P(Table, SystemAppearance,
                         ::testing::Values(SystemCase{QVariant(1u), true}, SystemCase{QVariant(2u), false},
                                           SystemCase{QVariant(0u), false}, SystemCase{std::nullopt, false}));

TEST_F(DesktopPortal, SystemModeFollowsChangesWhileItLasts) {
    m_portal->colorScheme = QVariant(2u);
    FusionAppearance appearance(*m_scheme);
    appearance.applyAppearance(AppearanceMode::system);
    // Must hold before going on: the change to dark below shows something only if the palette
    // starts light.
    ASSERT_FALSE(paletteIsDark());

    emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant(1u));
    // The signal comes in over the bus some time after it is sent, so the result is waited for.
    EXPECT_TRUE(test::waitUntil([] { return paletteIsDark(); }));

    // Other settings are not the colour scheme.
    emitSettingChanged("org.freedesktop.appearance", "accent-color", QVariant(2u));
    emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant(2u));
    EXPECT_TRUE(test::waitUntil([] { return !paletteIsDark(); }));

    // An explicit mode no longer listens.
    appearance.applyAppearance(AppearanceMode::light);
    std::vector<Preference> seen;
    QObject::connect(m_scheme.get(), &DesktopColorScheme::changed, [&](Preference p) { seen.push_back(p); });
    emitSettingChanged("org.freedesktop.appearance", "color-scheme", QVariant(1u));
    // Waits until the scheme object has reported the change. Without this, the palette could pass
    // as still light merely because the signal had not arrived yet.
    ASSERT_TRUE(test::waitUntil([&] { return !seen.empty(); }));
    EXPECT_FALSE(paletteIsDark());
}

// Every text colour against every background it is drawn on reaches 4.5 : 1, in both
// palettes and in every colour group: a disabled menu item or label must still be read.
TEST(AppearancePalettes, EveryTextReachesFourAndAHalfToOneOnItsBackground) {
    struct Pair {
        QPalette::ColorRole text, background;
    };
    // Holds the text and background roles that are checked together; a new combination used in the
    // interface needs an entry here to be covered.
    const Pair pairs[] = {
        {QPalette::WindowText, QPalette::Window},      {QPalette::Text, QPalette::Base},
        {QPalette::Text, QPalette::AlternateBase},     {QPalette::Text, QPalette::Window},
        {QPalette::ButtonText, QPalette::Button},      {QPalette::ButtonText, QPalette::Window},
        {QPalette::PlaceholderText, QPalette::Base},   {QPalette::PlaceholderText, QPalette::Window},
        {QPalette::HighlightedText, QPalette::Highlight}, {QPalette::ToolTipText, QPalette::ToolTipBase},
        {QPalette::Link, QPalette::Base},              {QPalette::LinkVisited, QPalette::Base},
    };
    const std::pair<const char*, QPalette> palettes[] = {{"light", FusionAppearance::lightPalette()},
                                                          {"dark", FusionAppearance::darkPalette()}};
    // Two palettes, three groups and twelve pairs make 72 checks. EXPECT lets the loop go on after
    // a failure, so one run lists every pair that falls short.
    for (const auto& [name, palette] : palettes)
        for (const auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            for (const Pair& pair : pairs) {
                const QColor text = palette.color(group, pair.text);
                const QColor background = palette.color(group, pair.background);
                // The ratio alone would not tell which colour to change, so a failure names the
                // palette, the group and both roles, by number, with their colours.
                EXPECT_GE(test::contrastRatio(text, background), 4.5)
                    << name << " group " << int(group) << ": role " << int(pair.text) << " " << text.name(QColor::HexArgb).toStdString()
                    << " on role " << int(pair.background) << " " << background.name().toStdString();
            }
    // Disabled text stays apart from enabled text.
    for (const auto& [name, palette] : palettes)
        EXPECT_NE(palette.color(QPalette::Disabled, QPalette::WindowText), palette.color(QPalette::Active, QPalette::WindowText)) << name;
}

} // namespace

#include "AppearanceTest.moc"
