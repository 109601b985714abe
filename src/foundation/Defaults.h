#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace vesk {

// One element of a stored list.
using DefaultsScalar = std::variant<bool, qint64, double, QString>;
// A stored list (a remembered rectangle, for instance); its elements keep their kinds.
using DefaultsList = std::vector<DefaultsScalar>;

// One stored setting. The kinds stay apart: 15, 15.0 and "15" are three different values,
// and a read of one kind from a key that holds another converts the way the typed reads of
// Defaults describe.
using DefaultsValue = std::variant<bool, qint64, double, QString, QByteArray, DefaultsList>;

// The application's user defaults: a typed key-value store kept in one JSON file
// ($XDG_CONFIG_HOME/vesk/defaults.json for the shared instance). Every change rewrites the
// whole file atomically. Registered defaults live in memory only and answer for keys that
// hold no stored value; they are never written.
//
// A missing file is an empty store. A file that cannot be read or parsed also reads as
// empty (with a warning); the first change moves it aside to "defaults.json.damaged"
// (never over an earlier one) before it writes a new file, so the user's old bytes stay
// on disk. Entries that cannot be decoded (a kind a newer version wrote, a damaged
// value) are left out of the store but written back into the file as they were, until
// their key is set or removed. A write that fails is logged, and the user is told once
// (UserNotices) until a write succeeds again.
//
// Used on the GUI thread only.
class Defaults : public QObject {
    Q_OBJECT
public:
    // Files larger than this are refused as corrupt; settings never come near it.
    static constexpr qint64 kMaxFileBytes = 32 * 1024 * 1024;

    explicit Defaults(QString filePath, QObject* parent = nullptr);

    static Defaults& shared();
    static QString sharedFilePath();

    const QString& filePath() const { return m_filePath; }

    // The stored value, else the registered default, else absent.
    std::optional<DefaultsValue> object(const QString& key) const;

    // Typed reads (all of them see registered defaults):
    //  boolValue:   a bool as is; a number is true when not zero; a string is true when,
    //               after blanks, signs and leading zeros, it starts with Y, y, T, t or a
    //               digit 1-9; data or a missing key is false.
    //  integer:     an integer as is; a double truncated toward zero (clamped, NaN gives
    //               0); a bool 1 or 0; a string's leading decimal integer, else 0;
    //               data or a missing key is 0.
    //  doubleValue: a number as double; a bool 1 or 0; a string's leading decimal number,
    //               else 0; data or a missing key is 0.
    //  string:      a string as is; a number in its shortest decimal form ("15", "0.2"),
    //               a bool "1" or "0"; data or a missing key is absent.
    //  data:        data as is; anything else is absent.
    //  list:        a list as is; anything else is absent. Lists read as none of the
    //               other kinds (false, 0, absent).
    bool boolValue(const QString& key) const;
    qint64 integer(const QString& key) const;
    double doubleValue(const QString& key) const;
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> data(const QString& key) const;
    std::optional<DefaultsList> list(const QString& key) const;

    // Stores the value and rewrites the file. Storing exactly the value (and kind) that is
    // already stored changes nothing.
    void set(const QString& key, const DefaultsValue& value);
    // Removes the stored value (a registered default shows through again).
    void remove(const QString& key);

    // Adds to the registered defaults, replacing earlier registrations of the same keys.
    void registerDefaults(const std::map<QString, DefaultsValue>& values);

    // The stored values only, without registered defaults.
    const std::map<QString, DefaultsValue>& storedValues() const { return m_stored; }

signals:
    void valueChanged(const QString& key);

private:
    void load();
    void save();
    void writeFailed(const Error& error);

    QString m_filePath;
    // The file was there but unusable: it is moved aside before the first write.
    bool m_keepDamagedFile = false;
    // The user was told that the file cannot be written; a write that succeeds ends it.
    bool m_writeFailureTold = false;
    std::map<QString, DefaultsValue> m_stored;
    // Entries the file held that did not decode, as compact JSON text.
    std::map<QString, std::string> m_undecodable;
    std::map<QString, DefaultsValue> m_registered;
};

} // namespace vesk
