/*
 * Exercises the settings object against a real JSON file: what it reads at start-up, what it
 * writes on a change, and whom it tells. A typical test seeds the file through one short-lived
 * Defaults, opens another on the same path, builds a Cfg on that, and then checks the getters or
 * opens a further Defaults to see what reached the disk. Collaborators for pruning, crash reports
 * and appearance are fakes registered after construction, which record the calls they get. The log
 * is shared by the whole process, so the fixture empties it before a test looks for lines in it.
 */
#include "foundation/AppLogger.h"
#include "foundation/Cfg.h"
#include "foundation/CrashReportScheduler.h"
#include "foundation/Defaults.h"
#include "foundation/LibraryPruneControl.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include "support/LogLines.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

using namespace vesk;

namespace {

using Stored = std::map<QString, DefaultsValue>;

using test::loggedLines;

// GoogleTest builds a new fixture object for each test and each table row, so every one starts
// with its own empty directory and no settings file.
class CfgFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal assertion, because without a directory the later file checks would fail for
        // reasons that have nothing to do with settings.
        ASSERT_TRUE(m_dir.isValid());
        // The logger outlives the test, so the writer is a lambda that captures nothing and can
        // stay installed after the fixture is gone.
        AppLogger::shared().setSystemLogWriter([](SystemLogType, const QString&) {});
        // Lines left by an earlier test in the same process could otherwise satisfy, or spoil, a
        // check on the logged text.
        AppLogger::shared().setRecentLogs({});
    }
    QString path() const { return m_dir.filePath(QStringLiteral("defaults.json")); }
    // Writes `values` to the file, the way an earlier run would have left them.
    void store(const Stored& values) {
        // This instance is destroyed when the function returns, before the test opens its own, so
        // the values under test have to come from the file and not from shared memory.
        Defaults earlier(path());
        for (const auto& [key, value] : values)
            earlier.set(key, value);
    }
    // Deletes the directory and the settings file in it when the fixture is destroyed.
    QTemporaryDir m_dir;
};

// ----- start-up reads -------------------------------------------------------------------

struct StartupCase {
    const char* name;
    Stored stored;
    // Runs after construction and sees a const Cfg, so a row can only judge what start-up read,
    // not change it.
    std::function<void(const Cfg&)> check;
};

class StartupReads : public CfgFixture, public ::testing::WithParamInterface<StartupCase> {};

TEST_P(StartupReads, ReadStoredValuesWithFallbacks) {
    store(GetParam().stored);
    Defaults defaults(path());
    // The empty optional means no save folder is given by the caller, which leaves the choice to
    // the stored value or the default.
    const Cfg cfg(defaults, std::nullopt);
    GetParam().check(cfg);
}

// Gives the stored value the type QByteArray instead of QString. The type matters: the same JSON
// kept as text is ignored, as the last row of the table shows.
QByteArray overridesJson(const char* json) { return QByteArray(json); }

