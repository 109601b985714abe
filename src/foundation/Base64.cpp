/*
 * Converts between bytes and padded base64 text by packing each group of three bytes or four
 * characters into one 24-bit value. The decoding table is built at compile time by inverting
 * kAlphabet, so both directions share one alphabet. Each function handles full groups in a loop
 * and a shorter last group after it.
 */
#include "foundation/Base64.h"

#include <array>
#include <cstdint>

namespace vesk {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::uint8_t kInvalid = 0xFF;

// Digit values stay below 64, so among the entries only kInvalid has bit 0x80 set. OR-ing several
// looked-up values and testing that bit finds a bad character in any position.
constexpr std::array<std::uint8_t, 256> kValues = [] {
    std::array<std::uint8_t, 256> table{};
    table.fill(kInvalid);
    for (int i = 0; i < 64; ++i)
        table[static_cast<unsigned char>(kAlphabet[i])] = std::uint8_t(i);
    return table;
}();

} // namespace

std::optional<QByteArray> decodeStrictBase64(QByteArrayView text) {
    const qsizetype size = text.size();
    if (size % 4 != 0)
        return std::nullopt;
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    // At most two trailing "=" are taken off; a third stays among the digits and fails the lookup.
    // "TQ==" leaves 2 digits, "TWE=" leaves 3.
    qsizetype digits = size;
    if (digits > 0 && in[digits - 1] == '=')
        digits -= (digits > 1 && in[digits - 2] == '=') ? 2 : 1;
    // Six digits, for example, make 6 / 4 * 3 + 1 = 4 bytes.
    QByteArray out(digits / 4 * 3 + (digits % 4 == 3 ? 2 : digits % 4 == 2 ? 1 : 0), Qt::Uninitialized);
    auto* o = reinterpret_cast<unsigned char*>(out.data());
    // Any character outside the alphabet (a misplaced "=" among them) marks `bad`; the
    // loop runs on without a branch per character and the verdict comes at the end.
    std::uint8_t bad = 0;
    qsizetype i = 0;
    for (; i + 4 <= digits; i += 4) {
        const std::uint8_t a = kValues[in[i]], b = kValues[in[i + 1]], c = kValues[in[i + 2]], d = kValues[in[i + 3]];
        bad |= std::uint8_t((a | b | c | d) & 0x80);
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6) | d;
        o[0] = std::uint8_t(v >> 16);
        o[1] = std::uint8_t(v >> 8);
        o[2] = std::uint8_t(v);
        o += 3;
    }
    const qsizetype rest = digits - i; // 0, 2 or 3 before the padding
    // Two digits hold 12 bits and three hold 18, so the low 4 or 2 bits beyond the last whole byte
    // are left out of the output.
    if (rest >= 2) {
        const std::uint8_t a = kValues[in[i]], b = kValues[in[i + 1]], c = rest == 3 ? kValues[in[i + 2]] : 0;
        bad |= std::uint8_t((a | b | c) & 0x80);
        const std::uint32_t v = (std::uint32_t(a) << 18) | (std::uint32_t(b) << 12) | (std::uint32_t(c) << 6);
        *o++ = std::uint8_t(v >> 16);
        if (rest == 3)
            *o++ = std::uint8_t(v >> 8);
    }
    if (bad)
        return std::nullopt;
    return out;
}

std::string encodeBase64(QByteArrayView bytes) {
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const qsizetype size = bytes.size();
    // Filling with "=" puts the padding in place beforehand: ten bytes get 16 characters, and the
    // one byte left over overwrites only two of the last four.
    std::string out(std::size_t((size + 2) / 3 * 4), '=');
    char* o = out.data();
    qsizetype i = 0;
    for (; i + 3 <= size; i += 3) {
        const std::uint32_t v = (std::uint32_t(in[i]) << 16) | (std::uint32_t(in[i + 1]) << 8) | in[i + 2];
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        o[2] = kAlphabet[(v >> 6) & 63];
        o[3] = kAlphabet[v & 63];
        o += 4;
    }
    if (const qsizetype rest = size - i; rest > 0) {
        const std::uint32_t v = (std::uint32_t(in[i]) << 16) | (rest == 2 ? std::uint32_t(in[i + 1]) << 8 : 0);
        o[0] = kAlphabet[v >> 18];
        o[1] = kAlphabet[(v >> 12) & 63];
        if (rest == 2)
            o[2] = kAlphabet[(v >> 6) & 63];
    }
    return out;
}

} // namespace vesk
