#pragma once

#include "foundation/Error.h"
#include "library/HistoryEntry.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>

#include <cstddef>
#include <optional>
#include <vector>

namespace vesk {

// The stored form of the library index, "index.json": a JSON array of entry objects,
// newest first, with the keys of HistoryEntry's fields. Dates are ISO 8601 internet
// date-times in UTC with whole seconds ("2024-05-01T09:30:00Z").
namespace HistoryIndex {

inline constexpr const char* kFileName = "index.json";

struct Decoded {
    // The elements that decoded, in file order; acceptance is not applied here.
    std::vector<HistoryEntry> entries;
    // Elements that did not decode (not an object, a required key missing, a value of the
    // wrong type, a date in another form). Each is dropped alone.
    std::size_t undecodable = 0;
};

// Decodes the index element by element. Fails (FileError::readCorruptFile) only when the
// bytes are not JSON text within the JSON limits (depth, number of values) or the top
// level is not an array. Keys not named by HistoryEntry are ignored; a key given twice
// counts with its last value.
Result<Decoded> decode(QByteArrayView bytes);

// The index text of a list: pretty printed, keys sorted, absent optional values left out.
// Fails with the coder's invalid-value error for a value that has no JSON form (a
// duration that is not a number).
Result<QByteArray> encode(const std::vector<HistoryEntry>& entries);

// "yyyy-MM-ddTHH:mm:ssZ" of the date in UTC; fractions of a second are dropped.
QString formatDate(const QDateTime& date);
// A date in the internet date-time form with whole seconds and a "Z" or "±hh:mm" zone,
// falling within the years 1 to 9999 in UTC; absent for any other text.
std::optional<QDateTime> parseDate(QStringView text);

} // namespace HistoryIndex

} // namespace vesk