// A stored value has to pass two tests, type and range, and a failure of either gives the default.
// A frame rate of 20 has the right type but is no valid choice, and 30.0 is a double where an
// integer is needed; both read as 15. Some conversions are still allowed: the text 0.35 is taken
// as a number and YES as true.
INSTANTIATE_TEST_SUITE_P(
    Table, StartupReads,
    ::testing::Values(
        StartupCase{"nothing stored gives the defaults", {},
                    [](const Cfg& c) {
                        EXPECT_FALSE(c.copyToClipboard());
                        EXPECT_TRUE(c.showMenuBarIcon());
                        EXPECT_TRUE(c.autoSendCrashDebugLogs());
                        // Zero stands for a library without a limit, not for an empty one.
                        EXPECT_EQ(c.historyMaxCount(), 0);
                        EXPECT_EQ(c.filenameTemplate(), "vesk-{yyyyMMdd-HHmmss-SSS}");
                        EXPECT_EQ(c.saveDirectory(), QDir::homePath() + "/Pictures/vesk");
                        EXPECT_TRUE(c.recordSystemAudio());
                        EXPECT_FALSE(c.recordMicrophone());
                        EXPECT_FALSE(c.recordWebcam());
                        EXPECT_TRUE(c.recordWebcamSeparateFile());
                        EXPECT_FALSE(c.recordCursorTrail());
                        EXPECT_TRUE(c.recordClickRipple());
                        // An absent device is an empty optional, which is distinct from an empty
                        // string; the change tests below rely on the difference.
                        EXPECT_EQ(c.selectedMicDeviceId(), std::nullopt);
                        EXPECT_EQ(c.selectedCameraDeviceId(), std::nullopt);
                        EXPECT_EQ(c.webcamPosition(), "bottomRight");
                        EXPECT_EQ(c.webcamScale(), 0.2);
                        EXPECT_EQ(c.videoCodec(), "h264");
                        EXPECT_EQ(c.recordQuality(), "standard");
                        EXPECT_EQ(c.recordFps(), 15);
                        EXPECT_EQ(c.appearanceMode(), AppearanceMode::system);
                        EXPECT_TRUE(c.shortcutOverrides().empty());
                        EXPECT_TRUE(c.commandShortcutOverrides().empty());
                    }},
        StartupCase{"stored values win",
                    {{"vesk.copyToClipboard", true}, {"vesk.saveDirectory", QStringLiteral("/data/shots")},
                     {"vesk.selectedMicDeviceId", QStringLiteral("mic-1")}, {"vesk.recordFps", qint64(30)},
                     {"vesk.webcamScale", 0.5}, {"vesk.appearanceMode", QStringLiteral("dark")},
                     {"vesk.videoCodec", QStringLiteral("hevc")}},
                    [](const Cfg& c) {
                        EXPECT_TRUE(c.copyToClipboard());
                        EXPECT_EQ(c.saveDirectory(), "/data/shots");
                        EXPECT_EQ(c.selectedMicDeviceId(), "mic-1");
                        EXPECT_EQ(c.recordFps(), 30);
                        EXPECT_EQ(c.webcamScale(), 0.5);
                        EXPECT_EQ(c.appearanceMode(), AppearanceMode::dark);
                        EXPECT_EQ(c.videoCodec(), "hevc");
                    }},
        StartupCase{"frame rate outside the choices", {{"vesk.recordFps", qint64(20)}},
                    [](const Cfg& c) { EXPECT_EQ(c.recordFps(), 15); }},
        StartupCase{"frame rate stored as text", {{"vesk.recordFps", QStringLiteral("30")}},
                    [](const Cfg& c) { EXPECT_EQ(c.recordFps(), 15); }},
        StartupCase{"frame rate stored as a double", {{"vesk.recordFps", 30.0}},
                    [](const Cfg& c) { EXPECT_EQ(c.recordFps(), 15); }},
        StartupCase{"zero webcam scale", {{"vesk.webcamScale", 0.0}},
                    [](const Cfg& c) { EXPECT_EQ(c.webcamScale(), 0.2); }},
        StartupCase{"negative webcam scale", {{"vesk.webcamScale", -1.5}},
                    [](const Cfg& c) { EXPECT_EQ(c.webcamScale(), 0.2); }},
        StartupCase{"webcam scale as text reads as a number", {{"vesk.webcamScale", QStringLiteral("0.35")}},
                    [](const Cfg& c) { EXPECT_EQ(c.webcamScale(), 0.35); }},
        StartupCase{"appearance in another letter case", {{"vesk.appearanceMode", QStringLiteral("Dark")}},
                    [](const Cfg& c) { EXPECT_EQ(c.appearanceMode(), AppearanceMode::system); }},
        StartupCase{"unknown appearance", {{"vesk.appearanceMode", QStringLiteral("sepia")}},
                    [](const Cfg& c) { EXPECT_EQ(c.appearanceMode(), AppearanceMode::system); }},
        StartupCase{"template stored as data falls back", {{"vesk.filenameTemplate", QByteArray("x")}},
                    [](const Cfg& c) { EXPECT_EQ(c.filenameTemplate(), "vesk-{yyyyMMdd-HHmmss-SSS}"); }},
        StartupCase{"boolean stored as text", {{"vesk.recordMicrophone", QStringLiteral("YES")}},
                    [](const Cfg& c) { EXPECT_TRUE(c.recordMicrophone()); }},
        StartupCase{"overrides decoded",
                    {{"vesk.shortcutOverrides", overridesJson(R"({"arrow":"Z","rect":""})")},
                     {"vesk.commandShortcutOverrides", overridesJson(R"({"splitChapter":"C"})")}},
                    [](const Cfg& c) {
                        // An empty letter is kept as an entry, since it means that the tool's
                        // shortcut is switched off. Dropping it while decoding would bring the
                        // default letter back. One entry of the wrong type, as in the row with 5,
                        // discards the whole map, including the good entry for arrow.
                        EXPECT_EQ(c.shortcutOverrides(), (ShortcutOverrides{{"arrow", "Z"}, {"rect", ""}}));
                        EXPECT_EQ(c.commandShortcutOverrides(), (ShortcutOverrides{{"splitChapter", "C"}}));
                    }},
        StartupCase{"overrides that are not JSON", {{"vesk.shortcutOverrides", overridesJson("{arrow")}},
                    [](const Cfg& c) { EXPECT_TRUE(c.shortcutOverrides().empty()); }},
        StartupCase{"overrides with a value that is not text",
                    {{"vesk.shortcutOverrides", overridesJson(R"({"arrow":"Z","rect":5})")}},
                    [](const Cfg& c) { EXPECT_TRUE(c.shortcutOverrides().empty()); }},
        StartupCase{"overrides that are a list", {{"vesk.commandShortcutOverrides", overridesJson(R"(["B"])")}},
                    [](const Cfg& c) { EXPECT_TRUE(c.commandShortcutOverrides().empty()); }},
        StartupCase{"overrides stored as text rather than data",
                    {{"vesk.shortcutOverrides", QStringLiteral(R"({"arrow":"Z"})")}},
                    [](const Cfg& c) { EXPECT_TRUE(c.shortcutOverrides().empty()); }}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in a parameter name and needs
        // the names to be unique, so the spaces in a row's name are replaced.
        QString name = QString::fromLatin1(info.param.name);
        name.replace(u' ', u'_');
        return name.toStdString();
    });

