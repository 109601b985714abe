#include "video/CursorTelemetry.h"

#include "foundation/BoundedFile.h"
#include "foundation/InputLimits.h"

#include <QFileInfo>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace vesk {
namespace {

using json = nlohmann::json;

// Times above this are dropped: it is the largest count of milliseconds a double holds
// exactly, and far beyond any recording, so a wild value never reaches a 64-bit overflow.
constexpr double kLargestTime = 9'007'199'254'740'992.0; // 2^53

// A number as the parser reports it: an integer of either sign or a double.
struct JsonNumber {
    enum class Kind { unsignedInteger, signedInteger, floating } kind;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;

    double asDouble() const {
        switch (kind) {
        case Kind::unsignedInteger: return static_cast<double>(u);
        case Kind::signedInteger: return static_cast<double>(i);
        case Kind::floating: return f;
        }
        return f;
    }

    // The value as whole milliseconds when it is an exact integer from 0 to 2^53.
    std::optional<qint64> asTime() const {
        switch (kind) {
        case Kind::unsignedInteger:
            if (u <= static_cast<std::uint64_t>(kLargestTime))
                return static_cast<qint64>(u);
            return std::nullopt;
        case Kind::signedInteger:
            if (i >= 0 && static_cast<double>(i) <= kLargestTime)
                return static_cast<qint64>(i);
            return std::nullopt;
        case Kind::floating:
            if (std::isfinite(f) && f >= 0 && f <= kLargestTime && std::trunc(f) == f)
                return static_cast<qint64>(f);
            return std::nullopt;
        }
        return std::nullopt;
    }

    // The value when it is a finite fraction from 0 to 1.
    std::optional<double> asFraction() const {
        const double value = asDouble();
        if (std::isfinite(value) && value >= 0 && value <= 1)
            return value;
        return std::nullopt;
    }
};

// Streams through the text once and keeps only the entries, so memory follows the number
// of samples rather than the number of JSON values. Containers of no interest are walked
// (their syntax still counts) but nothing of them is kept.
class TelemetryHandler {
public:
    CursorTelemetry result;

    bool null() { return scalar(std::nullopt); }
    bool boolean(bool) { return scalar(std::nullopt); }
    bool number_integer(json::number_integer_t value) {
        return scalar(JsonNumber{JsonNumber::Kind::signedInteger, 0, value, 0});
    }
    bool number_unsigned(json::number_unsigned_t value) {
        return scalar(JsonNumber{JsonNumber::Kind::unsignedInteger, value, 0, 0});
    }
    bool number_float(json::number_float_t value, const json::string_t&) {
        return scalar(JsonNumber{JsonNumber::Kind::floating, 0, 0, value});
    }
    bool string(json::string_t&) { return scalar(std::nullopt); }
    bool binary(json::binary_t&) { return false; } // not part of JSON text

    bool start_object(std::size_t) { return container(true); }
    bool start_array(std::size_t) { return container(false); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }

    bool key(json::string_t& name) {
        m_pending = Slot::none;
        if (m_open.empty())
            return true;
        if (m_open.back() == Frame::topObject) {
            if (name == "points")
                m_pending = Slot::points;
            else if (name == "clicks")
                m_pending = Slot::clicks;
        } else if (m_open.back() == Frame::entry) {
            if (name == "t")
                m_pending = Slot::t;
            else if (name == "cx")
                m_pending = Slot::cx;
            else if (name == "cy")
                m_pending = Slot::cy;
        }
        return true;
    }

    template <class Exception>
    bool parse_error(std::size_t, const std::string&, const Exception&) {
        return false;
    }

private:
    // What an open container is to the reader.
    enum class Frame { topObject, list, entry, ignored };
    // What the value after the last key becomes.
    enum class Slot { none, points, clicks, t, cx, cy };

    // An entry object being read; a repeated key replaces the earlier value.
    struct Entry {
        std::optional<qint64> time;
        std::optional<double> x;
        std::optional<double> y;
    };

    // A value's depth is the number of containers open around it (the root is at 0).
    bool admit() const { return m_open.size() <= static_cast<std::size_t>(InputLimits::kMaxJSONDepth); }

    // Where a value lands, decided before it is read; resets the pending key.
    Slot takeSlot() { return std::exchange(m_pending, Slot::none); }

