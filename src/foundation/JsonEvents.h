#pragma once

// The parser behind parseJSON, for readers that take the values as they come instead of
// a tree (see EventParser below). Include only where the events are handled.

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>
#include <string_view>

#include <QByteArrayView>

namespace vesk {
namespace json_events {

constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Whether any of the eight bytes ends a run of plain string text: a control character, a
// quote, a backslash or the start of a multi-byte character.
inline bool endsPlainRun(std::uint64_t word) {
    const auto zeroIn = [](std::uint64_t v) { return (v - kOnes) & ~v & kHighBits; };
    const std::uint64_t control = (word - 0x20 * kOnes) & ~word & kHighBits;
    return ((word & kHighBits) | control | zeroIn(word ^ ('"' * kOnes)) | zeroIn(word ^ ('\\' * kOnes))) != 0;
}

inline bool isPlain(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\' && c < 0x80; }

inline int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

inline void appendUtf8(std::string& out, char32_t code) {
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xC0 | (code >> 6));
        out += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += char(0xE0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    } else {
        out += char(0xF0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3F));
        out += char(0x80 | ((code >> 6) & 0x3F));
        out += char(0x80 | (code & 0x3F));
    }
}

// A strict parser of JSON text (RFC 8259, UTF-8 only, an optional byte-order mark first,
// and a NUL ending the text) that calls the events of nlohmann's SAX interface on
// `events`, in the order nlohmann's own strict parser calls them for the same text, and
// refuses the same texts: integers are signed when negative, else unsigned, and doubles
// when they do not fit; a number that overflows a double is refused. An event that
// answers false ends the parse at once. Runs of plain characters (the base64 of whole
// pictures) are read many bytes at a time.
template <class Events>
class EventParser {
public:
    EventParser(const char* begin, const char* end, Events& events) : m_p(begin), m_end(end), m_events(events) {}

    bool document() {
        if (m_p < m_end && static_cast<unsigned char>(*m_p) == 0xEF) {
            if (m_end - m_p < 3 || static_cast<unsigned char>(m_p[1]) != 0xBB || static_cast<unsigned char>(m_p[2]) != 0xBF)
                return false;
            m_p += 3;
        }
        if (!value())
            return false;
        skipSpace();
        // A NUL ends the text, as it ends it for the C strings such text came from and for
        // nlohmann's parser, which this one stands in for: nothing after it is read.
        return m_p == m_end || *m_p == '\0';
    }

private:
    void skipSpace() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool expect(char c) {
        skipSpace();
        if (m_p == m_end || *m_p != c)
            return false;
        ++m_p;
        return true;
    }

    bool value() {
        skipSpace();
        if (m_p == m_end)
            return false;
        switch (*m_p) {
        case '{': return object();
        case '[': return array();
        case '"': {
            ++m_p;
            m_text.clear();
            return string(m_text) && m_events.string(m_text);
        }
        case 't': return literal("true") && m_events.boolean(true);
        case 'f': return literal("false") && m_events.boolean(false);
        case 'n': return literal("null") && m_events.null();
        default: return number();
        }
    }

    bool literal(std::string_view word) {
        if (std::size_t(m_end - m_p) < word.size() || std::memcmp(m_p, word.data(), word.size()) != 0)
            return false;
        m_p += word.size();
        return true;
    }

    // Containers nest no deeper than the events allow (they end the parse at their limit),
    // so the recursion is bounded by them.
    bool object() {
        ++m_p;
        if (!m_events.start_object(std::size_t(-1)))
            return false;
        skipSpace();
        if (m_p < m_end && *m_p == '}') {
            ++m_p;
            return m_events.end_object();
        }
        for (;;) {
            if (!expect('"'))
                return false;
            m_text.clear();
            if (!string(m_text) || !expect(':') || !m_events.key(m_text) || !value())
                return false;
            skipSpace();
            if (m_p == m_end)
                return false;
            const char next = *m_p++;
            if (next == '}')
                return m_events.end_object();
            if (next != ',')
                return false;
        }
    }

    bool array() {
        ++m_p;
        if (!m_events.start_array(std::size_t(-1)))
            return false;
        skipSpace();
        if (m_p < m_end && *m_p == ']') {
            ++m_p;
            return m_events.end_array();
        }
        for (;;) {
            if (!value())
                return false;
            skipSpace();
            if (m_p == m_end)
                return false;
            const char next = *m_p++;
            if (next == ']')
                return m_events.end_array();
            if (next != ',')
                return false;
        }
    }

    // The text after an opening quote, up to and past the closing one.
    bool string(std::string& out) {
        for (;;) {
            const char* run = m_p;
            while (m_end - m_p >= 8) {
                std::uint64_t word;
                std::memcpy(&word, m_p, 8);
                if (endsPlainRun(word))
                    break;
                m_p += 8;
            }
            while (m_p < m_end && isPlain(static_cast<unsigned char>(*m_p)))
                ++m_p;
            out.append(run, std::size_t(m_p - run));
            if (m_p == m_end)
                return false;
            const auto c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return false;
            if (c == '\\') {
                if (!escape(out))
                    return false;
            } else if (!multiByte(out)) {
                return false;
            }
        }
    }