// ----- library size and the other start-up writes --------------------------------------

struct LibrarySizeCase {
    // Three states: key absent, stored false and stored true. Only a stored false triggers the
    // migration.
    std::optional<bool> legacyAutoDelete;
    std::optional<qint64> storedSize;
    qint64 expectedSize;
    bool migrationLogged;
};

class LibrarySizeAtStartup : public CfgFixture, public ::testing::WithParamInterface<LibrarySizeCase> {};

TEST_P(LibrarySizeAtStartup, IsClampedMigratedAndWrittenBack) {
    const LibrarySizeCase& c = GetParam();
    Stored stored;
    // An absent optional must leave the key out of the file altogether, as a stored default would
    // be a different case.
    if (c.legacyAutoDelete)
        stored["vesk.autoDeleteHistory"] = *c.legacyAutoDelete;
    if (c.storedSize)
        stored["vesk.historyMaxCount"] = *c.storedSize;
    store(stored);

    Defaults defaults(path());
    const Cfg cfg(defaults, std::nullopt);
    EXPECT_EQ(cfg.historyMaxCount(), c.expectedSize);

    // Opened while the first instance is still alive, so the corrected size must already be on
    // disk. It is written even when nothing was stored: the first row expects a stored 0.
    const Defaults reread(path());
    EXPECT_EQ(reread.object("vesk.historyMaxCount"), DefaultsValue(c.expectedSize));
    // The old key is gone in all rows, whether it was true, false or never there.
    EXPECT_FALSE(reread.object("vesk.autoDeleteHistory"));
    // Comparing with a flag checks both directions: the message appears for a migration and stays
    // away when a negative size is merely clamped.
    EXPECT_EQ(loggedLines().contains(
                  "[Cfg] Migration: legacy autoDeleteHistory=false; historyMaxCount -> 0 (unlimited)"),
              c.migrationLogged);
}

