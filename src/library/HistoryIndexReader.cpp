// Reading the index straight from the parser's events into entries, without building a
// JSON tree first: a 10,000-entry index loads in a third of the time, and the limits of
// the tree parser (depth, number of values) still end the read early on hostile text.
#include "library/HistoryIndex.h"

#include "foundation/InputLimits.h"
#include "foundation/JsonEvents.h"

#include <nlohmann/json.hpp>

#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string_view>

namespace vesk::HistoryIndex {
namespace {

using json = nlohmann::json;

enum class Field {
    id, filename, thumbnailName, mode, createdAt, widthPx, heightPx, tags,
    mediaType, durationSec, hasVeskSidecar, saveTargetPath, webcamFileName, count, unknown
};
constexpr std::size_t kFieldCount = std::size_t(Field::count);
// The fields an element must hold (with a value that is not null).
constexpr std::size_t kRequiredFields = std::size_t(Field::tags) + 1;

Field fieldOf(std::string_view key) {
    static constexpr std::array<std::string_view, kFieldCount> kKeys{
        "id", "filename", "thumbnailName", "mode", "createdAt", "widthPx", "heightPx", "tags",
        "mediaType", "durationSec", "hasVeskSidecar", "saveTargetPath", "webcamFileName"};
    for (std::size_t i = 0; i < kFieldCount; ++i) {
        if (kKeys[i] == key)
            return Field(i);
    }
    return Field::unknown;
}

QString fromUtf8(const std::string& text) { return QString::fromUtf8(text.data(), qsizetype(text.size())); }

// The parser's events, at these depths (containers open around the value):
//   0  the root, which must be an array;
//   1  an element, which must be an object to be an entry;
//   2  a member of an element;
//   3  an element of the "tags" array.
// Anything else inside an element (an unknown key's object, a nested array) is skipped.
// A key that appears twice takes its last value, as a tree would.
class IndexReader {
public:
    Decoded decoded;

    bool null() { return admit() && onPrimitive([this] { onNull(); }); }
    bool boolean(bool value) {
        return admit() && onPrimitive([&] {
            if (target() == Field::hasVeskSidecar)
                set(Field::hasVeskSidecar, [&] { m_entry.hasVeskSidecar = value; });
            else
                invalidate();
        });
    }
    bool number_integer(json::number_integer_t value) { return admit() && onPrimitive([&] { onNumber(double(value), value); }); }
    bool number_unsigned(json::number_unsigned_t value) {
        return admit() && onPrimitive([&] {
            const bool fits = value <= std::uint64_t(std::numeric_limits<std::int64_t>::max());
            onNumber(double(value), fits ? std::optional<qint64>(qint64(value)) : std::nullopt);
        });
    }
    bool number_float(json::number_float_t value, const json::string_t&) {
        return admit() && onPrimitive([&] {
            // A number written with a fraction or an exponent is an integer only when its
            // value is one (2.0, 1e3).
            const bool integral = std::isfinite(value) && std::trunc(value) == value && value >= -9.2233720368547758e18
                                  && value < 9.2233720368547758e18;
            onNumber(value, integral ? std::optional<qint64>(qint64(value)) : std::nullopt);
        });
    }
    bool string(json::string_t& value) { return admit() && onPrimitive([&] { onString(value); }); }
    bool binary(json::binary_t&) { return false; }

