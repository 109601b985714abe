/*
 * Counts weighted colours in an open-addressing hash table and reduces them to a palette of at
 * most 255 entries. A small set of colours is copied as it is; a larger one goes through
 * libimagequant, with the heaviest colours fixed beforehand. The finished palette answers
 * nearest-colour queries through a cache that falls back on a linear search. Both tables use 0 to
 * mark an empty slot, which works because colours are forced opaque before they are stored or
 * looked up.
 */
#include "export/gif/GifPalette.h"

#include <libimagequant.h>

#include <algorithm>
#include <limits>
#include <memory>

namespace vesk {
namespace {

// Gives the nearest-colour cache 262144 slots.
constexpr std::size_t kCacheBits = 18;
// A colour seen at least once in this many pixel-frames keeps its own palette entry, up to
// half the palette.
constexpr std::int64_t kSignificantShare = 1000;
// Leaves the quantizer at least 127 of its 255 entries for the remaining colours.
constexpr std::size_t kMaxFixedColours = 128;

// The mask must be a power of two minus one, so that the AND keeps the slot inside the table.
std::size_t slotOf(QRgb colour, std::size_t mask) { return (std::size_t(colour) * 2654435761u) & mask; }

// Takes the destroy function as a template argument, so the pointers below store no deleter and
// release the library's objects on each early return.
template <typename T, void (*Destroy)(T*)>
struct LiqDeleter {
    void operator()(T* p) const { Destroy(p); }
};
using LiqAttr = std::unique_ptr<liq_attr, LiqDeleter<liq_attr, liq_attr_destroy>>;
using LiqHistogram = std::unique_ptr<liq_histogram, LiqDeleter<liq_histogram, liq_histogram_destroy>>;
using LiqResult = std::unique_ptr<liq_result, LiqDeleter<liq_result, liq_result_destroy>>;

Error liqError(liq_error code, const char* doing) {
    return Error(QStringLiteral("vesk.gif"), int(code), QStringLiteral("%1: libimagequant error %2").arg(QLatin1String(doing)).arg(int(code)));
}

} // namespace

GifColorHistogram::GifColorHistogram() : m_keys(1 << 16, kEmpty), m_weights(1 << 16, 0), m_mask((1 << 16) - 1) {}

// Probes linearly from the hashed slot until it meets the colour or an empty slot. The search ends
// because the table is kept at most half full.
void GifColorHistogram::add(QRgb colour, std::int64_t weight) {
    // An opaque colour is never 0, so it cannot be mistaken for an empty slot.
    colour |= 0xff000000u;
    std::size_t slot = slotOf(colour, m_mask);
    while (m_keys[slot] != kEmpty && m_keys[slot] != colour)
        slot = (slot + 1) & m_mask;
    if (m_keys[slot] == kEmpty) {
        m_keys[slot] = colour;
        ++m_used;
        // With 65536 slots, the 32769th distinct colour triggers the growth. Its weight has to be
        // stored first, because growing moves the entries and makes this slot number meaningless.
        if (m_used * 2 > m_keys.size()) {
            m_weights[slot] += weight;
            grow();
            return;
        }
    }
    m_weights[slot] += weight;
}

// Places each key again, since its slot depends on the mask. Keys are already unique, so the probe
// looks only for an empty slot and never compares colours.
void GifColorHistogram::grow() {
    std::vector<QRgb> keys(m_keys.size() * 2, kEmpty);
    std::vector<std::int64_t> weights(m_keys.size() * 2, 0);
    const std::size_t mask = keys.size() - 1;
    for (std::size_t i = 0; i < m_keys.size(); ++i) {
        if (m_keys[i] == kEmpty)
            continue;
        std::size_t slot = slotOf(m_keys[i], mask);
        while (keys[slot] != kEmpty)
            slot = (slot + 1) & mask;
        keys[slot] = m_keys[i];
        weights[slot] = m_weights[i];
    }
    m_keys = std::move(keys);
    m_weights = std::move(weights);
    m_mask = mask;
}

// Leaves by one of two routes: a direct copy for up to 255 colours, or quantization above that.
// The cache is set up before the split, as both results need it.
Result<GifPalette> GifPalette::fromHistogram(const GifColorHistogram& histogram, int speed) {
    std::vector<std::pair<QRgb, std::int64_t>> sourceColours;
    sourceColours.reserve(histogram.size());
    histogram.forEach([&](QRgb colour, std::int64_t weight) { sourceColours.emplace_back(colour, weight); });
    // In colour order, so the palette does not depend on the histogram's hashing.
    std::sort(sourceColours.begin(), sourceColours.end());
    // An empty histogram yields a single black entry, so the search always has a colour to return.
    if (sourceColours.empty())
        sourceColours.emplace_back(qRgb(0, 0, 0), 1);

    GifPalette out;
    // Key 0 marks an unused slot and matches no opaque colour.
    out.m_cacheKeys.assign(std::size_t(1) << kCacheBits, 0);
    out.m_cacheValues.assign(std::size_t(1) << kCacheBits, 0);
    // Entries past the count, the transparent one among them, stay black and are not searched.
    out.m_colours.fill(qRgb(0, 0, 0));
    // Every colour fits: the palette is the source's own colours, each kept exactly.
    if (sourceColours.size() <= kTransparentIndex) {
        out.m_count = int(sourceColours.size());
        for (std::size_t i = 0; i < sourceColours.size(); ++i)
            out.m_colours[i] = sourceColours[i].first;
        return out;
    }

    LiqAttr attr(liq_attr_create());
    if (!attr)
        return fail(liqError(LIQ_OUT_OF_MEMORY, "preparing the colour reduction"));
    // One short of the format's 256, which leaves index 255 for transparency.
    liq_set_max_colors(attr.get(), 255);
    liq_set_speed(attr.get(), speed);
    LiqHistogram liqHistogram(liq_histogram_create(attr.get()));
    // The colours that cover a real share of the animation (a flat background, a window's
    // face) go in as they are; the quantizer fits the rest around them. Left to itself it
    // may merge such a colour with a few others and hand back their mean.
    std::int64_t total = 0;
    for (const auto& [colour, weight] : sourceColours)
        total += weight;
    // Collects colours with at least a thousandth of the total weight: out of 1,000,000, a weight
    // of 1000 qualifies (1000 × 1000 reaches the total) and 999 does not.
    std::vector<std::pair<std::int64_t, QRgb>> heavy;
    for (const auto& [colour, weight] : sourceColours)
        if (weight * kSignificantShare >= total)
            heavy.emplace_back(weight, colour);
    // Heaviest first, so the cut below drops the lightest. Equal weights are ordered by colour,
    // which makes the choice among them repeatable.
    std::sort(heavy.begin(), heavy.end(), [](const auto& a, const auto& b) {
        return a.first > b.first || (a.first == b.first && a.second < b.second);
    });
    heavy.resize(std::min<std::size_t>(heavy.size(), kMaxFixedColours));
    for (const auto& [weight, colour] : heavy) {
        const liq_color fixed{std::uint8_t(qRed(colour)), std::uint8_t(qGreen(colour)), std::uint8_t(qBlue(colour)), 255};
        if (const liq_error added = liq_histogram_add_fixed_color(liqHistogram.get(), fixed, 0); added != LIQ_OK)
            return fail(liqError(added, "keeping the main colours"));
    }
    std::vector<liq_histogram_entry> entries;
    entries.reserve(histogram.size());
    histogram.forEach([&](QRgb colour, std::int64_t weight) {
        // The library's counts are unsigned int, so a larger weight is capped instead of wrapping
        // to a small one.
        const unsigned count = unsigned(std::min<std::int64_t>(weight, std::numeric_limits<unsigned>::max()));
        entries.push_back(liq_histogram_entry{liq_color{std::uint8_t(qRed(colour)), std::uint8_t(qGreen(colour)),
                                                        std::uint8_t(qBlue(colour)), 255},
                                              count});
    });
    if (const liq_error added = liq_histogram_add_colors(liqHistogram.get(), attr.get(), entries.data(), int(entries.size()), 0);
        added != LIQ_OK)
        return fail(liqError(added, "counting colours"));
    liq_result* raw = nullptr;
    if (const liq_error quantized = liq_histogram_quantize(liqHistogram.get(), attr.get(), &raw); quantized != LIQ_OK)
        return fail(liqError(quantized, "choosing the colours"));
    // Takes ownership of the raw result. The palette pointer belongs to that result, so its
    // colours are copied out before the function returns.
    LiqResult result(raw);
    const liq_palette* palette = liq_get_palette(result.get());

    out.m_count = int(std::min(palette->count, 255u));
    for (int i = 0; i < out.m_count; ++i)
        out.m_colours[i] = qRgb(palette->entries[i].r, palette->entries[i].g, palette->entries[i].b);
    return out;
}

// The strict comparison lets the lowest index win a tie. The largest squared distance is 3 × 255²,
// or 195075, well within an int.
std::uint8_t GifPalette::search(int r, int g, int b) const {
    int best = 0;
    int bestDistance = std::numeric_limits<int>::max();
    for (int i = 0; i < m_count; ++i) {
        const int dr = r - qRed(m_colours[i]);
        const int dg = g - qGreen(m_colours[i]);
        const int db = b - qBlue(m_colours[i]);
        // Plain distance: weighting green (as brightness does) measured no better.
        const int distance = dr * dr + dg * dg + db * db;
        if (distance < bestDistance) {
            bestDistance = distance;
            best = i;
        }
    }
    return std::uint8_t(best);
}

// Each colour has one possible slot, and a colour that lands on an occupied one replaces its
// entry. The full colour is compared, so a collision costs a new search but never gives a wrong
// index. Calls write to the cache, so threads sharing a palette must take turns.
std::uint8_t GifPalette::nearest(QRgb colour) {
    colour |= 0xff000000u;
    const std::size_t slot = slotOf(colour, m_cacheKeys.size() - 1);
    if (m_cacheKeys[slot] == colour)
        return m_cacheValues[slot];
    const std::uint8_t index = search(qRed(colour), qGreen(colour), qBlue(colour));
    m_cacheKeys[slot] = colour;
    m_cacheValues[slot] = index;
    return index;
}

} // namespace vesk