// With the old switch off, the stored 50 gives way to 0, which is unlimited. With it on, 50 stays,
// and -3 is raised to 0 just as it is without the old key.
INSTANTIATE_TEST_SUITE_P(Table, LibrarySizeAtStartup,
                         ::testing::Values(LibrarySizeCase{std::nullopt, std::nullopt, 0, false},
                                           LibrarySizeCase{std::nullopt, qint64(-5), 0, false},
                                           LibrarySizeCase{std::nullopt, qint64(40), 40, false},
                                           LibrarySizeCase{false, qint64(50), 0, true},
                                           LibrarySizeCase{true, qint64(50), 50, false},
                                           LibrarySizeCase{true, qint64(-3), 0, false}));

TEST_F(CfgFixture, StartupRemovesTheLanguageChoiceAndRewritesNothingElse) {
    // The frame rate, scale and appearance here are values that start-up replaces with defaults
    // when reading. They must still stay in the file as they are, because the fallback happens in
    // memory only. The size of 12 is already valid, so writing it back changes nothing, and the
    // unrelated key shows that foreign entries survive.
    const Stored before{{"vesk.selectedLanguage", QStringLiteral("fr")},
                        {"vesk.recordFps", qint64(20)},
                        {"vesk.webcamScale", -1.0},
                        {"vesk.appearanceMode", QStringLiteral("DARK")},
                        {"vesk.historyMaxCount", qint64(12)},
                        {"other.key", true}};
    store(before);
    Defaults defaults(path());
    const Cfg cfg(defaults, std::nullopt);

    Stored expected = before;
    expected.erase("vesk.selectedLanguage");
    // Comparing the whole map also catches keys that start-up might add, which checks on single
    // keys would miss.
    EXPECT_EQ(Defaults(path()).storedValues(), expected);
    // The default save folder is not stored either.
    EXPECT_FALSE(defaults.object("vesk.saveDirectory"));
}

TEST_F(CfgFixture, GivenSaveFolderIsUsedButNotStored) {
    store({{"vesk.saveDirectory", QStringLiteral("/stored/folder")}});
    Defaults defaults(path());
    // The folder passed in outranks the stored one for this session only; the stored folder must
    // be intact for a later start without an argument.
    const Cfg cfg(defaults, QStringLiteral("/given/folder"));
    EXPECT_EQ(cfg.saveDirectory(), "/given/folder");
    EXPECT_EQ(defaults.string("vesk.saveDirectory"), "/stored/folder");
    EXPECT_TRUE(loggedLines().contains("[Cfg] copyToClipboard=false, saveDirectory=/given/folder"));
}

// ----- change actions -------------------------------------------------------------------

struct WriteCase {
    const char* name;
    // Calls exactly one setter, so the key found in the file afterwards can be traced to it.
    std::function<void(Cfg&)> assign;
    QString key;
    std::optional<DefaultsValue> stored; // absent: the key is removed
};

class ChangeWrites : public CfgFixture, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(ChangeWrites, WriteTheKeyAtOnce) {
    const WriteCase& c = GetParam();
    // Seeded for the row that assigns an absent device: without an existing key, its removal could
    // not be told from never having been written.
    store({{"vesk.selectedMicDeviceId", QStringLiteral("mic")}});
    Defaults defaults(path());
    Cfg cfg(defaults, std::nullopt);
    c.assign(cfg);
    // A fresh read while both objects are still alive proves that the setter saved immediately and
    // did not wait for a destructor. The comparison includes the value's type, and an empty
    // optional means that the key is missing.
    EXPECT_EQ(Defaults(path()).object(c.key), c.stored);
}

