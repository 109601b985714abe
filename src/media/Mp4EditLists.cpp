/*
 * Works on the movie header in memory. It walks the top-level boxes of the file with pread until
 * it meets moov, loads that box whole, and splits it into nested boxes held as byte offsets into
 * one buffer. For each track with an edit list it trims the list and copies the resulting length
 * to the track header, then lowers the movie duration to the longest track. The buffer never
 * changes size, so the offsets stay valid and the box goes back over the same bytes. Every
 * structural check comes before the first pwrite, so a malformed file is left unchanged.
 */
#include "media/Mp4EditLists.h"

#include "media/MediaError.h"

extern "C" {
#include <libavutil/error.h>
#include <libavutil/mathematics.h>
}

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

namespace vesk::media {
// Named, not anonymous: in a unity build the helpers of other files share the scope.
namespace mp4edits {

// A movie header larger than this is not one our muxer wrote.
constexpr std::int64_t kMaxMovieBox = 256LL * 1024 * 1024;

// Opens each error text here; malformed() and the argument check append their detail after a
// colon.
const QString kDoing = QStringLiteral("cutting the edit lists of the movie");

// MP4 integers are big-endian. Each byte is widened to 32 bits before the shift, because a plain
// uint8_t promotes to signed int and 0x80 << 24 does not fit there.
std::uint32_t read32(const std::uint8_t* p) {
    return (std::uint32_t(p[0]) << 24) | (std::uint32_t(p[1]) << 16) | (std::uint32_t(p[2]) << 8) | std::uint32_t(p[3]);
}
std::uint64_t read64(const std::uint8_t* p) { return (std::uint64_t(read32(p)) << 32) | read32(p + 4); }
void write32(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24);
    p[1] = std::uint8_t(v >> 16);
    p[2] = std::uint8_t(v >> 8);
    p[3] = std::uint8_t(v);
}
void write64(std::uint8_t* p, std::uint64_t v) {
    write32(p, std::uint32_t(v >> 32));
    write32(p + 4, std::uint32_t(v));
}

// The result converts to any Result type, so callers can return it directly. `what` is read as
// Latin-1.
std::unexpected<Error> malformed(const char* what) {
    return fail(mediaError(AVERROR_INVALIDDATA, kDoing + QStringLiteral(": %1").arg(QString::fromLatin1(what))));
}

// One box inside a buffer: its payload lies in [body, end).
struct Box {
    // The four type characters as read32 sees them, comparable with fourcc().
    std::uint32_t type = 0;
    // All three positions count from the start of the buffer, not from the parent box. `start` is
    // the first header byte, and `body` is 8 or 16 bytes after it.
    std::size_t start = 0;
    std::size_t body = 0;
    std::size_t end = 0;
};

// Packs a four-letter literal in the byte order read32 produces, so "moov" becomes 0x6D6F6F76. The
// array size of 5 counts the terminator and rejects literals of another length at compile time.
// The inner cast to uint8_t keeps a signed char from spreading its sign bit.
constexpr std::uint32_t fourcc(const char (&name)[5]) {
    return (std::uint32_t(std::uint8_t(name[0])) << 24) | (std::uint32_t(std::uint8_t(name[1])) << 16) |
           (std::uint32_t(std::uint8_t(name[2])) << 8) | std::uint32_t(std::uint8_t(name[3]));
}

// The boxes directly inside [begin, end) of `data`; none when one of them overruns it.
std::optional<std::vector<Box>> children(const std::vector<std::uint8_t>& data, std::size_t begin, std::size_t end) {
    std::vector<Box> boxes;
    std::size_t at = begin;
    // Fewer than 8 bytes left over cannot hold a header and are ignored, and an empty range gives
    // an empty list rather than a failure.
    while (at + 8 <= end) {
        std::uint64_t size = read32(&data[at]);
        std::size_t header = 8;
        // A size of 1 means the real size follows the type as 64 bits, which makes the header 16
        // bytes long. A size of 0 means the box reaches the end of its range.
        if (size == 1) {
            if (at + 16 > end)
                return std::nullopt;
            size = read64(&data[at + 8]);
            header = 16;
        } else if (size == 0) {
            size = end - at;
        }
        // The size must cover its own header, which also guarantees that the loop advances.
        // Comparing with end - at avoids the overflow that at + size could have with a 64-bit
        // size.
        if (size < header || size > end - at)
            return std::nullopt;
        boxes.push_back({read32(&data[at + 4]), at, at + header, at + std::size_t(size)});
        at += std::size_t(size);
    }
    return boxes;
}

// Gives the first box of the type, or null. The pointer refers into `boxes`, so that vector must
// outlive it and stay unmodified.
const Box* find(const std::vector<Box>& boxes, std::uint32_t type) {
    const auto it = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.type == type; });
    return it == boxes.end() ? nullptr : &*it;
}