    bool key(json::string_t& name) {
        if (m_skip == 0 && m_depth == 2)
            m_field = fieldOf(name);
        return true;
    }
    bool start_object(std::size_t) { return admit() && open(true); }
    bool start_array(std::size_t) { return admit() && open(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

    bool sawArrayRoot() const { return m_rootIsArray; }

private:
    enum class Status : std::uint8_t { absent, valid, invalid };

    // The same limits as the tree parser: a value's depth is the number of containers
    // open around it (the root is at 0).
    bool admit() {
        ++m_nodes;
        return m_depth <= InputLimits::kMaxJSONDepth && m_nodes <= InputLimits::kMaxJSONNodes;
    }

    template <typename Handle>
    bool onPrimitive(Handle&& handle) {
        if (m_skip > 0)
            return true;
        switch (m_depth) {
        case 0: return false; // the root is no array
        case 1: ++decoded.undecodable; return true;
        default: handle(); return true;
        }
    }

    bool open(bool isObject) {
        if (m_skip > 0) {
            ++m_skip;
        } else if (m_depth == 0) {
            if (isObject)
                return false;
            m_rootIsArray = true;
        } else if (m_depth == 1) {
            if (isObject) {
                startElement();
            } else {
                ++decoded.undecodable;
                m_skip = 1;
            }
        } else if (m_depth == 2 && !isObject && m_field == Field::tags) {
            m_entry.tags.clear();
            m_status[std::size_t(Field::tags)] = Status::valid;
        } else {
            // A container where a plain value belongs, or inside the tags.
            invalidate();
            m_skip = 1;
        }
        ++m_depth;
        return true;
    }

    bool close() {
        --m_depth;
        if (m_skip > 0) {
            --m_skip;
            return true;
        }
        if (m_depth == 1)
            finishElement();
        return true;
    }

    void startElement() {
        m_entry = HistoryEntry();
        m_status.fill(Status::absent);
        m_field = Field::unknown;
    }

    void finishElement() {
        bool complete = true;
        for (std::size_t i = 0; i < kFieldCount; ++i) {
            const bool required = i < kRequiredFields;
            if (m_status[i] == Status::invalid || (required && m_status[i] != Status::valid))
                complete = false;
        }
        if (complete)
            decoded.entries.push_back(std::move(m_entry));
        else
            ++decoded.undecodable;
    }

    // The value at the current field: inside "tags" it is one tag, else the member.
    Field target() const { return m_depth == 3 ? Field::tags : m_field; }

    void invalidate() {
        if (target() != Field::unknown)
            m_status[std::size_t(target())] = Status::invalid;
    }

    template <typename Assign>
    void set(Field field, Assign&& assign) {
        assign();
        m_status[std::size_t(field)] = Status::valid;
    }

    void onNull() {
        // Null stands for an absent optional value; a required one may not be null.
        switch (target()) {
        case Field::mediaType: clear(Field::mediaType, [&] { m_entry.mediaType = QStringLiteral("image"); }); break;
        case Field::durationSec: clear(Field::durationSec, [&] { m_entry.durationSec.reset(); }); break;
        case Field::hasVeskSidecar: clear(Field::hasVeskSidecar, [&] { m_entry.hasVeskSidecar = false; }); break;
        case Field::saveTargetPath: clear(Field::saveTargetPath, [&] { m_entry.saveTargetPath.reset(); }); break;
        case Field::webcamFileName: clear(Field::webcamFileName, [&] { m_entry.webcamFileName.reset(); }); break;
        default: invalidate(); break;
        }
    }

    template <typename Reset>
    void clear(Field field, Reset&& reset) {
        reset();
        m_status[std::size_t(field)] = Status::absent;
    }

    void onNumber(double value, std::optional<qint64> integer) {
        const Field field = target();
        if (field == Field::durationSec)
            set(field, [&] { m_entry.durationSec = value; });
        else if ((field == Field::widthPx || field == Field::heightPx) && integer)
            set(field, [&] { (field == Field::widthPx ? m_entry.widthPx : m_entry.heightPx) = *integer; });
        else
            invalidate();
    }

    void onString(const std::string& value) {
        switch (target()) {
        case Field::id: set(Field::id, [&] { m_entry.id = fromUtf8(value); }); break;
        case Field::filename: set(Field::filename, [&] { m_entry.filename = fromUtf8(value); }); break;
        case Field::thumbnailName: set(Field::thumbnailName, [&] { m_entry.thumbnailName = fromUtf8(value); }); break;
        case Field::mode: set(Field::mode, [&] { m_entry.mode = fromUtf8(value); }); break;
        case Field::mediaType: set(Field::mediaType, [&] { m_entry.mediaType = fromUtf8(value); }); break;
        case Field::saveTargetPath: set(Field::saveTargetPath, [&] { m_entry.saveTargetPath = fromUtf8(value); }); break;
        case Field::webcamFileName: set(Field::webcamFileName, [&] { m_entry.webcamFileName = fromUtf8(value); }); break;
        case Field::tags:
            if (m_depth == 3)
                m_entry.tags << fromUtf8(value);
            else
                invalidate();
            break;
        case Field::createdAt:
            if (auto date = parseDate(fromUtf8(value)))
                set(Field::createdAt, [&] { m_entry.createdAt = *date; });
            else
                invalidate();
            break;
        case Field::unknown: break;
        default: invalidate(); break;
        }
    }

    int m_depth = 0;
    qint64 m_nodes = 0;
    // Containers open inside the one being skipped, itself included.
    int m_skip = 0;
    bool m_rootIsArray = false;
    Field m_field = Field::unknown;
    HistoryEntry m_entry;
    std::array<Status, kFieldCount> m_status{};
};

} // namespace

Result<Decoded> decode(QByteArrayView bytes) {
    IndexReader reader;
    if (!parseJSONEvents(bytes, reader) || !reader.sawArrayRoot())
        return fail(FileError::readCorruptFile());
    return std::move(reader.decoded);
}

} // namespace vesk::HistoryIndex
