#pragma once

#include "foundation/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QSet>
#include <QString>

#include <map>

namespace vesk {

class Defaults;

// The outside files the user approved, one per library entry, with a Save As: the library
// only hands out an entry's external save target while the approval of exactly that file
// still holds (the path still resolves to the physical file it resolved to when approved).
//
// The map lives in the defaults under "vesk.approvedExportTargets" as compact JSON data:
// { "<entry id>": {"source": …, "target": …, "physicalTarget": …}, … }. Nothing is cached:
// every call reads the stored value afresh, so make one on demand and drop it after use.
//
// GUI thread only (it reads and writes the defaults).
class ExportTargetAuthorizations {
public:
    static constexpr const char* kDefaultsKey = "vesk.approvedExportTargets";
    // Largest stored value read or written, and most records read or kept.
    static constexpr qsizetype kMaxStoredBytes = 4 * 1024 * 1024;
    static constexpr std::size_t kMaxRecords = 10'000;

    struct Record {
        // The exported library file and the chosen destination, "." and ".." removed,
        // links kept as written; the destination with every link resolved.
        QString source;
        QString target;
        QString physicalTarget;
        bool operator==(const Record&) const = default;
    };
    using Map = std::map<QString, Record>;

    struct Loaded {
        Map records;
        // False when something stored could not be read: a value of another kind, one
        // over the size or record limit, text that is not a JSON object, or a single
        // record that had to be dropped. Callers that only remove records (the library
        // when an entry leaves it) then save nothing, so what could not be read is not
        // written over. No stored value at all is complete: an empty map.
        bool complete = true;
    };

    explicit ExportTargetAuthorizations(Defaults& defaults) : m_defaults(defaults) {}
    // Over the shared settings' defaults.
    ExportTargetAuthorizations();

    // The stored map. A stored value over 4 MiB, of another kind, not a JSON object or
    // with more than 10,000 records reads as an empty map; a record that lacks a key or
    // holds a non-string is dropped alone, with one warning line naming its key.
    Loaded load() const;
    // Stores the map, or logs and keeps the old value when it cannot be encoded or its
    // encoding exceeds 4 MiB.
    void save(const Map& records);

    // Records that `entryID` (a UUID; anything else is ignored) was exported from `source`
    // to `target`. A new entry when 10,000 records are stored first drops the records of
    // entries no longer in `libraryEntryIDs`; when that frees no room the stored approvals
    // stay, the new one is not added and a line says so. `source` and `target` are
    // absolute paths.
    void authorize(const QString& entryID, const QString& source, const QString& target,
                   const QSet<QString>& libraryEntryIDs);

    // True when the stored record of `entryID` names exactly `source` and `target` and
    // `target` still resolves to the approved physical file.
    bool isAuthorized(const QString& entryID, const QString& source, const QString& target) const;
    // The same against a map already loaded, for callers that check many entries at once.
    static bool isAuthorized(const Map& records, const QString& entryID, const QString& source, const QString& target);

    // The stored form on its own: the bytes load decodes and save writes (any size; the
    // limit is save's). Encoding fails only for text that has no JSON form.
    static Loaded decode(QByteArrayView data);
    static Result<QByteArray> encode(const Map& records);

private:
    Defaults& m_defaults;
};

} // namespace vesk