// The JSON rows are compared byte for byte, so they fix the compact form without spaces. An empty
// override map is stored as an empty object, whereas an absent device id removes its key and an
// empty device id is stored as text.
INSTANTIATE_TEST_SUITE_P(
    Table, ChangeWrites,
    ::testing::Values(
        WriteCase{"bool", [](Cfg& c) { c.setCopyToClipboard(true); }, "vesk.copyToClipboard", true},
        // Assigning the value the setting already has still writes it.
        WriteCase{"unchanged bool", [](Cfg& c) { c.setShowMenuBarIcon(true); }, "vesk.showMenuBarIcon", true},
        WriteCase{"integer", [](Cfg& c) { c.setRecordFps(60); }, "vesk.recordFps", qint64(60)},
        WriteCase{"library size", [](Cfg& c) { c.setHistoryMaxCount(25); }, "vesk.historyMaxCount", qint64(25)},
        WriteCase{"double", [](Cfg& c) { c.setWebcamScale(0.3); }, "vesk.webcamScale", 0.3},
        WriteCase{"string", [](Cfg& c) { c.setVideoCodec("hevc"); }, "vesk.videoCodec", QStringLiteral("hevc")},
        WriteCase{"save folder", [](Cfg& c) { c.setSaveDirectory("/new/folder"); }, "vesk.saveDirectory",
                  QStringLiteral("/new/folder")},
        WriteCase{"appearance raw value", [](Cfg& c) { c.setAppearanceMode(AppearanceMode::light); },
                  "vesk.appearanceMode", QStringLiteral("light")},
        WriteCase{"device id", [](Cfg& c) { c.setSelectedCameraDeviceId("cam"); }, "vesk.selectedCameraDeviceId",
                  QStringLiteral("cam")},
        WriteCase{"absent device id removes the key", [](Cfg& c) { c.setSelectedMicDeviceId(std::nullopt); },
                  "vesk.selectedMicDeviceId", std::nullopt},
        WriteCase{"empty device id is kept", [](Cfg& c) { c.setSelectedMicDeviceId(QString("")); },
                  "vesk.selectedMicDeviceId", QStringLiteral("")},
        WriteCase{"overrides as JSON data", [](Cfg& c) { c.setShortcutOverrides({{"arrow", ""}, {"rect", "A"}}); },
                  "vesk.shortcutOverrides", QByteArray(R"({"arrow":"","rect":"A"})")},
        WriteCase{"command overrides as JSON data", [](Cfg& c) { c.setCommandShortcutOverrides({}); },
                  "vesk.commandShortcutOverrides", QByteArray("{}")}),
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param.name);
        name.replace(u' ', u'_');
        return name.toStdString();
    });

TEST_F(CfgFixture, AssignedSettingsReadBackInANewSession) {
    {
        // The inner scope ends the first session completely before the second one opens the file.
        Defaults defaults(path());
        Cfg cfg(defaults, std::nullopt);
        // The value has to be one of the accepted frame rates, or the second session would read it
        // as 15 and the test would fail.
        cfg.setRecordFps(24);
        cfg.setWebcamScale(0.45);
        cfg.setAppearanceMode(AppearanceMode::dark);
        cfg.setFilenameTemplate("shot-{HHmm}");
        cfg.setSelectedMicDeviceId("alsa_input.usb");
        cfg.setShortcutOverrides({{"pen", "Q"}});
        cfg.setRecordWebcam(true);
    }
    Defaults defaults(path());
    const Cfg cfg(defaults, std::nullopt);
    EXPECT_EQ(cfg.recordFps(), 24);
    EXPECT_EQ(cfg.webcamScale(), 0.45);
    EXPECT_EQ(cfg.appearanceMode(), AppearanceMode::dark);
    EXPECT_EQ(cfg.filenameTemplate(), "shot-{HHmm}");
    EXPECT_EQ(cfg.selectedMicDeviceId(), "alsa_input.usb");
    EXPECT_EQ(cfg.shortcutOverrides(), (ShortcutOverrides{{"pen", "Q"}}));
    EXPECT_TRUE(cfg.recordWebcam());
}

TEST_F(CfgFixture, OverridesThatCannotBeEncodedLeaveTheStoredDataAlone) {
    store({{"vesk.shortcutOverrides", QByteArray(R"({"pen":"Q"})")}});
    Defaults defaults(path());
    Cfg cfg(defaults, std::nullopt);
    // Half of a UTF-16 pair has no valid UTF-8 form, so this text cannot be written as JSON.
    const QChar loneSurrogate(char16_t(0xD800));
    cfg.setShortcutOverrides({{"arrow", QString(loneSurrogate)}});
    // The new value still applies in memory for this session, while the file keeps the last
    // overrides that could be encoded.
    EXPECT_EQ(cfg.shortcutOverrides().at("arrow"), QString(loneSurrogate));
    EXPECT_EQ(Defaults(path()).data("vesk.shortcutOverrides"), QByteArray(R"({"pen":"Q"})"));
}

