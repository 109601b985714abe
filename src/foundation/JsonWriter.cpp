#include "foundation/JsonWriter.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace vesk {

namespace CoderError {
Error invalidValue() {
    return Error(QString::fromLatin1(kDomain), kInvalidValue,
                 QStringLiteral("The data couldn't be written because it isn't in the correct format."));
}
} // namespace CoderError

namespace {

using json = nlohmann::json;

bool isValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        // Eight ASCII bytes at a time: the base64 text of a picture is megabytes of them.
        if (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                p += 8;
                continue;
            }
        }
        const unsigned char c = *p;
        if (c < 0x80) {
            ++p;
            continue;
        }
        int length = 0;
        char32_t code = 0;
        char32_t minimum = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2, code = c & 0x1F, minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3, code = c & 0x0F, minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4, code = c & 0x07, minimum = 0x10000;
        } else {
            return false;
        }
        if (end - p < length)
            return false;
        for (int i = 1; i < length; ++i) {
            if ((p[i] & 0xC0) != 0x80)
                return false;
            code = (code << 6) | (p[i] & 0x3F);
        }
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        p += length;
    }
    return true;
}

// Lays out the shortest round-trip digits of a finite double the way the files' other
// writers do: plain decimal for magnitudes in [0.0001, 2^53], d.ddde±XX outside, and no
// ".0" after a whole number.
void appendDouble(std::string& out, double value) {
    if (value == 0) {
        out += std::signbit(value) ? "-0" : "0";
        return;
    }
    char buffer[64];
    const auto scientific = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    const std::string_view text(buffer, std::size_t(scientific.ptr - buffer));
    const std::size_t ePos = text.find('e');
    int exponent = 0;
    std::from_chars(text.data() + ePos + 1 + (text[ePos + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);
    // decimalExponent counts the digits before the decimal point: value = 0.DIGITS x 10^it.
    const int decimalExponent = exponent + 1;
    if (decimalExponent < -3 || std::fabs(value) > 9007199254740992.0) {
        out += text; // already d.ddde±XX with at least two exponent digits
        return;
    }
    std::string digits;
    for (char c : text.substr(0, ePos))
        if (c >= '0' && c <= '9')
            digits += c;
    if (value < 0)
        out += '-';
    const int count = int(digits.size());
    if (decimalExponent <= 0) {
        out += "0.";
        out.append(std::size_t(-decimalExponent), '0');
        out += digits;
    } else if (decimalExponent < count) {
        out.append(digits, 0, std::size_t(decimalExponent));
        out += '.';
        out.append(digits, std::size_t(decimalExponent));
    } else {
        out += digits;
        out.append(std::size_t(decimalExponent - count), '0');
    }
}

// Runs of characters that need no escape are copied whole: the strings here include the
// base64 text of whole pictures, megabytes long.
void appendString(QByteArray& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    const auto plain = [](unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c != '/'; };
    out.reserve(out.size() + qsizetype(text.size() + text.size() / 16 + 2));
    out += '"';
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t run = i;
        while (run < text.size() && plain(static_cast<unsigned char>(text[run])))
            ++run;
        out.append(text.data() + i, qsizetype(run - i));
        if (run == text.size())
            break;
        const auto c = static_cast<unsigned char>(text[run]);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '/': out += "\\/"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            out += "\\u00";
            out += kHex[c >> 4];
            out += kHex[c & 0xF];
        }
        i = run + 1;
    }
    out += '"';
}

class Writer {
public:
    explicit Writer(bool pretty) : m_pretty(pretty) {}

    bool write(const json& value, int level) {
        switch (value.type()) {
        case json::value_t::null: m_out += "null"; return true;
        case json::value_t::boolean: m_out += value.get<bool>() ? "true" : "false"; return true;
        case json::value_t::number_integer: appendInteger(value.get<std::int64_t>()); return true;
        case json::value_t::number_unsigned: appendInteger(value.get<std::uint64_t>()); return true;
        case json::value_t::number_float: {
            const double number = value.get<double>();
            if (!std::isfinite(number))
                return false;
            m_number.clear();
            appendDouble(m_number, number);
            m_out.append(m_number.data(), qsizetype(m_number.size()));
            return true;
        }
        case json::value_t::string: {
            const auto& text = value.get_ref<const std::string&>();
            if (!isValidUtf8(text))
                return false;
            appendString(m_out, text);
            return true;
        }
        case json::value_t::array: return writeArray(value.get_ref<const json::array_t&>(), level);
        case json::value_t::object: return writeObject(value.get_ref<const json::object_t&>(), level);
        case json::value_t::binary:
        case json::value_t::discarded: return false;
        }
        return false;
    }

    QByteArray take() { return std::move(m_out); }

private:
    template <typename Integer>
    void appendInteger(Integer number) {
        char buffer[24];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
        m_out.append(buffer, qsizetype(result.ptr - buffer));
    }

    void newLine(int level) {
        m_out += '\n';
        m_out.append(qsizetype(level) * 2, ' ');
    }

    bool writeArray(const json::array_t& array, int level) {
        return writeContainer('[', ']', array, level, [&](const json& element) { return write(element, level + 1); });
    }

    bool writeObject(const json::object_t& object, int level) {
        // The tree's objects are std::map<std::string, …> ordered by std::string's operator<,
        // which compares like memcmp: ascending byte order of the UTF-8 keys already.
        return writeContainer('{', '}', object, level, [&](const auto& member) {
            if (!isValidUtf8(member.first))
                return false;
            appendString(m_out, member.first);
            m_out += m_pretty ? " : " : ":";
            return write(member.second, level + 1);
        });
    }

    // The items between the brackets, separated by commas; in the pretty style each on a
    // line of its own, one level deeper, and the closing bracket on a line of its own
    // unless there were no items.
    template <typename Items, typename WriteItem>
    bool writeContainer(char open, char close, const Items& items, int level, WriteItem writeItem) {
        m_out += open;
        bool first = true;
        for (const auto& item : items) {
            if (!first)
                m_out += ',';
            first = false;
            if (m_pretty)
                newLine(level + 1);
            if (!writeItem(item))
                return false;
        }
        if (m_pretty && !items.empty())
            newLine(level);
        m_out += close;
        return true;
    }

    bool m_pretty;
    // Written straight into the array handed back: the text of a project is megabytes.
    QByteArray m_out;
    std::string m_number;
};

} // namespace

Result<QByteArray> writeJSON(const nlohmann::json& value, JsonStyle style) {
    Writer writer(style == JsonStyle::pretty);
    if (!writer.write(value, 0))
        return fail(CoderError::invalidValue());
    return writer.take();
}

} // namespace vesk