// A duration field of a full box: 32 bits in version 0, 64 in version 1, at `offset0` or
// `offset1` bytes into the payload.
struct DurationField {
    std::size_t at = 0;
    bool wide = false;
};

// Picks the offset by the version byte at the start of the payload; any version but 1 is taken as
// the 32-bit layout. None is returned when the field would not fit inside the box, so readField
// and writeField can index without checking again.
std::optional<DurationField> durationField(const std::vector<std::uint8_t>& data, const Box& box, std::size_t offset0,
                                           std::size_t offset1) {
    if (box.body >= box.end)
        return std::nullopt;
    const bool wide = data[box.body] == 1;
    const std::size_t at = box.body + (wide ? offset1 : offset0);
    if (at + (wide ? 8 : 4) > box.end)
        return std::nullopt;
    return DurationField{at, wide};
}

std::uint64_t readField(const std::vector<std::uint8_t>& data, DurationField f) {
    return f.wide ? read64(&data[f.at]) : read32(&data[f.at]);
}

// A value too large for a 32-bit field is stored as UINT32_MAX instead of losing its high bits.
void writeField(std::vector<std::uint8_t>& data, DurationField f, std::uint64_t value) {
    if (f.wide)
        write64(&data[f.at], value);
    else
        write32(&data[f.at], std::uint32_t(std::min<std::uint64_t>(value, UINT32_MAX)));
}

// Cuts the edit list `elst` to `limit`; the presentation length it then has.
std::optional<std::uint64_t> cutEditList(std::vector<std::uint8_t>& data, const Box& elst, std::uint64_t limit) {
    // Version and flags take 4 bytes and the entry count another 4; the entries follow.
    if (elst.body + 8 > elst.end)
        return std::nullopt;
    const bool wide = data[elst.body] == 1;
    // An entry is a duration and a media time, 4 or 8 bytes each by version, then a 4-byte rate: 4
    // + 4 + 4 = 12 or 8 + 8 + 4 = 20.
    const std::size_t entrySize = wide ? 20 : 12;
    const std::uint32_t count = read32(&data[elst.body + 4]);
    const std::size_t first = elst.body + 8;
    // Dividing the room instead of multiplying the count keeps a huge count from overflowing the
    // check.
    if (count > (elst.end - first) / entrySize)
        return std::nullopt;
    std::uint64_t total = 0;
    std::uint32_t kept = 0;
    // With a limit of 1000 and edits of 600, 700 and 300, the first is kept whole, the second is
    // shortened to 400, and the third is dropped: the count becomes 2 and the total 1000.
    for (std::uint32_t i = 0; i < count; ++i) {
        // The duration comes first in an entry, so the entry's start is also the field's position.
        const DurationField segment{first + i * entrySize, wide};
        const std::uint64_t length = readField(data, segment);
        if (total >= limit)
            break; // this edit and the ones after it begin at or past the end
        ++kept;
        // total is below limit here, so the subtraction cannot wrap, whereas total + length might
        // with 64-bit durations.
        if (length > limit - total) {
            writeField(data, segment, limit - total);
            total = limit;
            break;
        }
        total += length;
    }
    // Later edits are dropped from the count; their bytes stay inside the box unread.
    write32(&data[elst.body + 4], kept);
    return total;
}

} // namespace mp4edits