TEST_F(CfgFixture, ChangeSignalOnlyWhenTheValueDiffers) {
    Defaults defaults(path());
    Cfg cfg(defaults, std::nullopt);
    std::vector<int> fps;
    std::vector<std::optional<QString>> mic;
    // The lambda runs inside the setter call, on the same thread, so the lists are complete as
    // soon as the setters return.
    QObject::connect(&cfg, &Cfg::recordFpsChanged, [&](int value) { fps.push_back(value); });
    QObject::connect(&cfg, &Cfg::selectedMicDeviceIdChanged,
                     [&](const std::optional<QString>& value) { mic.push_back(value); });
    // 15 is the default already in force, so this emits nothing; the change to 30 is the only one
    // that does. The absent microphone below works the same way.
    cfg.setRecordFps(15);
    cfg.setRecordFps(30);
    cfg.setSelectedMicDeviceId(std::nullopt);
    cfg.setSelectedMicDeviceId("m");
    EXPECT_EQ(fps, std::vector<int>{30});
    EXPECT_EQ(mic, (std::vector<std::optional<QString>>{QString("m")}));
}

TEST_F(CfgFixture, ValueCorrectedByAnObserverIsTheOneStoredAndApplied) {
    // A control bound both ways may answer a change with a corrected value (a spin box
    // rounding to its steps); what is stored and put into effect is the final value.
    Defaults defaults(path());
    Cfg cfg(defaults, std::nullopt);
    // The observer calls the setter again from within the signal: 0.123456 times 100 is rounded to
    // 12, giving 0.12. That second call signals too, but rounding 0.12 yields 0.12 again, and the
    // unchanged value ends the recursion.
    QObject::connect(&cfg, &Cfg::webcamScaleChanged, [&](double value) { cfg.setWebcamScale(std::round(value * 100) / 100); });
    QObject::connect(&cfg, &Cfg::appearanceModeChanged, [&](AppearanceMode mode) {
        // Only light is redirected, so the nested change to dark does not trigger another
        // correction.
        if (mode == AppearanceMode::light)
            cfg.setAppearanceMode(AppearanceMode::dark);
    });
    struct Applier : AppearanceApplier {
        std::vector<AppearanceMode> applied;
        void applyAppearance(AppearanceMode mode) override { applied.push_back(mode); }
    } applier;
    cfg.setAppearanceApplier(&applier);

    cfg.setWebcamScale(0.123456);
    cfg.setAppearanceMode(AppearanceMode::light);

    EXPECT_EQ(cfg.webcamScale(), 0.12);
    // If the outer setter wrote its own argument after the signal, it would overwrite the nested
    // 0.12 with 0.123456. It has to store the current member value instead.
    EXPECT_EQ(Defaults(path()).object("vesk.webcamScale"), DefaultsValue(0.12));
    EXPECT_EQ(cfg.appearanceMode(), AppearanceMode::dark);
    EXPECT_EQ(Defaults(path()).string("vesk.appearanceMode"), "dark");
    // Calling back() on an empty vector is undefined, so the test stops here if nothing was
    // applied. How often the applier runs is left open; only the last mode counts.
    ASSERT_FALSE(applier.applied.empty());
    EXPECT_EQ(applier.applied.back(), AppearanceMode::dark);
}

// Stands in for the library store. It writes the commands it receives into one list, so their
// order is checked as well as their arguments.
class RecordingPruneControl : public LibraryPruneControl {
public:
    bool inFlight = false;
    std::vector<QString> calls;
    // The query is answered but not recorded, so the expected lists do not depend on how often the
    // setter asks.
    bool pruneInFlight() const override { return inFlight; }
    void setPruneCancelled(bool c) override { calls.push_back(c ? "cancelled=true" : "cancelled=false"); }
    void setPrunePending(bool p) override { calls.push_back(p ? "pending=true" : "pending=false"); }
    void applyLimitNow() override { calls.push_back("applyLimitNow"); }
};

struct PruneCase {
    bool inFlight;
    qint64 newSize;
    std::vector<QString> calls;
    bool cancellationLogged;
};

class LibrarySizeChange : public CfgFixture, public ::testing::WithParamInterface<PruneCase> {};

