/*
 * Writes a GIF to a device piece by piece: begin() puts out the header, the global palette and the
 * loop extension, addFrame() appends one compressed rectangle, and finish() ends the stream, so
 * they must be called in that order. Pixel indices pass through the LZW coder, whose
 * variable-width codes are packed into bytes and cut into length-prefixed blocks. Each piece is
 * built in memory and handed to the device in one write.
 */
#include "export/gif/GifWriter.h"

#include <algorithm>
#include <vector>

namespace vesk {
namespace {

// GIF stores numbers low byte first: 720 (0x02D0) becomes D0 02. Bits above the sixteenth are
// dropped, so callers keep values within 65535.
void put16(QByteArray& out, int value) {
    out.append(char(value & 0xff));
    out.append(char((value >> 8) & 0xff));
}

// Keeps the device's own message as the cause, so it should be built before the device is used
// again.
Error gifWriteError(const QIODevice& device) {
    return FileError::writeUnknown().causedBy(Error(QStringLiteral("vesk.gif"), 1, device.errorString()));
}

// Packs variable-width codes into bytes, least significant bit first, and cuts them into
// the format's sub-blocks.
class CodeOutput {
public:
    explicit CodeOutput(QByteArray& out) : m_out(out) {}
    // At most 7 bits are left over from the last call and codes have up to 12, so 32 bits suffice.
    // Writing 256 in 9 bits emits 00 and keeps a 1; writing 5 in 9 bits then emits 0B and keeps
    // two zero bits.
    void put(int code, int width) {
        m_bits |= std::uint32_t(code) << m_count;
        m_count += width;
        while (m_count >= 8) {
            push(std::uint8_t(m_bits & 0xff));
            m_bits >>= 8;
            m_count -= 8;
        }
    }
    // Call once, after the end code. Leftover bits are padded with zeros to a full byte, and the
    // zero length byte closes the image data.
    void finish() {
        if (m_count > 0)
            push(std::uint8_t(m_bits & 0xff));
        flushBlock();
        m_out.append(char(0));
    }

private:
    void push(std::uint8_t byte) {
        m_block[m_blockSize++] = byte;
        if (m_blockSize == 255)
            flushBlock();
    }
    // An empty block must not be written, because its zero length would read as the end of the
    // data.
    void flushBlock() {
        if (m_blockSize == 0)
            return;
        m_out.append(char(m_blockSize));
        m_out.append(reinterpret_cast<const char*>(m_block), m_blockSize);
        m_blockSize = 0;
    }