// Track and edit durations are compared in the movie timescale from mvhd, so `ticks` is converted
// to it before any track is looked at.
Result<void> limitMp4Presentation(int fd, std::int64_t ticks, int timescale) {
    using namespace mp4edits;
    if (ticks <= 0 || timescale <= 0)
        return fail(mediaError(AVERROR(EINVAL), kDoing + QStringLiteral(": a length of %1/%2 s").arg(ticks).arg(timescale)));
    struct stat status {};
    if (::fstat(fd, &status) != 0)
        return fail(avError(AVERROR(errno), kDoing));
    const std::int64_t fileSize = status.st_size;

    // The movie box among the top-level boxes.
    std::int64_t moovAt = -1, moovSize = 0;
    // Only headers are read and payloads are skipped by size, so a large media box before moov
    // costs a single small read.
    for (std::int64_t at = 0; at + 8 <= fileSize;) {
        std::uint8_t header[16];
        // Asks for 16 bytes to cover the long header form, but 8 are enough for a short box at the
        // very end of the file.
        const ssize_t got = ::pread(fd, header, sizeof header, at);
        if (got < 8)
            return got < 0 ? fail(avError(AVERROR(errno), kDoing)) : malformed("a box header is cut short");
        std::uint64_t size = read32(header);
        if (size == 1) {
            if (got < 16)
                return malformed("a box header is cut short");
            size = read64(header + 8);
        } else if (size == 0) {
            size = std::uint64_t(fileSize - at);
        }
        // The minimum of 8 keeps `at` moving forward. The upper bound also makes the later casts
        // to int64_t lossless, since the size cannot exceed the file's.
        if (size < 8 || size > std::uint64_t(fileSize - at))
            return malformed("a box runs past the end of the file");
        if (read32(header + 4) == fourcc("moov")) {
            moovAt = at;
            moovSize = std::int64_t(size);
            break;
        }
        at += std::int64_t(size);
    }
    if (moovAt < 0)
        return malformed("there is no movie box");
    // Checked before the buffer is allocated, since the size comes from the file.
    if (moovSize > kMaxMovieBox)
        return malformed("the movie box is too large");

    std::vector<std::uint8_t> moov(static_cast<std::size_t>(moovSize));
    for (std::size_t done = 0; done < moov.size();) {
        const ssize_t got = ::pread(fd, moov.data() + done, moov.size() - done, moovAt + std::int64_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return got < 0 ? fail(avError(AVERROR(errno), kDoing)) : malformed("the movie box is cut short");
        done += std::size_t(got);
    }
    const auto top = children(moov, 0, moov.size());
    // The buffer begins with moov's own header, so parsing it must give exactly one box.
    if (!top || top->size() != 1)
        return malformed("the movie box is damaged");
    const auto inMovie = children(moov, top->front().body, top->front().end);
    if (!inMovie)
        return malformed("the movie box is damaged");
    const Box* mvhd = find(*inMovie, fourcc("mvhd"));
    // Payload: version and flags, two times (4 or 8 bytes each), the timescale, the duration.
    const auto movieScale = mvhd ? durationField(moov, *mvhd, 12, 20) : std::nullopt;
    // The timescale takes 4 bytes in both versions, so the duration follows at 12 + 4 = 16 or 20 +
    // 4 = 24.
    const auto movieDuration = mvhd ? durationField(moov, *mvhd, 16, 24) : std::nullopt;
    if (!movieScale || !movieDuration)
        return malformed("the movie header is missing");
    // The timescale is 32 bits in either version, so only the position is used and not the `wide`
    // flag.
    const std::uint32_t scale = read32(&moov[movieScale->at]);
    if (scale == 0)
        return malformed("the movie has no timescale");
    // Rounds to the nearest tick: 90000 ticks at 48000 per second become 1875 in a movie timescale
    // of 1000.
    const std::uint64_t limit = std::uint64_t(av_rescale(ticks, scale, timescale));
    std::uint64_t longest = 0;
    for (const Box& trak : *inMovie) {
        if (trak.type != fourcc("trak"))
            continue;
        const auto inTrack = children(moov, trak.body, trak.end);
        if (!inTrack)
            return malformed("a track box is damaged");
        const Box* tkhd = find(*inTrack, fourcc("tkhd"));
        // Payload: version and flags, two times, the track id, 4 reserved bytes, the duration.
        const auto trackDuration = tkhd ? durationField(moov, *tkhd, 20, 28) : std::nullopt;
        if (!trackDuration)
            return malformed("a track header is missing");
        // Without an edit list the track counts with its header duration, uncut, and can therefore
        // hold the movie duration above the limit.
        std::uint64_t presented = readField(moov, *trackDuration);
        if (const Box* edts = find(*inTrack, fourcc("edts"))) {
            const auto inEdits = children(moov, edts->body, edts->end);
            const Box* elst = inEdits ? find(*inEdits, fourcc("elst")) : nullptr;
            if (!elst)
                return malformed("an edit box is damaged");
            const auto cut = cutEditList(moov, *elst, limit);
            if (!cut)
                return malformed("an edit list is damaged");
            presented = *cut;
            writeField(moov, *trackDuration, presented);
        }
        longest = std::max(longest, presented);
    }
    // The minimum means the movie duration can shrink but never grow, even if a track claims to be
    // longer.
    writeField(moov, *movieDuration, std::min<std::uint64_t>(readField(moov, *movieDuration), longest));

    for (std::size_t done = 0; done < moov.size();) {
        const ssize_t put = ::pwrite(fd, moov.data() + done, moov.size() - done, moovAt + std::int64_t(done));
        if (put < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so EIO is reported instead of looping forever.
        if (put <= 0)
            return fail(avError(AVERROR(put < 0 ? errno : EIO), kDoing));
        done += std::size_t(put);
    }
    return {};
}

} // namespace vesk::media