TEST_P(LibrarySizeChange, EnforcesOrCancelsPruning) {
    const PruneCase& c = GetParam();
    // A limit that differs from the new sizes in the table, so all rows are real changes.
    store({{"vesk.historyMaxCount", qint64(30)}});
    Defaults defaults(path());
    Cfg cfg(defaults, std::nullopt);
    RecordingPruneControl prune;
    prune.inFlight = c.inFlight;
    cfg.setLibraryPruneControl(&prune);
    // Removes what construction logged, leaving only lines caused by the size change.
    AppLogger::shared().setRecentLogs({});

    cfg.setHistoryMaxCount(c.newSize);
    EXPECT_EQ(prune.calls, c.calls);
    // The file receives the number as given, even -4; raising negatives to 0 is done when a Cfg is
    // constructed.
    EXPECT_EQ(defaults.integer("vesk.historyMaxCount"), c.newSize);
    EXPECT_EQ(loggedLines().contains("[History] Prune cancellation requested; stopping at the next checkpoint"),
              c.cancellationLogged);
}

// A size of zero or below lifts the limit: a pending prune is dropped, and a running one is
// cancelled first, which is also the only case that logs. A positive size asks for the limit to be
// applied and leaves the cancel flag alone.
INSTANTIATE_TEST_SUITE_P(
    Table, LibrarySizeChange,
    ::testing::Values(PruneCase{true, 0, {"cancelled=true", "pending=false"}, true},
                      PruneCase{false, 0, {"pending=false"}, false},
                      PruneCase{true, -4, {"cancelled=true", "pending=false"}, true},
                      PruneCase{false, 10, {"applyLimitNow"}, false},
                      // A running prune is left to finish; the store itself queues the next one.
                      PruneCase{true, 10, {"applyLimitNow"}, false}));

TEST_F(CfgFixture, CrashLogAndAppearanceChangesReachTheirSubsystems) {
    struct Scheduler : CrashReportScheduler {
        int calls = 0;
        void scheduleAutoSend() override { ++calls; }
    } scheduler;
    struct Applier : AppearanceApplier {
        std::vector<AppearanceMode> applied;
        void applyAppearance(AppearanceMode mode) override { applied.push_back(mode); }
    } applier;

    Defaults defaults(path());
    Cfg cfg(defaults, std::nullopt);
    cfg.setAutoSendCrashDebugLogs(false); // before registration: only the key
    cfg.setCrashReportScheduler(&scheduler);
    cfg.setAppearanceApplier(&applier);

    cfg.setAutoSendCrashDebugLogs(true);
    // Repeating the same value is deliberate: the scheduler is called per assignment of true, not
    // per change, hence the count of 2. Registering it made no call of its own.
    cfg.setAutoSendCrashDebugLogs(true);
    EXPECT_EQ(scheduler.calls, 2);
    EXPECT_TRUE(defaults.boolValue("vesk.autoSendCrashDebugLogs"));

    cfg.setAppearanceMode(AppearanceMode::dark);
    cfg.setAppearanceMode(AppearanceMode::system);
    // An exact match, so registering the applier must not apply the current mode by itself, and
    // the two changes must arrive in order.
    EXPECT_EQ(applier.applied, (std::vector{AppearanceMode::dark, AppearanceMode::system}));
}

// ----- shortcuts ------------------------------------------------------------------------

struct ShortcutCase {
    const char* name;
    // Maps a raw tool name to its letter; an empty letter disables the shortcut, and a missing
    // entry leaves the default.
    ShortcutOverrides tools;
    ShortcutOverrides commands;
    QString key;
    std::optional<ToolKind> tool;
    std::optional<EditorCommandKind> command;
};

class ShortcutResolution : public CfgFixture, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(ShortcutResolution, FindsTheToolOrCommandOfAKey) {
    const ShortcutCase& c = GetParam();
    Defaults defaults(path());
    Cfg cfg(defaults, std::nullopt);
    cfg.setShortcutOverrides(c.tools);
    cfg.setCommandShortcutOverrides(c.commands);
    // Tools and commands are looked up independently, so both answers are checked for the same
    // key.
    EXPECT_EQ(cfg.toolForShortcut(c.key), c.tool);
    EXPECT_EQ(cfg.commandForShortcut(c.key), c.command);
}