    bool scalar(const std::optional<JsonNumber>& number) {
        if (!admit())
            return false;
        const Slot slot = takeSlot();
        if (m_open.empty())
            return true; // a bare value at the top: two empty lists
        switch (m_open.back()) {
        case Frame::topObject:
            if (slot == Slot::points || slot == Slot::clicks)
                listOf(slot).clear(); // not an array: that list is empty
            break;
        case Frame::list:
            m_listValid = false; // an element that is not an object
            break;
        case Frame::entry:
            storeField(slot, number);
            break;
        case Frame::ignored:
            break;
        }
        return true;
    }

    bool container(bool isObject) {
        if (!admit())
            return false;
        const Slot slot = takeSlot();
        Frame frame = Frame::ignored;
        if (m_open.empty()) {
            frame = isObject ? Frame::topObject : startList(Slot::points);
        } else {
            switch (m_open.back()) {
            case Frame::topObject:
                if (slot == Slot::points || slot == Slot::clicks) {
                    if (isObject)
                        listOf(slot).clear();
                    else
                        frame = startList(slot);
                }
                break;
            case Frame::list:
                if (isObject) {
                    m_entry = Entry{};
                    frame = Frame::entry;
                } else {
                    m_listValid = false;
                }
                break;
            case Frame::entry:
                storeField(slot, std::nullopt); // a container is no number
                break;
            case Frame::ignored:
                break;
            }
        }
        m_open.push_back(frame);
        return true;
    }

    bool close() {
        const Frame closed = m_open.back();
        m_open.pop_back();
        if (closed == Frame::entry && m_listValid && m_entry.time && m_entry.x && m_entry.y)
            m_collected.push_back(CursorPoint{*m_entry.time, *m_entry.x, *m_entry.y});
        if (closed == Frame::list) {
            std::vector<CursorPoint>& list = listOf(m_listSlot);
            if (m_listValid)
                list = std::move(m_collected);
            else
                list.clear();
            m_collected = {};
        }
        return true;
    }

    Frame startList(Slot slot) {
        m_listSlot = slot;
        m_listValid = true;
        m_collected.clear();
        return Frame::list;
    }

    std::vector<CursorPoint>& listOf(Slot slot) { return slot == Slot::clicks ? result.clicks : result.points; }

    void storeField(Slot slot, const std::optional<JsonNumber>& number) {
        switch (slot) {
        case Slot::t:
            m_entry.time = number ? number->asTime() : std::nullopt;
            break;
        case Slot::cx:
            m_entry.x = number ? number->asFraction() : std::nullopt;
            break;
        case Slot::cy:
            m_entry.y = number ? number->asFraction() : std::nullopt;
            break;
        default:
            break;
        }
    }

    std::vector<Frame> m_open;
    Slot m_pending = Slot::none;
    // The list being read: which one, whether every element so far was an object, and
    // the entries that passed.
    Slot m_listSlot = Slot::points;
    bool m_listValid = true;
    std::vector<CursorPoint> m_collected;
    Entry m_entry;
};

void sortByTime(std::vector<CursorPoint>& points) {
    std::stable_sort(points.begin(), points.end(),
                     [](const CursorPoint& a, const CursorPoint& b) { return a.timeMs < b.timeMs; });
}

} // namespace

QString CursorTelemetry::pathForMovie(const QString& moviePath) {
    const QFileInfo movie(moviePath);
    const QString folder = movie.path();
    const QString name = movie.suffix().isEmpty() ? movie.fileName() : movie.completeBaseName();
    return (folder == QStringLiteral("/") ? QString() : folder) + u'/' + name + QStringLiteral(".cursor.json");
}

CursorTelemetry CursorTelemetry::read(const QString& path) {
    const Result<QByteArray> bytes = readBoundedFile(path, kMaxFileBytes);
    if (!bytes)
        return {};
    return parse(*bytes);
}

CursorTelemetry CursorTelemetry::parse(QByteArrayView text) {
    TelemetryHandler handler;
    try {
        if (!json::sax_parse(text.data(), text.data() + text.size(), &handler, json::input_format_t::json,
                             /*strict=*/true))
            return {};
    } catch (const json::exception&) {
        return {};
    }
    CursorTelemetry telemetry = std::move(handler.result);
    sortByTime(telemetry.points);
    sortByTime(telemetry.clicks);
    return telemetry;
}

} // namespace vesk
