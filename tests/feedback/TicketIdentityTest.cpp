/*
 * Checks the feedback device identity end to end: a store is built over the system keyring and
 * asked for its id, and the result is read back with a separate command-line client, as another
 * process would see it. The suite points the process at its own bus before a store exists, and
 * SetUp gives each case a running keyring without the item and without a defaults file. The cases
 * differ in what they put in place first, such as a legacy id, a locked collection or a stopped
 * daemon. A store that has answered keeps its answer, so persistence is tested with a new store.
 */
#include "support/tickets/TicketIdentityStore.h"

#include "foundation/Defaults.h"
#include "foundation/Version.h"
#include "platform/secret/KeychainBlobStorage.h"
#include "support/PrivateSessionBus.h"
#include "support/TestSecretService.h"
#include "support/WaitUntil.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <thread>

using namespace vesk;
using vesk::test::PrivateSessionBus;
using vesk::test::TestSecretService;
using vesk::test::waitUntil;

namespace {

// Attribute names and values in turn, appended to the clear, lookup, search and store commands.
// They have to match the attributes the store writes, or lookup() would come back empty and
// items() would stay 0.
const QStringList kItem = {"service", "app.vesk.Vesk", "account", "secure-state"};

// The device identity against gnome-keyring on a bus of the suite's own. GLib keeps one
// session-bus connection per process, so the suite shares one bus; the daemon is restarted
// where a case needs it.
class TicketIdentityTest : public ::testing::Test {
protected:
    static inline PrivateSessionBus* bus = nullptr;
    static inline TestSecretService* keyring = nullptr;
    static inline QByteArray savedAddress;

    static void SetUpTestSuite() {
        bus = new PrivateSessionBus;
        savedAddress = qgetenv("DBUS_SESSION_BUS_ADDRESS");
        // The store is given no bus address, so it finds the bus through this variable. It has to
        // be set before the first store is used, because a session connection once made stays on
        // the bus it was opened on.
        qputenv("DBUS_SESSION_BUS_ADDRESS", bus->address().toUtf8());
        keyring = new TestSecretService(bus->address());
    }
    static void TearDownTestSuite() {
        // The daemon is a client of the bus, so it goes first.
        delete keyring;
        delete bus;
        qputenv("DBUS_SESSION_BUS_ADDRESS", savedAddress);
    }

    void SetUp() override {
        ASSERT_TRUE(bus->isRunning()) << bus->startError().toStdString();
        ASSERT_TRUE(keyring->start()) << keyring->error().toStdString();
        // The keyring carries over from case to case, so the item is removed each time. The count
        // after it proves the removal: a leftover id would pass for a newly made one.
        keyring->secretTool(QStringList{"clear"} + kItem);
        ASSERT_EQ(items(), 0);
        QFile::remove(defaultsPath());
    }

    // Lies inside the keyring's home, so the file scan in the last case covers the defaults as
    // well as the daemon's own files.
    QString defaultsPath() const { return keyring->home() + "/.config/vesk/defaults.json"; }

    std::unique_ptr<TicketIdentityStore> makeStore(Defaults& defaults) {
        return std::make_unique<TicketIdentityStore>(defaults,
                                                     std::make_unique<KeychainBlobStorage>(applicationIdentifier()));
    }