// A pressed key matches in either case, but an override is compared as stored, so q never fits a
// stored lower-case q. If two tools claim a letter, the earlier one wins: with rect moved to A,
// pressing a still finds arrow, and r finds nothing because rect gave it up. Once arrow moves to
// Z, a finds rect. An empty key matches nothing, even when disabled entries are empty too.
INSTANTIATE_TEST_SUITE_P(
    Table, ShortcutResolution,
    ::testing::Values(
        ShortcutCase{"default lower case", {}, {}, "a", ToolKind::arrow, std::nullopt},
        ShortcutCase{"default upper case", {}, {}, "M", ToolKind::mosaic, std::nullopt},
        ShortcutCase{"no tool has B but the command does", {}, {}, "b", std::nullopt,
                     EditorCommandKind::splitChapter},
        ShortcutCase{"empty override disables", {{"arrow", ""}}, {}, "a", std::nullopt, std::nullopt},
        ShortcutCase{"earlier tool keeps the letter", {{"rect", "A"}}, {}, "a", ToolKind::arrow, std::nullopt},
        ShortcutCase{"overridden tool loses its default", {{"rect", "A"}}, {}, "r", std::nullopt, std::nullopt},
        ShortcutCase{"letter moves when the earlier tool moves too", {{"rect", "A"}, {"arrow", "Z"}}, {}, "a",
                     ToolKind::rect, std::nullopt},
        ShortcutCase{"tool without a default gets one", {{"blur", "X"}}, {}, "x", ToolKind::blur, std::nullopt},
        ShortcutCase{"stored lower-case override never matches", {{"arrow", "q"}}, {}, "q", std::nullopt,
                     std::nullopt},
        ShortcutCase{"unknown raw values are ignored", {{"laser", "W"}}, {}, "w", std::nullopt, std::nullopt},
        ShortcutCase{"tool and command can share a letter", {{"pen", "B"}}, {}, "b", ToolKind::pen,
                     EditorCommandKind::splitChapter},
        ShortcutCase{"command disabled", {}, {{"splitChapter", ""}}, "b", std::nullopt, std::nullopt},
        ShortcutCase{"command moved", {}, {{"splitChapter", "C"}}, "c", std::nullopt,
                     EditorCommandKind::splitChapter},
        ShortcutCase{"command moved away from B", {}, {{"splitChapter", "C"}}, "b", std::nullopt, std::nullopt},
        ShortcutCase{"more than one letter", {}, {}, "ab", std::nullopt, std::nullopt},
        ShortcutCase{"empty key", {{"arrow", ""}}, {{"splitChapter", ""}}, "", std::nullopt, std::nullopt}),
    [](const auto& info) {
        QString name = QString::fromLatin1(info.param.name);
        // One row name contains a hyphen, which GoogleTest does not allow in a parameter name, so
        // it is removed as well.
        name.replace(u' ', u'_').remove(u'-');
        return name.toStdString();
    });

TEST_F(CfgFixture, EffectiveLettersOfToolsAndCommands) {
    Defaults defaults(path());
    Cfg cfg(defaults, std::nullopt);
    EXPECT_EQ(cfg.shortcut(ToolKind::ellipse), "O");
    // This tool has no default letter and reports none until an override supplies one.
    EXPECT_EQ(cfg.shortcut(ToolKind::crop), std::nullopt);
    EXPECT_EQ(cfg.commandShortcut(EditorCommandKind::splitChapter), "B");
    cfg.setShortcutOverrides({{"arrow", ""}, {"crop", "C"}});
    cfg.setCommandShortcutOverrides({{"splitChapter", ""}});
    // A disabled shortcut reads as absent, not as an empty string, so callers need only one check
    // for no letter.
    EXPECT_EQ(cfg.shortcut(ToolKind::arrow), std::nullopt);
    EXPECT_EQ(cfg.shortcut(ToolKind::crop), "C");
    EXPECT_EQ(cfg.commandShortcut(EditorCommandKind::splitChapter), std::nullopt);
}

} // namespace