    bool hex4(char32_t& code) {
        if (m_end - m_p < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(m_p[i]);
            if (digit < 0)
                return false;
            code = code * 16 + char32_t(digit);
        }
        m_p += 4;
        return true;
    }

    bool escape(std::string& out) {
        ++m_p; // the backslash
        if (m_p == m_end)
            return false;
        const char c = *m_p++;
        switch (c) {
        case '"': out += '"'; return true;
        case '\\': out += '\\'; return true;
        case '/': out += '/'; return true;
        case 'b': out += '\b'; return true;
        case 'f': out += '\f'; return true;
        case 'n': out += '\n'; return true;
        case 'r': out += '\r'; return true;
        case 't': out += '\t'; return true;
        case 'u': break;
        default: return false;
        }
        char32_t code = 0;
        if (!hex4(code))
            return false;
        if (code >= 0xDC00 && code <= 0xDFFF)
            return false; // a low surrogate without the high one
        if (code >= 0xD800 && code <= 0xDBFF) {
            char32_t low = 0;
            if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u')
                return false;
            m_p += 2;
            if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
                return false;
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
        return true;
    }

    // One character of two to four bytes, by the ranges of RFC 3629 (no overlong forms,
    // no surrogates, nothing past U+10FFFF).
    bool multiByte(std::string& out) {
        const auto at = [&](int i) { return static_cast<unsigned char>(m_p[i]); };
        const unsigned char lead = at(0);
        int length = 0;
        unsigned char low = 0x80, high = 0xBF; // of the second byte
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            if (lead == 0xE0)
                low = 0xA0;
            else if (lead == 0xED)
                high = 0x9F;
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            if (lead == 0xF0)
                low = 0x90;
            else if (lead == 0xF4)
                high = 0x8F;
        } else {
            return false;
        }
        if (m_end - m_p < length || at(1) < low || at(1) > high)
            return false;
        for (int i = 2; i < length; ++i)
            if (at(i) < 0x80 || at(i) > 0xBF)
                return false;
        out.append(m_p, std::size_t(length));
        m_p += length;
        return true;
    }

    bool number() {
        const char* start = m_p;
        const auto digits = [&] {
            const char* first = m_p;
            while (m_p < m_end && *m_p >= '0' && *m_p <= '9')
                ++m_p;
            return m_p > first;
        };
        const bool negative = m_p < m_end && *m_p == '-';
        if (negative)
            ++m_p;
        if (m_p == m_end || *m_p < '0' || *m_p > '9')
            return false;
        if (*m_p == '0')
            ++m_p; // a leading zero stands alone
        else
            digits();
        bool integer = true;
        if (m_p < m_end && *m_p == '.') {
            ++m_p;
            if (!digits())
                return false;
            integer = false;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            ++m_p;
            if (m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (!digits())
                return false;
            integer = false;
        }
        if (integer) {
            if (negative) {
                std::int64_t v = 0;
                if (const auto r = std::from_chars(start, m_p, v); r.ec == std::errc() && r.ptr == m_p)
                    return m_events.number_integer(v);
            } else {
                std::uint64_t v = 0;
                if (const auto r = std::from_chars(start, m_p, v); r.ec == std::errc() && r.ptr == m_p)
                    return m_events.number_unsigned(v);
            }
            // Too large for either: a double, as the C library reads it.
        }
        double v = 0;
        const auto r = std::from_chars(start, m_p, v);
        if (r.ec == std::errc::result_out_of_range) {
            // Beyond the doubles on either side: the C library's reading (infinite, or
            // the nearest tiny value), in the C locale whatever the process's is.
            static const locale_t c = newlocale(LC_ALL_MASK, "C", locale_t(0));
            m_text.assign(start, m_p);
            v = strtod_l(m_text.c_str(), nullptr, c);
        } else if (r.ec != std::errc() || r.ptr != m_p) {
            return false;
        }
        if (!std::isfinite(v))
            return false; // a number that overflows is refused
        m_text.assign(start, m_p);
        return m_events.number_float(v, m_text);
    }

    const char* m_p;
    const char* m_end;
    Events& m_events;
    std::string m_text; // the string, key or number being read
};

} // namespace json_events

// Calls the SAX events of `events` (nlohmann's interface: null, boolean, number_integer,
// number_unsigned, number_float, string, start_object, key, end_object, start_array,
// end_array) for the whole of `text`; false when the text is not one JSON value (with
// nothing after it but whitespace, or a NUL and whatever follows it) or an event said
// false. The events enforce whatever limits they keep, as each value begins, and must
// bound the nesting: the parser recurses once per open container.
template <class Events>
bool parseJSONEvents(QByteArrayView text, Events& events) {
    json_events::EventParser<Events> parser(text.data(), text.data() + text.size(), events);
    return parser.document();
}

} // namespace vesk