    QByteArray& m_out;
    std::uint32_t m_bits = 0;
    int m_count = 0;
    std::uint8_t m_block[255];
    int m_blockSize = 0;
};

} // namespace

// Extends the current string while the table knows it, then emits its code and records the string
// plus the new byte. Indices 7, 7, 7 produce clear (256), 7, 258 and end (257), where 258 stands
// for the pair recorded after the first 7.
QByteArray gifLzwImageData(std::span<const std::uint8_t> indices) {
    constexpr int kMinCodeSize = 8;
    constexpr int kClear = 1 << kMinCodeSize;
    constexpr int kEnd = kClear + 1;
    constexpr int kMaxCode = 4095;
    // (prefix code, next byte) -> code, open addressing over 2^13 slots.
    constexpr int kTableBits = 13;
    constexpr std::uint32_t kTableSize = 1u << kTableBits;
    std::vector<std::uint32_t> keys(kTableSize);
    std::vector<std::uint16_t> codes(kTableSize);
    // A slot counts as filled only when its stamp equals the current generation, so raising that
    // number empties the table without touching its 8192 slots.
    std::vector<std::uint32_t> generation(kTableSize, 0);
    std::uint32_t currentGeneration = 1;

    QByteArray out;
    out.reserve(qsizetype(indices.size() / 2 + 64));
    out.append(char(kMinCodeSize));
    CodeOutput output(out);
    int width = kMinCodeSize + 1;
    int nextCode = kEnd + 1;
    output.put(kClear, width);
    if (indices.empty()) {
        output.put(kEnd, width);
        output.finish();
        return out;
    }
    int prefix = indices[0];
    for (size_t i = 1; i < indices.size(); ++i) {
        const std::uint8_t byte = indices[i];
        const std::uint32_t key = (std::uint32_t(prefix) << 8) | byte;
        std::uint32_t slot = (key * 2654435761u) >> (32 - kTableBits);
        bool found = false;
        // Ends at a free slot at the latest: codes 258 to 4095 fill at most 3838 slots.
        while (generation[slot] == currentGeneration) {
            if (keys[slot] == key) {
                found = true;
                break;
            }
            slot = (slot + 1) & (kTableSize - 1);
        }
        if (found) {
            prefix = codes[slot];
            continue;
        }
        output.put(prefix, width);
        // Recording code 512 widens the codes from 9 to 10 bits, starting with the next one
        // written. At 12 bits the width stays.
        if (nextCode <= kMaxCode) {
            generation[slot] = currentGeneration;
            keys[slot] = key;
            codes[slot] = std::uint16_t(nextCode);
            // The decoder widens its codes one step later than it adds them.
            if (nextCode == (1 << width) && width < 12)
                ++width;
            ++nextCode;
        } else {
            // The table is full: start over, as every decoder expects after a clear code.
            output.put(kClear, width);
            ++currentGeneration;
            width = kMinCodeSize + 1;
            nextCode = kEnd + 1;
        }
        // The byte that broke the match starts the next string, also after a clear, so no pixel is
        // lost.
        prefix = byte;
    }
    output.put(prefix, width);
    output.put(kEnd, width);
    output.finish();
    return out;
}

// The writer keeps using the device after this returns, so the device must outlive it.
Result<GifWriter> GifWriter::begin(QIODevice& device, QSize canvas, const Palette& palette, std::int64_t loopCount) {
    QByteArray header("GIF89a");
    put16(header, canvas.width());
    put16(header, canvas.height());
    // Global colour table of 2^(7+1) entries, 8 bits per primary.
    header.append(char(0xF7));
    header.append(char(0)); // background colour index
    header.append(char(0)); // square pixels
    // The flags above promise 256 entries, so the palette has to supply 768 bytes.
    for (QRgb colour : palette) {
        header.append(char(qRed(colour)));
        header.append(char(qGreen(colour)));
        header.append(char(qBlue(colour)));
    }
    if (loopCount != 1) {
        header.append("\x21\xFF\x0BNETSCAPE2.0\x03\x01", 16);
        // The stored number counts repeats after the first play: 3 plays store 2, and 0 means
        // forever. A single play leaves the extension out.
        put16(header, loopCount <= 0 ? 0 : int(std::min<std::int64_t>(loopCount - 1, 65535)));
        header.append(char(0));
    }
    GifWriter writer(device, canvas);
    if (auto written = writer.write(header); !written)
        return fail(written.error());
    return writer;
}

// The caller supplies one index per pixel of the rectangle, row by row, and a rectangle that lies
// inside the canvas.
Result<void> GifWriter::addFrame(const QRect& rect, std::span<const std::uint8_t> indices,
                                 std::optional<std::uint8_t> transparentIndex, int delay) {
    QByteArray frame;
    // Graphic control extension: leave the frame in place, maybe one transparent index.
    frame.append("\x21\xF9\x04", 3);
    frame.append(char((1 << 2) | (transparentIndex ? 1 : 0)));
    // A negative delay becomes 0, and the longest is 65535 hundredths of a second.
    put16(frame, std::clamp(delay, 0, 65535));
    frame.append(char(transparentIndex.value_or(0)));
    frame.append(char(0));
    // Image descriptor, no local colour table, not interlaced.
    frame.append(char(0x2C));
    put16(frame, rect.x());
    put16(frame, rect.y());
    put16(frame, rect.width());
    put16(frame, rect.height());
    frame.append(char(0));
    frame.append(gifLzwImageData(indices));
    ++m_frames;
    return write(frame);
}

// Writes the trailer byte only; flushing and closing the device are left to its owner.
Result<void> GifWriter::finish() { return write(QByteArray(1, char(0x3B))); }

// A partial write counts as a failure, just like the -1 a device returns on error.
Result<void> GifWriter::write(const QByteArray& bytes) {
    if (m_device->write(bytes) != bytes.size())
        return fail(gifWriteError(*m_device));
    return {};
}

} // namespace vesk