    // The item as another process of the user reads it.
    QByteArray lookup() const { return keyring->secretTool(QStringList{"lookup"} + kItem); }
    int items() const {
        int count = 0;
        // The search prints a header line starting with "[/" for each item, followed by its
        // attributes, so counting headers counts items. Empty output splits into one empty line
        // and gives 0.
        for (const QByteArray& line : keyring->secretTool(QStringList{"search", "--all"} + kItem).split('\n'))
            count += line.startsWith("[/");
        return count;
    }
    // The exact text of the secret. It is compared byte for byte with lookup(), so a change of
    // spacing or key name in the stored JSON fails the tests.
    static QString stateOf(const QString& id) { return QString(R"({"ticketDeviceID":"%1"})").arg(id); }
    void storeItem(const QString& id) {
        int code = -1;
        // The secret is passed as the tool's input, not as an argument. The schema name is added
        // as an attribute because libsecret matches a named schema through xdg:schema, and the
        // store's search has to find this item.
        keyring->secretTool(QStringList{"store", "--label=Vesk feedback identity"} + kItem
                               + QStringList{"xdg:schema", KeychainBlobStorage::kSchemaName},
                           stateOf(id).toUtf8(), &code);
        ASSERT_EQ(code, 0);
    }
};

// An id made on the first call must be written at once, since the later stores share nothing with
// the first one except the keyring and the empty defaults.
TEST_F(TicketIdentityTest, AFreshIdentityStaysTheSameAcrossStoresAndKeyringRestarts) {
    Defaults defaults(defaultsPath());
    const auto id = makeStore(defaults)->deviceID();
    ASSERT_TRUE(id.has_value()) << ticketFailureSummary(id.error()).toStdString();
    // Generated ids are upper case. Legacy ids are held to looser rules, so this pattern applies
    // only to an id the store made itself.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(*id).hasMatch())
        << id->toStdString();
    EXPECT_EQ(makeStore(defaults)->deviceID(), *id);
    EXPECT_EQ(lookup(), stateOf(*id).toUtf8());
    EXPECT_EQ(items(), 1);

    // A restart drops what the daemon held in memory, so the id read next must have reached its
    // files.
    keyring->stop();
    ASSERT_TRUE(keyring->start()) << keyring->error().toStdString();
    EXPECT_EQ(makeStore(defaults)->deviceID(), *id);
    EXPECT_EQ(items(), 1);
    EXPECT_FALSE(QFile(defaultsPath()).exists()) << "nothing was kept in the defaults";
}

// An item in the keyring wins over a legacy id, and a legacy id is moved only if it is not empty,
// has at most 128 bytes of UTF-8 and holds no control character such as a tab. The row with 43
// three-byte characters would pass if characters were counted instead of bytes.
TEST_F(TicketIdentityTest, LegacyIdsMoveIntoTheKeyringOnlyWhenValid) {
    const QString legacyKey = TicketIdentityStore::kLegacyKey;
    const QString threeByte = QString(43, QChar(0x20AC)); // 129 bytes of UTF-8
    const struct {
        const char* name;
        std::optional<QString> stored; // an item already in the keyring
        QString legacy;
        std::optional<QString> expected; // absent: malformed
    } cases[] = {
        {"valid legacy, letter case kept", std::nullopt, "Legacy-Device-id", "Legacy-Device-id"},
        {"128 bytes", std::nullopt, QString(128, 'a'), QString(128, 'a')},
        {"keyring beats legacy", "KEYRING-ID", "Legacy-Device-id", "KEYRING-ID"},
        {"empty", std::nullopt, "", std::nullopt},
        {"129 bytes", std::nullopt, QString(129, 'a'), std::nullopt},
        {"43 three-byte characters", std::nullopt, threeByte, std::nullopt},
        {"line feed", std::nullopt, "abc\ndef", std::nullopt},
        {"tab", std::nullopt, "abc\tdef", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one keyring and one defaults path, so each starts by undoing the one
        // before. Otherwise the id moved by the first row would beat the legacy id of the second.
        keyring->secretTool(QStringList{"clear"} + kItem);
        QFile::remove(defaultsPath());
        if (c.stored)
            storeItem(*c.stored);
        Defaults defaults(defaultsPath());
        defaults.set(legacyKey, c.legacy);
        auto store = makeStore(defaults);
        const auto id = store->deviceID();
        QCoreApplication::processEvents();
        if (c.expected) {
            ASSERT_TRUE(id.has_value()) << ticketFailureSummary(id.error()).toStdString();
            EXPECT_EQ(*id, *c.expected);
            EXPECT_EQ(lookup(), stateOf(*c.expected).toUtf8());
            EXPECT_TRUE(waitUntil([&] { return !defaults.object(legacyKey); }));
            EXPECT_FALSE(Defaults(defaultsPath()).object(legacyKey).has_value()) << "removed from the file too";
        } else {
            ASSERT_FALSE(id.has_value());
            EXPECT_EQ(id.error(), TicketFailure{StorageError::malformed()});
            EXPECT_EQ(store->deviceID().error(), TicketFailure{StorageError::malformed()}) << "on every call";
            // Gives a queued removal of the legacy key its chance to run, so that the check for
            // the key does not pass merely because nothing was delivered yet.
            QCoreApplication::processEvents();
            EXPECT_EQ(items(), 0) << "nothing written";
            EXPECT_EQ(Defaults(defaultsPath()).string(legacyKey), c.legacy) << "the legacy key stays";
        }
    }
}

TEST_F(TicketIdentityTest, TwoFirstCallsAtOnceMakeOneItem) {
    Defaults defaults(defaultsPath());
    auto store = makeStore(defaults);
    // Both start as an empty string, not as an error, so equality alone would hold even if neither
    // call had made an id. The item count closes that gap.
    std::expected<QString, TicketFailure> a, b;
    std::thread first([&] { a = store->deviceID(); });
    std::thread second([&] { b = store->deviceID(); });
    first.join();
    second.join();
    ASSERT_TRUE(a.has_value()) << ticketFailureSummary(a.error()).toStdString();
    EXPECT_EQ(a, b);
    EXPECT_EQ(items(), 1);

    // Once settled, the answer is the process's: removing the item changes nothing.
    keyring->secretTool(QStringList{"clear"} + kItem);
    EXPECT_EQ(store->deviceID(), *a);
}

TEST_F(TicketIdentityTest, ALockedKeyringRefusesWithoutAPrompt) {
    // Every call that would start a prompt: an unlock, a new collection, the prompt itself.
    QProcess monitor;
    monitor.start("dbus-monitor", {"--address", bus->address(), "type='method_call',interface='org.freedesktop.Secret.Prompt'",
                                   "type='method_call',member='Unlock'", "type='method_call',member='CreateCollection'",
                                   "type='method_call',member='ReadAlias'"});
    ASSERT_TRUE(monitor.waitForStarted());
    QByteArray watched;
    // Output is gathered across reads because the text looked for may arrive in two pieces.
    const auto seen = [&](const char* text) {
        return waitUntil([&] {
            watched += monitor.readAllStandardOutput();
            return watched.contains(text);
        });
    };
    ASSERT_TRUE(seen("NameAcquired")) << "the monitor is listening";

    Defaults defaults(defaultsPath());
    // The item has to go in while the collection is still unlocked.
    storeItem("STORED-ID");
    const QString collection = keyring->defaultCollection();
    ASSERT_FALSE(collection.isEmpty());
    ASSERT_TRUE(keyring->lock(collection));
    // A locked item found by the search, and a locked collection for a new item.
    const auto locked = makeStore(defaults)->deviceID();
    keyring->secretTool(QStringList{"clear"} + kItem);
    const auto lockedWrite = makeStore(defaults)->deviceID();
    // Reading a locked item and writing to a locked collection are expected to give the same
    // status, so a caller sees one kind of refusal.
    const TicketFailure refused = StorageError::status(StorageError::kInteractionNotAllowed);
    EXPECT_EQ(locked, std::unexpected(refused)) << (locked ? std::string("succeeded") : ticketFailureSummary(locked.error()).toStdString());
    EXPECT_EQ(lockedWrite, std::unexpected(refused));

    // A last call the monitor must see: everything before it has been seen too.
    watched.clear();
    (void)keyring->defaultCollection();
    ASSERT_TRUE(seen("ReadAlias"));
    monitor.terminate();
    monitor.waitForFinished();
    // Takes up what was still unread when the monitor ended, so the checks for absent calls cover
    // it too.
    watched += monitor.readAllStandardOutput();
    EXPECT_FALSE(watched.contains("Secret.Prompt")) << watched.toStdString();
    EXPECT_FALSE(watched.contains("member=Unlock")) << watched.toStdString();
    EXPECT_FALSE(watched.contains("member=CreateCollection")) << watched.toStdString();
    keyring->stop(); // the next start unlocks the login keyring again
}

// With no daemon the store reports an error and must not fall back to a plain file, neither with
// the id nor with its JSON key.
TEST_F(TicketIdentityTest, WithoutASecretServiceTheIdentityIsKeptNowhere) {
    keyring->stop();
    Defaults defaults(defaultsPath());
    defaults.set("someSetting", true); // a defaults file exists to look into
    auto store = makeStore(defaults);
    const auto id = store->deviceID();
    EXPECT_EQ(id, std::unexpected(TicketFailure{StorageError::status(StorageError::kNotAvailable)}));
    EXPECT_EQ(ticketFailureSummary(id.error()), "stage=identity os_status=-25291");
    QCoreApplication::processEvents();

    // Unanchored and open to both letter cases, so an id is found anywhere in a file and however
    // it was written.
    const QRegularExpression uuid("[0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}");
    int files = 0;
    // QDir::Hidden is needed to enter .config, where the defaults file lies.
    for (QDirIterator it(keyring->home(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories); it.hasNext();) {
        QFile file(it.next());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(file.readAll());
        EXPECT_FALSE(text.contains(uuid) || text.contains("ticketDeviceID")) << file.fileName().toStdString();
        ++files;
    }
    // Without this, a scan that found no file would pass without having checked anything.
    EXPECT_GE(files, 1);
}

} // namespace
